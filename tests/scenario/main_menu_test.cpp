// The menus run whole and headless: from the game select screen through the
// main menu to the settings pages and back, the quit row with the exit path's
// files, the help row's blank frames until the focus comes back, and the
// confirmation screens reached from the button bar.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "frontend/frame_loop.h"
#include "frontend/game_select.h"
#include "frontend/menus.h"
#include "frontend/shadow_text.h"
#include "frontend/startup.h"
#include "harness/scenario.h"
#include "library/games.h"
#include "scenario/frontend_core_util.h"
#include "settings/settings.h"

using namespace frontcore;

namespace {

const std::string fixture_game = FIXTURE_GAME;

// Where the button bar's "Menu" and "Delete" buttons and the menu rows are.
constexpr int menu_button_x = 580, delete_button_x = 510, bar_y = 430;

// Reads a whole file of the install in binary; it takes the install path rather than a script_tag
// so it can also run after run_scenario has returned, and a missing file gives an empty string.
std::string read_file_of_install(const std::string& install, const std::string& path)
{
    std::ifstream in(install + "/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Centre of main-menu row k: rows start at y 200 and are 30 high, and the +10 lands inside the
// row, so the quit row (k = 4) is clicked at y 330.
int row_y(int k)
{
    return 200 + 30 * k + 10;
}

// Two games whose command is the fixture game, each with its own help page; tests that need more
// games add them to the returned install.
std::string install_with_games()
{
    const std::string install = make_install(true);
    add_game(install, "alpha", "Alpha Run", "help/alpha.htm", fixture_game);
    add_game(install, "beta", "Beta Blocks", "help/beta.htm", fixture_game);
    return install;
}

TEST(menus_scenario, quit_row_ends_the_program_through_the_exit_path)
{
    const std::string install = install_with_games();
    settings_file_tag file;
    // Both files start with launch flag 1, so the 0s read after the run can only come from the
    // exit path.
    file.v[file_launch] = 1;
    write_settings(install, file);
    write_bytes(install + "/Config/settings2.cfg", int32_bytes(1));
    const scenario_result_tag result = run_scenario(install, [&](script_tag& s) {
        skip_to_frame_loop(s);
        click_and_frames(s, menu_button_x, bar_y);
        s.check(current_screen == main_menu, "the Menu button opens the main menu");
        // The start-up wrote the status file; take both away so only the exit writes them.
        std::filesystem::remove(install + "/Config/settings.cfg");
        std::filesystem::remove(install + "/Config/settings2.cfg");
        // Hovering over the row a frame before clicking lets the hint be checked while the menu is
        // still shown.
        s.mouse_move(320, row_y(4));
        s.frames(1);
        s.check(hint_index == 11, "the quit row's hint");
        s.click(mouse_left, 320, row_y(4));
        run_to_exit(s);
        s.check(s.program_exited(), "the program ended");
    });
    expect_clean(result);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    // Read through the install path because the script has ended; the exit wrote a full 72-byte
    // settings file and a 4-byte status file.
    const std::string bytes = read_file_of_install(install, "Config/settings.cfg");
    ASSERT_EQ(bytes.size(), 72u);
    EXPECT_EQ(int_at(bytes, file_launch), 0);
    EXPECT_EQ(read_file_of_install(install, "Config/settings2.cfg"), int32_bytes(0));
}

TEST(menus_scenario, display_settings_round_trip_saves_and_returns_to_the_arcade)
{
    const std::string install = install_with_games();
    const scenario_result_tag result = run_scenario(install, [&](script_tag& s) {
        skip_to_frame_loop(s);
        const std::string centred = cur_title;
        s.check(!centred.empty(), "a game is centred");
        click_and_frames(s, menu_button_x, bar_y);
        // Row 2 of the main menu opens the display page; row 3 later opens the sound and pad menu.
        click_and_frames(s, 320, row_y(2));
        s.check(current_screen == settings_pages && settings_page == display_page, "the display page opens");
        s.frames(1);
        // Brightness row (first row at 190): 255 goes round to 55.
        click_and_frames(s, 320, 190 + 30 * 4 + 10);
        s.check(settings.bbr == 55, "brightness 255 goes to 55");
        // Row 5 of the display page (y 350) leaves it, and the saved value is checked at once, so
        // the save happens on leaving.
        click_and_frames(s, 320, 190 + 30 * 5 + 10);
        s.check(current_screen == main_menu, "back on the main menu");
        s.check(int_at(s.read_file("Config/settings.cfg"), file_bbr) == 55, "the display page saved");
        s.frames(1);
        click_and_frames(s, 320, row_y(3));
        s.check(current_screen == settings_pages && settings_page == sound_pad_menu, "the sound and pad menu");
        // The sound and pad menu's rows start at y 220, so its row 2 is clicked at 290.
        click_and_frames(s, 320, 220 + 30 * 2 + 10);
        s.check(current_screen == main_menu, "Return To Main Menu");
        click_and_frames(s, 320, row_y(0));
        s.check(current_screen == game_selection, "Return To Arcade");
        s.frames(1);
        // The round trip through the menus leaves cur_game as it was, so the same game is centred
        // again.
        s.check(cur_title == centred, "the carousel shows the same centred game again");
    });
    expect_clean(result);
}

TEST(menus_scenario, help_row_shows_blank_frames_until_the_focus_comes_back)
{
    const std::string install = install_with_games();
    const scenario_result_tag result = run_scenario(install, [&](script_tag& s) {
        skip_to_frame_loop(s);
        click_and_frames(s, menu_button_x, bar_y);
        s.click(mouse_left, 320, row_y(1));
        // Clicking the help row opens the page and the launcher zooms out; 60 frames cover the
        // zoom and some blank frames.
        s.frames(60);  // the zoom-out and blank frames
        s.check(awaiting_reactivation == 1, "waiting for the browser");
        s.check(s.urls().size() == 1 && s.urls()[0] == std::string(site_root) + "/info_vxarcade.htm",
                "the help page was opened");
        // Two points above and below the menu area both hold the blank frame's colour, so no menu
        // is drawn.
        s.check(s.pixel(320, 300) == 0x0002050A && s.pixel(320, 210) == 0x0002050A, "a blank frame");
        // The wait ends once focus is lost and then gained again, as switching to the browser and
        // back would do; the 90 frames after cover the zoom back in.
        s.focus_lost();
        s.frames(3);
        s.focus_gained();
        s.frames(90);  // the zoom-in
        s.check(awaiting_reactivation == 0, "re-activated");
        s.check(current_screen == main_menu, "the main menu shows again");
    });
    expect_clean(result);
}

TEST(menus_scenario, delete_and_reset_from_the_button_bar)
{
    const std::string install = install_with_games();
    const int32_t score = 500;
    add_game(install, "gamma", "Gamma Maze", "help/gamma.htm", fixture_game, true, &score);
    const scenario_result_tag result = run_scenario(install, [&](script_tag& s) {
        skip_to_frame_loop(s);
        // Right click on Play: reset the centred game's score (Alpha Run has none).
        // Games come in name order, so Gamma Maze is the third.
        settings.cur_game = 2;
        rebuild_game_library();
        s.frames(2);
        s.check(cur_title == "Gamma Maze", "Gamma Maze at the centre");
        // A right click on the Play button, rather than a left one, asks to reset the centred
        // game's top score.
        s.click(mouse_right, 300, bar_y);
        s.frames(2);
        s.check(current_screen == reset_score_confirm, "the reset question");
        // On both confirmation screens the button at x 250 confirms and the one at x 350 cancels,
        // both at y 260.
        click_and_frames(s, 250, 260);
        s.check(current_screen == game_selection, "back after Reset");
        s.frames(1);
        // The reset removes the score file rather than writing a zero into it.
        s.check(s.read_file("gamma/data/hiscore.dat").empty(), "the score file is gone");
        s.check(cur_title == "Gamma Maze", "the same game stays centred");
        click_and_frames(s, delete_button_x, bar_y);
        s.check(current_screen == delete_confirm, "the delete question");
        click_and_frames(s, 350, 260);
        s.check(current_screen == game_selection && game_count == 3, "Cancel keeps every game");
        click_and_frames(s, delete_button_x, bar_y);
        click_and_frames(s, 250, 260);
        s.check(!std::filesystem::exists(install + "/gamma"), "the folder is gone");
        // Deleting the centred game rescans the library and centres the first game again.
        s.check(game_count == 2 && settings.cur_game == 0, "rescanned from the first game");
    });
    expect_clean(result);
}

}  // namespace
