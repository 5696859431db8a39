// Initials entry run whole and headless: a fixture game writes a higher top
// score, the launcher asks for initials, and the script types or picks them
// with a virtual game pad. Files are checked byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "frontend/frame_loop.h"
#include "frontend/game_select.h"
#include "frontend/initials.h"
#include "frontend/sounds.h"
#include "harness/scenario.h"
#include "frontend_core_util.h"
#include "library/games.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "settings/settings.h"

namespace {

using frontcore::enter_frame_loop;
using frontcore::expect_clean;
using frontcore::neutral_x;
using frontcore::neutral_y;

// FIXTURE_GAME names the fixture game's command; flags such as --score are appended to it per
// install.
const std::string fixture_game = FIXTURE_GAME;

// Games that write a top score of 5 when they run; none has one before.
std::string install_with_scoring_games(int count)
{
    // A Config folder is needed; without one, the launcher only shows a message box and exits with
    // code 1.
    const std::string install = make_install(true);
    // Only two names exist, so count must be 1 or 2.
    const char* folders[] = {"alpha", "beta"};
    const char* titles[] = {"Alpha Run", "Beta Blocks"};
    for (int i = 0; i < count; ++i) {
        // No score is passed, so no top score file exists before the run, and the 5 the game
        // writes counts as a new top score.
        add_game(install, folders[i], titles[i], "help.htm", fixture_game + " --score 5");
    }
    return install;
}


// Starts the centred game with Space and waits for the initials screen's
// first frame. Returns the started game's folder.
std::string reach_initials(script_tag& s)
{
    // Read before Space, because Space starts the centred game, which is the one named by
    // cur_folder.
    const std::string folder = cur_folder;
    s.key_press(key_space);
    // The bound is large because the game's run spans many sync points before the launcher comes
    // back.
    const bool reached = s.until([] { return current_screen == initials_entry; }, 50000);
    s.check(reached, "a higher top score opens initials entry");
    s.check(initials_text.empty(), "the entry starts empty");
    return folder;
}

// Runs the program to a busy-wait poll of a game pad at which `condition` holds.
bool run_to_poll_where(script_tag& s, const std::function<bool()>& condition)
{
    // Each step runs the program to its next sync point, so the loop stops while the program is
    // paused inside a pad busy-wait. It gives up after 20000 steps and returns false.
    for (int i = 0; i < 20000; ++i) {
        s.step();
        if (s.last_sync() == "poll" && condition()) {
            return true;
        }
    }
    return false;
}

std::string stored_initials(const script_tag& s, const std::string& folder)
{
    // The path is relative to the install folder; the expected bytes include the CR LF line
    // ending.
    return s.read_file(folder + "/data/initials.dat");
}

std::string initials_in_list(const std::string& folder)
{
    // Reads the list the launcher built on its rescan, not the file.
    for (const game_tag& game : game_list) {
        if (game.folder == folder) {
            return game.init;
        }
    }
    // A sentinel that cannot be mistaken for empty initials.
    return "(no such game)";
}

// ---------------------------------------------------------------------------

TEST(initials_scenario, third_character_ends_the_entry_and_is_stored)
{
    // One game is enough; its folder comes from reach_initials.
    const auto result = run_scenario(install_with_scoring_games(1), [&](script_tag& s) {
        enter_frame_loop(s);
        const std::string folder = reach_initials(s);
        s.type_text("A");
        // One character per frame, since the entry takes only one typed character per frame (see
        // the QR case below).
        s.frames(1);
        s.type_text("B");
        s.frames(1);
        s.check(initials_text == "AB" && current_screen == initials_entry, "two characters held");
        s.type_text("C");
        s.frames(1);
        // The entry ends on the third character without an Enter.
        s.check(current_screen == game_selection, "the third character ends the entry in its frame");
        // Three letters and then CR LF, with no padding.
        s.check(stored_initials(s, folder) == std::string("\x41\x42\x43\x0D\x0A"), "ABC stored as 41 42 43 0D 0A");
        // The launcher rescans after storing, so the list already shows the new initials.
        s.check(initials_in_list(folder) == "ABC", "the rescan read the new initials");
        s.frames(2);
        s.check(current_screen == game_selection, "back on the game select screen");
    });
    expect_clean(result);
}

TEST(initials_scenario, enter_or_a_click_with_nothing_entered_stores_question_marks)
{
    // Two ways to end an empty entry: the Enter key, and a left click at (10, 470).
    const std::vector<std::function<void(script_tag&)>> endings = {
        [](script_tag& s) { s.key_press(key_enter); },
        [](script_tag& s) { s.click(mouse_left, 10, 470); },
    };
    for (size_t i = 0; i < endings.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "Enter" : "left click");
        // Each ending gets its own fresh install and run.
        const auto result = run_scenario(install_with_scoring_games(1), [&](script_tag& s) {
            enter_frame_loop(s);
            const std::string folder = reach_initials(s);
            // With no input, three frames pass and the entry is still waiting.
            s.frames(3);
            s.check(current_screen == initials_entry, "the entry waits");
            endings[i](s);
            s.frames(1);
            s.check(current_screen == game_selection, "the entry ended");
            // An empty entry is stored as three question marks.
            s.check(stored_initials(s, folder) == "???\r\n", "\"???\" stored");
        });
        expect_clean(result);
    }
}

