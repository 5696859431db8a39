// Backdrops, the logo and the window icon.
#include "art_pictures.h"
#include "art_text.h"
#include <cmath>

namespace {

// Single-precision pi; sunburst uses it to split its disc into 20-degree sectors, and the 4 pi
// offset there keeps angles positive.
const float pi = 3.14159265f;

// The lambda captures the colour by value, so the surface stays valid after the argument is gone;
// position is ignored.
surface_fn flat(rgb_tag c)
{
    return [c](float, float) { return c; };
}

// Only y matters: colour is top at y0, bottom at y1, and clamped beyond both, so y0 and y1 must
// differ.
surface_fn vertical_gradient(rgb_tag top, rgb_tag bottom, float y0, float y1)
{
    return [=](float, float y) { return mix(top, bottom, clamp01((y - y0) / (y1 - y0))); };
}

// Three-stop gradient: a at 0, b at `middle`, c at 1.
rgb_tag ramp(rgb_tag a, rgb_tag b, rgb_tag c, float middle, float t)
{
    // Clamping first means t outside 0..1 takes an end colour; middle must lie strictly between 0
    // and 1. Example: middle 0.55, t 0.275 gives the midpoint of a and b, t 0.775 gives (0.775 -
    // 0.55) / 0.45 = 0.5, the midpoint of b and c.
    t = clamp01(t);
    return t < middle ? mix(a, b, t / middle) : mix(b, c, (t - middle) / (1 - middle));
}

// ---- The default backdrop: a neon sunset over a grid plain ----

const float horizon = 304;

rgb_tag sunset_sky(float x, float y)
{
    // t = y / 304 runs from deep purple at the top to pink at the horizon, with the middle stop
    // near y 167 (0.55 x 304).
    rgb_tag c = ramp(rgb(36, 16, 92), rgb(132, 40, 150), rgb(255, 124, 120), 0.55f, y / horizon);
    // Stars fade out towards the glowing horizon.
    float star = hash01(int(x), int(y), 5);
    // Only hash values above 0.996 make stars; brightness rises linearly to full at 1, and the
    // clamp factor fades them to nothing from y 220 downwards.
    if (star > 0.996f)
        c = mix(c, rgb(255, 255, 255), (star - 0.996f) / 0.004f * clamp01(1 - y / 220));
    // Soft bands of cloud.
    float cloud = fractal_noise(x / 160, y / 18, 4, 9);
    // Noise stretched 160 wide by 18 tall gives horizontal bands; smoothstep keeps only values
    // above 0.55, and clamp01(y / 200) leaves the top of the sky clear.
    c = mix(c, rgb(255, 150, 200), 0.22f * smoothstep(0.55f, 0.8f, cloud) * clamp01(y / 200));
    return c;
}

float ridge_height(float x)
{
    // Height above the horizon is 10 to 74 px: the noise is scaled by 0.3 at x 320 rising to 1 at
    // the edges, leaving a low dip behind the sun.
    return 10 + 64 * fractal_noise(x / 110, 3.5f, 5, 13) * (0.3f + 0.7f * std::fabs(x - 320) / 320);
}

rgb_tag sunset_ground(float x, float y)
{
    // depth is 1 on the first ground row (y 304), so the divisions below never see zero.
    float depth = y - horizon + 1;
    rgb_tag c = mix(rgb(70, 20, 108), rgb(44, 14, 84), clamp01(depth / 176));
    // Perspective grid: the ground at distance z = k / depth; lines every
    // `spacing` world units, each about one screen pixel wide, fading out where
    // they crowd together near the horizon.
    const float k = 24000, spacing = 60, focal = 180;
    // Example: depth 1 gives z 24000 and row_px 0.0025, so rows there are faded out; depth 176 (y
    // 479) gives z about 136, row_px about 77 and col_px about 79.
    float z = k / depth;
    float row_px = spacing * depth * depth / k; // screen pixels between two rows
    // row is the screen distance in pixels to the nearest grid row: the fractional distance in
    // world units times the pixel spacing; col does the same for columns.
    float row = std::fabs(z / spacing - std::round(z / spacing)) * row_px;
    float col_px = spacing * focal / z; // screen pixels between two columns
    float wx = (x - 320) * z / focal;
    float col = std::fabs(wx / spacing - std::round(wx / spacing)) * col_px;
    // A line is full within 0.4 px and gone beyond 1.4 px; the spacing / 5 factor dims lines that
    // sit less than 5 px apart.
    float row_line = (1 - smoothstep(0.4f, 1.4f, row)) * clamp01(row_px / 5);
    float col_line = (1 - smoothstep(0.4f, 1.4f, col)) * clamp01(col_px / 5);
    float line = std::max(row_line, col_line);
    rgb_tag neon = mix(rgb(255, 90, 220), rgb(90, 240, 255), clamp01(depth / 176));
    c = mix(c, neon, 0.6f * line);
    // Haze over the horizon.
    return mix(c, rgb(255, 120, 170), 0.65f * std::exp(-depth / 16));
}

void paint_sun(canvas_tag& c)
{
    // Only rows above the horizon and 640 columns are visited, so the canvas must be at least 640
    // wide and reach y 304.
    const float cx = 320, cy = 206, r = 118;
    for (int y = 0; y < int(horizon); ++y)
        for (int x = 0; x < 640; ++x) {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            rgb_tag& p = at(c, x, y);
            // The halo is added to every sky pixel before the disc: 0.4 strength inside the
            // radius, falling by a factor e every 42 px outside it.
            p = added(p, scaled(rgb(255, 110, 150), 0.4f * std::exp(-std::max(0.0f, d - r) / 42)));
            // cover is a one-pixel anti-aliased edge: 1 more than half a pixel inside the radius,
            // 0 more than half a pixel outside.
            float cover = clamp01(r - d + 0.5f);
            // Gaps across the lower half, wider towards the bottom.
            float below = (y + 0.5f - cy) / r + 0.3f;
            if (below > 0) {
                // The 40-period offset keeps fmod's argument positive (fmod keeps the dividend's
                // sign), so bands repeat every 13 rows.
                float period = 13, phase = std::fmod(y + 0.5f - cy + 40 * period, period);
                // The gap grows from 1 px to 7.5 px; cover drops to 0 where the row lies within
                // about gap / 2 of phase 6.5, with a half-pixel soft edge.
                float gap = 1.0f + below * 5.0f;
                cover *= clamp01(std::fabs(phase - period / 2) - gap / 2 + 0.5f);
            }
            rgb_tag sun =
                ramp(rgb(246, 214, 120), rgb(236, 150, 80), rgb(220, 60, 140), 0.5f, (y - (cy - r)) / (2 * r));
            p = mix(p, sun, cover);
        }
}

void paint_mountains(canvas_tag& c)
{
    for (int x = 0; x < 640; ++x) {
        // Each column gets its own ridge top, sampled at the pixel centre.
        float top = horizon - ridge_height(x + 0.5f);
        // Starting one row above the top catches the partly covered edge pixel.
        for (int y = int(top) - 1; y < int(horizon); ++y) {
            if (y < 0)
                continue;
            // cover is the fraction of the pixel below the ridge; rim is a pink glow fading by e
            // every 3 px down from the top.
            float cover = clamp01(y + 0.5f - top);
            float rim = std::exp(-(y + 0.5f - top) / 3);
            rgb_tag rock = mix(rgb(58, 18, 96), rgb(96, 30, 120), 0.5f * fractal_noise(x / 12.0f, y / 12.0f, 3, 17));
            rock = mix(rock, rgb(255, 130, 210), 0.7f * rim);
            at(c, x, y) = mix(at(c, x, y), rock, cover);
        }
    }
}

// ---- The custom backdrop: a nebula with a ringed planet ----

rgb_tag nebula(float x, float y)
{
    // x + y reaches 1120 at the bottom-right corner (640 + 480), so the base tint runs corner to
    // corner.
    rgb_tag c = mix(rgb(12, 18, 58), rgb(30, 10, 62), clamp01((x + y) / 1120));
    float a = fractal_noise(x / 180, y / 150, 5, 31);
    float b = fractal_noise(x / 120 + 9, y / 140, 5, 37);
    c = mix(c, rgb(30, 170, 190), 0.75f * smoothstep(0.42f, 0.78f, a));
    c = mix(c, rgb(220, 60, 170), 0.65f * smoothstep(0.5f, 0.82f, b));
    // The warm core needs both fields high: a = b = 0.7 gives 0.784, inside the 0.66..0.9 ramp,
    // while a = b = 0.5 gives 0.4 and adds nothing.
    c = added(c, scaled(rgb(255, 190, 120), 0.5f * smoothstep(0.66f, 0.9f, a * b * 1.6f)));
    float star = hash01(int(x), int(y), 39);
    // Brightness runs from 0.4 at hash 0.993 to full at 1.
    if (star > 0.993f)
        c = mix(c, rgb(255, 255, 255), 0.4f + 0.6f * (star - 0.993f) / 0.007f);
    return c;
}

void bright_stars(canvas_tag& c)
{
    // Positions, sizes and tints come from hash01 of the star index, so every build draws the same
    // 26 stars; each touches a 49 x 49 block clipped to 640 x 480.
    for (int i = 0; i < 26; ++i) {
        float sx = hash01(i, 1, 43) * 640, sy = hash01(i, 2, 43) * 480, size = 1 + hash01(i, 3, 43) * 2.5f;
        rgb_tag tint = mix(rgb(180, 220, 255), rgb(255, 230, 190), hash01(i, 4, 43));
        for (int y = int(sy) - 24; y <= int(sy) + 24; ++y)
            for (int x = int(sx) - 24; x <= int(sx) + 24; ++x) {
                if (x < 0 || y < 0 || x >= 640 || y >= 480)
                    continue;
                float dx = std::fabs(x + 0.5f - sx), dy = std::fabs(y + 0.5f - sy);
                // core is a Gaussian 1 to 3.5 px wide; spikes form a cross whose arms fall off
                // over 0.8 px across and 8 x size along their length.
                float core = std::exp(-(dx * dx + dy * dy) / (size * size));
                float spikes = std::exp(-dy / 0.8f) * std::exp(-dx / (8 * size)) +
                               std::exp(-dx / 0.8f) * std::exp(-dy / (8 * size));
                at(c, x, y) = added(at(c, x, y), scaled(tint, 1.0f * core + 0.5f * spikes));
            }
    }
}

void ringed_planet(canvas_tag& c)
{
    // The ring is drawn in two halves: the back half before the planet so the body hides it, the
    // front half last so it crosses over the body.
    const float cx = 500, cy = 372, r = 120, tilt = -0.32f;
    const float ct = std::cos(tilt), st = std::sin(tilt);
    auto ring_at = [&](float x, float y, bool front) -> float {
        float dx = x - cx, dy = y - cy;
        // Rotating by tilt and dividing v by 0.26 maps the flattened ring ellipse to a circle, so
        // d is a radius along the ring's major axis.
        float u = dx * ct + dy * st, v = (-dx * st + dy * ct) / 0.26f;
        float d = std::hypot(u, v);
        // front selects the positive-v half; the other call gets the negative-v half.
        if ((v > 0) != front)
            return 0;
        // The band spans 1.25r to 1.95r (150 to 234 px) with soft 0.05r edges; gap dims a strip
        // about 4 px either side of 1.62r (about 194 px) down to 0.3.
        float band = smoothstep(r * 1.25f, r * 1.3f, d) * (1 - smoothstep(r * 1.9f, r * 1.95f, d));
        float gap = 1 - 0.7f * (1 - smoothstep(0, 4, std::fabs(d - r * 1.62f)));
        // Noise along d alone gives concentric ringlets at 0.6 to 1 brightness.
        return band * gap * (0.6f + 0.4f * value_noise(d / 3, 0, 47));
    };
    rgb_tag ring_colour = rgb(230, 200, 160);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            float px = x + 0.5f, py = y + 0.5f;
            rgb_tag& p = at(c, x, y);
            p = mix(p, scaled(ring_colour, 0.8f), ring_at(px, py, false));
            float d = std::hypot(px - cx, py - cy);
            float cover = clamp01(r - d + 0.5f);
            if (cover > 0) {
                // Mixing in x tilts the cloud bands; the band noise is sampled along lat only,
                // wobbled by a second field.
                float lat = (py - cy) / r + 0.15f * (px - cx) / r;
                float bands = fractal_noise(2.0f, lat * 9 + 0.6f * value_noise(px / 40, py / 40, 49), 4, 51);
                rgb_tag surface = ramp(rgb(120, 70, 50), rgb(220, 160, 110), rgb(250, 225, 190), 0.5f, bands);
                // (nx, ny, nz) is the sphere's normal; the max keeps the square root real on the
                // anti-aliased rim just outside r.
                float nx = (px - cx) / r, ny = (py - cy) / r, nz = std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny));
                // Light comes from the upper left and the front; 0.18 is the floor for unlit
                // parts.
                float light = clamp01(-0.55f * nx - 0.5f * ny + 0.67f * nz);
                surface = scaled(surface, 0.18f + 0.9f * light);
                p = mix(p, surface, cover);
            }
            // Atmosphere rim.
            p = added(p,
                      scaled(rgb(255, 170, 110), 0.35f * std::exp(-std::fabs(d - r) / 5) * clamp01(cx - px + 60) / 60));
            // The front half of the ring goes last, over the body and its rim glow.
            p = mix(p, ring_colour, ring_at(px, py, true));
        }
}

