// Starting the centred game, watching its process and returning from it.
//
// The start hands the screen to the game: the console zooms out, the game
// list and the music go, both settings files say a game runs, and the game's
// command line starts in the game's folder. Every later frame is blank,
// polls the process once and leaves the keyboard to the game's window; when
// the game has ended the launcher takes the keyboard back and the return
// undoes each of those changes in turn. A command line that cannot be
// started leaves no process, which the next poll reads as ended, so the
// return runs all the same.
#include "frontend/game_launch.h"

#include "frontend/backdrop.h"
#include "frontend/frame_loop.h"
#include "frontend/game_select.h"
#include "frontend/initials.h"
#include "frontend/pad_pointer.h"
#include "frontend/sounds.h"
#include "frontend/startup.h"
#include "library/games.h"
#include "library/launch.h"
#include "platform/display.h"
#include "platform/ending.h"
#include "platform/files.h"
#include "platform/timing.h"
#include "settings/settings.h"

int32_t game_running = 0;

namespace {

void return_from_game()
{
    clear_screen();
    // The launcher is the active program again also where no window manager
    // gives the activation back.
    activate_display_window();
    flush_pad_buttons();
    change_dir(start_dir);
    start_music();
    rebuild_game_library();
    game_running = 0;
    zoom_console(1);
    settings_tag::save_file(0);
    settings_tag::save_launch_status(0);
    check_new_top_score();
}

} // namespace

void start_centred_game()
{
    game_running = 1;
    play_effect(alert_sound);
    zoom_console(0);
    game_tag::remove_all();
    stop_channel(music_channel);
    sleep_ms(500);
    // A termination signal during the zoom-out or the pause ends the run
    // before the game starts: the frame loop ends after this frame, and the
    // exit path writes the settings files as no game had started.
    if (termination_requested() != 0)
        return;
    settings_tag::save_file(1);
    settings_tag::save_launch_status(1);
    // When the game's folder cannot be entered the game starts in ours.
    start_game_process(start_dir, cur_folder, cur_app_file);
}

void watch_running_game()
{
    if (game_process_status() != 0) {
        hand_focus_to_game(game_process ? int(game_process->pid) : 0);
        return;
    }
    return_from_game();
}

void check_new_top_score()
{
    // The rescan put game cur_game back at the centre; with no game there the
    // new top is 0.
    int32_t new_top = 0;
    for (const game_tag& game : game_list) {
        if (game.x == 320) {
            new_top = game.t_sc;
            break;
        }
    }
    if (new_top > cur_top_score) {
        initials_text = "";
        current_screen = initials_entry;
    }
}
