// The settings screen: its heading and the pages sound_page, display_page,
// sound_pad_menu and pad_menu, each a column of rows under the heading. The
// calibration and test pages live in pad_pages.cpp.
//
// Changes take effect at once; they reach the settings file only when it is
// next written ("Return To Main Menu" on the display page, "Save Settings &
// Exit" on the pad menu, a game start or end, the exit).
#include "frontend/clicks.h"
#include "frontend/menus.h"

#include <string>
#include <vector>

#include "frontend/frame_loop.h"
#include "frontend/shadow_text.h"
#include "frontend/sounds.h"
#include "frontend/startup.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/pads.h"
#include "platform/pictures.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "settings/settings.h"

namespace {

constexpr int row_spacing = 30;
constexpr int rows_below_heading = 40;

// Value labels of the display page, indexed by the field's value.
const char* const depth_labels[] = {"16 Bit", "32 Bit"};
const char* const display_mode_labels[] = {"Full Screen", "Windowed"};
const char* const skin_labels[] = {"Classic", "Graphite", "Cammo",   "Flower", "Digital",
                                   "Mobile",  "Wood",     "Nuclear", "Hazzard"};
const char* const backdrop_labels[] = {"Classic", "Custom"};

constexpr int last_skin = 8;
constexpr int lowest_brightness = 55;
constexpr int highest_brightness = 255;
constexpr int brightness_step = 20;

// A value loaded from a hand-edited settings file may lie outside its table;
// the label shown is then that of the nearest end.
template <int count> const char* label_of(const char* const (&labels)[count], int value)
{
    if (value < 0)
        return labels[0];
    if (value >= count)
        return labels[count - 1];
    return labels[value];
}

// One step of a cycling value: up by one, back to 0 past `last`. A value
// already out of range, either way, also goes to 0.
int next_value(int value, int last)
{
    if (value < 0 || value >= last)
        return 0;
    return value + 1;
}

// The highlight band of a page, both edges included.
struct band_tag {
    int left = 0;
    int right = 0;
};

band_tag band_of(const std::string& left_text, const std::string& right_text)
{
    band_tag band;
    band.left = 320 - measure_text_width(left_text) / 2;
    band.right = band.left + measure_text_width(right_text);
    return band;
}

int first_row_y()
{
    return settings_title_y + rows_below_heading;
}

// The row whose range of y holds the pointer. The division truncates toward
// zero, so the 29 pixel lines above the first row also give row 0; a result
// outside the page's rows names no row.
int pointed_row()
{
    return (mouse_y() - first_row_y()) / row_spacing;
}

void draw_row(const std::string& text, int k, int pointed, const band_tag& band)
{
    const int x = mouse_x();
    const float y = static_cast<float>(first_row_y() + row_spacing * k);
    if (pointed == k && x >= band.left && x <= band.right)
        draw_shadow_text(text, 320, y, 250, 10, 10, 0, 1);
    else
        draw_shadow_text(text, 320, y, 250, 250, 10, 0, 1);
}

void draw_rows(const std::vector<std::string>& rows, int pointed, const band_tag& band)
{
    for (size_t k = 0; k < rows.size(); ++k)
        draw_row(rows[k], static_cast<int>(k), pointed, band);
}

// A left click, or game pad 1's B1 only when there was no left click; a
// click clears the mouse's buttons. The action then depends on the pointed
// row alone, whatever the pointer's x.
bool take_click()
{
    if (take_click_presses() == 0)
        return false;
    flush_mouse();
    return true;
}

void show_page(settings_page_tag page, int title_y, const char* title)
{
    settings_page = page;
    settings_title_y = title_y;
    settings_title = title;
}

// --- sound_page ---

void sound_page_action(int row)
{
    switch (row) {
    case 0:
        settings.s_val = next_value(settings.s_val, 10);
        settings.snd_vol = volume_level(settings.s_val);
        // The click is heard at the new volume, and not at all at Off.
        if (settings.s_val != 0)
            play_effect(click_sound);
        return;
    case 1:
        settings.m_val = next_value(settings.m_val, 10);
        settings.mus_vol = volume_level(settings.m_val);
        set_channel_volume(music_channel, settings.mus_vol);
        return;
    case 2:
        show_page(sound_pad_menu, 180, "Sound and Game Pad Settings");
        play_effect(click_sound);
        return;
    default:
        return;
    }
}

void sound_page_screen()
{
    const std::vector<std::string> rows = {
        std::string("Sound Volume: ") + volume_label(settings.s_val),
        std::string("Music Volume: ") + volume_label(settings.m_val),
        "Exit Sound Settings",
    };
    const int pointed = pointed_row();
    draw_rows(rows, pointed, band_of(rows[2], rows[2]));
    if (take_click())
        sound_page_action(pointed);
}

// --- display_page ---

void load_console_skin()
{
    const std::string path = "Config\\backskin" + std::to_string(settings.a_skin) + ".png";
    if (settings.a_skin > 0 && path_kind(path) == 1)
        console_image = load_picture_or_default(path, embedded_skin_name);
    else
        console_image = load_image(embedded_skin_name, -1);
    if (console_image)
        centre_image_handle(console_image);
}

void load_backdrop()
{
    const char* const path = "Config\\backdrop.png";
    if (settings.b_drp == 1 && path_kind(path) == 1)
        backdrop_image = load_picture_or_default(path, embedded_backdrop_name);
    else
        backdrop_image = load_image(embedded_backdrop_name, -1);
}

void display_page_action(int row)
{
    switch (row) {
    case 0:
        settings.g_dpth = next_value(settings.g_dpth, 1);
        break;
    case 1:
        settings.d_win = next_value(settings.d_win, 1);
        break;
    case 2:
        settings.a_skin = next_value(settings.a_skin, last_skin);
        load_console_skin();
        break;
    case 3:
        settings.b_drp = next_value(settings.b_drp, 1);
        load_backdrop();
        break;
    case 4:
        // Compared before adding, so a hand-edited value near the top of the
        // integer range cannot overflow.
        if (settings.bbr > highest_brightness - brightness_step)
            settings.bbr = lowest_brightness;
        else
            settings.bbr += brightness_step;
        break;
    case 5:
        settings_tag::save_file(0);
        current_screen = main_menu;
        break;
    default:
        return;
    }
    play_effect(click_sound);
}

void display_page_screen()
{
    const std::string second_row_start = "Game Display: ";
    const std::string second_row = second_row_start + label_of(display_mode_labels, settings.d_win);
    const std::vector<std::string> rows = {
        std::string("Game Graphics: ") + label_of(depth_labels, settings.g_dpth),
        second_row,
        std::string("Arcade Console: ") + label_of(skin_labels, settings.a_skin),
        std::string("Arcade BackDrop: ") + label_of(backdrop_labels, settings.b_drp),
        "BackDrop Brightness: " + std::to_string(settings.bbr),
        "Return To Main Menu",
    };
    const int pointed = pointed_row();
    // Each row is completed just before its own test, so the first row's band
    // is measured on the second row's text without its value.
    draw_row(rows[0], 0, pointed, band_of(second_row_start, second_row_start));
    const band_tag band = band_of(second_row, second_row);
    for (int k = 1; k < static_cast<int>(rows.size()); ++k)
        draw_row(rows[static_cast<size_t>(k)], k, pointed, band);
    if (take_click())
        display_page_action(pointed);
}

// --- sound_pad_menu ---

void sound_pad_menu_action(int row)
{
    switch (row) {
    case 0:
        show_page(sound_page, 180, "Sound and Music Settings (arcade only)");
        break;
    case 1:
        show_page(pad_menu, 180, "Game Pad Test/Calibration");
        break;
    case 2:
        current_screen = main_menu;  // nothing is written here
        break;
    default:
        return;
    }
    play_effect(click_sound);
}

void sound_pad_menu_screen()
{
    const std::vector<std::string> rows = {
        "Sound and Music Settings",
        "Game Pad Calibration Settings",
        "Return To Main Menu",
    };
    const int pointed = pointed_row();
    draw_rows(rows, pointed, band_of(rows[2], rows[1]));
    if (take_click())
        sound_pad_menu_action(pointed);
}

// --- pad_menu ---

void pad_menu_action(int row)
{
    switch (row) {
    case 0:
        settings_page = pad_test_page;
        settings_title_y = 160;
        test_box1_x = 260;
        test_box1_y = 240;
        test_box2_x = 360;
        test_box2_y = 240;
        settings_title = "Game Pad Test - Move White Box(s) In All Directions";
        break;
    case 1:
        // The calibration page sets its own heading every frame.
        cal_pad = 0;
        cal_step = 0;
        settings_page = calibration_page;
        settings_title_y = 160;
        break;
    case 2:
        show_page(sound_pad_menu, 180, "Sound and Game Pad Settings");
        settings_tag::save_file(0);
        break;
    default:
        return;
    }
    play_effect(click_sound);
}

void draw_pad_count()
{
    if (pad_count == 0)
        draw_shadow_text("Please Plug In 1 or 2 Game Pads", 360, 360, 250, 250, 250, 0, 0);
    else
        draw_shadow_text("Game Pads Found: " + std::to_string(pad_count), 463, 360, 250, 250, 250, 0, 0);
}

void pad_menu_screen()
{
    const std::vector<std::string> rows = {
        "Test Game Pads",
        "Calibrate Game Pads",
        "Save Settings & Exit",
    };
    // Counted on every frame, so a pad plugged in shows from the next frame;
    // the count also numbers the pads anew.
    pad_count = count_game_pads();
    const int pointed = pointed_row();
    draw_rows(rows, pointed, band_of(rows[1], rows[1]));
    draw_pad_count();
    if (take_click())
        pad_menu_action(pointed);
}

}  // namespace

void settings_screen()
{
    // The heading comes first: a page or heading changed below shows from the
    // next frame on.
    draw_shadow_text(settings_title, 320, static_cast<float>(settings_title_y), 250, 250, 250, 0, 1);
    switch (settings_page) {
    case sound_page:
        sound_page_screen();
        return;
    case display_page:
        display_page_screen();
        return;
    case sound_pad_menu:
        sound_pad_menu_screen();
        return;
    case pad_menu:
        pad_menu_screen();
        return;
    case calibration_page:
        calibration_page_screen();
        return;
    case pad_test_page:
        pad_test_page_screen();
        return;
    }
}
