// The game select screen run whole and headless: hover zones, hints, the
// carousel's scroll frame by frame, the buttons' addresses, screens and sounds,
// game pad 1's buttons, the no-games page and a centred index out of range.
//
// The script runs inside the program's process while the program waits at a
// sync point, so besides pixels it may read the front end's state directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "frontend/frame_loop.h"
#include "frontend/game_launch.h"
#include "frontend/game_select.h"
#include "frontend/shadow_text.h"
#include "frontend/sounds.h"
#include "frontend/startup.h"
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

// The command each fixture game runs; install_with_games appends "--cwd-file started.txt" to it,
// so the game writes its working folder into that file and a test can tell that the game ran, and
// where.
const std::string fixture_game = FIXTURE_GAME;

// One fixture game: the folder, title and help address that install_with_games passes to add_game
// in this order.
struct fixture_game_tag {
    const char* folder;
    const char* title;
    const char* info_url;
};

// Help addresses are relative ("help/…"); the Info test expects the browser to get them after
// site_root and a "/". install_with_games takes the first `count` rows in this order.
const fixture_game_tag three_games[] = {
    {"alpha", "Alpha Run", "help/alpha.htm"},
    {"beta", "Beta Blocks", "help/beta.htm"},
    {"gamma", "Gamma Maze", "help/gamma.htm"},
};

// An install with the first `count` fixture games; each writes its folder into
// started.txt when it runs.
std::string install_with_games(int count, bool screenshots = true)
{
    // Every path below is built on this install root, and write_settings_with_cur_game writes into
    // its Config folder.
    const std::string install = make_install(true);
    // `count` must lie between 0 and 3, the number of rows in three_games; 0 adds no game, as the
    // no-games test needs.
    for (int i = 0; i < count; ++i) {
        add_game(install, three_games[i].folder, three_games[i].title, three_games[i].info_url,
                 fixture_game + " --cwd-file started.txt", screenshots);
    }
    return install;
}

// Little-endian: byte i holds bits 8i to 8i+7. For example, 255 gives FF 00 00 00 and -1 gives
// four FF bytes. The value is cast to unsigned first, so a negative value shifts without sign
// fill.
std::string int32_bytes(int32_t v)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    }
    return out;
}

// A settings file as the settings store writes it, with the centred index given.
void write_settings_with_cur_game(const std::string& install, int32_t cur_game)
{
    // The same 18 integers as the default settings_file_tag, with only the seventh (cur_game)
    // replaced. The file is therefore 72 bytes, and cur_game sits at byte offset 24.
    const int32_t values[18] = {1, 0, 1, 0, 10, 10, cur_game, 0, -1, 1, -1, 1, -1, 1, -1, 1, 1, 255};
    std::string bytes;
    for (int32_t v : values) {
        bytes += int32_bytes(v);
    }
    // The file must be in place before run_scenario starts, so the settings store reads the chosen
    // index during start-up.
    write_bytes(install + "/Config/settings.cfg", bytes);
}


// Walks game_list in order, counting as it goes; a negative index or one at or past the list's
// length finds no game and gives an empty title.
std::string title_at(int index)
{
    int i = 0;
    for (const game_tag& game : game_list) {
        if (i++ == index) {
            return game.title;
        }
    }
    return "";
}

// Used in the same way as title_at, to build the address that Info should hand to the browser for
// the centred game.
std::string info_url_at(int index)
{
    int i = 0;
    for (const game_tag& game : game_list) {
        if (i++ == index) {
            return game.info_url;
        }
    }
    return "";
}

struct rgb_tag {
    int r, g, b;
};

// Unpacks 0x00RRGGBB and ignores the top byte; for example, the clear colour 0x0002050A gives {2,
// 5, 10}.
rgb_tag split(uint32_t p)
{
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

// Pixels in a rectangle for which `pick` holds.
template <typename pick_tag>
int count_pixels(const script_tag& s, int left, int top, int right, int bottom, pick_tag pick)
{
    // Both bounds are inclusive. For label 0 the box is x 265..333 and y 440..466, which is 69 by
    // 27 pixels.
    int n = 0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            if (pick(split(s.pixel(x, y)))) {
                ++n;
            }
        }
    }
    return n;
}

bool lit_red(rgb_tag c)
{
    // Accepts the label colour 250,0,0 and the anti-aliased edge pixels that stay mostly red.
    return c.r >= 200 && c.g <= 60 && c.b <= 60;
}
bool near_white(rgb_tag c)
{
    // The ceiling of 252 admits the title's 250,250,250 but leaves out pure white pixels.
    return c.r >= 245 && c.g >= 245 && c.b >= 245 && c.r <= 252;
}