struct typed_case_tag {
    std::vector<std::string> frames; // text typed before each frame
    std::string held;                // the entry before Enter; "" when it ended by itself
    // The exact bytes expected in initials.dat, including CR LF.
    std::string stored;
};

TEST(initials_scenario, typed_characters_are_kept_as_typed)
{
    const typed_case_tag cases[] = {
        {{"x", " "}, "x ", "x \r\n"},              // a space counts, lower case stays
        {{" ", " ", " "}, "", "   \r\n"},          // three spaces end the entry
        {{"QR", ""}, "Q", "Q\r\n"},                // two in one frame: the second is flushed
        {{"a", "\xC3\xA9"}, "a\xE9", "a\xE9\r\n"}, // a Latin-1 letter is one byte
    };
    for (const typed_case_tag& c : cases) {
        SCOPED_TRACE(c.stored);
        const auto result = run_scenario(install_with_scoring_games(1), [&](script_tag& s) {
            enter_frame_loop(s);
            const std::string folder = reach_initials(s);
            for (const std::string& text : c.frames) {
                // An empty string is a frame with nothing typed, so the case can let a typed
                // character be flushed.
                if (!text.empty()) {
                    s.type_text(text);
                }
                s.frames(1);
            }
            // Cases that end by themselves skip Enter; the others must still be waiting with
            // exactly the held text.
            if (!c.held.empty()) {
                s.check(current_screen == initials_entry && initials_text == c.held, "the entry holds " + c.held);
                s.key_press(key_enter);
                s.frames(1);
            }
            s.check(current_screen == game_selection, "the entry ended");
            s.check(stored_initials(s, folder) == c.stored, "stored as typed");
        });
        expect_clean(result);
    }
}

TEST(initials_scenario, backspace_removes_and_does_nothing_on_empty)
{
    const auto result = run_scenario(install_with_scoring_games(1), [&](script_tag& s) {
        enter_frame_loop(s);
        const std::string folder = reach_initials(s);
        // Backspace is pressed before anything has been typed.
        s.key_press(key_backspace);
        s.frames(1);
        s.check(initials_text.empty() && current_screen == initials_entry, "Backspace on empty does nothing");
        s.type_text("K");
        s.frames(1);
        s.type_text("L");
        s.frames(1);
        s.check(initials_text == "KL", "two characters entered");
        s.key_press(key_backspace);
        s.frames(1);
        s.check(initials_text == "K", "Backspace drops the last one");
        s.key_press(key_enter);
        s.frames(1);
        // Only the characters left after Backspace are stored.
        s.check(stored_initials(s, folder) == "K\r\n", "the rest is stored");
    });
    expect_clean(result);
}

TEST(initials_scenario, typed_character_and_pad_button_in_one_frame)
{
    const auto result = run_scenario(install_with_scoring_games(1), [&](script_tag& s) {
        // The pad is attached before the frame loop, so it is present from the start.
        const int pad = s.attach_pad();
        enter_frame_loop(s);
        const std::string folder = reach_initials(s);
        s.type_text("z");
        // In the same frame as z. B1 appends the picked letter, which starts at A (letter_index
        // 0).
        s.pad_button(pad, 0, true);
        s.frames(1);
        s.check(initials_text == "zA", "the typed character first, then the picked letter");
        s.pad_button(pad, 0, false);
        s.frames(1);
        // With two held only the typed one fits, and the entry ends; the
        // launcher then waits for B1 to be released.
        s.type_text("y");
        // Two characters would make four, so only y is added and the entry ends with B1 still
        // held.
        s.pad_button(pad, 0, true);
        // Stops while the program is paused in the pad poll that waits for B1 to be released,
        // after it is back on the game select screen.
        const bool waiting = run_to_poll_where(s, [] { return current_screen == game_selection; });
        s.check(waiting, "the entry ended with B1 held");
        s.check(stored_initials(s, folder) == "zAy\r\n", "only the typed character was appended");
        s.pad_button(pad, 0, false);
        // Once B1 is released, the busy-wait ends and frames resume.
        s.frames(2);
        s.check(current_screen == game_selection, "released, the frames go on");
    });
    expect_clean(result);
}

