// The blank window after a hand-over to the browser, when no browser comes to
// the front and so the launcher is never deactivated: a click, a key or pad
// 1's button B1 there brings the launcher back as a re-activation does (the
// custom pictures read again, the console zoomed in, the same screen as
// before), while presses made before the blank window showed do not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/frame_loop.h"
#include "harness/scenario.h"
#include "scenario/frontend_core_util.h"
#include "settings/settings.h"

using namespace frontcore;

namespace {

enum class back_by { left_click, right_click, space, letter, pad_b1 };

struct return_case_tag {
    const char* what;
    back_by press;
};

// Pixels of the game select screen across the carousel, the console and the
// button bar.
std::vector<uint32_t> screen_sample(const script_tag& s)
{
    std::vector<uint32_t> pixels;
    for (int y = 20; y < 480; y += 50)
        for (int x = 15; x < 640; x += 70)
            pixels.push_back(s.pixel(x, y));
    return pixels;
}

bool blank_window(const script_tag& s)
{
    for (uint32_t pixel : screen_sample(s))
        if (pixel != 0x02050A)
            return false;
    return true;
}

std::string install_with_two_games()
{
    const std::string install = make_install(true);
    add_game(install, "Alpha", "Alpha Game", "alpha.htm", "alpha");
    add_game(install, "Beta", "Beta Game", "beta.htm", "beta");
    return install;
}

void press(script_tag& s, back_by how, int pad)
{
    switch (how) {
    case back_by::left_click: s.click(mouse_left, neutral_x, neutral_y); break;
    case back_by::right_click: s.click(mouse_right, neutral_x, neutral_y); break;
    case back_by::space: s.key_press(key_space); break;
    case back_by::letter: s.key_press('Q'); break;
    case back_by::pad_b1:
        s.pad_button(pad, 0, true);
        s.frames(1);
        s.pad_button(pad, 0, false);
        break;
    }
}

// Clicks "Games" on the game select screen and runs until the blank window
// shows; the screen as it was before, sampled.
std::vector<uint32_t> hand_over_to_browser(script_tag& s)
{
    enter_frame_loop(s);
    s.frames(2);
    const std::vector<uint32_t> before = screen_sample(s);
    s.check(!blank_window(s), "the carousel shows");
    s.click(mouse_left, 370, 430);  // "Games"
    s.check(s.until([&] { return blank_window(s); }, 200), "blank frames after the zoom-out");
    s.check(s.urls().size() == 1, "the page went to the browser");
    // Held blank: no browser ever takes the focus.
    s.frames(120);
    s.check(blank_window(s) && awaiting_reactivation == 1, "blank until the user is back");
    s.mouse_move(neutral_x, neutral_y);
    return before;
}

TEST(blank_window, a_press_there_brings_the_launcher_back_as_a_reactivation_does)
{
    const return_case_tag cases[] = {
        {"left click", back_by::left_click}, {"right click", back_by::right_click},
        {"Space", back_by::space},           {"the Q key", back_by::letter},
        {"pad button B1", back_by::pad_b1},
    };
    for (const return_case_tag& c : cases) {
        const scenario_result_tag result = run_scenario(install_with_two_games(), [&](script_tag& s) {
            const int pad = s.attach_pad();
            const std::vector<uint32_t> before = hand_over_to_browser(s);
            press(s, c.press, pad);
            s.check(s.until([] { return awaiting_reactivation == 0; }, 10), "the press ends the wait");
            const int zoom_from = s.frame_number();
            s.check(s.until([&] { return screen_sample(s) == before; }, 120),
                    "the console zooms in to the game select screen as it was");
            s.check(s.frame_number() - zoom_from >= 70, "after a whole zoom-in, not cut short by the press");
            s.frames(3);
            s.check(current_screen == game_selection && awaiting_reactivation == 0 && screen_sample(s) == before,
                    "the frame loop goes on there");
        });
        EXPECT_FALSE(result.timed_out) << c.what;
        for (const std::string& failure : result.failures)
            ADD_FAILURE() << c.what << ": " << failure;
    }
}

// As after a re-activation, a custom backdrop changed meanwhile is read again.
TEST(blank_window, the_return_reads_the_custom_backdrop_again)
{
    const std::string install = install_with_two_games();
    settings_file_tag file;
    file.v[file_b_drp] = 1;
    write_settings(install, file);
    const uint32_t custom_backdrop = 0x304050;
    const scenario_result_tag result = run_scenario(install, [&](script_tag& s) {
        hand_over_to_browser(s);
        write_solid_png(install + "/Config/backdrop.png", custom_backdrop);
        s.click(mouse_left, neutral_x, neutral_y);
        s.frames(1);
        s.check(awaiting_reactivation == 0, "the click ends the wait");
        s.check(s.pixel(320, 240) == custom_backdrop,
                "the zoom-in's first frame shows the backdrop read again: " + hex(s.pixel(320, 240)));
    });
    expect_clean(result);
}

// Presses made as the page is handed over, before the blank window shows,
// were made on the screen that handed it over; they do not end the wait, a
// pad button pressed then and held until the blank window shows included.
TEST(blank_window, presses_before_the_blank_window_do_not_end_the_wait)
{
    const scenario_result_tag result = run_scenario(install_with_two_games(), [](script_tag& s) {
        const int pad = s.attach_pad();
        enter_frame_loop(s);
        s.click(mouse_left, 370, 430);  // "Games"
        // The address goes to the browser when the zoom-out has ended; the
        // pass that handed it over still presents its frame.
        s.check(s.until([&] { return s.urls().size() == 1; }, 200), "the page went to the browser");
        s.pad_button(pad, 0, true);
        s.key_press(key_space);
        bool waited_throughout = true;
        s.check(s.until(
                    [&] {
                        waited_throughout = waited_throughout && awaiting_reactivation == 1;
                        return blank_window(s);
                    },
                    10),
                "blank frames after the hand-over");
        s.frames(2);
        s.pad_button(pad, 0, false);
        s.frames(30);
        s.check(waited_throughout && blank_window(s) && awaiting_reactivation == 1, "still waiting");
        s.click(mouse_left, neutral_x, neutral_y);
        s.check(s.until([] { return awaiting_reactivation == 0; }, 10), "a click on the blank window ends it");
    });
    expect_clean(result);
}

}  // namespace