void cratered_moon(canvas_tag& c)
{
    const float cx = 104, cy = 92, r = 34;
    shape_fn moon = circle(cx, cy, r);
    paint_shape(c, moon, [=](float x, float y) {
        float nx = (x - cx) / r, ny = (y - cy) / r, nz = std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny));
        // Same lighting as the planet, with 0.15 added so the dark side is not black.
        float light = clamp01(-0.6f * nx - 0.45f * ny + 0.66f * nz);
        float crater = fractal_noise(x / 9, y / 9, 3, 57);
        return scaled(mix(rgb(200, 196, 210), rgb(120, 116, 140), smoothstep(0.45f, 0.75f, crater)), 0.15f + light);
    });
}

// ---- Logo and icon pieces ----

// Gold lettering with an outline, a drop shadow, a glow and lit edges.
void emblem_text(canvas_tag& c, const mask_tag& text, float cx, float cy, rgb_tag top, rgb_tag bottom, rgb_tag outline,
                 int outline_width, rgb_tag glow, float glow_strength)
{
    // The pad gives the dilated outline and glow room inside the padded mask.
    const int pad = outline_width + 6;
    mask_tag body = padded(text, pad);
    // Centres the padded mask on (cx, cy), rounding to the nearest pixel.
    int ox = int(std::lround(cx - body.width / 2.0f)), oy = int(std::lround(cy - body.height / 2.0f));
    // Layers go glow, shadow, outline, fill, then lighting, each over the last; a strength of 0
    // skips the glow.
    if (glow_strength > 0)
        glow_mask(c, blurred(dilated(body, outline_width + 2), 4), ox, oy, glow, glow_strength);
    paint_mask(c, blurred(dilated(body, outline_width), 2), ox + 3, oy + 4, flat(rgb(6, 2, 12)), 0.7f);
    paint_mask(c, dilated(body, outline_width), ox, oy, flat(outline));
    // y0 and y1 are the canvas rows of the unpadded text, so the gradient spans the letters rather
    // than the padding.
    float y0 = float(oy + pad), y1 = float(oy + pad + text.height);
    paint_mask(c, body, ox, oy, vertical_gradient(top, bottom, y0, y1));
    mask_tag light = emboss_light(blurred(body, 1));
    for (int y = 0; y < body.height; ++y)
        for (int x = 0; x < body.width; ++x) {
            int px = ox + x, py = oy + y;
            float cover = body.values[size_t(y) * body.width + x];
            if (cover <= 0 || px < 0 || py < 0 || px >= c.width || py >= c.height)
                continue;
            // Edge lighting times 0.9 plus a 0.15 shine on the upper half; positive k blends
            // toward white, negative k scales down, both weighted by coverage. Example: k = -0.5
            // at full cover halves the pixel.
            float k = light.values[size_t(y) * body.width + x] * 0.9f + (py < (y0 + y1) / 2 ? 0.15f : 0.0f);
            rgb_tag& p = at(c, px, py);
            p = k > 0 ? mix(p, rgb(255, 255, 255), std::min(1.0f, k) * cover) : scaled(p, 1 + k * cover);
        }
}

