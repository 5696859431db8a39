// Starting a game, watching it and returning, run whole and headless with the
// fixture game program: the top-score check, the folder the game runs in, the
// settings files around a game, the music, quitting while a game runs, a
// command line that cannot be started, and game pad buttons held at the end.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/frame_loop.h"
#include "frontend/game_launch.h"
#include "frontend/game_select.h"
#include "frontend/initials.h"
#include "frontend/sounds.h"
#include "harness/scenario.h"
#include "frontend_core_util.h"
#include "library/games.h"
#include "library/launch.h"
#include "process_state.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "settings/settings.h"

namespace {

using frontcore::enter_frame_loop;
using frontcore::expect_clean;
using frontcore::neutral_x;
using frontcore::neutral_y;

const std::string fixture_game = FIXTURE_GAME;

// Blank frames are not paced in real time here, so a game that runs a moment
// spans many of them.
constexpr int many_frames = 2000000;

std::string int32_bytes(int32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// The launch flag (integer 8) of the settings file and the launch status file.
bool settings_say_running(const script_tag& s, int32_t flag)
{
    std::string cfg = s.read_file("Config/settings.cfg");
    return cfg.size() == 72 && cfg.substr(28, 4) == int32_bytes(flag) &&
           s.read_file("Config/settings2.cfg") == int32_bytes(flag);
}

// Space starts the centred game; runs until the start sequence has run.
void start_game(script_tag& s)
{
    s.key_press(key_space);
    bool started = s.until([] { return game_running == 1 && game_list.empty(); }, 2000);
    s.check(started, "Space starts the centred game");
}

// The return clears game_running before the console zooms in, and writes the
// settings files and checks the top score after the zoom; so it is done once
// game_running is 0 and the files say 0 again.
bool run_until_returned(script_tag& s)
{
    return s.until([&] { return game_running == 0 && settings_say_running(s, 0); }, many_frames);
}

// ---------------------------------------------------------------------------

struct top_score_case_tag {
    const char* name;
    bool score_before;
    int32_t before;
    bool writes_score;
    int32_t written;
    bool asks_initials;
};

TEST(launch_scenario, only_a_higher_top_score_leads_to_initials_entry)
{
    const std::vector<top_score_case_tag> cases = {
        {"no top score file before, 5 after", false, 0, true, 5, true},
        {"no top score file before, the game writes none", false, 0, false, 0, false},
        {"100 before, 101 after", true, 100, true, 101, true},
        {"100 before, the same after", true, 100, true, 100, false},
        {"100 before, 50 after", true, 100, true, 50, false},
        {"100 before, the game writes none", true, 100, false, 0, false},
        {"-5 before, 0 after", true, -5, true, 0, true},
    };
    for (const top_score_case_tag& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string install = make_install(true);
        std::string command = fixture_game + (c.writes_score ? " --score " + std::to_string(c.written) : "");
        add_game(install, "alpha", "Alpha Run", "help.htm", command, true, c.score_before ? &c.before : nullptr);
        const auto result = run_scenario(install, [&](script_tag& s) {
            enter_frame_loop(s);
            s.check(cur_top_score == c.before, "the carousel holds the top score from before");
            start_game(s);
            s.check(run_until_returned(s), "the game ends and the launcher returns");
            s.check(current_screen == (c.asks_initials ? initials_entry : game_selection),
                    "initials entry only after a higher top score");
            if (c.asks_initials) {
                s.check(initials_text.empty(), "the entry starts empty");
            }
            s.frames(3);
            s.check(current_screen == (c.asks_initials ? initials_entry : game_selection), "the screen stays");
        });
        expect_clean(result);
    }
}

TEST(launch_scenario, the_game_runs_in_its_folder_with_both_flags_set_and_the_music_stopped)
{
    const std::string install = make_install(true);
    add_game(install, "beta \xC3\xA9", "Beta", "help.htm",
             fixture_game + " --cwd-file started.txt --wait-file go.txt --score 7");
    const auto result = run_scenario(install, [&](script_tag& s) {
        enter_frame_loop(s);
        s.check(settings_say_running(s, 0), "both files hold 0 before the start");
        const channel_handle music_before = music_channel;
        start_game(s);
        s.check(s.until([&] { return !s.read_file("beta \xC3\xA9/started.txt").empty(); }, many_frames),
                "the game started");

        // While the game runs.
        const std::string game_dir = s.install_dir() + "/beta \xC3\xA9";
        s.check(s.read_file("beta \xC3\xA9/started.txt") == game_dir + "\n", "the game starts in its folder");
        s.check(current_dir() == game_dir, "the game's folder is current while it runs");
        s.check(settings_say_running(s, 1), "both files hold launch flag 1 while the game runs");
        s.check(is_channel_playing(music_channel) == 0, "the music is silent while the game runs");
        s.frames(20);
        s.check(game_running == 1 && game_list.empty(), "still blank frames, no game list");
        bool blank = true;
        for (int y = 0; y < 480; y += 8) {
            for (int x = 0; x < 640; x += 8) {
                blank = blank && s.pixel(x, y) == s.pixel(0, 0);
            }
        }
        s.check(blank, "the frames are blank");

        // The game ends.
        write_bytes(game_dir + "/go.txt", "go");
        s.check(run_until_returned(s), "the launcher notices the end");
        s.check(current_dir() == s.install_dir(), "the start folder is current again");
        s.check(settings_say_running(s, 0), "both files hold launch flag 0 after the game");
        s.check(music_channel != music_before && is_channel_playing(music_channel) == 1,
                "the music restarts on a fresh channel, from its beginning");
        s.check(game_count == 1 && game_list.size() == 1 && game_list.front().x == 320, "the games were rescanned");
        s.check(game_list.front().t_sc == 7, "the rescan read the new top score");
        s.check(current_screen == initials_entry, "a first top score asks for initials");
    });
    expect_clean(result);
}

// Waits for a process to go or to be left a zombie; true once it has ended.
bool process_ended(pid_t pid)
{
    for (int i = 0; i < 300; ++i) {
        if (!is_running(pid)) {
            return true;
        }
        usleep(10000);
    }
    return false;
}

TEST(launch_scenario, escape_and_ok_while_a_game_runs_end_the_launcher_the_game_and_its_child)
{
    const std::string install = make_install(true);
    add_game(install, "alpha", "Alpha Run", "help.htm",
             fixture_game + " --pid-file child.pid --child --wait-file never.txt");
    const auto result = run_scenario(install, [&](script_tag& s) {
        enter_frame_loop(s);
        start_game(s);
        s.check(s.until([&] { return !s.read_file("alpha/child.pid").empty(); }, many_frames),
                "the game started its child");
        s.check(game_process != nullptr, "the game has a process");
        std::ofstream pids(s.install_dir() + "/pids.txt");
        pids << (game_process ? game_process->pid : -1) << "\n" << s.read_file("alpha/child.pid");
        pids.close();
        s.queue_box_answer(1);
        s.key_press(key_escape);
        // The exit path zooms the console out, then the program ends.
        for (int i = 0; i < 100000 && s.last_sync() != "exit"; ++i) {
            s.step();
        }
        s.check(s.last_sync() == "exit", "Escape and OK end the launcher");
    });
    expect_clean(result);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.boxes, std::vector<std::string>{"Exit Vexa Arcade?"});

    std::ifstream pids(install + "/pids.txt");
    pid_t game = -1;
    pid_t child = -1;
    pids >> game >> child;
    ASSERT_GT(game, 0);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(process_ended(game));
    EXPECT_TRUE(process_ended(child));
    std::ifstream cfg(install + "/Config/settings.cfg", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(cfg)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 72u);
    EXPECT_EQ(bytes.substr(28, 4), int32_bytes(0));
}

// The states of the processes that are children of this one ("Z" a zombie).
std::vector<std::string> own_children_states()
{
    std::vector<std::string> states;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        for (pid_t pid = 0; children >> pid;) {
            states.push_back(process_state(pid));
        }
    }
    return states;
}

