/*
 * Paints pictures in software: a canvas of float RGB pixels on a 0–255 scale and masks of float
 * coverage, both row-major with index y * width + x. Shapes are signed distance functions,
 * negative inside, that carry a bounding box; painting turns distance into coverage with
 * clamp01(0.5 - d), a one-pixel antialiased edge, and blends a surface function's colour in by
 * that coverage. Masks are built from shapes, then blurred, dilated, padded, slanted or embossed,
 * and finally painted or added as glow at an offset. to_argb packs the result into opaque 32-bit
 * pixels, clamping channels only there.
 */
#include "art_canvas.h"
#include <algorithm>
#include <cmath>

rgb_tag rgb(float r, float g, float b)
{
    return rgb_tag{r, g, b};
}

// t is not clamped: 0 gives a, 1 gives b, values outside extrapolate; the painters only pass
// coverage in [0, 1].
rgb_tag mix(rgb_tag a, rgb_tag b, float t)
{
    return rgb(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t);
}

rgb_tag scaled(rgb_tag c, float k)
{
    return rgb(c.r * k, c.g * k, c.b * k);
}

rgb_tag added(rgb_tag a, rgb_tag b)
{
    return rgb(a.r + b.r, a.g + b.g, a.b + b.b);
}

float clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// Hermite ease between the edges: v at e0 or below gives 0, at e1 or above 1, and midway 0.5.
float smoothstep(float e0, float e1, float v)
{
    float t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

canvas_tag make_canvas(int width, int height, rgb_tag fill)
{
    canvas_tag c;
    c.width = width;
    c.height = height;
    c.pixels.assign(size_t(width) * height, fill);
    return c;
}

mask_tag make_mask(int width, int height)
{
    mask_tag m;
    m.width = width;
    m.height = height;
    m.values.assign(size_t(width) * height, 0.0f);
    return m;
}

// No bounds check: callers keep x and y inside the canvas, as span_of and the painters' own tests
// do.
rgb_tag& at(canvas_tag& canvas, int x, int y)
{
    return canvas.pixels[size_t(y) * canvas.width + x];
}

float& at(mask_tag& mask, int x, int y)
{
    return mask.values[size_t(y) * mask.width + x];
}

// Reads outside the mask as 0, so blur, dilation, slant and emboss treat everything past the
// border as empty.
float mask_value(const mask_tag& mask, int x, int y)
{
    if (x < 0 || y < 0 || x >= mask.width || y >= mask.height)
        return 0.0f;
    return mask.values[size_t(y) * mask.width + x];
}

// Pixel rows and columns a box (grown by `margin`) covers on the canvas.
struct span_tag {
    int x0, y0, x1, y1;
};

// Inclusive pixel range clamped to the canvas; a shape wholly off the canvas gives x0 > x1 or y0 >
// y1, so the painters' loops run zero times.
static span_tag span_of(const shape_fn& shape, float margin, int width, int height)
{
    span_tag s;
    s.x0 = std::max(0, int(std::floor(shape.x0 - margin)));
    s.y0 = std::max(0, int(std::floor(shape.y0 - margin)));
    s.x1 = std::min(width - 1, int(std::ceil(shape.x1 + margin)));
    s.y1 = std::min(height - 1, int(std::ceil(shape.y1 + margin)));
    return s;
}

// Each pixel takes the surface colour at its centre, overwriting what was there.
void fill_surface(canvas_tag& canvas, const surface_fn& surface)
{
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x)
            at(canvas, x, y) = surface(x + 0.5f, y + 0.5f);
}

void paint_shape(canvas_tag& canvas, const shape_fn& shape, const surface_fn& surface, float opacity)
{
    span_tag s = span_of(shape, 1, canvas.width, canvas.height);
    for (int y = s.y0; y <= s.y1; ++y)
        for (int x = s.x0; x <= s.x1; ++x) {
            // d <= -0.5 covers fully, d = 0 (edge through the pixel centre) covers half, d >= 0.5
            // not at all; the span's margin of 1 keeps that fringe inside the loop.
            float cover = clamp01(0.5f - shape(x + 0.5f, y + 0.5f)) * opacity;
            if (cover > 0)
                at(canvas, x, y) = mix(at(canvas, x, y), surface(x + 0.5f, y + 0.5f), cover);
        }
}