void sunburst(canvas_tag& c, float cx, float cy, float r)
{
    shape_fn disc = circle(cx, cy, r);
    paint_shape(c, disc, [=](float x, float y) {
        float a = std::atan2(y - cy, x - cx);
        float d = std::hypot(x - cx, y - cy) / r;
        // Sectors are pi / 9 (20 degrees), lighter in their first half, giving 36 alternating
        // 10-degree wedges.
        bool light = std::fmod(a + 4 * pi, pi / 9) < pi / 18;
        rgb_tag inner = light ? rgb(255, 214, 80) : rgb(255, 150, 40);
        rgb_tag outer = light ? rgb(240, 70, 120) : rgb(170, 30, 110);
        // Colour turns from inner to outer between 20% and 100% of the radius.
        return mix(inner, outer, smoothstep(0.2f, 1.0f, d));
    });
    bevel_shape(c, disc, 3, 0.4f, true);
}

// Pixels covered by the emblem become at least (1, 1, 1); the rest stays pure
// black, which is transparent when the picture is drawn.
void keep_opaque(canvas_tag& c, const shape_fn& emblem)
{
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            rgb_tag& p = at(c, x, y);
            // A distance below 0.5 includes the half-pixel anti-aliased rim as well as the inside.
            if (emblem(x + 0.5f, y + 0.5f) < 0.5f && p.r < 0.5f && p.g < 0.5f && p.b < 0.5f)
                p = rgb(1, 1, 1);
        }
}

} // namespace

