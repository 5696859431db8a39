// Frames that show nothing new are not shown again: the blank window while a
// game runs, the game select screen left alone and the dimmed frame while
// another application is active go to the window once, and every frame that
// differs still goes to it. The frame count (the pace of every animation)
// goes on either way.
#include <gtest/gtest.h>

#include <string>

#include "frontend/frame_loop.h"
#include "frontend/game_launch.h"
#include "harness/scenario.h"
#include "library/games.h"
#include "platform/input.h"
#include "scenario/frontend_core_util.h"

using namespace frontcore;

namespace {

const std::string fixture_game = FIXTURE_GAME;

// Frames the program runs while the screen is left alone, and how many of
// them went to the window.
int shown_over(script_tag& s, int frames)
{
    const int shown_before = s.frames_shown();
    const int frames_before = s.frame_number();
    s.frames(frames);
    s.check(s.frame_number() - frames_before == frames, "the frames go on");
    return s.frames_shown() - shown_before;
}

// A row through the hint bar, whose text changes when the pointer is over a
// button.
uint32_t hint_sample(const script_tag& s)
{
    uint32_t sum = 0;
    for (int x = 100; x < 540; x += 3)
        sum = sum * 31 + s.pixel(x, 122);
    return sum;
}

TEST(unchanged_frames_scenario, the_game_select_screen_left_alone_is_shown_once_and_every_change_again)
{
    const std::string install = make_install(true);
    add_game(install, "alpha", "Alpha Game", "alpha.htm", "alpha");
    const auto result = run_scenario(install, [&](script_tag& s) {
        enter_frame_loop(s);
        s.frames(5);
        s.check(shown_over(s, 120) == 0, "a screen left alone is not shown again");

        const uint32_t hint_before = hint_sample(s);
        const int shown_before = s.frames_shown();
        s.mouse_move(370, 430); // over "Games": its hint shows
        s.frames(2);
        s.check(hint_sample(s) != hint_before, "the pointer over a button changes the frame");
        s.check(s.frames_shown() > shown_before, "the changed frame goes to the window");
        s.check(shown_over(s, 60) == 0, "left alone again, it is not shown again");

        s.mouse_move(neutral_x, neutral_y);
        s.frames(2);
        s.check(hint_sample(s) == hint_before, "the hint is gone again");
        s.check(s.frames_shown() > shown_before + 1, "the frame as before the hint goes to the window again");
    });
    expect_clean(result);
}

TEST(unchanged_frames_scenario, the_blank_window_while_a_game_runs_is_shown_once)
{
    const std::string install = make_install(true);
    add_game(install, "beta", "Beta", "help.htm", fixture_game + " --wait-file go.txt");
    const auto result = run_scenario(install, [&](script_tag& s) {
        enter_frame_loop(s);
        s.key_press(key_space);
        s.check(s.until([] { return game_running == 1 && game_list.empty(); }, 2000), "Space starts the game");
        s.frames(3);
        s.check(shown_over(s, 200) == 0, "blank frames are not shown again while the game runs");
        s.check(game_running == 1, "the game still runs");

        write_bytes(s.install_dir() + "/beta/go.txt", "go");
        const int shown_before = s.frames_shown();
        s.check(s.until([] { return game_running == 0; }, 2000000), "the launcher notices the end");
        s.frames(3);
        s.check(s.frames_shown() > shown_before, "the frames after the game go to the window");
    });
    expect_clean(result);
}

TEST(unchanged_frames_scenario, the_dimmed_frame_while_another_application_is_active_is_shown_once)
{
    const std::string install = make_install(true);
    add_game(install, "alpha", "Alpha Game", "alpha.htm", "alpha");
    const auto result = run_scenario(install, [&](script_tag& s) {
        enter_frame_loop(s);
        const uint32_t lit = s.pixel(320, 146);
        s.focus_lost();
        s.check(s.until([&] { return s.pixel(320, 146) != lit; }, 100), "the frame dims");
        s.frames(2);
        s.check(shown_over(s, 100) == 0, "the dimmed frame is not shown again");
        const int shown_before = s.frames_shown();
        s.focus_gained();
        s.check(s.until([&] { return s.frames_shown() > shown_before; }, 100),
                "the active launcher's frame goes to the window");
    });
    expect_clean(result);
}

} // namespace
