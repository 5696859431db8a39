// A hostile install run whole: pipes in place of the settings file, a sound
// and the custom backdrop; a screenshot that declares 16384 x 4096 pixels; a
// help-page path that climbs above the site root; an initials file that links
// to a file outside; a game folder named "..\evil". The launcher starts, lists
// the one game with a bare folder name without its picture, opens the site
// root for its help page, plays it in its own folder, and leaves the linked
// file alone when the new top score's initials are entered.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "frontend/frame_loop.h"
#include "frontend/game_launch.h"
#include "frontend/game_select.h"
#include "frontend/startup.h"
#include "frontend_core_util.h"
#include "harness/scenario.h"
#include "hostile_png.h"
#include "library/games.h"
#include "platform/input.h"

namespace {

namespace fs = std::filesystem;
using frontcore::enter_frame_loop;
using frontcore::expect_clean;

// Blank frames are not paced in real time here, so a game that runs a moment
// spans many of them.
constexpr int many_frames = 2000000;

void make_pipe(const std::string& path)
{
    fs::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
}

TEST(hostile_install_scenario, starts_lists_opens_and_plays_without_writing_outside)
{
    const std::string install = make_install(true);
    const std::string outside = make_install(false);
    write_bytes(outside + "/target.dat", "target");
    make_pipe(install + "/Config/settings.cfg");
    make_pipe(install + "/Config/vx_intro.ogg");
    make_pipe(install + "/Config/backdrop.png");
    const int32_t top_score = 50;
    add_game(install, "rocks", "Rocks", "%2e%2e/private",
             std::string(FIXTURE_GAME) + " --cwd-file started.txt --score 60", true, &top_score);
    write_bytes(install + "/rocks/data/screenshot.png", hostile_png::flat_grey(16384, 4096, 1));
    fs::create_symlink(outside + "/target.dat", install + "/rocks/data/initials.dat");
    add_game(install, "..\\evil", "Evil", "evil.htm", FIXTURE_GAME, true, &top_score);

    const auto result = run_scenario(install, [&](script_tag& s) {
        enter_frame_loop(s);
        s.check(game_count == 1 && cur_folder == "rocks", "only the game with a bare folder name is listed");
        s.check(game_list.size() == 1 && game_list.front().image == nullptr, "the oversized screenshot is no picture");

        s.click(mouse_left, 450, 430); // "Info"
        s.check(s.until([&] { return !s.urls().empty(); }, 200), "Info opens a page");
        s.check(!s.urls().empty() && s.urls().back() == std::string(site_root) + "/",
                "the site root and \"/\", not a page above it");
        s.focus_lost();
        s.frames(1);
        s.focus_gained();
        s.check(s.until([] { return awaiting_reactivation == 0; }, 400), "back from the browser");
        s.frames(80);

        s.key_press(key_space);
        s.check(s.until([] { return game_running == 1; }, 2000), "Space starts the game");
        s.check(s.until([] { return game_running == 0 && current_screen == initials_entry; }, many_frames),
                "the game's new top score asks for initials");
        s.check(s.read_file("rocks/started.txt") == s.install_dir() + "/rocks\n", "the game ran in its folder");
        for (const char* letter : {"A", "B", "C"}) {
            s.type_text(letter);
            s.frames(1);
        }
        s.check(current_screen == game_selection, "three characters end the entry");
    });
    expect_clean(result);
    EXPECT_TRUE(fs::is_symlink(install + "/rocks/data/initials.dat")) << "the link stays a link";
    std::ifstream target(outside + "/target.dat");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), std::istreambuf_iterator<char>()), "target")
        << "nothing was written through the link";
    EXPECT_TRUE(fs::is_regular_file(install + "/Config/settings.cfg"))
        << "a first-run settings file took the pipe's place";
    EXPECT_EQ(fs::file_size(install + "/Config/settings.cfg"), 72u);
}

} // namespace
