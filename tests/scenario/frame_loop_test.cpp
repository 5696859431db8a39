// The frame loop run whole and headless: the exit question, the close box,
// both in one pass, blank frames while awaiting re-activation, deactivation
// with its dimmed frame and the music, the reloads after a hand-over to the
// browser, and presses left behind when the screen changes.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "frontend/frame_loop.h"
#include "frontend/game_launch.h"
#include "frontend/game_select.h"
#include "frontend/shadow_text.h"
#include "frontend/sounds.h"
#include "frontend/startup.h"
#include "harness/scenario.h"
#include "platform/sound.h"
#include "scenario/frontend_core_util.h"
#include "settings/settings.h"

namespace fs = std::filesystem;
using namespace frontcore;

namespace {

// Reads the whole file as raw bytes; a missing file gives an empty string, so the size and content
// checks that use it fail instead of throwing.
std::string file_bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

// Shared end check for runs that quit through the exit path: no script failure, exit code 0, a
// settings file of exactly 72 bytes whose first slot reads 1 and whose launch slot reads 0, and a
// status file that holds only the four bytes of a 0.
void expect_clean_exit(const scenario_result_tag& result, const std::string& install, const std::string& what)
{
    EXPECT_TRUE(result.failures.empty()) << what << ": " << ::testing::PrintToString(result.failures);
    EXPECT_TRUE(result.exited) << what;
    EXPECT_EQ(result.exit_code, 0) << what;
    // The size is checked before any int_at, so a short or missing file shows up as a size
    // mismatch rather than as values read from too few bytes.
    const std::string bytes = file_bytes(install + "/Config/settings.cfg");
    EXPECT_EQ(bytes.size(), 72u) << what;
    EXPECT_EQ(int_at(bytes, 0), 1) << what;
    EXPECT_EQ(int_at(bytes, file_launch), 0) << what;
    EXPECT_EQ(file_bytes(install + "/Config/settings2.cfg"), int32_bytes(0)) << what;
}

// An install whose settings file carries a launch flag and status of 1, so
// that only the exit path's writes make them 0.
std::string install_with_stale_flags()
{
    const std::string install = make_install(true);
    settings_file_tag file;
    // Only the launch slot is set here; the other slots keep whatever settings_file_tag gives them
    // by default.
    file.v[file_launch] = 1;
    write_settings(install, file);
    return install;
}

TEST(FrameLoop, EscapeAnsweredCancelGoesOnAndOkEnds)
{
    const std::string install = install_with_stale_flags();
    const scenario_result_tag result = run_scenario(install, [](script_tag& s) {
        skip_to_frame_loop(s);
        // The answer is queued before Escape is pressed, so the box that Escape opens is answered
        // with it (0 is Cancel, 1 is OK) without the script stepping in.
        s.queue_box_answer(0);
        s.key_press(key_escape);
        s.check(s.until_sync("box", 50), "Escape asks the question");
        // Thirty frames after Cancel show that the loop goes on and that no quit stays pending.
        s.frames(30);
        s.check(!s.program_exited() && quit_requested == 0, "Cancel: the loop goes on");
        s.queue_box_answer(1);
        s.key_press(key_escape);
        s.check(s.until_sync("box", 50), "Escape asks again");
        // Taken in the frame in which the box came up, so the count below starts from the pass
        // that asked.
        const int asked_at = s.frame_number();
        run_to_exit(s);
        // The pass that asked ends its frame (+1), then the zoom-out takes 51 frames; for example,
        // a box at frame 100 makes the program end at frame 152.
        s.check(s.frame_number() == asked_at + 1 + 51,
                "OK: the pass ends its frame, then the console zooms out, then the end");
    });
    // Each Escape asks once, so the two answers give two identical questions, in order.
    EXPECT_EQ(result.boxes, (std::vector<std::string>{"Exit Vexa Arcade?", "Exit Vexa Arcade?"}));
    expect_clean_exit(result, install, "Escape");
}

TEST(FrameLoop, CloseBoxEndsTheLoopAfterItsPass)
{
    const std::string install = install_with_stale_flags();
    const scenario_result_tag result = run_scenario(install, [](script_tag& s) {
        skip_to_frame_loop(s);
        s.frames(5);
        const int closed_at = s.frame_number();
        s.close_box();
        run_to_exit(s);
        s.check(s.frame_number() == closed_at + 1 + 51, "one more pass, then the zoom-out: " +
                                                            std::to_string(s.frame_number() - closed_at));
    });
    // The close box quits without asking anything.
    EXPECT_TRUE(result.boxes.empty());
    expect_clean_exit(result, install, "close box");
}

TEST(FrameLoop, CloseRequestAndEscapeInOnePassEndWhateverTheAnswer)
{
    for (int answer : {0, 1}) {
        const std::string install = install_with_stale_flags();
        const scenario_result_tag result = run_scenario(install, [answer](script_tag& s) {
            skip_to_frame_loop(s);
            // The frame number is taken before the close request and Escape, so the check that
            // follows proves that the question comes up within that same pass.
            const int at = s.frame_number();
            s.queue_box_answer(answer);
            s.close_box();
            s.key_press(key_escape);
            s.check(s.until_sync("box", 50), "the question is still asked");
            s.check(s.frame_number() == at, "in the same pass");
            // Whether the answer is Cancel or OK, the pending close request alone ends the loop
            // after this pass, with the same 1 + 51 frames as a plain close.
            run_to_exit(s);
            s.check(s.frame_number() == at + 1 + 51, "the loop ended after that pass");
        });
        EXPECT_EQ(result.boxes, std::vector<std::string>{"Exit Vexa Arcade?"}) << "answer " << answer;
        expect_clean_exit(result, install, "close and Escape, answer " + std::to_string(answer));
    }
}

TEST(FrameLoop, BlankFramesWhileAwaitingReactivationStillAskOnEscape)
{
    const scenario_result_tag result = run_scenario(make_install(true), [](script_tag& s) {
        skip_to_frame_loop(s);
        // Set directly, as a hand-over to the browser would leave it, so that the loop draws only
        // blank frames.
        awaiting_reactivation = 1;
        s.frames(3);
        // An 8 by 8 grid of 64 samples across the 640 by 480 screen must all be the clear colour
        // 0x02050A.
        for (int y = 0; y < 480; y += 60)
            for (int x = 0; x < 640; x += 80)
                s.check(s.pixel(x, y) == 0x02050A, "blank frame at " + std::to_string(x) + "," + std::to_string(y));
        s.queue_box_answer(0);
        s.key_press(key_escape);
        s.check(s.until_sync("box", 50), "Escape asks during blank frames");
        s.frames(3);
        s.check(s.pixel(320, 240) == 0x02050A && awaiting_reactivation == 1, "Cancel: blank frames go on");
        // Blank frames alone leave the music playing; only a loss of focus stops it.
        s.check(is_channel_playing(music_channel) == 1, "the music plays on until a deactivation");
    });
    EXPECT_TRUE(result.failures.empty()) << ::testing::PrintToString(result.failures);
    EXPECT_EQ(result.boxes, std::vector<std::string>{"Exit Vexa Arcade?"});
}

TEST(FrameLoop, UpdateConfirmShowsHint8)
{
    const scenario_result_tag result = run_scenario(make_install(true), [](script_tag& s) {
        skip_to_frame_loop(s);
        s.frames(2);
        s.check(hint_index == 0, "hint 0 on the game select screen away from every zone");
        // The screen is switched directly, without any input, so that the hint is seen to follow
        // current_screen in every frame and not only at the switch.
        current_screen = update_confirm;
        for (int i = 0; i < 3; ++i) {
            s.frames(1);
            s.check(hint_index == 8, "hint 8 on update_confirm in every frame");
        }
        current_screen = main_menu;
        s.frames(1);
        s.check(hint_index == 0, "hint 0 again on another screen");
    });
    EXPECT_TRUE(result.failures.empty()) << ::testing::PrintToString(result.failures);
}

TEST(FrameLoop, DeactivationDimsTheLastFrameAndRestartsTheMusic)
{
    const scenario_result_tag result = run_scenario(make_install(true), [](script_tag& s) {
        skip_to_frame_loop(s);
        s.frames(3);
        std::vector<uint32_t> last;
        // Samples a grid of 16 columns (x = 3, 44, … 618) by 13 rows (y = 2, 39, … 446), 208
        // pixels in all, before the focus is lost.
        for (int y = 2; y < 480; y += 37)
            for (int x = 3; x < 640; x += 41)
                last.push_back(s.pixel(x, y));
        const channel_handle music_before = music_channel;
        s.check(is_channel_playing(music_before) == 1, "the music plays");
        s.focus_lost();
        for (int frame = 0; frame < 4; ++frame) {
            s.frames(1);
            // The loops below walk the same grid in the same order as the capture, so last[i] is
            // the same point's earlier colour.
            size_t i = 0;
            int wrong = 0;
            for (int y = 2; y < 480; y += 37) {
                for (int x = 3; x < 640; x += 41) {
                    const uint32_t was = last[i++];
                    // Pure black of the snapshot is transparent: the clear colour shows.
                    const uint32_t base = was == 0 ? 0x02050Au : was;
                    // A dimmed pixel is the old one scaled by 100/255 in each channel; for
                    // example, 0xC0 = 192 gives 192 × 100 / 255 = 75. Black points show the clear
                    // colour at full strength, and up to 1 either way is allowed for rounding.
                    const int factor = was == 0 ? 255 : 100;
                    const uint32_t now = s.pixel(x, y);
                    for (int shift : {16, 8, 0}) {
                        const int expected = int((base >> shift) & 255) * factor / 255;
                        if (std::abs(int((now >> shift) & 255) - expected) > 1)
                            ++wrong;
                    }
                }
            }
            s.check(wrong == 0, "dimmed frame " + std::to_string(frame) + ": " + std::to_string(wrong) + " wrong");
            // The music channel that played before must stay silent in each of the four dimmed
            // frames.
            s.check(is_channel_playing(music_before) == 0, "no music while inactive");
        }
        s.focus_gained();
        s.frames(2);
        // On regaining focus the music is started afresh, so the handle changes rather than the
        // old channel resuming.
        s.check(music_channel != music_before && is_channel_playing(music_channel) == 1,
                "the music starts again on a new channel");
        // The first sample, the point (3, 2), has its colour from before the focus was lost back
        // again.
        s.check(s.pixel(3, 2) == last[0], "the screen is back at full brightness");
    });
    EXPECT_TRUE(result.failures.empty()) << ::testing::PrintToString(result.failures);
}

TEST(FrameLoop, CloseRequestPendingAtDeactivationQuitsWithoutDimming)
{
    const std::string install = install_with_stale_flags();
    const scenario_result_tag result = run_scenario(install, [](script_tag& s) {
        skip_to_frame_loop(s);
        const int at = s.frame_number();
        // A corner pixel from the last normal frame; a dimmed frame would darken it, while the
        // zoom-out's first frame leaves it as it was.
        const uint32_t corner = s.pixel(5, 5);
        s.close_box();
        s.focus_lost();
        s.frames(1);
        s.check(s.pixel(5, 5) == corner, "the next frame is the zoom-out's first, not a dimmed one");
        run_to_exit(s);
        // Only the 51 zoom-out frames follow, with no extra pass and no dimmed frame before them,
        // unlike the plain close box's 1 + 51.
        s.check(s.frame_number() == at + 51, "no dimmed frame before the zoom-out");
    });
    expect_clean_exit(result, install, "close while deactivated");
}

// A close request (the close box) or a termination signal while another
// application is active ends the dimmed wait and quits through the exit path:
// the console zooms out (at once after a signal) and the settings changed
// since start-up are saved.
TEST(FrameLoop, CloseRequestDuringTheDimmedWaitQuitsAndSaves)
{
    for (const bool by_signal : {false, true}) {
        const std::string what = by_signal ? "termination signal while inactive" : "close box while inactive";
        const std::string install = install_with_stale_flags();
        const scenario_result_tag result = run_scenario(install, [by_signal](script_tag& s) {
            skip_to_frame_loop(s);
            // A setting changed after start-up; the file check after the run shows that the exit
            // path saved it.
            settings.s_val = 3;
            s.focus_lost();
            s.frames(4);
            const uint32_t dimmed = s.pixel(5, 5);
            if (by_signal)
                kill(getpid(), SIGTERM);
            else
                s.close_box();
            const int at = s.frame_number();
            s.frames(1);
            // The corner leaves its dimmed colour in the frame right after the request, so the
            // wait does not go on.
            s.check(s.pixel(5, 5) != dimmed, "the dimmed frames end at once");
            run_to_exit(s, 2000);
            s.check(s.program_exited(), "the program ended");
            // The close box still gets the 51-frame zoom-out, while the signal ends the run
            // without any further frame.
            const int zoom_frames = by_signal ? 0 : 51;
            s.check(s.frame_number() - at == zoom_frames,
                    "the zoom-out after the last dimmed frame: " + std::to_string(s.frame_number() - at));
        });
        expect_clean_exit(result, install, what);
        EXPECT_EQ(int_at(file_bytes(install + "/Config/settings.cfg"), file_s_val), 3) << what;
    }
}

// A console skin of one colour with a transparent middle, like a real skin.
void write_framed_skin(const std::string& path, uint32_t rgb)
{
    // A border 100 pixels wide is opaque in the given colour, and the middle 440 by 280 pixels are
    // pure black, which the drawing treats as transparent, as the dimming check above relies on.
    std::vector<uint32_t> pixels(640 * 480, 0xFF000000u | rgb);
    for (int y = 100; y < 380; ++y)
        for (int x = 100; x < 540; ++x)
            pixels[size_t(y * 640 + x)] = 0xFF000000u;
    save_png(path, 640, 480, pixels.data(), false);
}

constexpr uint32_t skin_rgb = 0x30C060;
constexpr uint32_t backdrop_rgb = 0xC04020;

enum class away_change { none, write_pictures, delete_files, break_files };

TEST(FrameLoop, ReactivationAfterTheBrowserReloadsCustomPicturesAndZoomsIn)
{
    bool skin_opaque = true, centre_opaque = true;
    // Reference colours from the embedded pictures: the skin's corner and the backdrop's centre
    // are what the screen must show when the custom files are not used.
    const uint32_t embedded_skin = embedded_pixel(embedded_skin_name, 5, 5, &skin_opaque);
    embedded_pixel(embedded_skin_name, 320, 240, &centre_opaque);
    const uint32_t embedded_backdrop = embedded_pixel(embedded_backdrop_name, 320, 240);
    ASSERT_TRUE(skin_opaque && !centre_opaque) << "the embedded skin: drawn corner, transparent middle";
    // a_skin and b_drp are written to the settings file; the two last fields give the expected
    // outcome, a custom skin or backdrop after the return, or the embedded ones.
    struct reload_case {
        const char* what;
        int a_skin, b_drp;
        bool custom_at_start;
        away_change change;
        bool custom_skin_after, custom_backdrop_after;
    };
    // From these rows: the custom skin is used with a_skin 1, and the custom backdrop with a_skin
    // 1 and b_drp 1. Files deleted while away keep the pictures loaded at start-up, and broken
    // ones fall back to the embedded pictures.
    const reload_case cases[] = {
        {"files written while away", 1, 1, false, away_change::write_pictures, true, true},
        {"files deleted while away: unchanged", 1, 1, true, away_change::delete_files, true, true},
        {"files broken while away: embedded", 1, 1, true, away_change::break_files, false, false},
        {"other skin, classic backdrop", 3, 0, false, away_change::write_pictures, false, false},
        {"skin 1 only", 1, 0, false, away_change::write_pictures, true, false},
    };
    for (const reload_case& c : cases) {
        const std::string install = make_install(true);
        settings_file_tag file;
        file.v[file_a_skin] = c.a_skin;
        file.v[file_b_drp] = c.b_drp;
        write_settings(install, file);
        const std::string skin_path = install + "/Config/backskin.png";
        const std::string backdrop_path = install + "/Config/backdrop.png";
        if (c.custom_at_start) {
            write_framed_skin(skin_path, skin_rgb);
            write_solid_png(backdrop_path, backdrop_rgb);
        }
        const uint32_t skin_after = c.custom_skin_after ? skin_rgb : embedded_skin;
        const uint32_t backdrop_after = c.custom_backdrop_after ? backdrop_rgb : embedded_backdrop;
        const scenario_result_tag result = run_scenario(install, [&](script_tag& s) {
            skip_to_frame_loop(s);
            // The files change after start-up, as they would while the browser had the screen, so
            // only the reload on re-activation can pick them up.
            switch (c.change) {
            case away_change::none: break;
            case away_change::write_pictures:
                write_framed_skin(skin_path, skin_rgb);
                write_solid_png(backdrop_path, backdrop_rgb);
                break;
            case away_change::delete_files:
                fs::remove(skin_path);
                fs::remove(backdrop_path);
                break;
            case away_change::break_files:
                write_bytes(skin_path, "broken");
                write_bytes(backdrop_path, "broken");
                break;
            }
            awaiting_reactivation = 1;
            s.frames(2);
            s.check(s.pixel(5, 5) == 0x02050A, "blank frames while awaiting");
            // Losing focus while awaiting keeps the awaiting state; gaining it back is what ends
            // the wait and starts the reload and the zoom-in.
            s.focus_lost();
            s.frames(2);
            s.check(awaiting_reactivation == 1, "still awaiting while inactive");
            s.focus_gained();
            s.frames(1);
            s.check(awaiting_reactivation == 0, "re-activated");
            // In the zoom-in's first frame the centre shows the backdrop, seen through the skin's
            // transparent middle.
            s.check(s.pixel(320, 240) == backdrop_after,
                    "zoom-in's first frame shows the backdrop " + hex(s.pixel(320, 240)));
            // The zoom's 76th frame still shows the console at alpha 0.95; the
            // frame loop's next frame shows it whole.
            s.frames(75);
            s.check(s.pixel(5, 5) != skin_after, "the zoom-in is still on at its 76th frame");
            s.frames(1);
            s.check(s.pixel(5, 5) == skin_after, "console after the zoom-in " + hex(s.pixel(5, 5)));
            s.check(is_channel_playing(music_channel) == 1, "the music plays again");
        });
        EXPECT_TRUE(result.failures.empty()) << c.what << ": " << ::testing::PrintToString(result.failures);
    }
}

// A press made on a screen that does not read it is dropped when the screen
// changes, so it never acts on the next one; a press made there afterwards
// acts as the game select screen's own.
TEST(FrameLoop, PressesLeftOnAScreenDoNotActOnTheNextOne)
{
    enum press_tag { space, right_arrow, right_click, pad_b2 };
    struct left_press_case_tag {
        const char* what;
        bool delete_question; // the screen left: the delete question, else the main menu
        press_tag press;
    };
    const left_press_case_tag cases[] = {
        {"Space on the main menu", false, space},
        {"Right arrow on the main menu", false, right_arrow},
        {"right click on the main menu", false, right_click},
        {"pad B2 on the main menu", false, pad_b2},
        {"Space on the delete question", true, space},
        {"right click on the delete question", true, right_click},
    };
    for (const left_press_case_tag& c : cases) {
        const std::string install = make_install(true);
        // Two games, so that a right arrow has a game to scroll to.
        for (const char* name : {"alpha", "beta"})
            add_game(install, name, name, "help.htm", std::string(FIXTURE_GAME));
        const scenario_result_tag result = run_scenario(install, [&c](script_tag& s) {
            const int pad = s.attach_pad();
            // Each press is followed by one frame so that it is read; the pad button is held for
            // one frame and then released, like a real tap.
            auto press = [&](int x, int y) {
                switch (c.press) {
                case space:
                    s.key_press(key_space);
                    break;
                case right_arrow:
                    s.key_press(key_right);
                    break;
                case right_click:
                    s.click(mouse_right, x, y);
                    break;
                case pad_b2:
                    s.pad_button(pad, 1, true);
                    s.frames(1);
                    s.pad_button(pad, 1, false);
                    break;
                }
                s.frames(1);
            };
            enter_frame_loop(s);
            // "Delete" or "Menu" on the button bar.
            s.click(mouse_left, c.delete_question ? 510 : 580, 430);
            s.frames(2);
            s.check(current_screen == (c.delete_question ? delete_confirm : main_menu), "the screen opens");
            // The press is made away from every zone, so that any effect would come from the open
            // screen reading it.
            press(neutral_x, neutral_y);
            s.frames(2);
            s.check(current_screen != game_selection, "the press does nothing there");
            // "Cancel", or "Return To Arcade": the pointer comes to rest in the
            // screenshot zone, where a right click opens the reset question.
            s.click(mouse_left, c.delete_question ? 350 : 320, c.delete_question ? 260 : 210);
            s.frames(3);
            s.check(current_screen == game_selection && game_running == 0 && scroll_frames == 0,
                    "back on the game select screen, the press not taken");
            // The same press again, now made on the game select screen at its screenshot zone.
            press(320, 262);
            // Space starts the centred game, the right arrow starts a scroll, and a right click or
            // pad B2 in the screenshot zone opens the reset question.
            const bool acted = c.press == space         ? game_running == 1
                               : c.press == right_arrow ? scroll_frames > 0
                                                        : current_screen == reset_score_confirm;
            s.check(acted, "a press made on the game select screen acts there");
        });
        // A run that times out, for example one stuck on a screen that never closes, is reported
        // by case name.
        EXPECT_FALSE(result.timed_out) << c.what;
        EXPECT_TRUE(result.failures.empty()) << c.what << ": " << ::testing::PrintToString(result.failures);
    }
}

}  // namespace
