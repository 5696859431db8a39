// The main menu: back to the carousel, the launcher's help page, the display
// settings, the sound and game-pad settings, and quitting.
#include "frontend/clicks.h"
#include "frontend/menus.h"

#include <string>

#include "frontend/backdrop.h"
#include "frontend/frame_loop.h"
#include "frontend/shadow_text.h"
#include "frontend/sounds.h"
#include "frontend/startup.h"
#include "platform/input.h"
#include "platform/pads.h"
#include "platform/weblinks.h"

namespace {

constexpr int row_count = 5;
constexpr int first_row_y = 200;
constexpr int row_spacing = 30;
// The highlight band: a fixed width, and no lower edge.
constexpr int band_left = 216;
constexpr int band_right = 426;
// Hint index of row 0; row k sets first_row_hint + k.
constexpr int first_row_hint = 7;
constexpr int no_row = -1;

// The band's row under the pointer, also below the last row (5 and more),
// or no_row when the pointer is outside the band.
int band_row()
{
    const int x = mouse_x();
    const int y = mouse_y();
    if (x < band_left || x > band_right || y < first_row_y)
        return no_row;
    return (y - first_row_y) / row_spacing;
}

void open_settings(settings_page_tag page, int title_y, const char* title)
{
    settings_page = page;
    settings_title_y = title_y;
    settings_title = title;
    play_effect(click_sound);
    current_screen = settings_pages;
}

void run_row_action(int row)
{
    switch (row) {
    case 0:
        play_effect(click_sound);
        current_screen = game_selection;
        return;
    case 1:
        // Blank frames follow until the browser has taken and given back the focus.
        awaiting_reactivation = 1;
        play_effect(alert_sound);
        zoom_console(0);
        open_url(std::string(site_root) + "/info_vxarcade.htm");
        return;
    case 2:
        open_settings(display_page, 150, "Customize Display Settings");
        return;
    case 3:
        open_settings(sound_pad_menu, 180, "Sound and Game Pad Settings");
        return;
    case 4:
        // The exit path writes the settings once the frame loop has ended.
        play_effect(click_sound);
        quit_requested = 1;
        return;
    default:
        return;
    }
}

}  // namespace

void main_menu_screen()
{
    draw_shadow_text("Main Menu", 320, 160, 250, 250, 250, 0, 1);
    const int hovered = band_row();
    if (hovered != no_row)
        hint_index = hovered + first_row_hint;  // 12 and above show no hint text
    for (int k = 0; k < row_count; ++k) {
        const float y = static_cast<float>(first_row_y + row_spacing * k);
        if (k == hovered)
            draw_shadow_text(main_menu_labels[k], 320, y, 250, 10, 10, 0, 1);
        else
            draw_shadow_text(main_menu_labels[k], 320, y, 250, 250, 10, 0, 1);
        // The click test follows each row; a press acts in the first test
        // that sees it, and the remaining rows are still drawn.
        if (take_click_presses() != 0 && hovered >= 0 && hovered < row_count)
            run_row_action(hovered);
    }
}
