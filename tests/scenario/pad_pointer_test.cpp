// Game pad 1 as the pointer in the running launcher, and the start-up's wait
// for its buttons: held, released, unplugged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/frame_loop.h"
#include "frontend/pad_pointer.h"
#include "frontend/startup.h"
#include "harness/scenario.h"
#include "scenario/frontend_core_util.h"

using namespace frontcore;

namespace {

// Steps through `steps` sync points; false when a frame was presented.
bool no_frame_for(script_tag& s, int steps)
{
    for (int i = 0; i < steps; ++i) {
        s.step();
        if (s.frame_number() != 0 || s.program_exited())
            return false;
    }
    return true;
}

TEST(PadButtonsAtStart, IntroWaitsUntilButtons1And2AreReleased)
{
    for (int button : {0, 1}) {
        const scenario_result_tag result = run_scenario(make_install(true), [button](script_tag& s) {
            const int pad = s.attach_pad();
            s.pad_button(pad, button, true);
            s.check(no_frame_for(s, 500), "a frame came while the button was held");
            s.check(s.last_sync() == "poll", "the wait polls the pad");
            s.pad_button(pad, button, false);
            s.check(s.until([] { return true; }, 1), "the intro begins once the button is up");
            // A press left counted would skip the intro at its first frame.
            s.frames(100);
            s.check(!in_frame_loop(), "the intro ran on: the held press was taken");
        });
        EXPECT_TRUE(result.failures.empty()) << "button " << button << ": "
                                             << ::testing::PrintToString(result.failures);
    }
}

TEST(PadButtonsAtStart, UnpluggedPadEndsTheWait)
{
    const scenario_result_tag result = run_scenario(make_install(true), [](script_tag& s) {
        const int pad = s.attach_pad();
        s.pad_button(pad, 0, true);
        s.check(no_frame_for(s, 200), "a frame came while the button was held");
        s.detach_pad(pad);
        s.check(s.until([] { return true; }, 1), "the intro begins once the pad is gone");
    });
    EXPECT_TRUE(result.failures.empty()) << ::testing::PrintToString(result.failures);
}

TEST(PadButtonsAtStart, NoPadNoWait)
{
    const scenario_result_tag result = run_scenario(make_install(true), [](script_tag& s) {
        // From the first look (the start-up's zero sleep) to the intro's first
        // frame the harness sees: the pad count, one read of each button's
        // state and presses, the intro's pause and its first skip test's pad
        // read. A wait that looped would poll on.
        int polls = 0;
        while (s.frame_number() == 0 && !s.program_exited() && polls < 100) {
            s.step();
            polls += s.last_sync() == "poll" ? 1 : 0;
        }
        s.check(s.frame_number() == 1, "the intro's first frame came");
        s.check(polls <= 7, "the wait polled " + std::to_string(polls) + " times with no pad");
    });
    EXPECT_TRUE(result.failures.empty()) << ::testing::PrintToString(result.failures);
}

struct steer_run {
    const char* what;
    bool full_intro;  // the hold phase steers with no direction: speed 4.0 at the loop
    float x_axis, y_axis;
};

// The positions after each of the first passes of the frame loop: from the
// integer position plus the 32-bit speed, summed exactly and truncated toward
// zero. The speed grows in 32-bit floats; after 4.0 and five steps it is
// 4.999999, so the sixth step to the right or down is 4 pixels, not 5.
std::vector<int> expected_track(int start, float direction, float speed, int passes)
{
    std::vector<int> track;
    int at = start;
    for (int i = 0; i < passes; ++i) {
        at = int(double(at) + double(direction) * double(speed));
        track.push_back(at);
        speed = speed + 0.2f;
    }
    return track;
}

TEST(PadPointer, SteersInTheFrameLoop)
{
    const steer_run runs[] = {
        {"left after the intro", true, -1.0f, 0.0f},
        {"right after the intro", true, 1.0f, 0.0f},
        {"up after the intro", true, 0.0f, -1.0f},
        {"left from the program's start", false, -1.0f, 0.0f},
        {"right from the program's start", false, 1.0f, 0.0f},
        {"down and left from the program's start", false, -1.0f, 1.0f},
    };
    for (const steer_run& r : runs) {
        const float speed = r.full_intro ? 4.0f : 0.0f;
        const std::vector<int> xs = expected_track(100, r.x_axis, speed, 6);
        const std::vector<int> ys = expected_track(100, r.y_axis, speed, 6);
        if (r.full_intro && r.x_axis > 0.0f) {
            EXPECT_EQ(xs.back(), 124) << "five steps of 4 and one of 4.999999";
        }
        const scenario_result_tag result = run_scenario(make_install(true), [&](script_tag& s) {
            const int pad = s.attach_pad();
            if (r.full_intro) {
                s.mouse_move(100, 100);
                const int first = first_loop_frame(s);
                s.check(first == 478, "the whole intro and zoom ran");
                s.check(pad_pointer_speed == 4.0f, "the hold phase left the speed at 4.0");
                s.mouse_move(100, 100);
            } else {
                // Skipped at once: no steering call before the frame loop.
                skip_intro(s, 100, 100);
            }
            s.pad_axis(pad, 0, r.x_axis);
            s.pad_axis(pad, 1, r.y_axis);
            if (!r.full_intro) {
                const int first = first_loop_frame(s);
                s.check(first == 77, "the intro was skipped");
            }
            // Each pass steers after presenting its frame: the next frame's
            // look sees the step.
            for (size_t i = 0; i < xs.size(); ++i) {
                s.frames(1);
                s.check(pointer_x == xs[i] && pointer_y == ys[i],
                        "pass " + std::to_string(i) + ": " + std::to_string(pointer_x) + "," +
                            std::to_string(pointer_y) + " not " + std::to_string(xs[i]) + "," + std::to_string(ys[i]));
            }
            s.pad_axis(pad, 0, 0.0f);
            s.pad_axis(pad, 1, 0.0f);
            s.frames(1);
            s.check(pad_pointer_speed == 4.0f, "a pass with no direction resets the speed");
        });
        EXPECT_TRUE(result.failures.empty()) << r.what << ": " << ::testing::PrintToString(result.failures);
    }
}

}  // namespace
