// Inside the platform layer only: the rule that paces present_frame(1), as
// functions of time stamps (window.cpp applies them to every present).
//
// A frame presented with 1 is never shown sooner than the display's refresh
// interval after the previous one, however long the present itself takes.
// A display that waits for its vertical blank spaces the presents itself, an
// interval apart, and then nothing is added. A display that does not wait
// (vsync off in the driver or by SDL_RENDER_VSYNC=0, a software path, a
// virtual display) shows itself by presents that end sooner than an interval
// after the one before, several in a row; from then on each present starts
// no sooner than an interval after the previous one started, so presents that
// take a steady 3 or 6 ms still show one frame per interval. Several in a row,
// because a display that does wait may take its first few presents at once
// (the frames it queues) or return one late and the next early.
//
// A frame whose picture is the one already on the screen is not shown again
// (no upload, no present); it still takes its place in the pacing, so the
// frame loop keeps its pace.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

using frame_clock = std::chrono::steady_clock;

struct frame_pacing_tag {
    // The display was seen not to wait: frames are paced here from now on.
    bool self_paced = false;
    // Presents in a row that ended sooner than an interval after the one
    // before.
    int early_in_row = 0;
    bool started = false;
    // When the previous present started and when it ended.
    frame_clock::time_point last_start{};
    frame_clock::time_point last_end{};
};

// Early presents in a row that show a display which does not wait.
constexpr int early_presents_to_pace = 5;

// The time between two vertical blanks at `refresh_hz`; 60 Hz when the
// display reports no rate (0 or less).
frame_clock::duration refresh_interval(int refresh_hz);

// A frame is ready at `ready`: returns when its present may start (`ready`
// itself unless the frames are paced here and the interval since the
// previous start has not passed yet), and notes that start.
frame_clock::time_point pace_before_present(frame_pacing_tag& pacing, frame_clock::time_point ready,
                                            frame_clock::duration interval);

// The present has ended at `ended`. A present that ends within 1/32 of the
// interval before it is due counts as on time, as the rate a display reports
// is rounded to whole hertz.
void note_present_ended(frame_pacing_tag& pacing, frame_clock::time_point ended, frame_clock::duration interval);

// A frame presented outside the paced presents (present_frame(-1)) started
// and ended at these times: the next paced frame comes an interval after it.
void note_scheduled_present(frame_pacing_tag& pacing, frame_clock::time_point started,
                            frame_clock::time_point ended);

// A frame that is not shown, ready at `ready`: it ends no sooner than an
// interval after the previous frame started, shown or not, so unchanged
// frames keep the pace of shown ones. Returns when it ends, and notes it.
frame_clock::time_point pace_unshown_frame(frame_pacing_tag& pacing, frame_clock::time_point ready,
                                           frame_clock::duration interval);

// The frame on the screen: the back buffer as it was last shown, and the
// back buffer's generation then (render_internal.h).
struct shown_frame_tag {
    std::vector<uint32_t> pixels; // empty until a frame is shown
    uint64_t generation = 0;
    // The screen may no longer show it: the window was exposed, mapped again
    // or resized, or the renderer lost its content.
    bool lost = true;
};

// Whether the back buffer (`count` pixels at `generation`) must be shown:
// the screen lost its frame, or a pixel differs from the frame shown. An
// unchanged generation needs no look at the pixels. Notes the back buffer as
// the frame shown whenever it gives true.
bool must_show_frame(shown_frame_tag& shown, const uint32_t* back, size_t count, uint64_t generation);