// Red pixels of label k (drawn in 250,0,0 when its button is hovered).
int red_in_label(const script_tag& s, int k)
{
    // Label centres are 71 pixels apart: 299, 370, 441, 512 and 583. Judging by the click tests,
    // they are Play, Games, Info, Delete and Menu. Each box reaches 34 pixels to either side of
    // its centre.
    const int centre = 299 + 71 * k;
    return count_pixels(s, centre - 34, 440, centre + 34, 466, lit_red);
}

int red_in_game_select(const script_tag& s)
{
    // The box starts at x 82 and reaches 4 pixels past the measured width of the words, so the
    // last glyph is fully covered.
    return count_pixels(s, 82, 445, 82 + measure_text_width("Game Select") + 4, 471, lit_red);
}

// The title line of the centred game, drawn in 250,250,250.
bool title_shown(const script_tag& s)
{
    // More than 20 near-white pixels in the title band; fewer would be stray pixels, not a line of
    // text.
    return count_pixels(s, 100, 146, 540, 172, near_white) > 20;
}

// left starts at 9999 and right at -1, so the first pixel found sets both. When nothing is found,
// the measured width comes out hugely negative and check_hint's width test fails.
struct hint_seen_tag {
    int cyan = 0;
    int green = 0;
    int left = 9999;
    int right = -1;
};

// The hint text's pixels in the band: cyan for hint 0, green for the others.
hint_seen_tag hint_seen(const script_tag& s)
{
    hint_seen_tag seen;
    for (int y = 112; y <= 131; ++y) { // inside the band only: the backdrop above and below is bright
        for (int x = 0; x < 640; ++x) {
            const rgb_tag c = split(s.pixel(x, y));
            // Pixels without a strong green part are neither colour of hint text and are skipped.
            if (c.g < 150) {
                continue;
            }
            // Blue at 150 or above counts as cyan, at 80 or below as green; pixels in between
            // still widen the extent but add to neither count.
            if (c.b >= 150) {
                ++seen.cyan;
            } else if (c.b <= 80) {
                ++seen.green;
            }
            seen.left = std::min(seen.left, x);
            seen.right = std::max(seen.right, x);
        }
    }
    return seen;
}

void check_hint(script_tag& s, int expected, const std::string& where)
{
    // Both the front end's hint_index and the drawn band are checked, so a hint that is set but
    // not drawn fails too.
    s.check(hint_index == expected,
            where + ": hint " + std::to_string(hint_index) + ", expected " + std::to_string(expected));
    const hint_seen_tag seen = hint_seen(s);
    if (expected == 0) {
        s.check(seen.cyan > 30 && seen.green == 0, where + ": the band shows the cyan version line");
    } else {
        s.check(seen.green > 30 && seen.cyan == 0, where + ": the band shows a green hint");
    }
    // The text's extent must match the measured width of the expected hint to within 4 pixels,
    // which tells apart hints of the same colour.
    const int width = measure_text_width(hint_texts[expected]);
    s.check(std::abs((seen.right - seen.left + 1) - width) <= 4,
            where + ": the band's text is as wide as hint " + std::to_string(expected));
}

// Effects replaced by constant levels that add up distinctly, heard through
// the mixer alone (the music is stopped and the device moves no channel).
constexpr int click_level = 1000;
// The levels are 1000, 2000 and 4000, so every set of effects sums to its own value: click and
// select give 5000, alert and select give 6000, all three give 7000.
constexpr int alert_level = 2000;
constexpr int select_level = 4000;

sound_handle level_sound(short level)
{
    // 2 * 1000 shorts hold 1000 stereo frames, two samples each, all at `level`, so every frame of
    // the mix carries the same sum.
    std::vector<short> samples(2 * 1000, level);
    return sound_from_frames(samples.data(), 1000, 0);
}

void drain_mixer()
{
    // 4096 stereo frames per pass. The loop stops at the first all-zero buffer, or after 400
    // passes if sound is still playing.
    std::vector<short> out(2 * 4096);
    for (int i = 0; i < 400; ++i) {
        mix_audio(out.data(), 4096);
        bool silent = true;
        for (short v : out) {
            silent = silent && v == 0;
        }
        if (silent) {
            return;
        }
    }
}

