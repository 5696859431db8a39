// The seam through which the scenario harness drives the whole program
// headless. With no hooks installed (the normal program) nothing here acts.
//
// The harness installs hooks before it starts the program. The program thread
// calls them at its sync points; a hook may block while a script running on
// another thread pushes input, moves virtual pads, reads the back buffer and
// checks files, then lets the program go on (lock-step with the frames).
#pragma once
#include <functional>
#include <string>

struct test_hooks_tag {
    // After every present_frame (the back buffer holds the frame just shown).
    std::function<void()> on_frame;
    // When a present puts the back buffer on the screen (a frame equal to the
    // one shown is not shown again).
    std::function<void()> on_frame_shown;
    // Inside busy waits: every game-pad query and every sleep_ms.
    std::function<void()> on_poll;
    // A message box: text and icon; returns the answer (1 OK, 0 Cancel).
    std::function<int(const std::string& text, int icon, bool ok_cancel)> on_message_box;
    // Every address handed to open_url.
    std::function<void(const std::string& url)> on_open_url;
    // exit_program, just before the process ends.
    std::function<void()> on_exit;
    // When set, present_frame and sleep_ms do not wait in real time.
    bool fast_time = false;
    // Added to every present of the back buffer, as a slow display path (a
    // software renderer, a loaded machine) would take it.
    int present_delay_ms = 0;
};

void install_test_hooks(const test_hooks_tag& hooks);
// Back to no hooks (unit tests that install hooks for one case).
void remove_test_hooks();
// nullptr when none are installed.
const test_hooks_tag* test_hooks();
