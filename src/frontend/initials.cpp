// Initials entry after a new top score: up to three characters typed, or
// letters picked with game pad 1, stored in the started game's folder.
#include "frontend/initials.h"

#include <string>

#include "frontend/frame_loop.h"
#include "frontend/game_select.h"
#include "frontend/pad_pointer.h"
#include "frontend/shadow_text.h"
#include "frontend/sounds.h"
#include "frontend/startup.h"
#include "library/games.h"
#include "platform/input.h"
#include "platform/pads.h"
#include "settings/settings.h"

std::string initials_text;
int letter_index = 0;
int blink_counter = 0;
int blink_phase = 0;

namespace {

constexpr size_t max_initials = 3;
constexpr int blink_frames = 20;
constexpr int letter_count = 26;

constexpr int pad_one = 0;
constexpr int pad_b1 = 0;
constexpr int pad_b2 = 1;

const char* picked_letter()
{
    // The index only ever holds 0..25; the guard keeps a stray value harmless.
    if (letter_index < 0 || letter_index >= letter_count) {
        return initial_letters[0];
    }
    return initial_letters[letter_index];
}

bool room_left()
{
    return initials_text.size() < max_initials;
}

void draw_texts()
{
    draw_shadow_text(cur_title, 320.0f, 180.0f, 250, 250, 250, 0, 1);
    draw_shadow_text("- New Top Score! - Enter Your Initials -", 320.0f, 220.0f, 250, 250, 10, 0, 1);
    const std::string cursor = blink_phase == 1 ? picked_letter() : "-";
    draw_shadow_text("Initials >> " + initials_text + cursor, 260.0f, 280.0f, 180, 180, 200, 0, 0);
}

void advance_blink()
{
    ++blink_counter;
    if (blink_counter == blink_frames) {
        blink_counter = 0;
        ++blink_phase;
    }
    if (blink_phase > 1) {
        blink_phase = 0;
    }
}

// A new letter shows at once, for a full phase.
void show_new_letter()
{
    blink_counter = 0;
    blink_phase = 1;
}

// Busy wait until the stick leaves the calibrated reading. An unplugged pad
// cannot change its reading, so the wait also ends when pad 1 is gone.
void wait_while_pad_x_is(float value)
{
    while (pad_x(pad_one) == value && pad_connected(pad_one) != 0) {
    }
}

void apply_typed_char(int code)
{
    if (code < 32) {
        return;
    }
    // One character per frame: the rest of the queue and pending presses go.
    flush_keys();
    if (room_left()) {
        // Characters are stored as bytes; a code beyond Latin-1 keeps its low 8 bits.
        initials_text += static_cast<char>(code & 0xFF);
    }
}

void apply_pad_buttons_and_backspace(int code)
{
    if (pad_button_hits(pad_b1, pad_one) > 0 && room_left()) {
        initials_text += picked_letter();
    }
    if (code == key_backspace && !initials_text.empty()) {
        initials_text.pop_back();
    }
    if (pad_button_hits(pad_b2, pad_one) > 0 && !initials_text.empty()) {
        initials_text.pop_back();
    }
}

void apply_pad_stick()
{
    // Exact equality with the stored calibration, a fresh reading each test.
    if (pad_x(pad_one) == settings.gp_l) {
        --letter_index;
        if (letter_index < 0) {
            letter_index = letter_count - 1;
        }
        show_new_letter();
        wait_while_pad_x_is(settings.gp_l);
    }
    if (pad_x(pad_one) == settings.gp_r) {
        ++letter_index;
        if (letter_index > letter_count - 1) {
            letter_index = 0;
        }
        show_new_letter();
        wait_while_pad_x_is(settings.gp_r);
    }
}

bool entry_finished()
{
    if (mouse_hits(mouse_left) > 0) {
        return true;
    }
    if (key_hits(key_enter) > 0) {
        return true;
    }
    return initials_text.size() == max_initials;
}

void store_initials()
{
    if (initials_text.empty()) {
        initials_text = "???";
    }
    // The current folder is the start folder again, so the game's folder is a
    // sub-folder of it. What cannot be written is passed over; the rest of the
    // end sequence runs all the same.
    write_initials_file(cur_folder, initials_text);
}

void finish_entry()
{
    store_initials();
    rebuild_game_library();
    play_effect(click_sound);
    current_screen = game_selection;
    flush_pad_buttons();
}

} // namespace

void initials_entry_screen()
{
    const int code = next_typed_char();
    draw_texts();
    advance_blink();
    apply_typed_char(code);
    apply_pad_buttons_and_backspace(code);
    apply_pad_stick();
    if (entry_finished()) {
        finish_entry();
    }
}
