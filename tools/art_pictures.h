// The pictures that ship with the launcher, drawn at build time.
#pragma once
#include "art_canvas.h"
#include <string>

// Display-page names of the further console skins, backskin1 to backskin8.
constexpr int console_skin_count = 8;
extern const char* const console_skin_names[console_skin_count];

// The screen opening of every console skin: pure black, with these rounded
// bounds (pixel edges).
constexpr float opening_x0 = 6, opening_y0 = 100, opening_x1 = 634, opening_y1 = 393, opening_radius = 8;

// theme 0 is the embedded default skin, 1 to 8 the named skins.
canvas_tag draw_console_skin(int theme, const std::string& title_font);
canvas_tag draw_default_backdrop();
canvas_tag draw_custom_backdrop();
canvas_tag draw_logo(const std::string& title_font);
canvas_tag draw_icon(const std::string& title_font);
