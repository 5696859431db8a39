// The scenario harness on a small program of its own that uses every
// facility: frames, keys, typed text, the mouse, a pad, focus, the close box,
// message boxes, a web link, files and the exit. The script checks what the
// program saw (its variables: the program is stopped while the script runs)
// and what it drew and wrote. Also: crashes, time-outs, exit codes, the
// harness ending a program whose script is done, the fixture install, and the
// launcher itself reaching its first message box.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "harness/scenario.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/pads.h"
#include "platform/pictures.h"
#include "platform/process.h"
#include "platform/timing.h"
#include "platform/weblinks.h"

namespace {

// What the demo program saw, kept for the script to read.
struct seen_tag {
    // Counted with +=, so a press stays recorded after the frame it arrived in; the script's
    // single press of A reads as 1.
    int a_presses = 0;
    // Filled by draining every queued character each frame, so text typed between two frames all
    // lands in one frame.
    std::vector<int> typed;
    int left_clicks = 0;
    // Overwritten every frame from the current pointer position; -1 only until the first pass of
    // the loop.
    int pointer_x = -1, pointer_y = -1;
    int pads = 0;
    // Axis 0 of pad 0, read each frame; the script drives it to 1.0 and expects exactly 1.0 back.
    float pad_x_reading = 0.0f;
    int pad_presses = 0;
    // The script reads back() to learn the state in the most recent frame after a focus change.
    std::vector<int> suspended;  // one entry per frame
    // -1 until the first question; then 1 for OK and 0 for a cancelled question.
    int quit_answer = -1;
};
// A global, so the script can read it directly while the program is stopped at a sync point.
seen_tag seen;

// 0xRRGGBB red, matching set_draw_colour(255, 0, 0); s.pixel returns no alpha byte, so black
// compares equal to 0.
constexpr uint32_t marker_colour = 0xFF0000;

// Draws a red 10x10 square at the pointer on black each frame, counts input,
// and on a close request asks, then says goodbye through every facility.
void demo_program()
{
    set_app_title("Harness Demo");
    open_display(640, 480, 0, 60, 2);
    set_blend_mode(3);
    for (;;) {
        seen.a_presses += key_hits('A');
        while (int code = next_typed_char())
            seen.typed.push_back(code);
        seen.left_clicks += mouse_hits(mouse_left);
        seen.pointer_x = mouse_x();
        seen.pointer_y = mouse_y();
        seen.pads = count_game_pads();
        seen.pad_x_reading = pad_x(0);
        seen.pad_presses += pad_button_hits(0, 0);
        seen.suspended.push_back(is_app_suspended());
        // A cancel (0) keeps the loop running, so a second close request can ask again; only an
        // answer of 1 leaves the loop.
        if (take_close_request()) {
            seen.quit_answer = ask_ok_cancel("Really quit?", 1);
            if (seen.quit_answer == 1)
                break;
        }
        clear_screen();
        set_draw_colour(255, 0, 0);
        // Drawn with its corner at the pointer: a pointer at (100, 120) fills x 100 to 109 and y
        // 120 to 129.
        fill_rect(float(seen.pointer_x), float(seen.pointer_y), 10, 10);
        present_frame(1);
        sleep_ms(1);
    }
    // The address, the file and the box all come before the exit, so by the time the script sees
    // the goodbye box, the URL and bye.txt are already there to check.
    open_url("https://www.example.org/bye");
    std::ofstream("bye.txt", std::ios::binary) << "bye\r\n";
    show_message("Bye", 0);
    exit_program();
}

TEST(harness, drives_a_program_through_every_facility)
{
    std::string install = make_install();
    std::string frame_png = install + "/frame.png";
    scenario_result_tag result = run_scenario(install, demo_program, [&](script_tag& s) {
        s.frames(1);
        // The script starts at the program's first sync point, and frames(1) presents one more
        // frame.
        s.check(s.frame_number() == 1, "one frame after the first wait");
        s.check(s.last_sync() == "frame", "the first wait ends at a frame");
        // The pointer starts at (0, 0), so the first square covers that pixel.
        s.check(s.pixel(0, 0) == marker_colour, "the square at the pointer's start (0, 0)");

        // Every input below is queued while the program is stopped, and none is seen until
        // frames(2) lets the program run.
        int pad = s.attach_pad();
        s.pad_axis(pad, 0, 1.0f);
        s.pad_button(pad, 0, true);
        s.key_press('A');
        // UTF-8 for the euro sign; the program reads it as the single code point 0x20AC.
        s.type_text("hi\xE2\x82\xAC");
        s.click(mouse_left, 100, 120);
        s.frames(2);
        s.check(seen.a_presses == 1, "one press of A");
        s.check(seen.typed == std::vector<int>{'h', 'i', 0x20AC}, "typed h, i and the euro sign");
        s.check(seen.left_clicks == 1, "one left click");
        s.check(seen.pointer_x == 100 && seen.pointer_y == 120, "the pointer where the click was");
        s.check(seen.pads == 1, "the virtual pad is counted");
        s.check(seen.pad_x_reading == 1.0f, "the pad's full right reads 1.0");
        s.check(seen.pad_presses == 1, "one press of pad button 1");
        // Pixel 99 is just left of the square and 110 just right of it, since the square spans x
        // 100 to 109.
        s.check(s.pixel(100, 120) == marker_colour && s.pixel(99, 120) == 0 && s.pixel(110, 120) == 0,
                "the square drawn at the click");
        s.save_frame(frame_png);

        s.focus_lost();
        s.frames(1);
        s.check(seen.suspended.back() == 1, "suspended after the focus went");
        s.focus_gained();
        s.frames(1);
        s.check(seen.suspended.back() == 0, "active again after the focus came back");

        // Cancel first: the program goes on.
        s.close_box();
        // The close request turns into a question box; until_sync runs the program to its next
        // "box" sync within a bound of 50.
        s.check(s.until_sync("box", 50), "a box after the close box");
        s.check(s.boxes().back() == "Really quit?", "the quit question");
        s.frames(1);
        s.check(seen.quit_answer == 0, "a question with no queued answer is cancelled");

        // The answer is queued before the close request, so the next question takes it and returns
        // 1.
        s.queue_box_answer(1);
        s.close_box();
        s.check(s.until_sync("box", 50), "the question again");
        // After OK the loop breaks, and the next box is the goodbye box.
        s.check(s.until_sync("box", 50), "the goodbye box after OK");
        s.check(s.urls() == std::vector<std::string>{"https://www.example.org/bye"}, "the address opened");
        s.check(s.read_file("bye.txt") == "bye\r\n", "the file written in the install folder");
        s.check(s.until_sync("exit", 50), "the program ends");
        s.check(s.program_exited(), "seen as ended");
        // Shows that waiting for frames after the program has ended does not block.
        s.frames(5);  // returns at once after the end
    });
    EXPECT_TRUE(result.failures.empty()) << ::testing::PrintToString(result.failures);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_FALSE(result.timed_out);
    // The result keeps every box in order, including the question that was cancelled.
    EXPECT_EQ(result.boxes, (std::vector<std::string>{"Really quit?", "Really quit?", "Bye"}));
    EXPECT_EQ(result.urls, std::vector<std::string>{"https://www.example.org/bye"});

    image_handle frame = load_image(frame_png, 0);
    ASSERT_TRUE(frame != nullptr) << "save_frame wrote a PNG";
    EXPECT_EQ(image_width(frame), 640);
    // image_pixel includes alpha: 0xFF plus red. (105, 125) lies inside the square drawn at (100,
    // 120).
    EXPECT_EQ(image_pixel(frame, 105, 125), 0xFFFF0000u);
    EXPECT_EQ(image_pixel(frame, 50, 50), 0xFF000000u);
}

TEST(harness, reports_failed_checks_and_the_exit_code_of_a_plain_exit)
{
    // A bare install with no Config folder; this program never looks at it.
    scenario_result_tag result = run_scenario(
        make_install(false),
        [] {
            open_display(640, 480, 0, 60, 2);
            present_frame(1);
            // A plain std::exit, not exit_program, still has its code reported.
            std::exit(3);
        },
        [](script_tag& s) {
            s.check(true, "holds");
            s.check(false, "does not hold");
            // Asks for ten frames after the program has already exited after its first.
            s.frames(10);
        });
    // Only the false check is recorded as a failure; a check that holds adds nothing.
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_NE(result.failures[0].find("does not hold"), std::string::npos);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 3);
}