// A game that starts its real program in the background and ends at once, as
// many game scripts do, and leaves a grandchild too. Played three times: each
// time the launcher comes back at once, nothing stays a zombie under it, and
// at its exit the three children end while the grandchildren run on.
TEST(launch_scenario, children_left_by_a_game_that_ended_end_with_the_launcher)
{
    const std::string install = make_install(true);
    add_game(install, "alpha", "Alpha Run", "help.htm",
             fixture_game + " --pid-file child.pid --child --pid-file grand.pid --grandchild --sleep 300 --exit 0");
    const auto result = run_scenario(install, [&](script_tag& s) {
        enter_frame_loop(s);
        std::string pids;
        for (int round = 0; round < 3; ++round) {
            start_game(s);
            s.check(run_until_returned(s), "the launcher comes back from the game");
            pids += s.read_file("alpha/child.pid") + s.read_file("alpha/grand.pid");
            s.frames(2);
            for (const std::string& state : own_children_states())
                s.check(state != "Z", "a zombie stays under the launcher after round " + std::to_string(round));
        }
        std::ofstream(s.install_dir() + "/pids.txt") << pids;
        s.queue_box_answer(1);
        s.key_press(key_escape);
        for (int i = 0; i < 100000 && s.last_sync() != "exit"; ++i)
            s.step();
        s.check(s.last_sync() == "exit", "Escape and OK end the launcher");
    });
    expect_clean(result);
    EXPECT_TRUE(result.exited);
    std::ifstream list(install + "/pids.txt");
    std::vector<pid_t> children, grandchildren;
    for (pid_t child = 0, grandchild = 0; list >> child >> grandchild;) {
        children.push_back(child);
        grandchildren.push_back(grandchild);
    }
    ASSERT_EQ(children.size(), 3u);
    for (pid_t child : children)
        EXPECT_TRUE(process_ended(child)) << "child " << child << " runs on";
    for (pid_t grandchild : grandchildren) {
        EXPECT_TRUE(is_running(grandchild)) << "grandchild " << grandchild << " was ended";
        kill(grandchild, SIGKILL);
    }
}

