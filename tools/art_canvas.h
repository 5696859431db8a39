// Pixel-level drawing for the content pictures: a float RGB canvas, coverage
// masks, signed-distance shapes with anti-aliased edges and bevels, procedural
// noise and blur. Text masks come from the project's renderer (art_text.cpp).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct rgb_tag {
    float r = 0, g = 0, b = 0; // 0..255
};

struct canvas_tag {
    int width = 0, height = 0;
    std::vector<rgb_tag> pixels;
};

// Coverage or height values, usually 0..1.
struct mask_tag {
    int width = 0, height = 0;
    std::vector<float> values;
};

// A shape: the signed distance in pixels from a point to its edge (negative
// inside), and a box outside which the distance is known to be positive.
struct shape_fn {
    std::function<float(float x, float y)> distance;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float operator()(float x, float y) const { return distance(x, y); }
};
// Colour of a surface at a point.
using surface_fn = std::function<rgb_tag(float x, float y)>;

rgb_tag rgb(float r, float g, float b);
rgb_tag mix(rgb_tag a, rgb_tag b, float t);
rgb_tag scaled(rgb_tag c, float k);
rgb_tag added(rgb_tag a, rgb_tag b);
float clamp01(float v);
float smoothstep(float e0, float e1, float v);

canvas_tag make_canvas(int width, int height, rgb_tag fill);
mask_tag make_mask(int width, int height);
rgb_tag& at(canvas_tag& canvas, int x, int y);
float& at(mask_tag& mask, int x, int y);
float mask_value(const mask_tag& mask, int x, int y); // 0 outside

// Fills every pixel with the surface's colour.
void fill_surface(canvas_tag& canvas, const surface_fn& surface);
// Paints the surface where the shape is, with an anti-aliased edge.
void paint_shape(canvas_tag& canvas, const shape_fn& shape, const surface_fn& surface, float opacity = 1.0f);
// Paints the surface through a coverage mask placed with its top-left at (ox, oy).
void paint_mask(canvas_tag& canvas, const mask_tag& mask, int ox, int oy, const surface_fn& surface,
                float opacity = 1.0f);
// Lightens the colour where the mask is: additive glow.
void glow_mask(canvas_tag& canvas, const mask_tag& mask, int ox, int oy, rgb_tag colour, float strength);
// Shades a band of `width` pixels inside the shape's edge as a raised (or,
// with raised false, a sunken) bevel lit from the top left.
void bevel_shape(canvas_tag& canvas, const shape_fn& shape, float width, float strength, bool raised);
// A soft shadow of the shape, offset by (dx, dy), darkening by up to `strength`.
void drop_shadow(canvas_tag& canvas, const shape_fn& shape, float dx, float dy, float softness, float strength);

// Shapes.
shape_fn rounded_rect(float x0, float y0, float x1, float y1, float radius);
shape_fn circle(float cx, float cy, float radius);
shape_fn ring(float cx, float cy, float inner, float outer);
shape_fn polygon(const std::vector<float>& xy);
shape_fn unite(const shape_fn& a, const shape_fn& b);
shape_fn subtract(const shape_fn& a, const shape_fn& b);
shape_fn inset(const shape_fn& a, float by);

// Smooth value noise 0..1 and its fractal sum (octaves halving in size).
float value_noise(float x, float y, int seed);
float fractal_noise(float x, float y, int octaves, int seed);
// Repeatable pseudo-random 0..1 for an integer triple.
float hash01(int x, int y, int seed);

// Box blur, applied three times (close to a Gaussian of that radius).
mask_tag blurred(const mask_tag& mask, int radius);
// Grows the mask by `radius` pixels (maximum over a disc).
mask_tag dilated(const mask_tag& mask, int radius);
// The mask with a margin of `pad` empty pixels on every side.
mask_tag padded(const mask_tag& mask, int pad);
// Slants the mask: each row moves right by slant x (height - row), for italics.
mask_tag slanted(const mask_tag& mask, float slant);
// Mask from a shape over a canvas-sized area.
mask_tag shape_mask(int width, int height, const shape_fn& shape);
// Lights a height mask (0..1) from the top left: -1..1 per pixel, 0 where flat.
mask_tag emboss_light(const mask_tag& height);

// 0xFFRRGGBB pixels, rounded and clamped.
std::vector<uint32_t> to_argb(const canvas_tag& canvas);
// Replaces every pure black pixel with (1, 1, 1) so that it stays opaque.
void avoid_pure_black(canvas_tag& canvas);