TEST(harness, ends_a_program_that_outlives_its_script)
{
    scenario_result_tag result = run_scenario(
        make_install(false),
        [] {
            open_display(640, 480, 0, 60, 2);
            for (;;)
                present_frame(1);
        },
        [](script_tag& s) {
            // The script starts at the program's first sync point: frame 1.
            s.check(s.frame_number() == 1, "the script starts at the first frame");
            s.frames(30);
            // From frame 1, thirty frames in one call end at frame 31.
            s.check(s.frame_number() == 31, "thirty more frames in one wait");
        });
    EXPECT_TRUE(result.failures.empty()) << ::testing::PrintToString(result.failures);
    // The harness ends the program itself once the script returns, so the result shows no exit and
    // no time-out.
    EXPECT_FALSE(result.exited);
    EXPECT_FALSE(result.timed_out);
}

TEST(harness, a_crash_and_a_hang_are_failures)
{
    scenario_result_tag crash = run_scenario(
        make_install(false),
        [] {
            present_frame(1);
            std::abort();
        },
        [](script_tag& s) { s.frames(100); });
    ASSERT_FALSE(crash.failures.empty());
    // An abort is reported as a failure mentioning a crash, not as an exit.
    EXPECT_NE(crash.failures.back().find("crashed"), std::string::npos) << crash.failures.back();
    EXPECT_FALSE(crash.exited);

    scenario_result_tag hang = run_scenario(
        make_install(false),
        [] {
            for (;;)
                pause();
        },
        [](script_tag& s) { s.frames(1); }, 1);
    EXPECT_TRUE(hang.timed_out);
    EXPECT_FALSE(hang.exited);
    ASSERT_FALSE(hang.failures.empty());
}

