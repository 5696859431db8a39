// Shadowed screen text and the hint bar.
//
// Every screen text goes through draw_shadow_text: five copies in the shadow
// colour stepping diagonally up to the text's own place, then the text. The
// hint bar is the last thing drawn in a frame: a translucent purple band with
// one line of help chosen by hint_index.
#include "frontend/shadow_text.h"

#include <cmath>

#include "platform/display.h"
#include "platform/text.h"

int hint_index = 0;

const char* const version_line = "v1.20, 2008-2014 Vexa Arcade developers";

const char* const hint_texts[12] = {
    version_line,
    "Left Click or B1 To Play - Right Click or B2 To Reset Top Score",
    "Visit The Vexa Website For More Free Games, News and More",
    "Get Latest Help or Version Info For This Game Online",
    "Delete This Game From Your Hard Drive And Arcade",
    "Get Help Online, Adjust Joysticks, Display and Sound",
    "Change The Current Game Selection",
    "Return To The Game Selection Screen",
    "Get Latest Vexa Arcade Help and Version Info Online",
    "Customize The Arcade Console and Game Graphics Settings",
    "Adjust Sound Volumes or Test/Calibrate Your Game Pads",
    "Save Current Settings And Exit Vexa Arcade",
};

namespace {

constexpr int blend_alpha = 3;
constexpr int shadow_copies = 5;

// Centring: the half width rounded down, and the left edge truncated to a
// whole pixel, so an odd width leaves the extra pixel on the right.
float centred_left_edge(const std::string& text, float x)
{
    const int half = measure_text_width(text) / 2;
    return std::trunc(x - static_cast<float>(half));
}

void set_shadow_colour(int grey_shadow)
{
    if (grey_shadow != 0) {
        set_draw_colour(20, 20, 20);
    } else {
        set_draw_colour(50, 5, 100);
    }
}

const char* hint_text(int index)
{
    if (index < 0 || index >= 12) {
        return "";
    }
    return hint_texts[index];
}

} // namespace

void draw_shadow_text(const std::string& text, float x, float y, int r, int g, int b, int grey_shadow, int centred)
{
    if (centred != 0) {
        x = centred_left_edge(text, x);
    }
    set_blend_mode(blend_alpha);
    set_shadow_colour(grey_shadow);
    // The last shadow copy lies exactly under the text, which darkens the
    // anti-aliased edges of the glyphs.
    for (int offset = shadow_copies - 1; offset >= 0; --offset) {
        const float d = static_cast<float>(offset);
        draw_text(text, x + d, y + d);
    }
    set_draw_colour(r, g, b);
    draw_text(text, x, y);
    set_draw_colour(255, 255, 255);
}

void draw_hint_bar(int index)
{
    set_blend_mode(blend_alpha);
    set_draw_alpha(0.6f);
    set_draw_colour(50, 5, 100);
    fill_rect(0.0f, 112.0f, 640.0f, 20.0f);

    if (index == 0) {
        set_draw_colour(0, 255, 255);
    } else {
        set_draw_colour(10, 255, 10);
    }
    const std::string text = hint_text(index);
    set_draw_alpha(0.8f);
    const int x = 320 - measure_text_width(text) / 2;
    // The line's top lies two pixels above the band.
    draw_text(text, static_cast<float>(x), 110.0f);
    set_draw_alpha(1.0f);
}