// The top-score check looks at whichever game the rescan puts at index
// cur_game; initials entry still names and writes the game that was started.
TEST(launch_scenario, the_check_compares_the_game_now_at_cur_game_and_writes_the_started_one)
{
    struct case_tag {
        const char* name;
        int games;
        bool score_for_the_next; // the game after the started one gets 50 while it runs
        bool asks_initials;
    };
    const case_tag cases[] = {
        {"the next game moves to the centre with a higher score", 3, true, true},
        {"the next game moves to the centre without a score", 3, false, false},
        // Only the started game is left, at index 0: the rescan centres it as
        // the last game, and its new score asks for initials.
        {"no game left at cur_game", 2, false, true},
    };
    for (const case_tag& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string install = make_install(true);
        for (int i = 1; i <= c.games; ++i) {
            const std::string folder = "g" + std::to_string(i);
            add_game(install, folder, "Title " + folder, "help.htm", fixture_game + " --wait-file go.txt --score 9");
        }
        const auto result = run_scenario(install, [&](script_tag& s) {
            enter_frame_loop(s);
            std::vector<std::string> names;
            for (const game_tag& game : game_list) {
                names.push_back(game.folder);
            }
            if (names.size() != static_cast<size_t>(c.games)) {
                s.check(false, "every game was scanned");
                return;
            }
            s.key_press(key_right);
            s.frames(30);
            s.check(settings.cur_game == 1 && cur_folder == names[1] && cur_top_score == 0,
                    "the second listed game is centred");
            start_game(s);
            // While it runs, the game before it goes, so every later game moves
            // down one index.
            std::error_code error;
            std::filesystem::remove_all(s.install_dir() + "/" + names[0], error);
            if (c.score_for_the_next) {
                write_bytes(s.install_dir() + "/" + names[2] + "/data/hiscore.dat", int32_bytes(50));
            }
            write_bytes(s.install_dir() + "/" + names[1] + "/go.txt", "go");
            s.check(run_until_returned(s), "the game ends and the launcher returns");
            s.check(game_count == c.games - 1, "the rescan misses the removed game");
            s.check(current_screen == (c.asks_initials ? initials_entry : game_selection),
                    "initials entry only when the game now at cur_game has a higher top score");
            if (!c.asks_initials) {
                return;
            }
            s.check(cur_title == "Title " + names[1] && cur_folder == names[1], "the started game's values stay");
            s.type_text("Q");
            s.frames(1);
            s.key_press(key_enter);
            s.frames(1);
            s.check(s.read_file(names[1] + "/data/initials.dat") == "Q\r\n", "the started game gets the initials");
            if (c.games > 2) {
                s.check(s.read_file(names[2] + "/data/initials.dat") == "???\r\n", "the centred one keeps the scan's");
            }
        });
        expect_clean(result);
    }
}

