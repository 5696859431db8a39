// Text: outline fonts through FreeType, glyphs rasterised once and cached, and
// a small built-in bitmap font used when no font is selected.
//
// Strings are bytes; each byte is the character with that code (Latin-1).
#pragma once
#include <memory>
#include <string>

constexpr int font_style_smooth = 4;

struct font_tag;
using font_handle = std::shared_ptr<font_tag>;

// A file or an embedded file at `size` pixels; when the font refuses that size
// the next smaller sizes down to 1 are tried; nullptr when none works.
font_handle load_font(const std::string& path, int size, int style);
// Selects the font for all drawing and measuring; nullptr selects the built-in font.
void set_font(const font_handle& font);
// (x, y) is the top-left of the line: glyphs are placed from the line's top by
// the font's ascender. Characters without a glyph are skipped. Drawn through
// the current colour, alpha, blend mode, scale and rotation.
void draw_text(const std::string& text, float x, float y);
// Sum of the whole-pixel advances of the characters that have a glyph;
// unaffected by scale and rotation.
int measure_text_width(const std::string& text);
// Height of a line of the current font in pixels.
int font_line_height();
