// Game pad 1 as the pointer, and waiting for its buttons to be released.
#include "frontend/pad_pointer.h"

#include <limits>

#include "frontend/frame_loop.h"
#include "frontend/game_launch.h"
#include "frontend/menus.h"
#include "frontend/startup.h"
#include "platform/ending.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/pads.h"
#include "settings/settings.h"

// 0.0 until the first steering call, which therefore moves nothing.
float pad_pointer_speed = 0.0f;

namespace {

// Steering is off while a game runs, on the pages that read the pad's
// directions themselves, and on the initials screen.
bool steering_off()
{
    return game_running != 0 || settings_page == calibration_page || settings_page == pad_test_page ||
           current_screen == initials_entry;
}

// One step from an integer coordinate, truncated toward zero: at positive
// coordinates a step with a fraction goes one pixel further left or up than
// right or down. The sum is exact in a double; rounded to a float, a speed
// just below a whole number (4.999999) would round up to it.
int step_from(int coordinate, float delta)
{
    const double sum = static_cast<double>(coordinate) + static_cast<double>(delta);
    if (sum >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (sum <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(sum);
}

}  // namespace

void steer_pointer_with_pad()
{
    if (steering_off())
        return;
    // Readings lie in -1..1, so only a whole-number calibration can match.
    const float left = static_cast<float>(float_to_int_trunc(settings.gp_l));
    const float right = static_cast<float>(float_to_int_trunc(settings.gp_r));
    const float up = static_cast<float>(float_to_int_trunc(settings.gp_u));
    const float down = static_cast<float>(float_to_int_trunc(settings.gp_d));
    pointer_x = mouse_x();
    pointer_y = mouse_y();
    bool moved = false;
    if (pad_x(0) == left) {
        pointer_x = step_from(pointer_x, -pad_pointer_speed);
        moved = true;
        move_pointer(pointer_x, pointer_y);
    }
    if (pad_x(0) == right) {
        pointer_x = step_from(pointer_x, pad_pointer_speed);
        moved = true;
        move_pointer(pointer_x, pointer_y);
    }
    if (pad_y(0) == up) {
        pointer_y = step_from(pointer_y, -pad_pointer_speed);
        moved = true;
        move_pointer(pointer_x, pointer_y);
    }
    if (pad_y(0) == down) {
        pointer_y = step_from(pointer_y, pad_pointer_speed);
        moved = true;
        move_pointer(pointer_x, pointer_y);
    }
    if (moved)
        pad_pointer_speed = pad_pointer_speed + 0.2f;
    else
        pad_pointer_speed = 4.0f;
}

namespace {

// Waits until the button is up with no press counted. A pad that is unplugged
// while the button is held keeps its last state for good, so the wait also
// ends when pad 1 is gone; its counted presses are dropped then too. A
// termination signal ends it at once.
void wait_for_release(int button)
{
    while (termination_requested() == 0) {
        if (pad_button_down(button, 0) != 0) {
            if (pad_connected(0) == 0) {
                pad_button_hits(button, 0);
                return;
            }
            continue;
        }
        if (pad_button_hits(button, 0) == 0)
            return;
    }
}

}  // namespace

void flush_pad_buttons()
{
    wait_for_release(0);
    wait_for_release(1);
}
