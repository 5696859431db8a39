// Text: outline fonts through FreeType and the built-in bitmap font.
//
// Implements: load_font, set_font, draw_text, measure_text_width,
// font_line_height. Each byte of a string is the character with that code
// (Latin-1, the same numbers as Unicode). A glyph is rasterised the first time
// it is needed and kept with its font as a white picture whose alpha is the
// coverage. A line is composed from its glyphs into one such picture
// (overlapping glyphs keep the larger coverage), kept for the next frames, and
// drawn through the picture path with its handle on the line's top-left
// corner, so colour, alpha, scale and rotation act as on pictures.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <unordered_map>

#include "platform/display.h"
#include "platform/render_internal.h"
#include "platform/text.h"

struct glyph_tag {
    bool cached = false;
    bool exists = false;
    int left = 0, top = 0; // bitmap offset from the pen and above the baseline
    int width = 0, height = 0;
    int advance = 0; // whole pixels
    std::vector<uint32_t> pixels;
};

// A line of text laid out as one picture.
struct line_tag {
    int width = 0, height = 0;
    int left = 0, top = 0;         // position of pixel (0, 0) from the line's top-left corner
    std::vector<uint8_t> coverage; // 0..255 a pixel, row by row
};

struct font_tag {
    FT_Face face = nullptr; // nullptr: the built-in font
    std::vector<unsigned char> file_bytes;
    bool smooth = false;
    int ascender = 0;
    int line_height = 0;
    glyph_tag glyphs[256];
    std::unordered_map<std::string, line_tag> lines;
    size_t cached_line_pixels = 0;

    ~font_tag()
    {
        if (face)
            FT_Done_Face(face);
    }
};

static const long long max_line_pixels = 16ll * 1024 * 1024;
static const size_t max_cached_line_pixels = 4u * 1024 * 1024;
// FreeType reads a face from memory, so a font file is read whole: up to what
// the largest font families with every script in one file take (about 20 MB).
static const size_t max_font_file_size = 32u * 1024 * 1024;
// FreeType takes pixel sizes up to 0xFFFF; larger requests start from there.
static const int max_pixel_size = 0xFFFF;

static font_handle current_font;

// The library lives for the whole run: fonts may be released at exit in any order.
static FT_Library freetype()
{
    static FT_Library library = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
    }
    return library;
}

static font_tag& builtin_font()
{
    static font_tag font;
    font.ascender = builtin_ascender;
    font.line_height = builtin_line_height;
    return font;
}

static font_tag& active_font()
{
    return current_font ? *current_font : builtin_font();
}

font_handle load_font(const std::string& path, int size, int style)
{
    if (size < 1 || !freetype())
        return nullptr;
    auto font = std::make_shared<font_tag>();
    const unsigned char* data = nullptr;
    size_t length = 0;
    if (!load_file_bytes(path, max_font_file_size, &font->file_bytes, &data, &length) || length == 0)
        return nullptr;
    if (FT_New_Memory_Face(freetype(), data, (FT_Long)length, 0, &font->face) != 0) {
        font->face = nullptr;
        return nullptr;
    }
    // A font refuses sizes it has no strike for (bitmap fonts): try smaller ones.
    int chosen = 0;
    for (int s = std::min(size, max_pixel_size); s >= 1 && chosen == 0; --s)
        if (FT_Set_Pixel_Sizes(font->face, 0, (FT_UInt)s) == 0)
            chosen = s;
    if (chosen == 0)
        return nullptr;
    font->smooth = (style & font_style_smooth) != 0;
    const FT_Size_Metrics& metrics = font->face->size->metrics;
    font->ascender = (int)((metrics.ascender + 63) >> 6);
    font->line_height = (int)((metrics.height + 32) >> 6);
    return font;
}

void set_font(const font_handle& font)
{
    current_font = font;
}

// ---------------------------------------------------------------------------
// Glyphs.

// Top row r of a FreeType bitmap whatever the sign of its pitch.
static const unsigned char* bitmap_row(const FT_Bitmap& bitmap, unsigned r)
{
    if (bitmap.pitch >= 0)
        return bitmap.buffer + (size_t)r * bitmap.pitch;
    return bitmap.buffer + (size_t)(bitmap.rows - 1 - r) * (size_t)(-bitmap.pitch);
}

// Coverage of an 8-bit bitmap with `levels` grey levels into white pixels.
static void take_coverage(const FT_Bitmap& bitmap, int levels, glyph_tag& glyph)
{
    glyph.width = (int)bitmap.width;
    glyph.height = (int)bitmap.rows;
    glyph.pixels.assign((size_t)glyph.width * glyph.height, 0u);
    for (int r = 0; r < glyph.height; ++r) {
        const unsigned char* src = bitmap_row(bitmap, (unsigned)r);
        for (int c = 0; c < (int)bitmap.width; ++c) {
            int coverage = std::min(255, src[c] * 255 / std::max(levels - 1, 1));
            if (coverage > 0)
                glyph.pixels[(size_t)r * glyph.width + c] = (uint32_t)coverage << 24 | 0x00FFFFFFu;
        }
    }
}

static void copy_bitmap(const FT_Bitmap& bitmap, glyph_tag& glyph)
{
    if (bitmap.width == 0 || bitmap.rows == 0 || !bitmap.buffer)
        return;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        take_coverage(bitmap, bitmap.num_grays, glyph);
        return;
    }
    // Mono and the rarer modes: converted to one byte a pixel first.
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    if (FT_Bitmap_Convert(freetype(), &bitmap, &converted, 1) == 0) {
        int levels = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? 2 : converted.num_grays;
        take_coverage(converted, levels, glyph);
    }
    FT_Bitmap_Done(freetype(), &converted);
}