void install_sound_probe()
{
    // With manual mixing on, the mixer moves only when mix_audio is called, so each effect started
    // stays pending until effects_heard reads it.
    set_manual_mixing(1);
    // Stopped so that the music's samples do not add to the levels being summed.
    stop_channel(music_channel);
    // The checks compare the mixed value with the exact levels, so the effect volume is set to
    // full.
    settings.snd_vol = 1.0f;
    // These replace the front end's own effects, so the next click, alert or select it plays is
    // heard as its constant level.
    click_sound = level_sound(click_level);
    alert_sound = level_sound(alert_level);
    select_sound = level_sound(select_level);
    // Clears whatever was already playing, so the first effects_heard call counts only effects
    // started after the probe was installed.
    drain_mixer();
}

// The sum of the effects started since the last call.
int effects_heard()
{
    std::vector<short> out(2 * 64);
    // out[0] is the left sample of the first frame: the sum of the levels of every effect playing,
    // or 0 when none is.
    mix_audio(out.data(), 64);
    // Plays out the rest, so the next call hears only effects started after this one.
    drain_mixer();
    return out[0];
}

// A blank frame: the window cleared to the clear colour 2, 5, 10.
bool blank_frame(const script_tag& s)
{
    // The clear colour 2,5,10 as 0x00RRGGBB. The five points cover the centre, two corners, the
    // hint band and the label row, so any drawn element among them fails the test.
    const uint32_t clear = 0x0002050A;
    return s.pixel(320, 300) == clear && s.pixel(10, 10) == clear && s.pixel(630, 470) == clear &&
           s.pixel(320, 120) == clear && s.pixel(300, 440) == clear;
}

// ---------------------------------------------------------------------------

struct hover_case_tag {
    int x, y;
    // Index of the label expected to be lit, from 0 to 4.
    int lit_label; // -1 none
    bool game_select_lit;
    // The hint_index expected; 0 is the version line that shows when no zone is hovered.
    int hint;
};

TEST(game_select_scenario, hover_zones_light_labels_and_choose_hints)
{
    // Pairs one pixel apart mark zone edges: x 338/339 divides labels 0 and 1, 614/615 is the
    // bar's right edge, y 401/402 and 460/461 its top and bottom, and 267/268 the left edge of
    // Play. The remaining points probe the screenshot zone (hint 1) and the "Game Select" zone
    // (hint 6).
    const hover_case_tag cases[] = {
        {338, 430, 0, false, 1},  {339, 430, 1, false, 2},  {450, 430, 2, false, 3},  {520, 430, 3, false, 4},
        {614, 430, 4, false, 5},  {615, 430, -1, false, 0}, {300, 401, -1, false, 0}, {300, 402, 0, false, 1},
        {300, 460, 0, false, 1},  {300, 461, -1, false, 0}, {268, 430, 0, false, 1},  {267, 430, -1, false, 0},
        {218, 184, -1, false, 1}, {422, 338, -1, false, 1}, {217, 250, -1, false, 0}, {320, 339, -1, false, 0},
        {22, 404, -1, true, 6},   {242, 434, -1, true, 6},  {243, 420, -1, false, 0}, {100, 435, -1, false, 0},
        {130, 420, -1, true, 6},
    };
    const auto result = run_scenario(install_with_games(3), [&](script_tag& s) {
        enter_frame_loop(s);
        // The baselines are taken with nothing hovered and after one frame has drawn that state.
        s.mouse_move(neutral_x, neutral_y);
        s.frames(1);
        check_hint(s, 0, "pointer in no zone");
        // Red is compared with these baselines rather than with zero, so pixels that pass lit_red
        // when nothing is hovered do not matter. A lit label must gain more than 15 red pixels; an
        // unlit one must stay within 2.
        int base_label[5];
        for (int k = 0; k < 5; ++k) {
            base_label[k] = red_in_label(s, k);
        }
        const int base_select = red_in_game_select(s);
        for (const hover_case_tag& c : cases) {
            const std::string where = "pointer at " + std::to_string(c.x) + "," + std::to_string(c.y);
            s.mouse_move(c.x, c.y);
            // One frame is enough for a pointer move to change the hint and the label colours.
            s.frames(1);
            check_hint(s, c.hint, where);
            for (int k = 0; k < 5; ++k) {
                const int red = red_in_label(s, k);
                if (k == c.lit_label) {
                    s.check(red > base_label[k] + 15, where + ": label " + std::to_string(k) + " lit");
                } else {
                    s.check(std::abs(red - base_label[k]) <= 2, where + ": label " + std::to_string(k) + " not lit");
                }
            }
            const int select_red = red_in_game_select(s);
            s.check(c.game_select_lit ? select_red > base_select + 15 : std::abs(select_red - base_select) <= 2,
                    where + ": \"Game Select\" lit " + (c.game_select_lit ? "yes" : "no"));
        }
        s.check(current_screen == game_selection, "hovering switches no screen");
    });
    expect_clean(result);
}

