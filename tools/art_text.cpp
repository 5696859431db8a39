/*
 * Turns a line of text into a coverage mask by drawing it white on the back buffer and reading the
 * pixels back, and can trim a mask to its ink. spaced_text_mask loads the font and hands it to
 * render_line, and text_mask is its zero-spacing case. render_line changes the current font and
 * draw colour and draws over the back buffer's top-left area.
 */
#include "art_text.h"
#include "platform/display.h"
#include "platform/text.h"
#include <algorithm>

// Draws `text` white on black from the buffer's top-left, returns the coverage.
static mask_tag render_line(const font_handle& font, const std::string& text, int spacing)
{
    set_font(font);
    int width = 0;
    // Width adds up each character measured alone plus the spacing, which matches how the drawing
    // loop moves x one character at a time.
    for (char c : text)
        width += measure_text_width(std::string(1, c)) + spacing;
    // A margin keeps overhanging glyph edges (italic tails, bearings) on the buffer.
    const int margin = 4;
    width += 2 * margin;
    int height = font_line_height() + 2 * margin;
    // Empty text leaves only the margins in the width, so it gives an empty mask, and so does a
    // mask larger than the screen.
    if (width <= 2 * margin || width > screen_width || height > screen_height)
        return mask_tag{};
    reset_draw_state();
    set_draw_colour(255, 255, 255);
    int x = margin;
    for (char c : text) {
        std::string one(1, c);
        draw_text(one, float(x), float(margin));
        x += measure_text_width(one) + spacing;
    }
    mask_tag mask = make_mask(width, height);
    for (int y = 0; y < height; ++y)
        for (int px = 0; px < width; ++px) {
            uint32_t p = back_buffer_pixel(px, y);
            // Only the green byte is read. White ink makes every channel equal, so any one of them
            // gives coverage from 0 to 1.
            at(mask, px, y) = float((p >> 8) & 0xFF) / 255.0f;
        }
    set_font(nullptr);
    return mask;
}

mask_tag spaced_text_mask(const std::string& font_file, int size, const std::string& text, int spacing)
{
    font_handle font = load_font(font_file, size, font_style_smooth);
    if (!font)
        return mask_tag{};
    return render_line(font, text, spacing);
}

mask_tag text_mask(const std::string& font_file, int size, const std::string& text)
{
    return spaced_text_mask(font_file, size, text, 0);
}

mask_tag trimmed(const mask_tag& mask)
{
    // The box starts inverted. If no value is above 0.01, x1 stays at -1 and an empty mask is
    // returned.
    int x0 = mask.width, y0 = mask.height, x1 = -1, y1 = -1;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            if (mask.values[size_t(y) * mask.width + x] > 0.01f) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    if (x1 < 0)
        return mask_tag{};
    mask_tag out = make_mask(x1 - x0 + 1, y1 - y0 + 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            at(out, x - x0, y - y0) = mask.values[size_t(y) * mask.width + x];
    return out;
}