TEST(harness, fixture_installs_hold_config_and_games_made_to_order)
{
    std::string bare = make_install(false);
    // A bare install is a directory (2) with no Config (0).
    EXPECT_EQ(path_kind(bare), 2);
    EXPECT_EQ(path_kind(bare + "/Config"), 0);

    std::string install = make_install(true);
    EXPECT_EQ(path_kind(install + "/Config"), 2);
    // Each call makes a fresh install folder.
    EXPECT_NE(install, bare);
    int32_t score = -5;
    // info.dat gets the title, help page and command; the score -5 is written to hiscore.dat.
    add_game(install, "Game One", "Game One", "games/one.htm", "one.sh --fast", true, &score);
    add_game(install, "Two", "Two", "two.htm", "two", false);

    std::ifstream info(install + "/Game One/data/info.dat", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
    // Three lines, each ending in CR LF; the folder name is not among them.
    EXPECT_EQ(bytes, "Game One\r\ngames/one.htm\r\none.sh --fast\r\n");
    image_handle shot = load_image(install + "/Game One/data/screenshot.png", 0);
    ASSERT_TRUE(shot != nullptr);
    EXPECT_EQ(image_width(shot), 204);
    EXPECT_EQ(image_height(shot), 154);
    EXPECT_NE(image_pixel(shot, 100, 70) & 0xFFFFFF, 0u) << "no black where masking would hide it";
    std::ifstream hiscore(install + "/Game One/data/hiscore.dat", std::ios::binary);
    std::string score_bytes((std::istreambuf_iterator<char>(hiscore)), std::istreambuf_iterator<char>());
    // -5 as four little-endian two's-complement bytes.
    EXPECT_EQ(score_bytes, std::string("\xFB\xFF\xFF\xFF", 4));
    // A game added with false gets neither a screenshot nor a top score file.
    EXPECT_EQ(path_kind(install + "/Two/data/screenshot.png"), 0);
    EXPECT_EQ(path_kind(install + "/Two/data/hiscore.dat"), 0);
}

TEST(harness, runs_the_launcher_itself)
{
    // Without a Config folder the launcher's first act is a message box, and
    // then it ends with exit code 1.
    scenario_result_tag result = run_scenario(make_install(false), [](script_tag& s) {
        s.check(s.until_sync("exit", 1000), "the launcher ends");
    });
    EXPECT_TRUE(result.failures.empty()) << ::testing::PrintToString(result.failures);
    EXPECT_EQ(result.boxes, std::vector<std::string>{"Can't Run - Important files are missing!"});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 1);
}

}  // namespace