// Frame n asks for the step; n+1 still shows the old game at the centre;
// n+2..n+26 show none; n+27 shows the new one, which becomes cur_game.
TEST(game_select_scenario, one_scroll_step_frame_by_frame)
{
    const auto result = run_scenario(install_with_games(3), [&](script_tag& s) {
        enter_frame_loop(s);
        s.check(settings.cur_game == 0 && title_shown(s), "game 0 at the centre with its title");
        const std::string old_title = title_at(0);
        s.check(cur_title == old_title, "the centred values describe game 0");
        s.key_press(key_right);
        s.frames(1); // frame n
        // A step to the next game moves every game 10 pixels left per frame; 26 frames of 10
        // pixels give 260, the spacing that games_on_the_grid checks.
        s.check(scroll_frames == 26 && scroll_step == -10, "the step starts a 26-frame scroll to the left");
        s.frames(1); // n+1
        s.check(title_shown(s), "n+1: the old game is still drawn at the centre");
        // Frames n+2 to n+26 are 25 frames in which no game stands at the centre.
        for (int f = 2; f <= 26; ++f) {
            s.frames(1);
            s.check(!title_shown(s), "n+" + std::to_string(f) + ": no title while scrolling");
            // The centred values change only when the scroll has ended, not while it runs.
            s.check(settings.cur_game == 0 && cur_title == old_title, "the centred values keep the old game");
        }
        s.frames(1); // n+27
        s.check(title_shown(s), "n+27: the new game is at the centre");
        s.check(settings.cur_game == 1 && cur_title == title_at(1), "cur_game follows the new centre");
        s.check(scroll_frames == 0, "the scroll is at rest");
        // The queued answer is given to the question that Escape opens; the 100 frames let the
        // program reach its exit.
        s.key_press(key_escape);
        s.queue_box_answer(1);
        s.frames(100);
    });
    expect_clean(result);
    // The exit path stores the centred index.
    EXPECT_TRUE(result.exited);
}

TEST(game_select_scenario, steps_refused_while_scrolling_and_at_either_end)
{
    const auto result = run_scenario(install_with_games(3), [&](script_tag& s) {
        enter_frame_loop(s);
        install_sound_probe();
        s.key_press(key_left);
        s.frames(1);
        // Left at game 0 is refused without any effect sound.
        s.check(scroll_frames == 0 && effects_heard() == 0, "Left at the first game does nothing, silently");
        // The previous arrow's zone, which the click tests reach at x 50 and x 84.
        s.click(mouse_left, 50, 420);
        s.frames(1);
        s.check(scroll_frames == 0 && effects_heard() == 0, "the previous arrow at the first game does nothing");

        s.key_press(key_right);
        s.frames(1);
        // The step begins with scroll_frames at 26 and plays only the select sound.
        s.check(scroll_frames == 26 && effects_heard() == select_level, "Right starts a step with the select sound");
        s.frames(4);
        s.key_press(key_right);
        s.frames(1);
        // 26 less the 5 frames since gives 21: the frame that refused Right went on counting down
        // the running scroll without restarting it.
        s.check(scroll_frames == 21 && effects_heard() == 0, "a step while scrolling is refused");
        // Sixty frames is more than enough for two steps, so cur_game at 1 shows that the refused
        // press was not kept for later.
        s.frames(30);
        s.check(settings.cur_game == 1, "one step only");
        s.frames(30);
        s.check(settings.cur_game == 1 && scroll_frames == 0, "the refused press was consumed");

        s.click(mouse_left, 210, 420);
        // 28 frames: one frame reads the click, 26 scroll and one more settles the centre.
        s.frames(28);
        s.check(settings.cur_game == 2, "the next arrow steps to the last game");
        s.check(effects_heard() == select_level, "the arrow's step plays the select sound");
        s.key_press(key_right);
        s.frames(1);
        s.check(scroll_frames == 0 && effects_heard() == 0, "Right at the last game does nothing");
        s.click(mouse_left, 230, 430);
        s.frames(1);
        s.check(scroll_frames == 0, "the next arrow at the last game does nothing");
        // This spot lies in the "Game Select" zone (hint 6 in the hover test), between the two
        // arrows.
        s.click(mouse_left, 130, 420);
        s.frames(1);
        s.check(scroll_frames == 0 && current_screen == game_selection, "between the arrows a click does nothing");
        s.click(mouse_left, 84, 404);
        s.frames(28);
        s.check(settings.cur_game == 1, "the previous arrow (x 84) steps back");
    });
    expect_clean(result);
}

