// Console skins: one layout (marquee with the name plate, screen bezel around
// the opening, control panel with the arrows, joystick and five buttons over
// the game select screen's hit zones) dressed in nine themes.
#include "art_pictures.h"
#include "art_text.h"
#include <cmath>
#include <functional>

// Entry i names theme i + 1 of theme_for, in the same order as its cases.
const char* const console_skin_names[console_skin_count] = {"Graphite", "Cammo", "Flower",  "Digital",
                                                            "Mobile",   "Wood",  "Nuclear", "Hazzard"};

namespace {

// Single-precision pi, for petal angles and trefoil sectors.
const float pi = 3.14159265f;

// What changes from one skin to the next.
struct skin_theme_tag {
    // Fills the whole canvas first; draw_panel also mixes it into the control plates.
    surface_fn body;    // cabinet surface
    surface_fn marquee; // name plate background
    // bezel colours the screen frame; trim the marquee frame, side box rims, joystick base, button
    // rims and the polished opening rim; plate and strip the control plates and their recessed
    // strips.
    rgb_tag bezel, trim, plate, strip;
    float plate_texture = 0; // how much of the cabinet surface shows on the control plates
    rgb_tag text_top, text_bottom, text_outline, text_glow;
    // Multiplies the marquee glow's 0.9 base strength.
    float glow_strength = 1.0f;
    // One cap colour per button, left to right.
    rgb_tag buttons[5];
    rgb_tag arrow, arrow_mark, stick;
    // Fills one of the two boxes beside the marquee (speaker grille by default).
    std::function<void(canvas_tag&, const shape_fn&, float cx, float cy)> side_box;
    // Extra decoration over the cabinet before the controls go on.
    std::function<void(canvas_tag&)> decorate;
};

// Layout of the controls; the hit zones of the game select screen decide it.
const float arrow_y0 = 404, arrow_y1 = 435;                           // y 404..434
const float prev_x0 = 22, prev_x1 = 85, next_x0 = 180, next_x1 = 243; // x 22..84, 180..242
// The stick sits midway between the arrow keys: (85 + 180) / 2 = 132.5.
const float stick_x = 132.5f, stick_y = 420;
// The rim is 4 px wide around the cap (18.5 - 14.5).
const float button_y = 420, button_radius = 14.5f, button_ring = 18.5f;

float button_x(int k)
{
    // k 0..4 gives 299.5, 370.5, 441.5, 512.5 and 583.5; rims span 281 to 602, inside the right
    // plate (260..628).
    return 299.5f + 71.0f * k;
}

shape_fn opening_shape()
{
    // Built from the shared opening constants, so bezel and cut_opening agree.
    return rounded_rect(opening_x0, opening_y0, opening_x1, opening_y1, opening_radius);
}

surface_fn flat(rgb_tag c)
{
    // The lambda copies the colour; position is ignored.
    return [c](float, float) { return c; };
}

// A surface lit from the top left: lighter at the top of the shape's box.
surface_fn vertical_gradient(rgb_tag top, rgb_tag bottom, float y0, float y1)
{
    // Only y matters; colours clamp outside y0..y1, which must differ.
    return [=](float, float y) { return mix(top, bottom, clamp01((y - y0) / (y1 - y0))); };
}

// Radial shading for a round button: bright cap, darker rim.
surface_fn dome(rgb_tag base, float cx, float cy, float radius)
{
    return [=](float x, float y) {
        // The highlight sits 0.35 and 0.4 radii up-left of centre; the lower-right edge, about
        // 1.53 radii away, reaches 0.96 of the way to the darkest tone.
        float d = std::hypot(x - (cx - radius * 0.35f), y - (cy - radius * 0.4f)) / (radius * 1.6f);
        return mix(mix(base, rgb(255, 255, 255), 0.35f), scaled(base, 0.55f), clamp01(d));
    };
}

// The centre arguments are ignored; holes sit on an 8 px grid inside the box. Example: the left
// box (16..128 x 14..84) gives x 26..114 and y 23..71, 12 x 7 = 84 holes.
void speaker_grille(canvas_tag& c, const shape_fn& box, float, float)
{
    paint_shape(c, box, flat(rgb(16, 16, 20)));
    bevel_shape(c, box, 4, 0.5f, false);
    for (float y = box.y0 + 9; y < box.y1 - 6; y += 8)
        for (float x = box.x0 + 10; x < box.x1 - 7; x += 8) {
            shape_fn hole = circle(x, y, 2.4f);
            paint_shape(c, hole, flat(rgb(3, 3, 4)));
            bevel_shape(c, hole, 1.5f, 0.5f, false);
        }
}

// A flower of `petals` round petals about (cx, cy).
void flower(canvas_tag& c, float cx, float cy, float radius, rgb_tag petal, rgb_tag heart, int petals, float turn)
{
    for (int i = 0; i < petals; ++i) {
        // Petal centres sit 0.55 radii out and petals are 0.45 radii, so neighbours overlap, later
        // petals over earlier ones.
        float a = turn + 2 * pi * i / petals;
        shape_fn p = circle(cx + std::cos(a) * radius * 0.55f, cy + std::sin(a) * radius * 0.55f, radius * 0.45f);
        drop_shadow(c, p, 1.5f, 2, 3, 0.18f);
        paint_shape(c, p, dome(petal, p.x0 + radius * 0.45f, p.y0 + radius * 0.45f, radius * 0.45f));
    }
    shape_fn h = circle(cx, cy, radius * 0.28f);
    // The heart goes last, over the petals' inner ends.
    paint_shape(c, h, dome(heart, cx, cy, radius * 0.28f));
}

// The radiation sign on a yellow disc.
void trefoil(canvas_tag& c, float cx, float cy, float r)
{
    shape_fn disc = circle(cx, cy, r);
    drop_shadow(c, disc, 2, 3, 4, 0.4f);
    paint_shape(c, disc, dome(rgb(250, 215, 30), cx, cy, r));
    bevel_shape(c, disc, 3, 0.5f, true);
    shape_fn blades;
    // Bounding the blades by the disc keeps painting inside it.
    blades.x0 = cx - r, blades.y0 = cy - r, blades.x1 = cx + r, blades.y1 = cy + r;
    blades.distance = [=](float x, float y) {
        float dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
        float a = std::atan2(dy, dx) + pi / 2; // a blade points straight up
        // The double fmod keeps the result in 0..120 degrees even for negative angles; subtracting
        // 60 degrees gives the angle from the sector's centre line.
        float sector = std::fmod(std::fmod(a, 2 * pi / 3) + 2 * pi / 3, 2 * pi / 3) - pi / 3;
        float across = std::fabs(sector) * d - std::sin(pi / 6) * d; // blade 60 degrees wide
        // For r = 30, blades run 7.8 to 24.6 px from the centre; taking the max intersects the
        // wedge with that annulus.
        float radial = std::max(r * 0.26f - d, d - r * 0.82f);
        return std::max(across, radial);
    };
    paint_shape(c, blades, flat(rgb(24, 20, 12)));
    // A hub of 0.16r fills the centre gap.
    paint_shape(c, circle(cx, cy, r * 0.16f), flat(rgb(24, 20, 12)));
}

// A warning triangle with an exclamation mark.
void warning_sign(canvas_tag& c, const shape_fn& box, float cx, float cy)
{
    paint_shape(c, box, flat(rgb(34, 34, 36)));
    bevel_shape(c, box, 4, 0.5f, false);
    // The triangle is 62 px wide and 52 tall about (cx, cy), pointing up.
    shape_fn tri = polygon({cx, cy - 27, cx + 31, cy + 25, cx - 31, cy + 25});
    drop_shadow(c, tri, 2, 3, 3, 0.5f);
    // A negative inset grows the shape by 3 px; drawn first, it shows as a dark outline.
    paint_shape(c, inset(tri, -3), flat(rgb(20, 20, 20)));
    paint_shape(c, tri, vertical_gradient(rgb(255, 220, 60), rgb(230, 150, 10), cy - 27, cy + 25));
    bevel_shape(c, tri, 3, 0.45f, true);
    paint_shape(c, rounded_rect(cx - 3, cy - 12, cx + 3, cy + 9, 2.5f), flat(rgb(22, 20, 18)));
    paint_shape(c, circle(cx, cy + 16, 3.2f), flat(rgb(22, 20, 18)));
}

// ---- Cabinet surfaces ----

rgb_tag grainy(rgb_tag c, float x, float y, int seed, float amount)
{
    // Scales by 1 ± amount / 2 per integer pixel; amount 0.06 gives 0.97 to 1.03.
    return scaled(c, 1 + (hash01(int(x), int(y), seed) - 0.5f) * amount);
}

rgb_tag classic_body(float x, float y)
{
    rgb_tag c = mix(rgb(52, 34, 112), rgb(20, 12, 52), clamp01(y / 480));
    // The sheen is a diagonal band centred on 0.8x + y = 380, about 90 units wide.
    float sheen = std::exp(-std::pow((x * 0.8f + y - 380) / 90, 2.0f));
    c = mix(c, rgb(120, 90, 210), sheen * 0.35f);
    return grainy(c, x, y, 3, 0.06f);
}

rgb_tag classic_marquee(float x, float y)
{
    // t runs across the marquee face, x 150 to 490.
    float t = clamp01((x - 150) / 340);
    rgb_tag c = mix(rgb(30, 8, 80), rgb(120, 20, 110), t);
    c = mix(c, rgb(255, 120, 200), 0.35f * std::exp(-std::pow((y - 48) / 30, 2.0f) - std::pow((x - 320) / 140, 2.0f)));
    if (hash01(int(x), int(y), 17) > 0.992f)
        c = mix(c, rgb(255, 255, 255), 0.7f);
    return c;
}

rgb_tag graphite_body(float x, float y)
{
    // Sampling x 90 times more slowly than y stretches the noise into horizontal brush lines.
    float streak = value_noise(x * 0.01f, y * 0.9f, 5) * 0.6f + value_noise(x * 0.05f, y * 1.7f, 9) * 0.4f;
    rgb_tag c = mix(rgb(46, 48, 54), rgb(92, 96, 104), streak);
    c = mix(c, rgb(160, 165, 175), 0.25f * std::exp(-std::pow((y - 60 - x * 0.3f) / 120, 2.0f)));
    return grainy(c, x, y, 7, 0.08f);
}

rgb_tag graphite_marquee(float x, float y)
{
    rgb_tag c = mix(rgb(40, 44, 52), rgb(14, 16, 20), clamp01((y - 10) / 76));
    return mix(c, rgb(60, 120, 170), 0.3f * std::exp(-std::pow((x - 320) / 120, 2.0f)));
}

rgb_tag cammo_body(float x, float y)
{
    // n picks one of four colours by threshold; m overrides with dark blotches above 0.66.
    float n = fractal_noise(x / 75, y / 60, 4, 21);
    float m = fractal_noise(x / 40 + 7, y / 35, 3, 33);
    rgb_tag c;
    if (n < 0.40f)
        c = rgb(52, 66, 34);
    else if (n < 0.50f)
        c = rgb(96, 106, 56);
    else if (n < 0.60f)
        c = rgb(112, 86, 52);
    else
        c = rgb(158, 146, 104);
    if (m > 0.66f)
        c = rgb(40, 40, 28);
    return grainy(c, x, y, 23, 0.12f);
}

rgb_tag cammo_marquee(float x, float y)
{
    // The sine product varies the weave mix between 0.25 and 0.75.
    float weave = 0.5f + 0.25f * std::sin(x * 1.6f) * std::sin(y * 1.6f);
    return grainy(mix(rgb(178, 160, 112), rgb(150, 134, 92), weave), x, y, 29, 0.10f);
}

rgb_tag flower_body(float x, float y)
{
    rgb_tag c = mix(rgb(252, 206, 226), rgb(214, 196, 250), clamp01((x + y) / 1100));
    // Alternate 14 px cells of a checkerboard get a 2.2 px dot at their centre.
    float dots = std::fmod(std::floor(x / 14) + std::floor(y / 14), 2.0f) == 0 ? 1.0f : 0.0f;
    float in_dot = std::hypot(std::fmod(x, 14.0f) - 7, std::fmod(y, 14.0f) - 7) < 2.2f ? 1.0f : 0.0f;
    return mix(c, rgb(255, 255, 255), 0.35f * dots * in_dot);
}

rgb_tag flower_marquee(float x, float y)
{
    return mix(rgb(255, 246, 250), rgb(255, 214, 234), clamp01((y - 10) / 76 + 0.2f * std::sin(x / 30)));
}

rgb_tag digital_body(float x, float y)
{
    rgb_tag c = mix(rgb(10, 30, 26), rgb(4, 14, 12), clamp01(y / 480));
    // Each 16 px cell is hashed separately for a horizontal trace (hash above 0.55), a vertical
    // trace (above 0.62) and a pad (above 0.8) with a dimmer centre.
    int cx = int(x) / 16, cy = int(y) / 16;
    float fx = std::fmod(x, 16.0f), fy = std::fmod(y, 16.0f);
    float trace = 0;
    if (hash01(cx, cy, 41) > 0.55f && std::fabs(fy - 8) < 1.1f)
        trace = 1;
    if (hash01(cx, cy, 43) > 0.62f && std::fabs(fx - 8) < 1.1f)
        trace = 1;
    if (hash01(cx, cy, 47) > 0.8f && std::hypot(fx - 8, fy - 8) < 3.2f)
        trace = std::hypot(fx - 8, fy - 8) < 1.6f ? 0.4f : 1.0f;
    c = mix(c, rgb(40, 170, 110), trace * 0.7f);
    // Every third row is darkened to 85%, like scanlines.
    if (int(y) % 3 == 0)
        c = scaled(c, 0.85f);
    return c;
}

rgb_tag digital_marquee(float x, float y)
{
    int col = int(x) / 9;
    // Each 9 px column has its own offset and a 40 to 100 px period.
    float head = hash01(col, 0, 51) * 120, speed = 40 + hash01(col, 1, 53) * 60;
    // Adding 400 keeps fmod's argument positive (y - head is at least -120); squaring tail gives
    // each streak a bright head and a quick fade.
    float tail = std::fmod(y - head + 400, speed) / speed;
    // Cells are 6 x 6 on a 9 x 8 grid, each lit when its hash passes 0.3.
    bool cell = std::fmod(x, 9.0f) < 6 && std::fmod(y, 8.0f) < 6 && hash01(col, int(y) / 8, 55) > 0.3f;
    rgb_tag c = rgb(2, 14, 8);
    return cell ? mix(c, rgb(40, 200, 100), 0.5f * tail * tail) : c;
}

rgb_tag mobile_body(float x, float y)
{
    rgb_tag c = mix(rgb(232, 236, 244), rgb(150, 158, 176), clamp01(y / 480));
    // Gloss covers everything above the diagonal y = 200 - 0.35x.
    if (y < 200 - x * 0.35f)
        c = mix(c, rgb(255, 255, 255), 0.35f);
    return c;
}

rgb_tag mobile_marquee(float x, float y)
{
    rgb_tag c = mix(rgb(30, 110, 220), rgb(8, 36, 110), clamp01((y - 10) / 76));
    if (y < 46)
        c = mix(c, rgb(255, 255, 255), 0.18f);
    return mix(c, rgb(120, 200, 255), 0.2f * std::exp(-std::pow((x - 320) / 100, 2.0f)));
}

rgb_tag wood_surface(float x, float y, rgb_tag dark, rgb_tag light, int seed)
{
    // w rises by 1 every 13 rows, warped by noise up to 3.2 rings; tone rises across each ring and
    // falls in its last 15%, drawing the dark grain lines.
    float w = y / 13 + 3.2f * fractal_noise(x / 230, y / 70, 4, seed);
    float ring = w - std::floor(w);
    float tone = smoothstep(0.0f, 0.7f, ring) * (1 - smoothstep(0.85f, 1.0f, ring));
    float streak = value_noise(x / 28, y * 1.3f, seed + 5);
    rgb_tag c = mix(dark, light, 0.25f + 0.55f * tone + 0.2f * streak);
    return grainy(c, x, y, seed + 9, 0.06f);
}

rgb_tag wood_body(float x, float y)
{
    return wood_surface(x, y, rgb(88, 48, 22), rgb(176, 112, 60), 61);
}

rgb_tag wood_marquee(float x, float y)
{
    // Scaling the coordinates by 1.4 tightens the grain compared with the body.
    return wood_surface(x * 1.4f, y * 1.4f, rgb(50, 26, 12), rgb(104, 60, 30), 71);
}

rgb_tag nuclear_body(float x, float y)
{
    float n = fractal_noise(x / 90, y / 90, 4, 81);
    rgb_tag c = mix(rgb(24, 30, 18), rgb(34, 44, 22), clamp01(y / 480));
    c = mix(c, rgb(90, 200, 30), 0.45f * smoothstep(0.58f, 0.8f, n));
    return grainy(c, x, y, 83, 0.08f);
}

rgb_tag nuclear_marquee(float x, float y)
{
    // Each x gets a drip 12 to 72 px long; green fades toward the dark base along it, and rows
    // above y 8 stay fully green.
    float drip = value_noise(x / 9, 0.5f, 91) * 60 + 12;
    rgb_tag c = rgb(10, 14, 8);
    if (y < drip)
        c = mix(rgb(60, 170, 20), c, clamp01((y - 8) / drip));
    return c;
}

rgb_tag hazzard_body(float x, float y)
{
    // s cycles 0..2 every 60 units of x + y, so each stripe is 30 / √2, about 21 px, across.
    float s = std::fmod((x + y) / 30.0f, 2.0f);
    float edge = std::min(std::fabs(s - 1), std::min(s, 2 - s)) * 30 / 1.4142f; // pixels to a stripe edge
    rgb_tag yellow = rgb(242, 190, 22), dark = rgb(30, 30, 28);
    rgb_tag c = s < 1 ? yellow : dark;
    // Within half a pixel of a stripe edge the colour blends toward the average of the two.
    // Example: s = 0.98 gives edge 0.42 and 92% yellow.
    c = mix(mix(yellow, dark, 0.5f), c, clamp01(edge + 0.5f));
    float grime = fractal_noise(x / 50, y / 50, 4, 97);
    // Grime scales colour between 0.72 and 1.02.
    c = scaled(c, 0.72f + 0.3f * grime);
    // Hashing x / 3 makes each scratch 3 px wide and one row tall.
    if (hash01(int(x / 3), int(y), 99) > 0.997f)
        c = mix(c, rgb(200, 200, 190), 0.5f);
    return c;
}

rgb_tag hazzard_marquee(float x, float y)
{
    return grainy(mix(rgb(58, 58, 60), rgb(26, 26, 28), clamp01((y - 10) / 76)), x, y, 101, 0.1f);
}

void scatter_flowers(canvas_tag& c)
{
    const rgb_tag petals[] = {rgb(255, 130, 170), rgb(255, 210, 90), rgb(170, 140, 255), rgb(120, 210, 255),
                              rgb(255, 255, 255)};
    for (int i = 0; i < 60; ++i) {
        float x = hash01(i, 1, 111) * 640, y = hash01(i, 2, 111) * 480;
        float r = 9 + hash01(i, 3, 111) * 10;
        // Petal colours cycle through the five; petal counts alternate 5 and 6, and turn is 0 to 6
        // radians.
        flower(c, x, y, r, petals[i % 5], rgb(255, 200, 40), 5 + i % 2, hash01(i, 4, 111) * 6);
    }
}

void glowing_spots(canvas_tag& c)
{
    for (int i = 0; i < 40; ++i) {
        shape_fn spot = circle(hash01(i, 1, 121) * 640, hash01(i, 2, 121) * 480, 1.5f + hash01(i, 3, 121) * 2.5f);
        // Up to 4 px radius, drawn at 80% opacity.
        paint_shape(c, spot, flat(rgb(170, 255, 90)), 0.8f);
    }
}

skin_theme_tag theme_for(int index)
{
    // Unless a case overrides them: speaker grilles, glow strength 1, plate texture 0 and no
    // decorate, which draw_console_skin then skips.
    skin_theme_tag t;
    t.side_box = speaker_grille;
    // Captures t by reference, so it writes straight into the returned theme.
    auto set_buttons = [&t](rgb_tag a, rgb_tag b, rgb_tag c, rgb_tag d, rgb_tag e) {
        t.buttons[0] = a, t.buttons[1] = b, t.buttons[2] = c, t.buttons[3] = d, t.buttons[4] = e;
    };
    switch (index) {
    case 1: // Graphite
        t.plate_texture = 0.55f;
        t.body = graphite_body, t.marquee = graphite_marquee;
        t.bezel = rgb(20, 21, 24), t.trim = rgb(170, 175, 184), t.plate = rgb(38, 40, 45), t.strip = rgb(16, 17, 19);
        t.text_top = rgb(250, 252, 255), t.text_bottom = rgb(130, 142, 160), t.text_outline = rgb(8, 9, 12);
        t.text_glow = rgb(70, 170, 255);
        set_buttons(rgb(70, 160, 240), rgb(220, 222, 228), rgb(70, 160, 240), rgb(220, 222, 228), rgb(240, 90, 40));
        t.arrow = rgb(70, 74, 82), t.arrow_mark = rgb(120, 200, 255), t.stick = rgb(40, 42, 48);
        break;
    case 2: // Cammo
        t.plate_texture = 0.7f;
        t.body = cammo_body, t.marquee = cammo_marquee;
        t.bezel = rgb(30, 32, 22), t.trim = rgb(104, 104, 84), t.plate = rgb(48, 54, 32), t.strip = rgb(26, 29, 18);
        t.text_top = rgb(52, 62, 30), t.text_bottom = rgb(34, 40, 20), t.text_outline = rgb(226, 214, 170);
        t.text_glow = rgb(70, 60, 20), t.glow_strength = 0.4f;
        set_buttons(rgb(120, 132, 64), rgb(164, 130, 76), rgb(96, 110, 54), rgb(180, 160, 108), rgb(190, 64, 40));
        t.arrow = rgb(90, 96, 56), t.arrow_mark = rgb(226, 214, 170), t.stick = rgb(60, 66, 38);
        break;
    case 3: // Flower
        t.plate_texture = 0.45f;
        t.body = flower_body, t.marquee = flower_marquee, t.decorate = scatter_flowers;
        t.side_box = [](canvas_tag& c, const shape_fn& box, float cx, float cy) {
            paint_shape(c, box, flat(rgb(255, 236, 244)));
            bevel_shape(c, box, 4, 0.35f, false);
            flower(c, cx, cy, 30, rgb(255, 120, 170), rgb(255, 210, 50), 6, 0.3f);
        };
        t.bezel = rgb(96, 52, 86), t.trim = rgb(252, 246, 250), t.plate = rgb(214, 150, 190), t.strip = rgb(90, 40, 80);
        t.text_top = rgb(255, 90, 170), t.text_bottom = rgb(196, 36, 136), t.text_outline = rgb(255, 255, 255);
        t.text_glow = rgb(255, 160, 210);
        set_buttons(rgb(255, 120, 150), rgb(255, 200, 90), rgb(130, 220, 140), rgb(120, 170, 255), rgb(200, 140, 255));
        t.arrow = rgb(240, 120, 170), t.arrow_mark = rgb(255, 255, 255), t.stick = rgb(255, 120, 170);
        break;
    case 4: // Digital
        t.plate_texture = 0.6f;
        t.body = digital_body, t.marquee = digital_marquee;
        t.bezel = rgb(8, 18, 16), t.trim = rgb(70, 150, 130), t.plate = rgb(12, 30, 26), t.strip = rgb(4, 12, 10);
        t.text_top = rgb(190, 255, 210), t.text_bottom = rgb(40, 220, 120), t.text_outline = rgb(2, 40, 20);
        t.text_glow = rgb(40, 255, 140), t.glow_strength = 1.4f;
        set_buttons(rgb(30, 220, 120), rgb(30, 200, 220), rgb(30, 220, 120), rgb(30, 200, 220), rgb(240, 60, 80));
        t.arrow = rgb(16, 60, 44), t.arrow_mark = rgb(80, 255, 160), t.stick = rgb(20, 200, 110);
        break;
    case 5: // Mobile
        t.plate_texture = 0.35f;
        t.body = mobile_body, t.marquee = mobile_marquee;
        t.bezel = rgb(30, 32, 40), t.trim = rgb(246, 248, 252), t.plate = rgb(62, 68, 82), t.strip = rgb(28, 30, 38);
        t.text_top = rgb(255, 255, 255), t.text_bottom = rgb(180, 214, 255), t.text_outline = rgb(10, 30, 80);
        t.text_glow = rgb(100, 180, 255);
        set_buttons(rgb(30, 130, 240), rgb(250, 150, 30), rgb(40, 200, 90), rgb(240, 60, 90), rgb(120, 90, 230));
        t.arrow = rgb(200, 206, 220), t.arrow_mark = rgb(30, 110, 220), t.stick = rgb(30, 130, 240);
        break;
    case 6: // Wood
        t.plate_texture = 0.75f;
        t.body = wood_body, t.marquee = wood_marquee;
        t.bezel = rgb(40, 25, 14), t.trim = rgb(206, 164, 84), t.plate = rgb(62, 38, 20), t.strip = rgb(30, 18, 9);
        t.text_top = rgb(255, 228, 144), t.text_bottom = rgb(190, 130, 40), t.text_outline = rgb(40, 20, 8);
        t.text_glow = rgb(255, 170, 60), t.glow_strength = 0.6f;
        set_buttons(rgb(200, 40, 30), rgb(230, 180, 40), rgb(60, 150, 60), rgb(50, 100, 200), rgb(232, 230, 220));
        t.arrow = rgb(120, 74, 36), t.arrow_mark = rgb(255, 220, 140), t.stick = rgb(190, 36, 28);
        break;
    case 7: // Nuclear
        t.plate_texture = 0.5f;
        t.body = nuclear_body, t.marquee = nuclear_marquee, t.decorate = glowing_spots;
        t.side_box = [](canvas_tag& c, const shape_fn& box, float cx, float cy) {
            paint_shape(c, box, flat(rgb(18, 22, 12)));
            bevel_shape(c, box, 4, 0.5f, false);
            trefoil(c, cx, cy, 30);
        };
        t.bezel = rgb(18, 20, 14), t.trim = rgb(130, 140, 104), t.plate = rgb(30, 34, 22), t.strip = rgb(12, 14, 9);
        t.text_top = rgb(214, 255, 90), t.text_bottom = rgb(90, 220, 30), t.text_outline = rgb(20, 30, 5);
        t.text_glow = rgb(120, 255, 40), t.glow_strength = 1.5f;
        set_buttons(rgb(150, 240, 40), rgb(250, 220, 30), rgb(150, 240, 40), rgb(250, 220, 30), rgb(240, 60, 30));
        t.arrow = rgb(60, 70, 30), t.arrow_mark = rgb(200, 255, 60), t.stick = rgb(250, 215, 30);
        break;
    case 8: // Hazzard
        t.plate_texture = 0.5f;
        t.body = hazzard_body, t.marquee = hazzard_marquee;
        t.side_box = warning_sign;
        t.bezel = rgb(22, 22, 24), t.trim = rgb(176, 176, 172), t.plate = rgb(38, 38, 40), t.strip = rgb(16, 16, 18);
        t.text_top = rgb(255, 232, 64), t.text_bottom = rgb(240, 160, 10), t.text_outline = rgb(20, 20, 20);
        t.text_glow = rgb(255, 160, 0);
        set_buttons(rgb(230, 40, 30), rgb(240, 190, 20), rgb(230, 40, 30), rgb(240, 190, 20), rgb(230, 40, 30));
        t.arrow = rgb(210, 40, 30), t.arrow_mark = rgb(255, 230, 80), t.stick = rgb(230, 40, 30);
        break;
    // Any index other than 1 to 8, including 0, lands here; plate_texture stays 0, so plates show
    // the plate colour only.
    default: // the embedded default skin
        t.body = classic_body, t.marquee = classic_marquee;
        t.bezel = rgb(22, 20, 34), t.trim = rgb(196, 196, 216), t.plate = rgb(32, 26, 56), t.strip = rgb(14, 12, 26);
        t.text_top = rgb(255, 244, 130), t.text_bottom = rgb(255, 136, 20), t.text_outline = rgb(60, 10, 40);
        t.text_glow = rgb(255, 70, 200);
        set_buttons(rgb(226, 32, 32), rgb(240, 200, 20), rgb(40, 190, 60), rgb(40, 110, 230), rgb(160, 60, 220));
        t.arrow = rgb(200, 30, 70), t.arrow_mark = rgb(255, 255, 255), t.stick = rgb(226, 24, 34);
        break;
    }
    return t;
}

// ---- Parts of the layout ----

void draw_marquee(canvas_tag& c, const skin_theme_tag& t, const std::string& title_font)
{
    // The frame is centred on x 320; the face sits 6 to 8 px inside it.
    shape_fn frame = rounded_rect(142, 4, 498, 92, 16);
    shape_fn face = rounded_rect(150, 11, 490, 85, 10);
    drop_shadow(c, frame, 3, 4, 6, 0.55f);
    paint_shape(c, frame, vertical_gradient(mix(t.trim, rgb(255, 255, 255), 0.3f), scaled(t.trim, 0.6f), 4, 92));
    bevel_shape(c, frame, 4, 0.6f, true);
    paint_shape(c, face, t.marquee);
    bevel_shape(c, face, 4, 0.55f, false);

    mask_tag text = trimmed(slanted(text_mask(title_font, 46, "Vexa Arcade"), 0.16f));
    // An empty text mask (width 0) leaves only the bare plate.
    if (text.width == 0)
        return;
    const int pad = 8;
    mask_tag body = padded(text, pad);
    // Centres the padded text on (320, 48), truncating toward zero rather than rounding.
    int ox = int(320 - body.width / 2.0f), oy = int(48 - body.height / 2.0f);
    glow_mask(c, blurred(dilated(body, 3), 5), ox, oy, t.text_glow, 0.9f * t.glow_strength);
    // This shadow comes from the blurred body alone, offset (3, 3), under the 2 px outline.
    paint_mask(c, blurred(body, 2), ox + 3, oy + 3, flat(rgb(0, 0, 0)), 0.6f);
    paint_mask(c, dilated(body, 2), ox, oy, flat(t.text_outline));
    float top = float(oy + pad), bottom = float(oy + pad + text.height);
    paint_mask(c, body, ox, oy, vertical_gradient(t.text_top, t.text_bottom, top, bottom));
    // Light the letters' own edges, and a shine across their upper half.
    mask_tag light = emboss_light(blurred(body, 1));
    for (int y = 0; y < body.height; ++y)
        for (int x = 0; x < body.width; ++x) {
            float cover = body.values[size_t(y) * body.width + x];
            int cx = ox + x, cy = oy + y;
            if (cover <= 0 || cx < 0 || cy < 0 || cx >= c.width || cy >= c.height)
                continue;
            float k = light.values[size_t(y) * body.width + x] * 0.8f;
            // The shine stops 1 px above the letters' midline.
            if (cy < (top + bottom) / 2 - 1)
                k += 0.18f;
            rgb_tag& p = at(c, cx, cy);
            // Positive k blends toward white, negative k darkens by scaling, both weighted by
            // coverage.
            p = k > 0 ? mix(p, rgb(255, 255, 255), std::min(k, 1.0f) * cover) : scaled(p, 1 + k * cover);
        }
}

void draw_side_boxes(canvas_tag& c, const skin_theme_tag& t)
{
    for (int side = 0; side < 2; ++side) {
        // Boxes span x 16..128 and 512..624, centred on 72 and 568, with the centre row 49.
        float x0 = side == 0 ? 16 : 512, x1 = side == 0 ? 128 : 624;
        // The rim is 4 px larger on every side and is painted before the theme fills the box.
        shape_fn rim = rounded_rect(x0 - 4, 10, x1 + 4, 88, 12);
        drop_shadow(c, rim, 2, 3, 5, 0.45f);
        paint_shape(c, rim, flat(t.trim));
        bevel_shape(c, rim, 3, 0.6f, true);
        shape_fn box = rounded_rect(x0, 14, x1, 84, 9);
        t.side_box(c, box, (x0 + x1) / 2, 49);
    }
}

void draw_screen_bezel(canvas_tag& c, const skin_theme_tag& t)
{
    shape_fn outer = rounded_rect(1, 93, 639, 399, 14);
    // Subtracting the opening grown by 1 px keeps the frame off the opening's edge pixels.
    shape_fn frame = subtract(outer, inset(opening_shape(), -1));
    // The shadow comes from the whole outer shape, so none of it falls inside the opening.
    drop_shadow(c, outer, 0, 3, 6, 0.5f);
    paint_shape(c, frame, vertical_gradient(mix(t.bezel, rgb(255, 255, 255), 0.12f), t.bezel, 93, 399));
    bevel_shape(c, frame, 3.5f, 0.55f, true);
    // A polished rim, then a thin glass-edge line right around the opening.
    shape_fn rim = subtract(inset(opening_shape(), -4.5f), inset(opening_shape(), -1.5f));
    paint_shape(c, rim, flat(scaled(t.trim, 0.75f)));
    bevel_shape(c, rim, 1.5f, 0.6f, false);
    // A dark line from the opening's edge to 1.6 px out, overlapping the rim by 0.1 px.
    paint_shape(c, subtract(inset(opening_shape(), -1.6f), opening_shape()), flat(scaled(t.bezel, 0.5f)));
}

void draw_panel(canvas_tag& c, const skin_theme_tag& t)
{
    // The panel's front lip catches the light at its top edge.
    for (int y = 399; y < 404; ++y)
        for (int x = 0; x < 640; ++x)
            at(c, x, y) = mix(at(c, x, y), rgb(255, 255, 255), 0.10f * (1 - (y - 399) / 5.0f));
    // The left plate holds the arrows and stick (x 22..243), the right one the buttons (x
    // 281..602).
    const float plates[2][2] = {{12, 253}, {260, 628}};
    for (auto& p : plates) {
        shape_fn plate = rounded_rect(p[0], 399, p[1], 476, 10);
        // Copied out of t so the lambda captures only these three by value.
        surface_fn body = t.body;
        rgb_tag base = t.plate;
        float texture = t.plate_texture;
        paint_shape(c, plate, [=](float x, float y) {
            // Base lightened 10% at the top, plain at the bottom (77 px), then mixed toward the
            // cabinet surface at 80% by plate_texture.
            rgb_tag tint = mix(mix(base, rgb(255, 255, 255), 0.1f), base, clamp01((y - 399) / 77));
            return mix(tint, scaled(body(x, y), 0.8f), texture);
        });
        bevel_shape(c, plate, 4, 0.6f, false);
        // The strip (y 440..471) lies just below the controls, whose rims end at 438.5.
        shape_fn strip = rounded_rect(p[0] + 5, 440, p[1] - 5, 471, 6);
        paint_shape(c, strip, flat(t.strip));
        bevel_shape(c, strip, 2.5f, 0.5f, false);
    }
}

void draw_arrow(canvas_tag& c, const skin_theme_tag& t, float x0, float x1, bool left)
{
    shape_fn key = rounded_rect(x0, arrow_y0, x1, arrow_y1, 8);
    drop_shadow(c, key, 1.5f, 2.5f, 3, 0.5f);
    paint_shape(c, key,
                vertical_gradient(mix(t.arrow, rgb(255, 255, 255), 0.3f), scaled(t.arrow, 0.7f), arrow_y0, arrow_y1));
    bevel_shape(c, key, 4, 0.6f, true);
    float cx = (x0 + x1) / 2, cy = (arrow_y0 + arrow_y1) / 2, dir = left ? -1.0f : 1.0f;
    // The mark's tip is 14 px toward dir and its 22 px base 9 px behind; dir -1 points it left.
    shape_fn mark = polygon({cx + dir * 14, cy, cx - dir * 9, cy - 11, cx - dir * 9, cy + 11});
    drop_shadow(c, mark, 1, 1.5f, 2, 0.5f);
    paint_shape(c, mark, flat(t.arrow_mark));
    bevel_shape(c, mark, 2.5f, 0.45f, true);
}

void draw_joystick(canvas_tag& c, const skin_theme_tag& t)
{
    // Base ring, dark socket, shaft, ball shadow, ball, then highlight, each over the last.
    shape_fn base = circle(stick_x, stick_y + 2, 16);
    drop_shadow(c, base, 2, 3, 4, 0.5f);
    paint_shape(c, base, flat(mix(t.trim, rgb(0, 0, 0), 0.35f)));
    bevel_shape(c, base, 4, 0.7f, true);
    paint_shape(c, circle(stick_x, stick_y + 2, 9), flat(rgb(14, 14, 16)));
    shape_fn shaft = rounded_rect(stick_x - 3, stick_y - 14, stick_x + 3, stick_y + 3, 2);
    paint_shape(c, shaft, vertical_gradient(rgb(200, 200, 210), rgb(90, 90, 100), stick_y - 14, stick_y + 3));
    shape_fn ball = circle(stick_x, stick_y - 16, 11);
    drop_shadow(c, ball, 2, 3, 4, 0.45f);
    paint_shape(c, ball, dome(t.stick, stick_x, stick_y - 16, 11));
    paint_shape(c, circle(stick_x - 4, stick_y - 20, 3), flat(rgb(255, 255, 255)), 0.7f);
}

void draw_buttons(canvas_tag& c, const skin_theme_tag& t)
{
    for (int k = 0; k < 5; ++k) {
        float cx = button_x(k);
        shape_fn rim = circle(cx, button_y, button_ring);
        drop_shadow(c, rim, 2, 3, 4, 0.5f);
        paint_shape(c, rim,
                    vertical_gradient(mix(t.trim, rgb(255, 255, 255), 0.4f), scaled(t.trim, 0.55f),
                                      button_y - button_ring, button_y + button_ring));
        bevel_shape(c, rim, 2.5f, 0.5f, true);
        // A circle 1 px larger than the cap leaves a dark gap between rim and cap.
        paint_shape(c, circle(cx, button_y, button_radius + 1), flat(rgb(12, 12, 14)));
        shape_fn cap = circle(cx, button_y, button_radius);
        paint_shape(c, cap, dome(t.buttons[k], cx, button_y, button_radius));
        bevel_shape(c, cap, 3, 0.5f, true);
        // Specular highlight on the cap.
        shape_fn shine = rounded_rect(cx - 8, button_y - 11, cx + 4, button_y - 5, 3);
        paint_shape(c, shine, flat(rgb(255, 255, 255)), 0.45f);
    }
}

void cut_opening(canvas_tag& c)
{
    shape_fn opening = opening_shape();
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (opening(x + 0.5f, y + 0.5f) < 0)
                at(c, x, y) = rgb(0, 0, 0);
}

} // namespace

canvas_tag draw_console_skin(int theme, const std::string& title_font)
{
    // Decoration goes on before the side boxes, bezel and panel, which cover it where they
    // overlap.
    skin_theme_tag t = theme_for(theme);
    canvas_tag c = make_canvas(640, 480, rgb(0, 0, 0));
    fill_surface(c, t.body);
    if (t.decorate)
        t.decorate(c);
    draw_side_boxes(c, t);
    draw_marquee(c, t, title_font);
    draw_screen_bezel(c, t);
    draw_panel(c, t);
    draw_arrow(c, t, prev_x0, prev_x1, true);
    draw_arrow(c, t, next_x0, next_x1, false);
    draw_joystick(c, t);
    draw_buttons(c, t);
    avoid_pure_black(c);
    // Running after avoid_pure_black keeps the opening exactly black; swapped, it would become (1,
    // 1, 1).
    cut_opening(c);
    return c;
}