// Mask pixel (x, y) lands on canvas pixel (ox + x, oy + y); pixels falling off the canvas are
// skipped, and the surface is sampled in canvas coordinates.
void paint_mask(canvas_tag& canvas, const mask_tag& mask, int ox, int oy, const surface_fn& surface, float opacity)
{
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            int cx = ox + x, cy = oy + y;
            float cover = clamp01(mask.values[size_t(y) * mask.width + x]) * opacity;
            if (cover <= 0 || cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height)
                continue;
            at(canvas, cx, cy) = mix(at(canvas, cx, cy), surface(cx + 0.5f, cy + 0.5f), cover);
        }
}

// Adds light rather than blending, and neither the mask value nor the sum is clamped, so channels
// may pass 255 until to_argb clamps them.
void glow_mask(canvas_tag& canvas, const mask_tag& mask, int ox, int oy, rgb_tag colour, float strength)
{
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            int cx = ox + x, cy = oy + y;
            float k = mask.values[size_t(y) * mask.width + x] * strength;
            if (k <= 0 || cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height)
                continue;
            at(canvas, cx, cy) = added(at(canvas, cx, cy), scaled(colour, k));
        }
}

// Moves a colour towards white (k > 0) or black (k < 0).
static rgb_tag lit(rgb_tag c, float k)
{
    if (k >= 0)
        return mix(c, rgb(255, 255, 255), std::min(k, 1.0f));
    return scaled(c, std::max(0.0f, 1 + k));
}

void bevel_shape(canvas_tag& canvas, const shape_fn& shape, float width, float strength, bool raised)
{
    // Unit vector towards the upper left; the distance gradient points outward, so edges whose
    // outside faces up-left get facing > 0 and are lightened on a raised bevel.
    const float lx = -0.7071f, ly = -0.7071f;
    span_tag s = span_of(shape, 1, canvas.width, canvas.height);
    for (int y = s.y0; y <= s.y1; ++y)
        for (int x = s.x0; x <= s.x1; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            float d = shape(px, py);
            // Works only on the band from half a pixel outside the edge to width pixels inside it.
            if (d > 0.5f || d < -width)
                continue;
            float gx = shape(px + 0.5f, py) - shape(px - 0.5f, py);
            float gy = shape(px, py + 0.5f) - shape(px, py - 0.5f);
            float len = std::sqrt(gx * gx + gy * gy);
            if (len < 1e-4f)
                continue;
            float facing = (gx * lx + gy * ly) / len;
            // Strongest at the edge (d = 0, profile 1) and fading smoothly to 0 at depth width.
            float profile = 1 - clamp01(-d / width);
            profile = profile * profile * (3 - 2 * profile);
            float k = strength * facing * profile * (raised ? 1 : -1);
            float cover = clamp01(0.5f - d);
            at(canvas, x, y) = mix(at(canvas, x, y), lit(at(canvas, x, y), k), cover);
        }
}

void drop_shadow(canvas_tag& canvas, const shape_fn& shape, float dx, float dy, float softness, float strength)
{
    shape_fn moved = shape;
    // Evaluating the original at (x - dx, y - dy) moves the shape by (dx, dy); the box is moved to
    // match so span_of still covers it.
    moved.distance = [shape, dx, dy](float x, float y) { return shape(x - dx, y - dy); };
    moved.x0 += dx;
    moved.x1 += dx;
    moved.y0 += dy;
    moved.y1 += dy;
    span_tag s = span_of(moved, softness + 1, canvas.width, canvas.height);
    for (int y = s.y0; y <= s.y1; ++y)
        for (int x = s.x0; x <= s.x1; ++x) {
            float d = moved(x + 0.5f, y + 0.5f);
            // With softness 4, k is 1 for d <= -2, 0 for d >= 4, easing between; each pixel is
            // darkened by the factor 1 - strength * k.
            float k = 1 - smoothstep(-softness * 0.5f, softness, d);
            if (k > 0)
                at(canvas, x, y) = scaled(at(canvas, x, y), 1 - strength * k);
        }
}

shape_fn rounded_rect(float x0, float y0, float x1, float y1, float radius)
{
    float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
    shape_fn s;
    s.distance = [=](float x, float y) {
        float qx = std::fabs(x - cx) - hx + radius, qy = std::fabs(y - cy) - hy + radius;
        float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
        // Distance past the inner rectangle shrunk by radius: outside a corner it is the Euclidean
        // distance, inside the larger negative axis distance. For 0..10 square, radius 2, the
        // centre gives qx = qy = -3 and a result of -5, its distance to the edge.
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
    };
    s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1;
    return s;
}

