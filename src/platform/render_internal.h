// Internals of the software renderer shared by render.cpp, pictures.cpp and
// text.cpp: the writable back buffer and the routines that put blocks of
// straight-alpha pixels (0xAARRGGBB) onto it through the drawing state.
//
// Arithmetic, the same in every path (scalar and SSE2), with div255(v) the
// integer v/255 rounded to nearest ((v + 128 + ((v + 128) >> 8)) >> 8):
//   A  = draw alpha as 0..255: lround(clamp(alpha, 0, 1) * 255)
//   sa = div255(pixel alpha * A)
//   sc = div255(pixel channel * draw colour channel)
//   dst = div255(sc * sa + dst * (255 - sa))
// so sa 255 writes sc exactly and sa 0 leaves the destination untouched.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Drawing state quantised to what the pixel arithmetic uses.
struct blend_tag {
    int r = 255, g = 255, b = 255; // draw colour
    int a = 255;                   // draw alpha as 0..255
};

inline int div255(int v)
{
    v += 128;
    return (v + (v >> 8)) >> 8;
}

// The back buffer, writable (screen_width x screen_height, 0x00RRGGBB).
// Taking it counts as a change of its content.
uint32_t* back_buffer_pixels();
// Grows with every change of the back buffer's content: every drawing, and
// every clear except one to the single colour it already holds. Unchanged
// since a frame was shown, the back buffer still holds that frame.
uint64_t back_buffer_generation();

// The current drawing state as blend_tag.
blend_tag current_blend();

// Blends `count` source pixels (straight alpha, 0xAARRGGBB) onto `dst` by the
// rule above. `dst` and `src` must not overlap.
void blend_row(uint32_t* dst, const uint32_t* src, int count, const blend_tag& blend);

// A block of rows: `width` pixels from each source row onto each destination
// row; strides in pixels (a source stride of 0 repeats one row).
struct block_tag {
    uint32_t* dst;
    int dst_stride;
    const uint32_t* src;
    int src_stride;
    int width, rows;
    bool white_source; // every source pixel is white (text): a shorter sum
};
void blend_block(const block_tag& block, const blend_tag& blend);

// Which code blends: the fastest the processor has (AVX2, else SSE2), or for
// tests the narrower ones, which must give the same pixels.
enum class blend_path_tag { fastest, sse2, scalar };
void set_blend_path(blend_path_tag path);

// Draws a block of straight-alpha pixels (w x h, row by row) with its handle
// (hx, hy) on (x, y), through the current colour, alpha, scale and rotation,
// clipped to the back buffer. Nearest-pixel sampling: the destination pixel
// whose centre is (dx + 0.5, dy + 0.5) shows the picture pixel containing the
// point that the inverse transform maps that centre to.
// What the pixels are: a picture's own; already tinted with the draw colour
// (see tint_pixels), so only the alpha of the drawing state applies; or white
// with coverage as alpha (text), which blends faster.
enum class pixels_kind_tag { picture, tinted, white };
void draw_pixels(const uint32_t* pixels, int w, int h, int hx, int hy, float x, float y,
                 pixels_kind_tag kind = pixels_kind_tag::picture);

// Each colour channel multiplied by the draw colour's, div255 rounded; alpha
// kept. Drawing the result with a white colour gives the same pixels as
// drawing the original with that colour.
void tint_pixels(const uint32_t* src, uint32_t* dst, size_t count, int r, int g, int b);

// The same at scale 1 and no rotation, with the block's top-left at the whole
// pixel (dst_x, dst_y); `blend` gives colour and alpha.
void draw_pixels_at(const uint32_t* pixels, int w, int h, int dst_x, int dst_y, const blend_tag& blend,
                    bool white_source = false);

// White at the coverage (0..255, one byte a pixel) as alpha, at scale 1 and
// no rotation, top-left at (dst_x, dst_y): text lines.
void draw_coverage_at(const uint8_t* coverage, int w, int h, int dst_x, int dst_y, const blend_tag& blend);

// The whole pixel where a drawing position lands at scale 1: the pixel whose
// centre the position covers, -floor(0.5 - x) (halves go down).
int snap_position(float x);

// The bytes of an embedded file or of a file on disk ("\" and "/" alike).
// Embedded data are not copied: *data points into them; a file's bytes go to
// *storage and *data points there. false when neither exists or the file
// cannot be read or is larger than `max_size`.
bool load_file_bytes(const std::string& path, size_t max_size, std::vector<unsigned char>* storage,
                     const unsigned char** data, size_t* size);

// The built-in bitmap font (bitmap_font.cpp): printable ASCII 32..126 in cells
// of builtin_glyph_width x builtin_glyph_height, the top builtin_ascender rows
// above the baseline. Fills rows[0..height-1] (bit 4 the leftmost pixel);
// false for a code without a glyph.
constexpr int builtin_glyph_width = 5;
constexpr int builtin_glyph_height = 9;
constexpr int builtin_ascender = 7;
constexpr int builtin_advance = 6;
constexpr int builtin_line_height = 10;
bool builtin_glyph_rows(unsigned char code, uint8_t rows[builtin_glyph_height]);
