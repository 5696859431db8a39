// The logo intro and the console zoom run whole and headless: their frame
// counts and what cuts each short (left click, right click, pad button 1, a
// close request, a key, a termination signal), as a table of scripted inputs
// and the frame at which the frame loop begins or the program ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "frontend/frame_loop.h"
#include "harness/scenario.h"
#include "scenario/frontend_core_util.h"

using namespace frontcore;

namespace {

enum class input { left, right, pad_button_1, close, space, left_and_close, escape_ok, focus_lost, focus_gained, close_and_focus_lost, sigterm, sigint, sigquit };

struct timed_input {
    int after_frame;  // pushed once this many frames are presented (0: at the first look)
    input what;
};

struct intro_case {
    const char* what;
    std::vector<timed_input> inputs;
    int loop_frame;   // the first frame of the frame loop; 0: the loop is never reached
    int exit_frame;   // frames presented when the program ends; 0: it does not end
    bool exit_path;   // the settings file was written at the end
};

// Test names and failure messages show the case's description.
void PrintTo(const intro_case& c, std::ostream* os)
{
    *os << c.what;
}

void push(script_tag& s, input what, int pad)
{
    switch (what) {
    case input::left: s.click(mouse_left, 600, 60); break;
    case input::right: s.click(mouse_right, 600, 60); break;
    case input::pad_button_1: s.pad_button(pad, 0, true); break;
    case input::close: s.close_box(); break;
    case input::space: s.key_press(key_space); break;
    case input::left_and_close:
        s.click(mouse_left, 600, 60);
        s.close_box();
        break;
    case input::escape_ok:
        s.queue_box_answer(1);
        s.key_press(key_escape);
        break;
    case input::focus_lost: s.focus_lost(); break;
    case input::focus_gained: s.focus_gained(); break;
    case input::close_and_focus_lost:
        s.close_box();
        s.focus_lost();
        break;
    case input::sigterm: kill(getpid(), SIGTERM); break;
    case input::sigint: kill(getpid(), SIGINT); break;
    case input::sigquit: kill(getpid(), SIGQUIT); break;
    }
}

// Intro: 101 fade-in frames and 300 hold-and-shrink frames; a skip test that
// fires leaves the frame it was in unpresented. The zoom-in adds 76 frames,
// so an uncut start reaches the frame loop at frame 478.
const intro_case intro_cases[] = {
    {"no input", {}, 478, 0, false},
    {"left click before the intro", {{0, input::left}}, 77, 0, false},
    {"left click in the fade-in", {{10, input::left}}, 87, 0, false},
    {"left click in the hold", {{150, input::left}}, 227, 0, false},
    {"left click in the shrink", {{350, input::left}}, 427, 0, false},
    {"right click in the fade-in", {{10, input::right}}, 478, 0, false},
    {"right click in the hold", {{150, input::right}}, 478, 0, false},
    {"pad button 1 in the fade-in", {{10, input::pad_button_1}}, 87, 0, false},
    {"pad button 1 in the hold", {{150, input::pad_button_1}}, 227, 0, false},
    {"close box in the fade-in only skips", {{10, input::close}}, 87, 0, false},
    {"close box in the hold only skips", {{150, input::close}}, 227, 0, false},
    {"a key skips nothing", {{10, input::space}, {150, input::space}}, 478, 0, false},
    // The click is read first; the close request is still pending when the
    // fade-in ends and ends the program with none of the exit steps.
    {"click and close in the fade-in", {{10, input::left_and_close}}, 0, 10, false},
    {"close pending as the fade-in ends", {{101, input::close}}, 0, 101, false},
    // In the hold the close request stays pending for the frame loop, whose
    // first pass takes it: the exit path zooms out in 51 frames.
    {"click and close in the hold", {{150, input::left_and_close}}, 227, 227 + 51, true},
    // While inactive the intro waits on dimmed frames (here 11 to 13) and
    // then goes on where it was.
    {"deactivated in the fade-in", {{10, input::focus_lost}, {13, input::focus_gained}}, 481, 0, false},
    {"deactivated in the hold", {{150, input::focus_lost}, {152, input::focus_gained}}, 480, 0, false},
    // A close request pending at deactivation is taken there: the intro and
    // the zoom run on, and the frame loop ends after its first pass.
    {"close pending at deactivation in the fade-in", {{10, input::close_and_focus_lost}, {11, input::focus_gained}},
     478, 478 + 51, true},
    // A termination signal ends the intro with the frame it was in, and the
    // program through its exit path: the rest of the start-up (the zoom-in
    // ends at once) and the exit path (its zoom-out too) present no frame.
    {"SIGTERM in the fade-in", {{10, input::sigterm}}, 10, 10, true},
    {"SIGINT in the hold", {{150, input::sigint}}, 150, 150, true},
    {"SIGQUIT while deactivated in the fade-in", {{10, input::focus_lost}, {12, input::sigquit}}, 12, 12, true},
};

// The zoom-in at start-up after an intro skipped at once: frames 1 to 76.
const intro_case zoom_cases[] = {
    {"zoom in cut by a right click", {{0, input::left}, {10, input::right}}, 11, 0, false},
    {"zoom in cut by a left click", {{0, input::left}, {10, input::left}}, 11, 0, false},
    {"pad button 1 does not cut a zoom", {{0, input::left}, {10, input::pad_button_1}}, 77, 0, false},
    {"a key does not cut a zoom", {{0, input::left}, {10, input::space}}, 77, 0, false},
    // A close request made during the zoom waits for the frame loop.
    {"close box during the zoom", {{0, input::left}, {10, input::close}}, 77, 77 + 51, true},
    // The exit's zoom-out: 51 frames after the pass with the question, or cut
    // by a click after 5 of them.
    {"zoom out uncut", {{0, input::left}, {80, input::escape_ok}}, 77, 81 + 51, true},
    {"zoom out cut by a right click", {{0, input::left}, {80, input::escape_ok}, {86, input::right}}, 77, 86, true},
    {"SIGTERM during the zoom in", {{0, input::left}, {10, input::sigterm}}, 10, 10, true},
    {"SIGINT during the zoom out", {{0, input::left}, {80, input::escape_ok}, {86, input::sigint}}, 77, 86, true},
};

std::string settings_bytes(const std::string& install)
{
    std::ifstream file(install + "/Config/settings.cfg", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

void run_case(const intro_case& c)
{
    const std::string install = make_install(true);
    // A stale launch flag: only the exit path writes it back to 0.
    settings_file_tag file;
    file.v[file_launch] = 1;
    write_settings(install, file);
    const scenario_result_tag result = run_scenario(install, [&c](script_tag& s) {
        const int pad = s.attach_pad();
        int loop_frame = 0;
        for (const timed_input& in : c.inputs) {
            while (!s.program_exited() && s.frame_number() < in.after_frame) {
                s.frames(1);
                if (loop_frame == 0 && in_frame_loop())
                    loop_frame = s.frame_number();
            }
            push(s, in.what, pad);
        }
        if (loop_frame == 0 && !s.program_exited())
            loop_frame = first_loop_frame(s);
        s.check(loop_frame == c.loop_frame, "the frame loop began at frame " + std::to_string(loop_frame));
        if (c.exit_frame != 0) {
            run_to_exit(s);
            s.check(s.frame_number() == c.exit_frame, "the program ended after frame " +
                                                          std::to_string(s.frame_number()));
        } else {
            s.frames(3);
            s.check(!s.program_exited(), "the program runs on");
        }
    });
    EXPECT_TRUE(result.failures.empty()) << c.what << ": " << ::testing::PrintToString(result.failures);
    if (c.exit_frame != 0) {
        EXPECT_TRUE(result.exited) << c.what;
        EXPECT_EQ(result.exit_code, 0) << c.what;
        EXPECT_EQ(int_at(settings_bytes(install), file_launch), c.exit_path ? 0 : 1)
            << c.what << (c.exit_path ? ": the exit path writes the settings" : ": no exit path may run");
    }
}

class IntroSkips : public ::testing::TestWithParam<intro_case> {};

TEST_P(IntroSkips, FramesAndEnding)
{
    run_case(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Intro, IntroSkips, ::testing::ValuesIn(intro_cases), row_name<intro_case>);
INSTANTIATE_TEST_SUITE_P(Zoom, IntroSkips, ::testing::ValuesIn(zoom_cases), row_name<intro_case>);

}  // namespace
