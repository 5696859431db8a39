/*
 * Combines mouse and pad presses into one click count.
 */
#include "frontend/clicks.h"

#include "platform/input.h"
#include "platform/pads.h"

int take_click_presses()
{
    const int clicks = mouse_hits(mouse_left);
    // Pad presses stay unread here, so a later call returns them.
    if (clicks != 0)
        return clicks;
    return pad_button_hits(0, 0);
}