static void rasterise_outline_glyph(font_tag& font, unsigned char code, glyph_tag& glyph)
{
    FT_UInt index = FT_Get_Char_Index(font.face, code);
    if (index == 0)
        return;
    FT_Int32 load = FT_LOAD_RENDER | (font.smooth ? FT_LOAD_TARGET_NORMAL : (FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME));
    if (FT_Load_Glyph(font.face, index, load) != 0)
        return;
    FT_GlyphSlot slot = font.face->glyph;
    glyph.exists = true;
    glyph.advance = (int)((slot->advance.x + 32) >> 6);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    copy_bitmap(slot->bitmap, glyph);
}

static void rasterise_builtin_glyph(unsigned char code, glyph_tag& glyph)
{
    uint8_t rows[builtin_glyph_height];
    if (!builtin_glyph_rows(code, rows))
        return;
    glyph.exists = true;
    glyph.advance = builtin_advance;
    glyph.left = 0;
    glyph.top = builtin_ascender;
    glyph.width = builtin_glyph_width;
    glyph.height = builtin_glyph_height;
    glyph.pixels.assign((size_t)glyph.width * glyph.height, 0u);
    for (int r = 0; r < glyph.height; ++r)
        for (int c = 0; c < glyph.width; ++c)
            if (rows[r] & (1u << (builtin_glyph_width - 1 - c)))
                glyph.pixels[(size_t)r * glyph.width + c] = 0xFFFFFFFFu;
}

static const glyph_tag& glyph_of(font_tag& font, unsigned char code)
{
    glyph_tag& glyph = font.glyphs[code];
    if (!glyph.cached) {
        glyph.cached = true;
        if (font.face)
            rasterise_outline_glyph(font, code, glyph);
        else
            rasterise_builtin_glyph(code, glyph);
    }
    return glyph;
}

// ---------------------------------------------------------------------------
// Measuring and drawing.

int measure_text_width(const std::string& text)
{
    font_tag& font = active_font();
    int width = 0;
    for (unsigned char code : text) {
        const glyph_tag& glyph = glyph_of(font, code);
        if (glyph.exists)
            width += glyph.advance;
    }
    return width;
}

int font_line_height()
{
    return active_font().line_height;
}

// Lays the line's glyphs into line.pixels, its pixel (0, 0) at (left, top)
// from the line's top-left corner.
static void compose_line(font_tag& font, const std::string& text, line_tag& line)
{
    long long min_x = 0, min_y = 0, max_x = 0, max_y = 0, pen = 0;
    for (unsigned char code : text) {
        const glyph_tag& glyph = glyph_of(font, code);
        if (!glyph.exists)
            continue;
        if (glyph.width > 0 && glyph.height > 0) {
            long long gx = pen + glyph.left, gy = font.ascender - glyph.top;
            min_x = std::min(min_x, gx), max_x = std::max(max_x, gx + glyph.width);
            min_y = std::min(min_y, gy), max_y = std::max(max_y, gy + glyph.height);
        }
        pen += glyph.advance;
    }
    long long w = max_x - min_x, h = max_y - min_y;
    if (w <= 0 || h <= 0 || w * h > max_line_pixels)
        return;
    line.width = (int)w, line.height = (int)h, line.left = (int)min_x, line.top = (int)min_y;
    line.coverage.assign((size_t)(w * h), 0);
    pen = 0;
    for (unsigned char code : text) {
        const glyph_tag& glyph = glyph_of(font, code);
        if (!glyph.exists)
            continue;
        long long gx = pen + glyph.left - min_x, gy = font.ascender - glyph.top - min_y;
        for (int r = 0; r < glyph.height; ++r)
            for (int c = 0; c < glyph.width; ++c) {
                uint8_t& p = line.coverage[(size_t)((gy + r) * w + gx + c)];
                p = std::max(p, (uint8_t)(glyph.pixels[(size_t)r * glyph.width + c] >> 24));
            }
        pen += glyph.advance;
    }
}

// Screens draw the same texts frame after frame, so composed lines are kept
// per font; the whole store is dropped when it grows too large.
static const line_tag& composed_line(font_tag& font, const std::string& text)
{
    auto found = font.lines.find(text);
    if (found != font.lines.end())
        return found->second;
    if (font.cached_line_pixels > max_cached_line_pixels) {
        font.lines.clear();
        font.cached_line_pixels = 0;
    }
    line_tag& line = font.lines[text];
    compose_line(font, text, line);
    font.cached_line_pixels += line.coverage.size() + text.size();
    return line;
}

void draw_text(const std::string& text, float x, float y)
{
    blend_tag blend = current_blend();
    if (text.empty() || blend.a == 0)
        return;
    const line_tag& line = composed_line(active_font(), text);
    if (line.coverage.empty())
        return;
    const draw_state_tag& state = draw_state();
    if (state.rotation == 0.0f && state.scale_x == 1.0f && state.scale_y == 1.0f) {
        draw_coverage_at(line.coverage.data(), line.width, line.height, snap_position(x) + line.left,
                         snap_position(y) + line.top, blend);
        return;
    }
    // Scaled or rotated: as a white picture through the general path.
    std::vector<uint32_t> pixels(line.coverage.size());
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (uint32_t)line.coverage[i] << 24 | 0x00FFFFFFu;
    draw_pixels(pixels.data(), line.width, line.height, -line.left, -line.top, x, y, pixels_kind_tag::white);
}