canvas_tag draw_default_backdrop()
{
    // Sun over sky, then mountains over the sun's foot; avoid_pure_black runs last.
    canvas_tag c = make_canvas(640, 480, rgb(0, 0, 0));
    fill_surface(c, [](float x, float y) { return y < horizon ? sunset_sky(x, y) : sunset_ground(x, y); });
    paint_sun(c);
    paint_mountains(c);
    avoid_pure_black(c);
    return c;
}

canvas_tag draw_custom_backdrop()
{
    canvas_tag c = make_canvas(640, 480, rgb(0, 0, 0));
    // Order: nebula, stars, moon, then the planet, which covers whatever lies under it.
    fill_surface(c, nebula);
    bright_stars(c);
    cratered_moon(c);
    ringed_planet(c);
    avoid_pure_black(c);
    return c;
}

canvas_tag draw_logo(const std::string& title_font)
{
    // The background stays pure black outside the emblem; keep_opaque at the end lifts only the
    // emblem's black pixels.
    canvas_tag c = make_canvas(420, 236, rgb(0, 0, 0));
    const float cx = 210, cy = 112;
    sunburst(c, cx, cy, 110);
    shape_fn frame = rounded_rect(8, 54, 412, 170, 34);
    // The face sits 8 px inside the frame with a smaller radius, leaving a bevelled border.
    shape_fn face = rounded_rect(16, 62, 404, 162, 27);
    // Shadows go before their shapes so each shape covers its own shadow.
    drop_shadow(c, frame, 3, 5, 6, 0.6f);
    paint_shape(c, frame, vertical_gradient(rgb(250, 250, 255), rgb(120, 120, 150), 54, 170));
    bevel_shape(c, frame, 5, 0.6f, true);
    paint_shape(c, face, [](float x, float y) {
        rgb_tag base = mix(rgb(70, 30, 150), rgb(20, 8, 60), clamp01((y - 62) / 100));
        base = mix(base, rgb(160, 80, 230), 0.35f * std::exp(-std::pow((x - 210) / 150, 2.0f)));
        return y < 100 ? mix(base, rgb(255, 255, 255), 0.12f) : base;
    });
    bevel_shape(c, face, 4, 0.5f, false);

    // slanted shifts each row right by 0.2 x (height - row).
    mask_tag vexa = trimmed(slanted(text_mask(title_font, 96, "Vexa"), 0.2f));
    emblem_text(c, vexa, cx, 108, rgb(255, 248, 150), rgb(255, 130, 20), rgb(70, 10, 50), 4, rgb(255, 80, 200), 0.8f);

    // The "Arcade" ribbon across the bottom of the badge.
    shape_fn tails = unite(polygon({78, 160, 130, 160, 130, 200, 78, 200, 94, 180}),
                           polygon({342, 160, 290, 160, 290, 200, 342, 200, 326, 180}));
    // The tails go before the ribbon so its ends hide their inner edges; each tail's fifth vertex
    // (x 94 or 326) cuts a notch into the outer end.
    drop_shadow(c, tails, 2, 3, 3, 0.5f);
    paint_shape(c, tails, flat(rgb(150, 16, 40)));
    bevel_shape(c, tails, 3, 0.4f, true);
    shape_fn ribbon = rounded_rect(106, 150, 314, 206, 6);
    drop_shadow(c, ribbon, 2, 4, 5, 0.6f);
    paint_shape(c, ribbon, vertical_gradient(rgb(255, 70, 80), rgb(180, 20, 50), 150, 206));
    bevel_shape(c, ribbon, 4, 0.5f, true);
    mask_tag arcade = trimmed(spaced_text_mask(title_font, 34, "Arcade", 3));
    // Glow strength 0 skips the glow for the ribbon text.
    emblem_text(c, arcade, cx, 178, rgb(255, 255, 255), rgb(255, 220, 200), rgb(90, 6, 30), 2, rgb(0, 0, 0), 0);

    // The face lies inside the frame, so these four shapes cover everything drawn.
    keep_opaque(c, unite(unite(circle(cx, cy, 110), frame), unite(tails, ribbon)));
    return c;
}

canvas_tag draw_icon(const std::string& title_font)
{
    canvas_tag c = make_canvas(64, 64, rgb(0, 0, 0));
    shape_fn tile = rounded_rect(2, 2, 62, 62, 13);
    // The tile leaves a 2 px border that stays pure black.
    paint_shape(c, tile, vertical_gradient(rgb(120, 60, 220), rgb(36, 12, 90), 2, 62));
    bevel_shape(c, tile, 4, 0.6f, true);
    mask_tag v = trimmed(text_mask(title_font, 50, "V"));
    emblem_text(c, v, 32, 33, rgb(255, 248, 150), rgb(255, 130, 20), rgb(70, 10, 50), 2, rgb(255, 80, 200), 0.6f);
    keep_opaque(c, tile);
    return c;
}
