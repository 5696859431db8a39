// The frame loop, the screen dispatch and deactivation.
#include "frontend/frame_loop.h"

#include "frontend/backdrop.h"
#include "frontend/confirm.h"
#include "frontend/game_launch.h"
#include "frontend/game_select.h"
#include "frontend/initials.h"
#include "frontend/menus.h"
#include "frontend/pad_pointer.h"
#include "frontend/shadow_text.h"
#include "frontend/sounds.h"
#include "frontend/startup.h"
#include "library/games.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/ending.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/pads.h"
#include "platform/pictures.h"
#include "platform/sound.h"
#include "settings/settings.h"

screen_tag current_screen = game_selection;
int quit_requested = 0;
int close_requested = 0;
int awaiting_reactivation = 0;

namespace {

// The screen the previous pass began on, and whether it showed the blank
// window of a hand-over to the browser.
screen_tag served_screen = game_selection;
int served_awaiting = 0;

void draw_console()
{
    draw_image(console_image, 320, 240, 0);
}

// One screen's content, then the console over it and the button bar, which is
// active only on the game select screen with at least one game.
void draw_screen(screen_tag screen)
{
    switch (screen) {
    case game_selection:
        draw_game_carousel();
        draw_console();
        draw_button_bar(game_count > 0 ? 1 : 0);
        set_draw_colour(255, 255, 255);
        return;
    case main_menu:
        main_menu_screen();
        break;
    case delete_confirm:
        delete_confirm_screen();
        break;
    case update_confirm:
        hint_index = 8;
        update_confirm_screen();
        break;
    case settings_pages:
        settings_screen();
        break;
    case initials_entry:
        initials_entry_screen();
        break;
    case reset_score_confirm:
        reset_score_confirm_screen();
        break;
    }
    draw_console();
    draw_button_bar(0);
}

// A complete frame of the current screen, presented at the vertical blank. The
// screen is read once, so a screen that switches finishes its own frame.
void draw_frame()
{
    clear_screen();
    hint_index = 0;
    draw_backdrop_layer(1);
    draw_screen(current_screen);
    draw_hint_bar(hint_index);
    present_frame(1);
}

void ask_exit_question()
{
    if (key_hits(key_escape) >= 1 && ask_ok_cancel("Exit Vexa Arcade?", icon_information) == 1)
        quit_requested = 1;
}

// A press acts only on the screen where it was made. When the screen has
// changed since the previous pass (a screen's own switch, or one made inside a
// sequence such as the return from a game), every press still pending was
// made on the screen left behind, so keys, typed characters, mouse buttons and
// pad buttons are dropped before the new screen reads any. The blank window
// after a hand-over to the browser counts as a screen of its own here: the
// press that opened the page, or one made during the zoom-out, does not end
// the wait. Escape stays with the exit question, which is asked first.
void drop_presses_of_left_screen()
{
    if (current_screen == served_screen && awaiting_reactivation == served_awaiting)
        return;
    served_screen = current_screen;
    served_awaiting = awaiting_reactivation;
    flush_keys();
    flush_mouse();
    flush_pad_presses();
}

// After a hand-over to the browser the custom skin and backdrop are read
// again, as the user may have changed the files meanwhile.
void reload_custom_pictures()
{
    if (settings.a_skin == 1 && path_kind("Config\\backskin.png") == 1) {
        console_image = load_picture_or_default("Config\\backskin.png", embedded_skin_name);
        if (console_image)
            centre_image_handle(console_image);
    }
    if (settings.b_drp == 1 && path_kind("Config\\backdrop.png") == 1)
        backdrop_image = load_picture_or_default("Config\\backdrop.png", embedded_backdrop_name);
}

// The launcher is active again after a hand-over to the browser: the custom
// pictures are read again and the console zooms in.
void end_awaiting_reactivation()
{
    reload_custom_pictures();
    awaiting_reactivation = 0;
    zoom_console(1);
}

// A click, a key or pad 1's button B1 on the blank window after a hand-over
// to the browser: the user is plainly back, also where no browser came to the
// front (none installed, or no window manager to activate it) and so the
// launcher was never deactivated. Every key counts; Escape has gone to the
// exit question before.
bool user_back_at_blank_window()
{
    bool pressed = mouse_hits(mouse_left) != 0;
    pressed = mouse_hits(mouse_right) != 0 || pressed;
    pressed = mouse_hits(mouse_middle) != 0 || pressed;
    pressed = any_key_hits() != 0 || pressed;
    return pad_button_hits(0, 0) != 0 || pressed;
}

// Shows the dimmed snapshot while another application is active. A close
// request (the close box) or a termination signal (a session that logs out)
// ends the wait as a close request pending at the deactivation does: the
// program then quits through its exit path, which saves the settings. Returns
// 1 when one of them ended it.
int show_dimmed_while_suspended(const image_handle& snapshot)
{
    while (is_app_suspended() == 1) {
        if (take_close_request() == 1 || termination_requested() == 1)
            return 1;
        clear_screen();
        set_draw_colour(100, 100, 100);
        draw_image(snapshot, 0, 0, 0);
        set_draw_colour(255, 255, 255);
        present_frame(1);
    }
    return 0;
}

}  // namespace

void frame_pass()
{
    close_requested = take_close_request();
    ask_exit_question();
    drop_presses_of_left_screen();
    if (game_running == 1) {
        clear_screen();
        watch_running_game();
        if (game_running != 0)
            present_frame(-1);
    } else if (awaiting_reactivation == 1) {
        if (user_back_at_blank_window()) {
            // The zoom-in presents its own frames.
            end_awaiting_reactivation();
        } else {
            clear_screen();
            present_frame(-1);
        }
    } else {
        draw_frame();
    }
    steer_pointer_with_pad();
    handle_suspend(1);
}

// A termination signal ends the loop as a close request does, and no pass
// begins after one.
void run_frame_loop()
{
    served_screen = current_screen;
    served_awaiting = awaiting_reactivation;
    while (termination_requested() == 0) {
        frame_pass();
        if (quit_requested != 0 || close_requested != 0)
            return;
    }
}

void handle_suspend(int restart_music)
{
    if (game_running != 0 || is_app_suspended() == 0)
        return;
    image_handle snapshot = create_image(screen_width, screen_height, 1, -1);
    grab_back_buffer(snapshot, 0, 0);
    if (take_close_request() == 1) {
        quit_requested = 1;
        return;
    }
    if (restart_music != 0)
        stop_channel(music_channel);
    if (show_dimmed_while_suspended(snapshot) == 1) {
        quit_requested = 1;
        return;
    }
    if (restart_music != 0)
        start_music();
    if (awaiting_reactivation == 1)
        end_awaiting_reactivation();
}