TEST(launch_scenario, a_command_line_that_cannot_be_started_undoes_the_start)
{
    for (const std::string& command : {std::string("no_such_program_anywhere --fast"), std::string("")}) {
        SCOPED_TRACE(command);
        const std::string install = make_install(true);
        add_game(install, "alpha", "Alpha Run", "help.htm", command);
        add_game(install, "beta", "Beta", "help.htm", command);
        const auto result = run_scenario(install, [&](script_tag& s) {
            enter_frame_loop(s);
            s.key_press(key_space);
            s.check(s.until([] { return game_running == 1; }, 2000), "the start sequence runs");
            s.check(game_process == nullptr, "no process was started");
            s.check(run_until_returned(s), "the next poll finds no process");
            s.check(current_dir() == s.install_dir(), "the start folder is current");
            s.check(settings_say_running(s, 0), "both files hold 0 again");
            s.check(is_channel_playing(music_channel) == 1, "the music plays again");
            s.check(game_count == 2 && game_list.size() == 2, "the games were rescanned");
            s.check(current_screen == game_selection, "no initials entry");
            s.frames(5);
            s.check(game_running == 0 && current_screen == game_selection, "the launcher goes on as usual");
        });
        expect_clean(result);
    }
}

TEST(launch_scenario, a_pad_button_held_at_the_end_holds_the_launcher_until_released)
{
    for (int button : {0, 1}) {
        SCOPED_TRACE(button);
        const std::string install = make_install(true);
        add_game(install, "alpha", "Alpha Run", "help.htm", fixture_game + " --wait-file go.txt");
        const auto result = run_scenario(install, [&](script_tag& s) {
            const int pad = s.attach_pad();
            enter_frame_loop(s);
            start_game(s);
            s.frames(10);
            s.pad_button(pad, button, true);
            s.frames(2);
            write_bytes(s.install_dir() + "/alpha/go.txt", "go");
            // The return waits in its pad loop: polls, no frames.
            bool waiting = false;
            for (int i = 0; i < many_frames && !waiting; ++i) {
                s.step();
                waiting = s.last_sync() == "poll";
            }
            s.check(waiting, "the return waits for the pad");
            const int frames_then = s.frame_number();
            for (int i = 0; i < 50; ++i) {
                s.step();
            }
            s.check(s.frame_number() == frames_then && s.last_sync() == "poll", "nothing is drawn while held");
            s.check(game_running == 1 && current_dir() == s.install_dir() + "/alpha",
                    "the return goes no further while held");
            s.pad_button(pad, button, false);
            s.check(run_until_returned(s), "released, the return goes on");
            s.check(current_dir() == s.install_dir(), "the start folder is current");
        });
        expect_clean(result);
    }
}

} // namespace
