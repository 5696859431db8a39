// The game-pad pages of the settings screen: the calibration wizard, which
// stores each pad's exact readings for left, right, up and down, and the test
// page, whose two white boxes follow pad 1 and pad 2 by those readings.
//
// Pads and buttons are numbered from 0 here (pad 0 is "Game Pad #1", button 0
// is "Button 1", button 1 "BTN 2"). Neither page writes the settings file.
#include <cstdio>
#include <string>

#include "frontend/clicks.h"
#include "frontend/menus.h"
#include "frontend/shadow_text.h"
#include "frontend/sounds.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/pads.h"
#include "platform/text.h"
#include "settings/settings.h"

int cal_pad = 0;
int cal_step = 0;
int test_box1_x = 0;
int test_box1_y = 0;
int test_box2_x = 0;
int test_box2_y = 0;

namespace {

constexpr int pad_one = 0;
constexpr int pad_two = 1;
constexpr int button_1 = 0;
constexpr int button_2 = 1;
constexpr int pads_done = 2;
constexpr int last_step = 3;

constexpr int bottom_row_y = 310;
constexpr int bottom_row_height = 30;

const char* const prompts[] = {
    "HOLD D-Pad or Analog Stick LEFT and Tap Button 1",
    "HOLD D-Pad or Analog Stick RIGHT and Tap Button 1",
    "HOLD D-Pad or Analog Stick UP and Tap Button 1",
    "HOLD D-Pad or Analog Stick DOWN and Tap Button 1",
};

// Where one pad's calibration lives in the settings record.
struct calibration_fields_tag {
    float* left;
    float* right;
    float* up;
    float* down;
};

calibration_fields_tag fields_of(int pad)
{
    if (pad == pad_one)
        return {&settings.gp_l, &settings.gp_r, &settings.gp_u, &settings.gp_d};
    return {&settings.gp1_l, &settings.gp1_r, &settings.gp1_u, &settings.gp1_d};
}

// A reading as printf's "%#.9g" shows it: nine significant digits, the point
// and trailing zeros always shown.
std::string reading_text(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%#.9g", static_cast<double>(value));
    return text;
}

// Button 2 of pad 1, or of pad 2 only when pad 1's has no press.
bool button_2_pressed()
{
    return pad_button_hits(button_2, pad_one) != 0 || pad_button_hits(button_2, pad_two) != 0;
}

// The page's bottom row, centred at (320, 310). Hovered, a left click or
// (only when there was none) pad 1's button 1 activates it. Presses that the
// row does not take are dropped, so a click made elsewhere on the page never
// acts later on the row or, after the page is left, on the pad menu; pad 1's
// button 1 is left alone when `pad_one_b1_used` says the page reads it itself.
bool bottom_row_activated(const std::string& text, bool pad_one_b1_used)
{
    const int width = measure_text_width(text);
    const int left = 320 - width / 2;
    const int x = mouse_x();
    const int y = mouse_y();
    const bool hovered = y >= bottom_row_y && y <= bottom_row_y + bottom_row_height && x >= left && x <= left + width;
    if (!hovered) {
        draw_shadow_text(text, 320, bottom_row_y, 250, 250, 10, 0, 1);
        mouse_hits(mouse_left);
        if (!pad_one_b1_used)
            pad_button_hits(button_1, pad_one);
        return false;
    }
    draw_shadow_text(text, 320, bottom_row_y, 250, 10, 10, 0, 1);
    if (take_click_presses() == 0)
        return false;
    flush_mouse();
    return true;
}

// --- calibration ---

// The defaults for the pad being calibrated, then on to the next pad,
// whatever the pad count says.
void restore_defaults()
{
    play_effect(click_sound);
    if (cal_pad == pad_one || cal_pad == pad_two) {
        const calibration_fields_tag fields = fields_of(cal_pad);
        *fields.left = -1.0f;
        *fields.right = 1.0f;
        *fields.up = -1.0f;
        *fields.down = 1.0f;
    }
    cal_step = 0;
    ++cal_pad;
}

// Stores a fresh reading for the asked direction; returns true when this
// finished the calibration.
bool store_reading()
{
    const calibration_fields_tag fields = fields_of(cal_pad);
    switch (cal_step) {
    case 0:
        *fields.left = pad_x(cal_pad);
        break;
    case 1:
        *fields.right = pad_x(cal_pad);
        break;
    case 2:
        *fields.up = pad_y(cal_pad);
        break;
    case 3:
        *fields.down = pad_y(cal_pad);
        break;
    default:
        break;
    }
    ++cal_step;
    play_effect(click_sound);
    if (cal_step <= last_step)
        return false;
    // With one pad counted the wizard ends after its DOWN (the step stays 4
    // until the next entry).
    if (pad_count == 1)
        return true;
    ++cal_pad;
    cal_step = 0;
    return cal_pad >= pads_done;
}

void draw_calibration_texts()
{
    if (cal_step >= 0 && cal_step <= last_step)
        draw_shadow_text(prompts[cal_step], 320, 210, 250, 250, 10, 0, 1);
    const std::string readout = "X=" + reading_text(pad_x(cal_pad)) + "  Y=" + reading_text(pad_y(cal_pad));
    draw_shadow_text(readout, 320, 250, 250, 250, 10, 0, 1);
}

// --- test page ---

void draw_test_box(int x, int y, const char* label, int label_shift)
{
    set_draw_colour(255, 255, 255);
    fill_rect(static_cast<float>(x), static_cast<float>(y), 23, 22);
    set_draw_colour(10, 10, 50);
    draw_text(label, static_cast<float>(x + label_shift), static_cast<float>(y - 1));
}

// One pixel per held direction, by exact comparison with the stored values.
void move_box(int pad, const calibration_fields_tag& fields, int& x, int& y)
{
    if (pad_x(pad) == *fields.left)
        --x;
    if (pad_x(pad) == *fields.right)
        ++x;
    if (pad_y(pad) == *fields.up)
        --y;
    if (pad_y(pad) == *fields.down)
        ++y;
}

int clamp(int value, int low, int high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

void keep_box_inside(int& x, int& y)
{
    x = clamp(x, 170, 470);
    y = clamp(y, 200, 280);
}

void leave_test()
{
    return_to_pad_menu();
    play_effect(click_sound);
}

}  // namespace

void return_to_pad_menu()
{
    settings_page = pad_menu;
    settings_title_y = 180;
    settings_title = "Game Pad Calibration Settings";
}

void calibration_page_screen()
{
    // Drawn from the next frame on: this frame's heading is already drawn.
    settings_title = "Adjust/Calibrate Game Pad #" + std::to_string(cal_pad + 1);
    draw_calibration_texts();
    bool finished = false;
    if (button_2_pressed()) {
        restore_defaults();
        finished = finished || cal_pad >= pads_done;
    }
    // Pad 1's button 1 stores pad 1's readings, so the row leaves it alone then.
    if (bottom_row_activated("Restore Default Settings (BTN 2)", cal_pad == pad_one)) {
        restore_defaults();
        finished = finished || cal_pad >= pads_done;
    }
    // A pad whose calibration is over this frame has no fields left to store.
    if (cal_pad < pads_done && pad_button_hits(button_1, cal_pad) != 0)
        finished = store_reading() || finished;
    if (finished)
        return_to_pad_menu();
}

void pad_test_page_screen()
{
    // The page is still drawn and worked in the frame that leaves it.
    if (button_2_pressed())
        leave_test();
    if (bottom_row_activated("Exit Game Pad Test (BTN 2)", false))
        leave_test();
    draw_test_box(test_box1_x, test_box1_y, "#1", 2);
    draw_test_box(test_box2_x, test_box2_y, "#2", 0);
    set_draw_colour(255, 255, 255);
    move_box(pad_one, fields_of(pad_one), test_box1_x, test_box1_y);
    move_box(pad_two, fields_of(pad_two), test_box2_x, test_box2_y);
    keep_box_inside(test_box1_x, test_box1_y);
    keep_box_inside(test_box2_x, test_box2_y);
}
