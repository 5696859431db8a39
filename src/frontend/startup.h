// Start-up, the assets held for the whole run, and the exit path.
#pragma once
#include <string>
#include "platform/pictures.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "platform/window_dressing.h"

constexpr const char* application_title = "Vexa Arcade - v1.20";

// Web address of the site, without a trailing "/"; a build setting.
#ifndef VEXA_SITE_ROOT
#define VEXA_SITE_ROOT "https://www.example.org/vexa-arcade"
#endif
constexpr const char* site_root = VEXA_SITE_ROOT;

// Names under which the embedded data files are registered.
constexpr const char* embedded_font_name = "::arcade_font.ttf";
constexpr const char* embedded_logo_name = "::logo.png";
constexpr const char* embedded_skin_name = "::console_skin.png";
constexpr const char* embedded_backdrop_name = "::backdrop.png";
constexpr const char* embedded_icon_name = "::icon.png";

extern std::string start_dir;
extern const float volume_levels[11];
extern const char* const select_button_labels[5];
extern const char* const volume_labels[11];
extern const char* const main_menu_labels[5];
extern const char* const initial_letters[26];

extern image_handle backdrop_image;  // handle at its top-left corner
extern image_handle console_image;   // handle at its centre
extern font_handle arcade_font;

extern int pointer_x;
extern int pointer_y;

// The program's main routine; does not return.
[[noreturn]] void arcade_main();
void check_config_folder();
void place_window(int window);
void set_window_icon(const std::string& program_file, int window);
// Registers the embedded data files (font, logo, skin, backdrop, icon).
void register_embedded_assets();
// Safe table look-ups for values loaded out of range.
float volume_level(int step);
const char* volume_label(int step);

// Where place_window puts the outer top-left corner of a window whose outer
// rectangle is `outer` on a desktop `desktop`: centred across, its top at 2/7 of
// the free height. Both results are truncated toward zero.
struct window_spot_tag {
    int x = 0;
    int y = 0;
};
window_spot_tag window_position(const rect_tag& desktop, const rect_tag& outer);
// A custom picture of Config, or the embedded default `fallback` when the file
// does not decode, so that the frames always have a picture to draw.
image_handle load_picture_or_default(const std::string& path, const char* fallback);