TEST(game_select_scenario, one_game_never_scrolls)
{
    const auto result = run_scenario(install_with_games(1), [&](script_tag& s) {
        enter_frame_loop(s);
        install_sound_probe();
        s.check(title_shown(s) && settings.cur_game == 0, "the one game stands at the centre");
        s.key_press(key_left);
        s.key_press(key_right);
        s.frames(1);
        s.click(mouse_left, 30, 420);
        s.frames(1);
        s.click(mouse_left, 200, 420);
        s.frames(1);
        s.check(scroll_frames == 0 && effects_heard() == 0, "no step and no sound with one game");
        s.check(title_shown(s), "the game stays at the centre");
    });
    expect_clean(result);
}

TEST(game_select_scenario, left_and_right_in_one_frame)
{
    const auto result = run_scenario(install_with_games(3), [&](script_tag& s) {
        enter_frame_loop(s);
        // At the first game the previous step is refused, so the next one runs.
        s.key_press(key_left);
        s.key_press(key_right);
        s.frames(1);
        // Right scrolls with step -10 and Left with +10.
        s.check(scroll_step == -10 && scroll_frames == 26, "at game 0: Right acts");
        s.frames(27);
        s.check(settings.cur_game == 1, "game 1 centred");
        // In the middle the previous step wins and the Right press is consumed.
        s.key_press(key_left);
        s.key_press(key_right);
        s.frames(1);
        s.check(scroll_step == 10 && scroll_frames == 26, "at game 1: Left acts");
        // After 40 frames, cur_game back at 0 and the scroll at rest show that the Right press of
        // the same frame caused no second step.
        s.frames(40);
        s.check(settings.cur_game == 0 && scroll_frames == 0, "back at game 0 and nothing further");
    });
    expect_clean(result);
}

TEST(game_select_scenario, games_and_info_hand_addresses_to_the_browser)
{
    std::string expected_info;
    const auto result = run_scenario(install_with_games(3), [&](script_tag& s) {
        enter_frame_loop(s);
        install_sound_probe();
        // Label 1's centre is 370, so this click lands on Games.
        s.click(mouse_left, 370, 430); // "Games"
        s.frames(1);
        s.check(awaiting_reactivation == 1 && current_screen == game_selection, "Games awaits re-activation");
        s.check(effects_heard() == alert_level, "Games plays the alert sound");
        // The console zooms out, then blank frames follow while the browser has the user.
        s.check(s.until([&] { return blank_frame(s); }, 200), "blank frames after the zoom-out");
        s.frames(2);
        s.check(blank_frame(s) && awaiting_reactivation == 1, "still blank until re-activated");
        // Losing focus and then gaining it again is what counts as the user coming back from the
        // browser.
        s.focus_lost();
        s.frames(1);
        s.focus_gained();
        s.check(s.until([] { return awaiting_reactivation == 0; }, 400), "re-activation ends the blank frames");
        // The header counts 76 frames for the zoom-in; 80 leaves a margin.
        s.frames(80);          // the console zooms in again
        // Re-activation restarts the music, so the probe is installed again to silence it and to
        // clear what is pending.
        install_sound_probe(); // the music started again with the re-activation
        expected_info = std::string(site_root) + "/" + info_url_at(settings.cur_game);
        s.click(mouse_left, 450, 430); // "Info"
        s.frames(1);
        s.check(awaiting_reactivation == 1, "Info awaits re-activation");
        s.check(effects_heard() == alert_level, "Info plays the alert sound");
        // The address goes to the browser when the zoom-out has ended.
        s.check(s.until([&] { return blank_frame(s); }, 200), "blank frames after Info");
        // The first address is the one that Games sent, so Info's is the second.
        s.check(s.urls().size() == 2 && s.urls().back() == expected_info, "Info opens the centred game's help page");
    });
    expect_clean(result);
    ASSERT_EQ(result.urls.size(), 2u);
    // Games hands over site_root exactly, with no trailing "/".
    EXPECT_EQ(result.urls[0], std::string(site_root));
    EXPECT_EQ(result.urls[1].rfind(std::string(site_root) + "/help/", 0), 0u);
    EXPECT_NE(result.urls[1].find(".htm"), std::string::npos);
}

struct button_case_tag {
    const char* what;
    // mouse_left or mouse_right.
    int button; // mouse button
    int x, y;
    // The screen expected one frame after the click when no game starts.
    screen_tag screen;
    // The level effects_heard should report: click_level, alert_level, or 0 for no sound.
    int sound;
    bool game_started;
};

