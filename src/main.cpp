/*
 * Starts the platform layer first, then runs the launcher's front end.
 */
#include "frontend/startup.h"
#include "platform/start.h"

int main()
{
    platform_start();
    arcade_main();
}
