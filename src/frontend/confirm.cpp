// The confirmation screens: delete the centred game, update the game
// directory, reset the centred game's top score. All three draw one dialog and
// act on its answer in the frame of the press.
#include "frontend/clicks.h"
#include "frontend/confirm.h"

#include "frontend/frame_loop.h"
#include "frontend/game_removal.h"
#include "frontend/game_select.h"
#include "frontend/shadow_text.h"
#include "frontend/sounds.h"
#include "library/games.h"
#include "platform/input.h"
#include "platform/pads.h"
#include "platform/text.h"
#include "settings/settings.h"

namespace {

constexpr int answer_none = 0;
constexpr int answer_cancel = 1;
constexpr int answer_confirm = 2;

constexpr int confirm_x = 240;
constexpr int cancel_x = 340;
constexpr int buttons_y = 250;
constexpr int button_height = 20;

const char* const cancel_label = "Cancel";

// A box as wide as the text drawn in it, both limits included.
bool pointer_on_button(int left, const std::string& text)
{
    const int x = mouse_x();
    const int y = mouse_y();
    return x >= left && x <= left + measure_text_width(text) && y >= buttons_y && y <= buttons_y + button_height;
}

void drop_presses()
{
    mouse_hits(mouse_left);
    pad_button_hits(0, 0);
}

void draw_button(const std::string& text, int x, bool lit)
{
    if (lit)
        draw_shadow_text(text, static_cast<float>(x), buttons_y, 250, 10, 10, 0, 0);
    else
        draw_shadow_text(text, static_cast<float>(x), buttons_y, 250, 250, 10, 0, 0);
}

}  // namespace

int confirm_dialog(const std::string& question, const std::string& label)
{
    draw_shadow_text(question, 320, 200, 250, 250, 250, 0, 1);
    // The confirm box is tested first: a point in both counts for it.
    if (pointer_on_button(confirm_x, label)) {
        draw_button(label, confirm_x, true);
        draw_button(cancel_label, cancel_x, false);
        if (take_click_presses() == 0)
            return answer_none;
        play_effect(click_sound);
        return answer_confirm;
    }
    if (pointer_on_button(cancel_x, cancel_label)) {
        draw_button(label, confirm_x, false);
        draw_button(cancel_label, cancel_x, true);
        if (take_click_presses() == 0)
            return answer_none;
        play_effect(abort_sound);
        return answer_cancel;
    }
    draw_button(label, confirm_x, false);
    draw_button(cancel_label, cancel_x, false);
    // A press away from the buttons is dropped here, so that it cannot count
    // later as a press on a button that the pointer reaches afterwards.
    drop_presses();
    return answer_none;
}

void delete_confirm_screen()
{
    const int answer = confirm_dialog("Delete " + cur_title + " from Arcade?", "Delete");
    if (answer == answer_confirm)
        delete_game_folder();  // a failure shows its own warning
    if (answer != answer_none)
        current_screen = game_selection;
}

void update_confirm_screen()
{
    hint_index = 8;
    const int answer = confirm_dialog("Update The Game Directory?", "Update");
    if (answer == answer_confirm) {
        settings.cur_game = 0;
        rebuild_game_library();
    }
    if (answer != answer_none)
        current_screen = game_selection;
}

void reset_score_confirm_screen()
{
    const int answer = confirm_dialog("Reset Top Score For " + cur_title + "?", "Reset");
    if (answer == answer_confirm)
        clear_top_score();  // rescans with the same game centred
    if (answer != answer_none)
        current_screen = game_selection;
}
