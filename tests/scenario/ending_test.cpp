// Ends of the run from outside, run whole and headless: a termination signal
// (SIGHUP as from a closed terminal, SIGQUIT, SIGTERM as from a session that
// logs out, SIGINT) on the game select screen, while a game runs, while the
// console zooms out before a game, while the window is inactive, and while
// the start-up waits for pad button 1 to be released. Each ends the launcher
// through its exit path: exit code 0, the setting changed during the run
// kept, the launch flag and the launch status 0, a running game ended with its
// child, and a game whose start the signal came before never started.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "frontend/game_launch.h"
#include "frontend/game_select.h"
#include "harness/scenario.h"
#include "library/launch.h"
#include "process_state.h"
#include "scenario/frontend_core_util.h"
#include "settings/settings.h"

using namespace frontcore;

namespace {

enum class moment { select_screen, game_running, zooming_out, inactive, pad_held_at_start };

struct ending_case {
    const char* what;
    int signal_number;
    moment when;
};

void PrintTo(const ending_case& c, std::ostream* os)
{
    *os << c.what;
}

// SIGTERM and SIGINT in the frame loop and the intro: intro_zoom_test.cpp.
const ending_case ending_cases[] = {
    {"SIGHUP on the select screen", SIGHUP, moment::select_screen},
    {"SIGHUP while a game runs", SIGHUP, moment::game_running},
    {"SIGHUP while inactive", SIGHUP, moment::inactive},
    {"SIGQUIT on the select screen", SIGQUIT, moment::select_screen},
    {"SIGQUIT while a game runs", SIGQUIT, moment::game_running},
    {"SIGHUP while the console zooms out before a game", SIGHUP, moment::zooming_out},
    {"SIGTERM while the console zooms out before a game", SIGTERM, moment::zooming_out},
    {"SIGINT while pad button 1 is held at start-up", SIGINT, moment::pad_held_at_start},
    {"SIGTERM while pad button 1 is held at start-up", SIGTERM, moment::pad_held_at_start},
};

const std::string fixture_game = FIXTURE_GAME;

// The second game in name order, where the user steps the carousel to.
const char* const second_game = "beta";

// Waits up to three seconds for a process to go or be left a zombie.
bool ends_within_3_s(pid_t pid)
{
    for (int i = 0; i < 300; ++i) {
        const std::string state = process_state(pid);
        if (state.empty() || state == "Z")
            return true;
        usleep(10000);
    }
    return false;
}

// Steps the carousel to the second game: cur_game, a setting of the run, is 1.
void change_a_setting(script_tag& s)
{
    s.key_press(key_right);
    s.check(s.until([] { return settings.cur_game == 1 && scroll_frames == 0; }, 200), "the carousel steps right");
}

// Starts the centred game and writes its id and its child's to pids.txt.
void start_the_game(script_tag& s)
{
    const std::string child_file = std::string(second_game) + "/child.pid";
    s.key_press(key_space);
    s.check(s.until([&] { return game_running == 1 && !s.read_file(child_file).empty(); }, 2000000),
            "the game starts with its child");
    std::ofstream(s.install_dir() + "/pids.txt") << (game_process ? game_process->pid : -1) << "\n"
                                                 << s.read_file(child_file);
}

// Asks for the centred game and stops a few frames into the console's
// zoom-out, which comes before the game's process starts.
void begin_the_start(script_tag& s)
{
    s.key_press(key_space);
    s.check(s.until([] { return game_running == 1; }, 200), "the start sequence begins");
    s.frames(5);
    s.check(!game_process, "the game has not started yet");
}

// Pad button 1 held from the first look: the start-up waits for its release
// before the intro, polling the pad.
void hold_pad_button_at_start(script_tag& s)
{
    const int pad = s.attach_pad();
    s.pad_button(pad, 0, true);
    s.check(s.until_sync("poll", 1000), "the start-up polls the pad");
    for (int i = 0; i < 20; ++i)
        s.step();
    s.check(s.frame_number() == 0, "the intro waits for the release");
}

void run_case(const ending_case& c)
{
    const std::string install = make_install(true);
    const std::string command = fixture_game + " --pid-file child.pid --child --wait-file never.txt";
    add_game(install, "alpha", "Alpha Run", "alpha.htm", command);
    add_game(install, second_game, "Beta Run", "beta.htm", command);
    // A launch flag and status left at 1 (as after a crash during a game):
    // only the exit path writes the flag back to 0.
    settings_file_tag file;
    file.v[file_launch] = 1;
    write_settings(install, file);
    write_bytes(install + "/Config/settings2.cfg", int32_bytes(1));

    const scenario_result_tag result = run_scenario(install, [&c](script_tag& s) {
        if (c.when == moment::pad_held_at_start) {
            hold_pad_button_at_start(s);
        } else {
            enter_frame_loop(s);
            change_a_setting(s);
            if (c.when == moment::game_running)
                start_the_game(s);
            if (c.when == moment::zooming_out)
                begin_the_start(s);
            if (c.when == moment::inactive) {
                s.focus_lost();
                s.frames(3);
            }
        }
        kill(getpid(), c.signal_number);
        run_to_exit(s);
        s.check(s.program_exited(), "the program ends");
        if (c.when == moment::zooming_out)
            s.check(!game_process, "no game process was started");
    });
    expect_clean(result);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_TRUE(result.boxes.empty()) << "no question is asked";

    std::ifstream cfg(install + "/Config/settings.cfg", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(cfg)), std::istreambuf_iterator<char>());
    ASSERT_EQ(saved.size(), 72u);
    EXPECT_EQ(int_at(saved, 6), c.when == moment::pad_held_at_start ? 0 : 1) << "cur_game as the run left it";
    EXPECT_EQ(int_at(saved, file_launch), 0) << "the exit path writes the launch flag 0";
    std::ifstream status(install + "/Config/settings2.cfg", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(status)), std::istreambuf_iterator<char>()),
              int32_bytes(0));

    if (c.when == moment::zooming_out) {
        EXPECT_FALSE(std::ifstream(install + "/" + second_game + "/child.pid").good()) << "the game never ran";
    }
    if (c.when == moment::game_running) {
        std::ifstream pids(install + "/pids.txt");
        pid_t game = -1, child = -1;
        pids >> game >> child;
        ASSERT_GT(game, 0);
        ASSERT_GT(child, 0);
        EXPECT_TRUE(ends_within_3_s(game)) << "the game runs on";
        EXPECT_TRUE(ends_within_3_s(child)) << "the game's child runs on";
        for (pid_t pid : {game, child})
            if (!ends_within_3_s(pid))
                kill(pid, SIGKILL);
    }
}

class Ending : public ::testing::TestWithParam<ending_case> {};

TEST_P(Ending, ThroughTheExitPath)
{
    run_case(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Signals, Ending, ::testing::ValuesIn(ending_cases), row_name<ending_case>);

}  // namespace
