// The pacing of present_frame(1): frames are never shown sooner than the
// refresh interval after the previous one however long a present takes, and
// a display that waits for its vertical blank gets no sleep added.
#include "platform/frame_pacing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using std::chrono::microseconds;

// A display and a frame loop, simulated. Each frame is drawn in `draw`, then
// presented. A display that does not wait shows the frame when its present
// returns, `present` after it began. One that waits (`blank` not 0) holds
// the present until its next vertical blank, every `blank` from time 0,
// except its first `queued` presents, which return at once; every
// `late_every`th present (when not 0) comes back 1.5 ms after its blank.
// Frame `slow_frame` (when not 0) is drawn in `slow_draw`.
struct display_case_tag {
    const char* name;
    int reported_hz;
    microseconds draw;
    microseconds present;
    microseconds blank{0};
    int queued = 0;
    int late_every = 0;
    int slow_frame = 0;
    microseconds slow_draw{0};
};

struct run_tag {
    std::vector<frame_clock::time_point> shown;  // when each frame was shown
    frame_clock::duration slept{0};              // sleep the pacing added
};

run_tag run_frames(const display_case_tag& display, int frames)
{
    const frame_clock::time_point start{};
    const frame_clock::duration interval = refresh_interval(display.reported_hz);
    frame_pacing_tag pacing;
    run_tag run;
    frame_clock::time_point now = start + microseconds(500);
    for (int frame = 0; frame < frames; frame++) {
        now += frame == display.slow_frame && frame != 0 ? display.slow_draw : display.draw;
        const frame_clock::time_point go = pace_before_present(pacing, now, interval);
        EXPECT_GE(go, now) << display.name << ": the frame loop was sent back in time";
        run.slept += go - now;
        now = std::max(now, go);
        now += display.present;
        if (display.blank.count() > 0 && frame >= display.queued) {
            const auto blanks = (now - start + display.blank - frame_clock::duration(1)) / display.blank;
            now = start + blanks * display.blank;
            run.shown.push_back(now);
            if (display.late_every > 0 && frame % display.late_every == 0)
                now += microseconds(1500);
        } else {
            run.shown.push_back(now);
        }
        note_present_ended(pacing, now, interval);
    }
    return run;
}

// From frame `first` on.
double frames_per_second(const run_tag& run, size_t first)
{
    const std::chrono::duration<double> span = run.shown.back() - run.shown[first];
    return double(run.shown.size() - 1 - first) / span.count();
}

frame_clock::duration shortest_gap(const run_tag& run, size_t first)
{
    frame_clock::duration gap = frame_clock::duration::max();
    for (size_t i = first + 1; i < run.shown.size(); i++)
        gap = std::min(gap, run.shown[i] - run.shown[i - 1]);
    return gap;
}

// Once the display has shown that it does not wait (a few presents), every
// frame comes an interval after the one before, also right after a slowly
// drawn frame.
TEST(frame_pacing, displays_that_do_not_wait_show_one_frame_per_refresh_interval)
{
    const display_case_tag cases[] = {
        {"instant present", 60, microseconds(1000), microseconds(0)},
        {"present takes 3 ms", 60, microseconds(1000), microseconds(3000)},
        {"present takes 6 ms", 60, microseconds(1000), microseconds(6000)},
        {"present takes 12 ms", 60, microseconds(1000), microseconds(12000)},
        {"no rate reported, 6 ms", 0, microseconds(2000), microseconds(6000)},
        {"75 Hz, 3 ms", 75, microseconds(1000), microseconds(3000)},
        {"one frame drawn slowly", 60, microseconds(1000), microseconds(3000), microseconds(0), 0, 0, 50,
         microseconds(40000)},
    };
    const size_t settled = early_presents_to_pace;
    for (const display_case_tag& display : cases) {
        const run_tag run = run_frames(display, 300);
        const double hz = display.reported_hz > 0 ? display.reported_hz : 60.0;
        EXPECT_GE(shortest_gap(run, settled), refresh_interval(display.reported_hz)) << display.name;
        EXPECT_LE(frames_per_second(run, settled), hz * 1.0001) << display.name;
        EXPECT_GE(frames_per_second(run, settled), hz * (display.slow_frame ? 0.99 : 0.9999)) << display.name;
    }
}