TEST(game_select_scenario, buttons_switch_screens_with_their_sounds)
{
    // Right clicks on Play or the screenshot open the reset question, right clicks on Delete or
    // Menu do nothing at all, and left clicks on Play or the screenshot start the centred game
    // with the alert sound.
    const button_case_tag cases[] = {
        {"left click on Delete", mouse_left, 520, 430, delete_confirm, click_level, false},
        {"left click on Menu", mouse_left, 580, 430, main_menu, click_level, false},
        {"right click on Play", mouse_right, 300, 430, reset_score_confirm, click_level, false},
        {"right click on the screenshot", mouse_right, 320, 262, reset_score_confirm, click_level, false},
        {"right click on Delete", mouse_right, 520, 430, game_selection, 0, false},
        {"right click on Menu", mouse_right, 580, 430, game_selection, 0, false},
        {"left click on Play", mouse_left, 300, 430, game_selection, alert_level, true},
        {"left click on the screenshot", mouse_left, 400, 300, game_selection, alert_level, true},
    };
    // Each case gets a fresh install and its own run, so a started game or an opened screen does
    // not carry over into the next case.
    for (const button_case_tag& c : cases) {
        SCOPED_TRACE(c.what);
        std::string started_folder;
        const std::string install = install_with_games(3);
        const auto result = run_scenario(install, [&](script_tag& s) {
            enter_frame_loop(s);
            install_sound_probe();
            // The centred game's folder, read before the click, is where that game should write
            // started.txt.
            started_folder = cur_folder;
            s.click(c.button, c.x, c.y);
            s.frames(1);
            s.check(effects_heard() == c.sound, std::string(c.what) + ": sound");
            if (c.game_started) {
                s.check(game_running == 1, std::string(c.what) + ": the game starts");
                // The game runs in its own process, so the script waits up to 20000 steps for it
                // to write the file.
                s.check(s.until([&] { return !s.read_file(started_folder + "/started.txt").empty(); }, 20000),
                        std::string(c.what) + ": the game ran");
                // The file holds the game's working folder, so finding started_folder in it shows
                // that the game ran there.
                s.check(s.read_file(started_folder + "/started.txt").find(started_folder) != std::string::npos,
                        std::string(c.what) + ": in its own folder");
            } else {
                s.check(game_running == 0, std::string(c.what) + ": no game starts");
                // The screen is checked one frame after the click was read.
                s.frames(1);
                s.check(current_screen == c.screen, std::string(c.what) + ": screen");
            }
        });
        expect_clean(result);
    }
}

TEST(game_select_scenario, space_and_enter_start_the_game_centred_before_a_scroll)
{
    for (int key : {key_space, key_enter}) {
        std::string first_folder;
        const auto result = run_scenario(install_with_games(3), [&](script_tag& s) {
            enter_frame_loop(s);
            first_folder = cur_folder;
            s.key_press(key_right);
            // Five frames put the scroll well under way, while the centred values still describe
            // the first game.
            s.frames(5);
            s.key_press(key);
            s.frames(1);
            s.check(game_running == 1, "the key starts a game during the scroll");
            // Because the centred values change only at the end of a scroll, a start key read
            // during the scroll launches the old game.
            s.check(cur_folder == first_folder, "the game centred before the scroll starts");
            s.check(s.until([&] { return !s.read_file(first_folder + "/started.txt").empty(); }, 20000),
                    "the game centred before the scroll ran");
        });
        expect_clean(result);
    }
}

// Every game stands on the 260-pixel grid around the centre.
bool games_on_the_grid()
{
    for (const game_tag& game : game_list) {
        // A game at x 580 passes, since 260 % 260 == 0, and one at 450 fails. A game left of
        // centre also passes, since -520 % 260 is 0, while any partial offset leaves a non-zero
        // remainder.
        if ((game.x - 320) % 260 != 0) {
            return false;
        }
    }
    // An empty list counts as off the grid, so the check cannot pass with nothing drawn.
    return !game_list.empty();
}