shape_fn circle(float cx, float cy, float radius)
{
    shape_fn s;
    s.distance = [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; };
    s.x0 = cx - radius, s.y0 = cy - radius, s.x1 = cx + radius, s.y1 = cy + radius;
    return s;
}

shape_fn ring(float cx, float cy, float inner, float outer)
{
    shape_fn s = circle(cx, cy, outer);
    s.distance = [=](float x, float y) {
        float r = std::hypot(x - cx, y - cy);
        // Negative only between the radii: inner 3, outer 5 at r = 4 gives -1; the box is the
        // outer circle's.
        return std::max(r - outer, inner - r);
    };
    return s;
}

// xy holds x, y pairs of at least one vertex; the last vertex joins the first.
shape_fn polygon(const std::vector<float>& xy)
{
    shape_fn s;
    size_t n = xy.size() / 2;
    s.x0 = s.x1 = xy[0];
    s.y0 = s.y1 = xy[1];
    for (size_t i = 0; i < n; ++i) {
        s.x0 = std::min(s.x0, xy[2 * i]), s.x1 = std::max(s.x1, xy[2 * i]);
        s.y0 = std::min(s.y0, xy[2 * i + 1]), s.y1 = std::max(s.y1, xy[2 * i + 1]);
    }
    s.distance = [xy, n](float x, float y) {
        float best = 1e30f, sign = 1;
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            float ax = xy[2 * j], ay = xy[2 * j + 1], bx = xy[2 * i], by = xy[2 * i + 1];
            float ex = bx - ax, ey = by - ay, wx = x - ax, wy = y - ay;
            float t = clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey));
            float qx = wx - ex * t, qy = wy - ey * t;
            best = std::min(best, qx * qx + qy * qy);
            // Flips the sign for each edge a horizontal ray from the point crosses, so points
            // inside end negative by the even-odd rule.
            bool c1 = y >= ay, c2 = y<by, c3 = ex * wy> ey * wx;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3))
                sign = -sign;
        }
        return sign * std::sqrt(best);
    };
    return s;
}

shape_fn unite(const shape_fn& a, const shape_fn& b)
{
    shape_fn s;
    // Inside either shape; the box covers both.
    s.distance = [a, b](float x, float y) { return std::min(a(x, y), b(x, y)); };
    s.x0 = std::min(a.x0, b.x0), s.y0 = std::min(a.y0, b.y0);
    s.x1 = std::max(a.x1, b.x1), s.y1 = std::max(a.y1, b.y1);
    return s;
}

shape_fn subtract(const shape_fn& a, const shape_fn& b)
{
    shape_fn s = a;
    // Inside a and outside b; the box stays a's, which still bounds the result.
    s.distance = [a, b](float x, float y) { return std::max(a(x, y), -b(x, y)); };
    return s;
}

shape_fn inset(const shape_fn& a, float by)
{
    shape_fn s = a;
    // Shrinks the shape by `by` pixels (a circle of radius 5 inset by 1 has radius 4); a negative
    // value grows it, and the box moves the same way.
    s.distance = [a, by](float x, float y) { return a(x, y) + by; };
    s.x0 += by, s.y0 += by, s.x1 -= by, s.y1 -= by;
    return s;
}

float hash01(int x, int y, int seed)
{
    // Unsigned arithmetic wraps by definition, so equal inputs always give the same value; the low
    // 24 bits over 2^24 keep the result in [0, 1).
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFFF) / float(0x1000000);
}

float value_noise(float x, float y, int seed)
{
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - ix, fy = y - iy;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    float c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    // Bilinear blend of the four lattice hashes with smoothstep weights: equal to the hash at
    // integer points and continuous between them.
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

float fractal_noise(float x, float y, int octaves, int seed)
{
    float sum = 0, weight = 1, total = 0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave takes a different seed, half the weight and about twice the frequency;
        // dividing by the summed weight (1.75 for three octaves) keeps the result in [0, 1).
        sum += value_noise(x, y, seed + i * 101) * weight;
        total += weight;
        weight *= 0.5f;
        x *= 2.03f;
        y *= 2.03f;
    }
    return sum / total;
}

// Separable box filter: a horizontal pass into tmp, then a vertical one; near the border the
// missing neighbours count as 0 but the divisor stays 2r + 1, so edges fade.
static mask_tag box_blur_once(const mask_tag& in, int r)
{
    mask_tag tmp = make_mask(in.width, in.height), out = make_mask(in.width, in.height);
    float n = float(2 * r + 1);
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            float sum = 0;
            for (int k = -r; k <= r; ++k)
                sum += mask_value(in, x + k, y);
            at(tmp, x, y) = sum / n;
        }
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            float sum = 0;
            for (int k = -r; k <= r; ++k)
                sum += mask_value(tmp, x, y + k);
            at(out, x, y) = sum / n;
        }
    return out;
}