TEST(frame_pacing, frames_slower_than_the_interval_get_no_sleep)
{
    const run_tag run = run_frames({"20 ms a frame", 60, microseconds(14000), microseconds(6000)}, 100);
    EXPECT_EQ(run.slept, frame_clock::duration(0));
    EXPECT_NEAR(frames_per_second(run, 0), 50.0, 0.01);
}

// A display that waits needs no pacing of ours: also where its real rate is
// a little off the rate its mode reports (rates are reported in whole hertz),
// where it takes its first presents at once, and where a present now and
// then comes back late.
TEST(frame_pacing, displays_that_wait_for_the_blank_get_no_sleep_and_miss_no_blank)
{
    const display_case_tag cases[] = {
        {"60 Hz", 60, microseconds(2000), microseconds(200), microseconds(16667)},
        {"59.94 Hz reported as 60", 60, microseconds(2000), microseconds(200), microseconds(16683)},
        {"60.4 Hz reported as 60", 60, microseconds(2000), microseconds(200), microseconds(16556)},
        {"144 Hz", 144, microseconds(1000), microseconds(100), microseconds(6944)},
        {"60 Hz reported as none", 0, microseconds(3000), microseconds(200), microseconds(16600)},
        {"three frames queued at first", 60, microseconds(2000), microseconds(200), microseconds(16667), 3},
        {"a late present every 7 frames", 60, microseconds(2000), microseconds(200), microseconds(16667), 0, 7},
    };
    for (const display_case_tag& display : cases) {
        const run_tag run = run_frames(display, 1000);
        const size_t held = display.queued;
        EXPECT_EQ(run.slept, frame_clock::duration(0)) << display.name;
        EXPECT_EQ(shortest_gap(run, held), display.blank) << display.name;
        const std::chrono::duration<double> span = run.shown.back() - run.shown[held];
        EXPECT_NEAR(span / display.blank, double(999 - held), 0.01) << display.name << ": a vertical blank was missed";
    }
}

TEST(frame_pacing, a_frame_presented_on_the_schedule_counts_as_the_previous_one)
{
    const frame_clock::duration interval = refresh_interval(60);
    frame_pacing_tag pacing;
    frame_clock::time_point now = frame_clock::time_point{} + microseconds(100000);
    for (int frame = 0; frame <= early_presents_to_pace; frame++) {
        now = pace_before_present(pacing, now, interval) + microseconds(1000);
        note_present_ended(pacing, now, interval);
    }
    ASSERT_TRUE(pacing.self_paced);
    // A blank frame on the 16/17 ms schedule, then a paced frame ready right
    // after it: that one waits for the rest of the interval; one ready an
    // interval later goes on at once.
    const frame_clock::time_point blank_frame = now + microseconds(30000);
    note_scheduled_present(pacing, blank_frame, blank_frame + microseconds(1000));
    EXPECT_EQ(pace_before_present(pacing, blank_frame + microseconds(4000), interval), blank_frame + interval);
    const frame_clock::time_point later = blank_frame + 3 * interval;
    EXPECT_EQ(pace_before_present(pacing, later, interval), later);
}

TEST(frame_pacing, refresh_interval_follows_the_reported_rate)
{
    EXPECT_EQ(std::chrono::duration_cast<microseconds>(refresh_interval(60)).count(), 16666);
    EXPECT_EQ(std::chrono::duration_cast<microseconds>(refresh_interval(75)).count(), 13333);
    EXPECT_EQ(refresh_interval(0), refresh_interval(60));
    EXPECT_EQ(refresh_interval(-1), refresh_interval(60));
}

}  // namespace