// A scroll that runs when the games are scanned anew (a game started during
// it and ended, or a top score reset from the question a right click opened
// during it) ends with the scan: the game centred before the scroll stays at
// the centre with its title, and a later step moves one game on.
TEST(game_select_scenario, a_rescan_ends_a_running_scroll)
{
    for (const bool by_game : {true, false}) {
        SCOPED_TRACE(by_game ? "a game started during the scroll" : "a reset during the scroll");
        const auto result = run_scenario(install_with_games(3), [&](script_tag& s) {
            enter_frame_loop(s);
            const std::string first_title = cur_title;
            s.key_press(key_right);
            // Two frames put the scroll under way before the game or the reset question interrupts
            // it.
            s.frames(2);
            if (by_game) {
                s.key_press(key_space);
                s.check(s.until([] { return game_running == 1; }, 10), "the game starts");
                // The budget covers the fixture game's whole run in its own process.
                s.check(s.until([] { return game_running == 0; }, 2000000), "and ends");
            } else {
                // Right-clicking the screenshot opens the reset question, as in the button cases.
                s.click(mouse_right, 320, 262);
                s.frames(2);
                s.check(current_screen == reset_score_confirm, "the reset question");
                // A left click at this spot on the question answers it with the reset, which scans
                // the games anew.
                s.click(mouse_left, 250, 260);
                s.frames(1);
            }
            s.check(scroll_frames > 0, "the scroll was cut short");
            s.frames(100);
            s.check(current_screen == game_selection && scroll_frames == 0, "the scroll has ended");
            s.check(games_on_the_grid(), "every game stands on the grid");
            s.check(title_shown(s) && cur_title == first_title, "the game centred before the scroll is shown");
            s.key_press(key_right);
            // 28 frames cover a full step, as in the arrow checks.
            s.frames(28);
            s.check(title_shown(s) && settings.cur_game == 1 && cur_title == title_at(1), "a step moves one game on");
        });
        expect_clean(result);
    }
}

TEST(game_select_scenario, pad_buttons_step_click_and_right_click)
{
    const auto result = run_scenario(install_with_games(3), [&](script_tag& s) {
        // The pad is attached before start-up, so it exists from the first frame.
        const int pad = s.attach_pad();
        enter_frame_loop(s);
        // Each press holds the button for one frame and releases it in the next.
        auto press = [&](int button) {
            s.pad_button(pad, button, true);
            s.frames(1);
            s.pad_button(pad, button, false);
            s.frames(1);
        };
        // At the neutral spot no zone is under the pointer, so buttons 7 and 6 are read only as
        // steps.
        s.mouse_move(neutral_x, neutral_y);
        press(7);
        s.frames(30);
        s.check(settings.cur_game == 1, "pad button 7 steps to the next game");
        press(6);
        s.frames(30);
        s.check(settings.cur_game == 0, "pad button 6 steps to the previous game");
        s.mouse_move(200, 420);
        // Button 0 acts as a left click at the pointer, here on the next arrow.
        press(0);
        s.frames(30);
        s.check(settings.cur_game == 1, "pad B1 on the next arrow acts as a left click");
        s.mouse_move(320, 262);
        press(1);
        // No extra frames are needed: press already drew two frames after the button went down.
        s.check(current_screen == reset_score_confirm, "pad B2 on the screenshot opens the reset question");
    });
    expect_clean(result);
}

TEST(game_select_scenario, no_games_page_and_its_link_zone)
{
    const auto result = run_scenario(make_install(true), [&](script_tag& s) {
        enter_frame_loop(s);
        // The link zone runs from x 80 to `right` and from y 230 to 250. The misses lie one pixel
        // outside each edge, and the hits take the two far corners and the middle.
        const int right = measure_text_width("Click Here To Download Games To Vexa Arcade Now!") + 138;
        s.mouse_move(320, 430);
        s.key_press(key_left);
        s.key_press(key_right);
        s.key_press(key_space);
        s.key_press(key_enter);
        // With no games, all four keys in the same two frames do nothing: no hint, no game and no
        // scroll.
        s.frames(2);
        s.check(hint_index == 0 && game_running == 0 && scroll_frames == 0, "the greyed bar reads nothing");
        check_hint(s, 0, "no games");
        // Red in the link's area when it is not hovered; a lit link must add more than 50 pixels.
        const int red_off = count_pixels(s, 80, 230, 300, 254, lit_red);
        // The link is read only while hovered, so the zone is checked by its
        // colour; one click at the zone's far corner then follows the link.
        for (const auto& miss : std::vector<std::pair<int, int>>{{right + 1, 240}, {79, 240}, {100, 229}, {100, 251}}) {
            s.mouse_move(miss.first, miss.second);
            s.frames(1);
            s.check(std::abs(count_pixels(s, 80, 230, 300, 254, lit_red) - red_off) <= 2,
                    "the link is not lit at " + std::to_string(miss.first) + "," + std::to_string(miss.second));
        }
        for (const auto& hit : std::vector<std::pair<int, int>>{{80, 230}, {right, 250}, {200, 240}}) {
            s.mouse_move(hit.first, hit.second);
            s.frames(1);
            s.check(count_pixels(s, 80, 230, 300, 254, lit_red) > red_off + 50,
                    "the link is red at " + std::to_string(hit.first) + "," + std::to_string(hit.second));
        }
        s.check(current_screen == game_selection && s.urls().empty(), "hovering alone follows nothing");
        // This click lands away from the link; moving onto the link afterwards must not act on it.
        s.click(mouse_left, 320, 300);
        s.frames(1);
        s.mouse_move(200, 240);
        s.check(!s.until([&] { return current_screen != game_selection || !s.urls().empty(); }, 80),
                "a click made away from the link stays spent");
        s.mouse_move(right, 250);
        // The pointer is moved first, so the link is hovered and read when the click comes.
        s.click(mouse_left, right, 250);
        s.check(s.until([] { return current_screen == update_confirm; }, 200), "the link leads on after the zoom-out");
        s.frames(1);
        s.check(current_screen == update_confirm, "the link leads to the update question");
        s.check(awaiting_reactivation == 0, "the link does not wait for re-activation");
        // settings2.cfg must hold a single int32 0, four zero bytes, which the launch status takes
        // as 0.
        s.check(s.read_file("Config/settings2.cfg") == std::string(4, '\0'), "launch status 0");
    });
    expect_clean(result);
    ASSERT_EQ(result.urls.size(), 1u);
    // The no-games link hands over site_root with a trailing "/", unlike the Games button.
    EXPECT_EQ(result.urls[0], std::string(site_root) + "/");
}