mask_tag blurred(const mask_tag& mask, int radius)
{
    // A radius of 0 or less returns an unchanged copy; three box passes otherwise give a smoother,
    // bell-like falloff than one.
    if (radius <= 0)
        return mask;
    mask_tag m = box_blur_once(mask, radius);
    m = box_blur_once(m, radius);
    return box_blur_once(m, radius);
}

mask_tag dilated(const mask_tag& mask, int radius)
{
    mask_tag out = make_mask(mask.width, mask.height);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            float best = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    // Offsets within radius - 0.5 count fully and those up to radius + 0.5 partly:
                    // with radius 2, offset (2, 1) at 2.236 weighs 0.264 and (2, 2) at 2.83 is
                    // skipped.
                    float d = std::sqrt(float(dx * dx + dy * dy));
                    if (d > radius + 0.5f)
                        continue;
                    float edge = clamp01(radius + 0.5f - d);
                    best = std::max(best, mask_value(mask, x + dx, y + dy) * edge);
                }
            at(out, x, y) = best;
        }
    return out;
}

mask_tag padded(const mask_tag& mask, int pad)
{
    // The copy sits pad pixels in from each side, with a cleared border around it.
    mask_tag out = make_mask(mask.width + 2 * pad, mask.height + 2 * pad);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            at(out, x + pad, y + pad) = mask.values[size_t(y) * mask.width + x];
    return out;
}

mask_tag slanted(const mask_tag& mask, float slant)
{
    int extra = int(std::ceil(slant * mask.height));
    mask_tag out = make_mask(mask.width + extra, mask.height);
    for (int y = 0; y < mask.height; ++y) {
        // The top row moves right by slant * height and the bottom row by slant, leaning the mask;
        // slant 0.25 on 8 rows adds 2 columns and shifts the top row 2 pixels, interpolating
        // between neighbours.
        float shift = slant * (mask.height - y);
        for (int x = 0; x < out.width; ++x) {
            float sx = x - shift;
            int ix = int(std::floor(sx));
            float f = sx - ix;
            at(out, x, y) = mask_value(mask, ix, y) * (1 - f) + mask_value(mask, ix + 1, y) * f;
        }
    }
    return out;
}

mask_tag shape_mask(int width, int height, const shape_fn& shape)
{
    mask_tag m = make_mask(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            at(m, x, y) = clamp01(0.5f - shape(x + 0.5f, y + 0.5f));
    return m;
}

mask_tag emboss_light(const mask_tag& height)
{
    mask_tag out = make_mask(height.width, height.height);
    for (int y = 0; y < height.height; ++y)
        for (int x = 0; x < height.width; ++x) {
            // Central differences over two pixels: a height rising from 0 to 1 across them gives
            // gx = 1 and an output of 0.707.
            float gx = mask_value(height, x + 1, y) - mask_value(height, x - 1, y);
            float gy = mask_value(height, x, y + 1) - mask_value(height, x, y - 1);
            // The surface normal is (-gx, -gy, 1); the light comes from (-1, -1).
            at(out, x, y) = std::max(-1.0f, std::min(1.0f, (gx + gy) * 0.7071f));
        }
    return out;
}

std::vector<uint32_t> to_argb(const canvas_tag& canvas)
{
    std::vector<uint32_t> out(canvas.pixels.size());
    // Rounds and clamps each channel to 0..255: 300 gives 255, -3 gives 0, 127.5 gives 128; alpha
    // is always 0xFF.
    auto channel = [](float v) { return uint32_t(std::lround(std::max(0.0f, std::min(255.0f, v)))); };
    for (size_t i = 0; i < out.size(); ++i) {
        const rgb_tag& c = canvas.pixels[i];
        out[i] = 0xFF000000u | (channel(c.r) << 16) | (channel(c.g) << 8) | channel(c.b);
    }
    return out;
}

void avoid_pure_black(canvas_tag& canvas)
{
    // A pixel whose channels all sit below 0.5 would pack to 0 in every channel; setting it to 1
    // keeps to_argb from ever producing opaque pure black.
    for (rgb_tag& c : canvas.pixels)
        if (c.r < 0.5f && c.g < 0.5f && c.b < 0.5f)
            c = rgb(1, 1, 1);
}