TEST(initials_scenario, pad_picks_letters_wrapping_and_the_pick_carries_over)
{
    // Two games, so the letter pick can be carried to a second entry.
    const auto result = run_scenario(install_with_scoring_games(2), [&](script_tag& s) {
        const int pad = s.attach_pad();
        enter_frame_loop(s);
        // A press and a release, each with its own frame, so each call adds one letter.
        auto press_b1 = [&] {
            s.pad_button(pad, 0, true);
            s.frames(1);
            s.pad_button(pad, 0, false);
            s.frames(1);
        };
        // Pushes the stick and runs to the poll where the launcher waits for the stick to be
        // released with the letter already changed. Fifty more steps show that a held stick moves
        // only one letter.
        auto hold_stick = [&](float value, int expected_letter, const std::string& what) {
            s.pad_axis(pad, 0, value);
            const bool waiting = run_to_poll_where(s, [&] { return letter_index == expected_letter; });
            s.check(waiting, what + ": the letter changed and the launcher waits for the stick");
            // A change resets the blink to phase 1, counter 0, so the new letter is shown at once.
            s.check(blink_phase == 1 && blink_counter == 0, what + ": the new letter shows at once");
            for (int i = 0; i < 50; ++i) {
                s.step();
            }
            s.check(letter_index == expected_letter, what + ": holding the stick steps once");
            s.pad_axis(pad, 0, 0.0f);
            s.frames(1);
            s.check(letter_index == expected_letter, what + ": released");
        };

        const std::string first = reach_initials(s);
        s.check(letter_index == 0, "the first entry of a run starts at A");
        // Left from A wraps around to index 25, Z.
        hold_stick(-1.0f, 25, "left from A");
        press_b1();
        s.check(initials_text == "Z", "B1 appends the picked Z");
        // Right from Z wraps around to index 0, A.
        hold_stick(1.0f, 0, "right from Z");
        press_b1();
        s.check(initials_text == "ZA", "B1 appends the picked A");
        // The pick goes back to Z, but Enter follows with no B1, so Z is not appended.
        hold_stick(-1.0f, 25, "left from A again");
        s.key_press(key_enter);
        s.frames(1);
        s.check(stored_initials(s, first) == "ZA\r\n", "picked letters stored");
        s.frames(1); // the game select screen is drawn again

        // The next game's entry starts with the letter picked last.
        s.key_press(key_right);
        s.frames(30);
        const std::string second = reach_initials(s);
        s.check(second != first, "another game was started");
        // letter_index is not reset between entries: it still holds 25 from the last pick.
        s.check(letter_index == 25, "the pick carries over to the next entry");
        press_b1();
        s.key_press(key_enter);
        s.frames(1);
        s.check(stored_initials(s, second) == "Z\r\n", "the carried letter is appended");
    });
    expect_clean(result);
}

// Lit pixels of the entry line's cursor (text colour 180, 180, 200).
int cursor_pixels(const script_tag& s)
{
    // The cursor sits just after the prompt and the text typed so far, starting at x 260.
    const int left = 260 + measure_text_width("Initials >> " + initials_text);
    int n = 0;
    // A box from one pixel left of the cursor to 18 pixels right, on rows 280 to 306.
    for (int y = 280; y <= 306; ++y) {
        for (int x = left - 1; x <= left + 18; ++x) {
            const uint32_t p = s.pixel(x, y);
            const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
                      b = static_cast<int>(p & 0xFF);
            // Each channel must be within 6 of (180, 180, 200).
            if (std::abs(r - 180) <= 6 && std::abs(g - 180) <= 6 && std::abs(b - 200) <= 6) {
                ++n;
            }
        }
    }
    return n;
}

// Each blink phase lasts 20 drawn frames: the first entry of a run shows "-"
// in its frames 1 to 20, the picked letter in 21 to 40, "-" again from 41.
TEST(initials_scenario, the_cursor_blinks_in_phases_of_twenty_frames)
{
    const auto result = run_scenario(install_with_scoring_games(1), [&](script_tag& s) {
        enter_frame_loop(s);
        reach_initials(s);
        // blink_counter counts initials frames within the current phase; in phase 0 of the first
        // entry it equals the frames drawn.
        int drawn = blink_counter; // initials frames drawn so far
        s.check(blink_phase == 0 && drawn >= 1 && drawn < 19, "the first entry starts in phase 0");
        // Indexed by frames drawn; -1 marks a frame not yet sampled.
        std::vector<int> lit(70, -1);
        lit[static_cast<size_t>(drawn)] = cursor_pixels(s);
        while (drawn < 65) {
            s.frames(1);
            ++drawn;
            lit[static_cast<size_t>(drawn)] = cursor_pixels(s);
            // For example, drawn 45 gives a counter of 5 and a phase of (45 / 20) % 2, which is 0.
            s.check(blink_counter == drawn % 20 && blink_phase == (drawn / 20) % 2,
                    "blink state after frame " + std::to_string(drawn));
        }
        // Frame k is drawn with the phase of k - 1 frames counted.
        s.check(lit[19] == lit[20] && lit[41] == lit[20] && lit[60] == lit[20],
                "frames 19, 20, 41 and 60 show the dash");
        // The letter A lights more than 8 pixels more than the dash.
        s.check(lit[21] == lit[40] && lit[21] > lit[20] + 8, "frames 21 to 40 show the letter A");
        s.check(current_screen == initials_entry, "the entry still waits");
    });
    expect_clean(result);
}

} // namespace