// A stored index outside the list (games removed by hand, a hand-edited
// file): the scan centres the last game, or the first for a negative index,
// so the very first frame shows a game with its title.
TEST(game_select_scenario, stored_index_beyond_the_list_or_below_zero_centres_the_nearest_end)
{
    struct case_tag {
        int32_t stored;
        int32_t centred;
    };
    // An index of 3 or more, up to INT32_MAX, centres the last game (2); any negative index
    // centres game 0.
    const case_tag cases[] = {{7, 2}, {3, 2}, {2147483647, 2}, {-5, 0}, {-1, 0}};
    for (const case_tag& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string install = install_with_games(3);
        // Written before the run, so start-up reads the stored index in place of the default 0.
        write_settings_with_cur_game(install, c.stored);
        const auto result = run_scenario(install, [&](script_tag& s) {
            // As in skip_intro, a click given before the intro has drawn cuts it short, so the
            // first frame loop frame comes soon.
            s.mouse_move(neutral_x, neutral_y);
            s.click(mouse_left, neutral_x, neutral_y);
            s.check(frontcore::first_loop_frame(s) > 0, "the frame loop began");
            s.check(settings.cur_game == c.centred && title_shown(s) && cur_title == title_at(c.centred),
                    "the first frame centres game " + std::to_string(c.centred) + " with its title");
            // A step beyond that end stays refused.
            s.key_press(c.centred == 0 ? key_left : key_right);
            s.frames(1);
            s.check(scroll_frames == 0, "no step beyond the end of the list");
        });
        expect_clean(result);
    }
}

// A screenshot that does not decode: the frame and a dark stand-in panel with
// "No Picture" take its place.
TEST(game_select_scenario, missing_screenshot_shows_a_stand_in)
{
    const std::string install = install_with_games(1);
    // The standard 8-byte PNG signature followed by junk, so the file is taken as a PNG and then
    // fails to decode.
    write_bytes(install + "/alpha/data/screenshot.png", "\x89PNG\r\n\x1a\n broken");
    const auto result = run_scenario(install, [&](script_tag& s) {
        enter_frame_loop(s);
        s.check(title_shown(s), "the game is centred");
        const rgb_tag panel = split(s.pixel(230, 200));
        s.check(std::abs(panel.r - 24) <= 1 && std::abs(panel.g - 20) <= 1 && std::abs(panel.b - 36) <= 1,
                "the stand-in panel fills the frame");
        // A pixel on the frame's own border, coloured 50,5,100.
        const rgb_tag frame = split(s.pixel(219, 186));
        s.check(std::abs(frame.r - 50) <= 1 && std::abs(frame.g - 5) <= 1 && std::abs(frame.b - 100) <= 1,
                "the purple frame is drawn");
        // Light pixels with a strong blue part in the middle of the panel, where "No Picture" is
        // written.
        const int text = count_pixels(s, 260, 240, 380, 275, [](rgb_tag c) { return c.r >= 150 && c.b >= 170; });
        s.check(text > 20, "\"No Picture\" is written on it");
    });
    expect_clean(result);
}

} // namespace
