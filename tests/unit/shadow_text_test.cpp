// Shadowed text and the hint bar, checked pixel by pixel in the back buffer
// with the embedded font at 22 pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/shadow_text.h"
#include "frontend/startup.h"
#include "platform/display.h"
#include "platform/text.h"

namespace {

using buffer_tag = std::vector<uint32_t>;

struct rgb_tag {
    int r, g, b;
};

rgb_tag split(uint32_t p)
{
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

bool near(rgb_tag a, rgb_tag b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string show(rgb_tag c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

buffer_tag snapshot()
{
    return buffer_tag(back_buffer(), back_buffer() + screen_width * screen_height);
}

uint32_t at(const buffer_tag& buffer, int x, int y)
{
    if (x < 0 || y < 0 || x >= screen_width || y >= screen_height) {
        return 0;
    }
    return buffer[static_cast<size_t>(y) * screen_width + x];
}

// Coverage of a text (0 none .. 255 full) at each pixel: the text drawn plainly
// in white on black.
buffer_tag coverage_of(const std::string& text, float x, float y)
{
    reset_draw_state();
    draw_text(text, x, y);
    buffer_tag cover = snapshot();
    for (uint32_t& p : cover) {
        p = (p >> 8) & 0xFF; // green channel
    }
    reset_draw_state();
    return cover;
}

class shadow_text_test : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        register_embedded_assets();
        font() = load_font(embedded_font_name, 22, font_style_smooth);
    }
    static font_handle& font()
    {
        static font_handle f;
        return f;
    }
    void SetUp() override
    {
        ASSERT_NE(font(), nullptr) << "the embedded font did not load";
        set_font(font());
        reset_draw_state();
    }
};

// What draw_shadow_text should give over a black background, layer by layer
// from the coverage of the plain text: shadow copies at the given offsets in
// the order given, then the text, each at the caller's alpha.
struct layer_model_tag {
    std::vector<int> offsets{4, 3, 2, 1, 0};
    rgb_tag shadow{50, 5, 100};
    rgb_tag text{250, 250, 10};
    float alpha = 1.0f;
};

std::vector<rgb_tag> model_of(const buffer_tag& cover, const layer_model_tag& model)
{
    std::vector<float> r(cover.size(), 0.0f), g(cover.size(), 0.0f), b(cover.size(), 0.0f);
    auto layer = [&](int offset, rgb_tag colour) {
        for (int y = 0; y < screen_height; ++y) {
            for (int x = 0; x < screen_width; ++x) {
                const float a = model.alpha * static_cast<float>(at(cover, x - offset, y - offset)) / 255.0f;
                const size_t i = static_cast<size_t>(y) * screen_width + x;
                r[i] += (static_cast<float>(colour.r) - r[i]) * a;
                g[i] += (static_cast<float>(colour.g) - g[i]) * a;
                b[i] += (static_cast<float>(colour.b) - b[i]) * a;
            }
        }
    };
    for (int offset : model.offsets) {
        layer(offset, model.shadow);
    }
    layer(0, model.text);
    std::vector<rgb_tag> out(cover.size());
    for (size_t i = 0; i < cover.size(); ++i) {
        out[i] = {static_cast<int>(r[i] + 0.5f), static_cast<int>(g[i] + 0.5f), static_cast<int>(b[i] + 0.5f)};
    }
    return out;
}

// Pixels where the drawing and the model differ by more than the rounding of
// six blended layers.
int mismatches(const buffer_tag& drawn, const std::vector<rgb_tag>& model, std::string* first)
{
    int count = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (!near(split(drawn[i]), model[i], 3)) {
            if (count == 0 && first != nullptr) {
                *first = std::to_string(i % screen_width) + "," + std::to_string(i / screen_width) + " drawn " +
                         show(split(drawn[i])) + " model " + show(model[i]);
            }
            ++count;
        }
    }
    return count;
}

struct shadow_case_tag {
    int grey_flag;
    rgb_tag shadow;
    float alpha;
};

class shadow_layers_test : public shadow_text_test, public ::testing::WithParamInterface<shadow_case_tag> {};

// Five copies in the shadow colour at (x+4, y+4) down to (x, y), then the text,
// all at the caller's alpha. The same check against a model with one copy
// missing, or a sixth copy, must fail, so the comparison sees each copy.
TEST_P(shadow_layers_test, five_copies_then_the_text_at_the_callers_alpha)
{
    const std::string text = "Hl|O/W";
    const float x = 100.0f, y = 200.0f;
    const buffer_tag cover = coverage_of(text, x, y);
    set_draw_alpha(GetParam().alpha);
    draw_shadow_text(text, x, y, 250, 250, 10, GetParam().grey_flag, 0);
    const buffer_tag drawn = snapshot();

    layer_model_tag model;
    model.shadow = GetParam().shadow;
    model.alpha = GetParam().alpha;
    std::string first;
    EXPECT_EQ(mismatches(drawn, model_of(cover, model), &first), 0) << first;

    const std::vector<std::vector<int>> wrong_offsets = {{3, 2, 1, 0}, {4, 2, 1, 0}, {4, 3, 1, 0},
                                                         {4, 3, 2, 0}, {4, 3, 2, 1}, {5, 4, 3, 2, 1, 0}};
    for (const std::vector<int>& offsets : wrong_offsets) {
        layer_model_tag wrong = model;
        wrong.offsets = offsets;
        EXPECT_GT(mismatches(drawn, model_of(cover, wrong), nullptr), 0)
            << "a model with " << offsets.size() << " copies matches too";
    }
}

INSTANTIATE_TEST_SUITE_P(shadows_and_alphas, shadow_layers_test,
                         ::testing::Values(shadow_case_tag{0, {50, 5, 100}, 1.0f},
                                           shadow_case_tag{1, {20, 20, 20}, 1.0f},
                                           shadow_case_tag{7, {20, 20, 20}, 1.0f},
                                           shadow_case_tag{0, {50, 5, 100}, 0.5f}));

// The routine leaves the caller's alpha, the colour white and alpha blending.
TEST_F(shadow_text_test, leaves_colour_white_and_the_callers_alpha)
{
    set_draw_colour(12, 34, 56);
    set_draw_alpha(0.25f);
    draw_shadow_text("Play", 100.0f, 200.0f, 250, 0, 0, 1, 1);
    EXPECT_EQ(draw_state().r, 255);
    EXPECT_EQ(draw_state().g, 255);
    EXPECT_EQ(draw_state().b, 255);
    EXPECT_EQ(draw_state().blend, 3);
    EXPECT_FLOAT_EQ(draw_state().alpha, 0.25f);
}

// A string of the embedded font exactly `width` pixels wide.
std::string text_of_width(int width)
{
    const std::string pieces[] = {"i", "l", "t", "r", "f", "j", "I", "1", "a", "n", "o", "m", "W", "M", "w", "."};
    for (int n = 0; n < 40; ++n) {
        for (const std::string& a : pieces) {
            for (const std::string& b : pieces) {
                std::string candidate = "Vexa";
                for (int i = 0; i < n; ++i) {
                    candidate += a;
                }
                candidate += b;
                if (measure_text_width(candidate) == width) {
                    return candidate;
                }
            }
        }
    }
    return "";
}

struct centring_case_tag {
    float centre_x;
    float expected_left;
};

class centring_test : public shadow_text_test, public ::testing::WithParamInterface<centring_case_tag> {};

// A 101-pixel text has a half of 50; the left edge is x - 50 truncated toward
// zero, so the extra pixel of an odd width lies on the right.
TEST_P(centring_test, centred_text_begins_at_x_minus_half_width_truncated)
{
    const std::string text = text_of_width(101);
    ASSERT_FALSE(text.empty()) << "no test string of width 101";
    ASSERT_EQ(measure_text_width(text), 101);

    draw_shadow_text(text, GetParam().centre_x, 150.0f, 250, 250, 250, 0, 1);
    const buffer_tag centred = snapshot();
    reset_draw_state();
    draw_shadow_text(text, GetParam().expected_left, 150.0f, 250, 250, 250, 0, 0);
    const buffer_tag placed = snapshot();
    reset_draw_state();
    draw_shadow_text(text, GetParam().expected_left + 1.0f, 150.0f, 250, 250, 250, 0, 0);
    const buffer_tag one_right = snapshot();

    EXPECT_TRUE(centred == placed);
    EXPECT_FALSE(centred == one_right);
}

INSTANTIATE_TEST_SUITE_P(positions, centring_test,
                         ::testing::Values(centring_case_tag{320.0f, 270.0f}, centring_case_tag{320.7f, 270.0f},
                                           centring_case_tag{10.5f, -39.0f}));

TEST_F(shadow_text_test, empty_centred_text_draws_nothing)
{
    set_clear_colour(40, 80, 120);
    clear_screen();
    const buffer_tag before = snapshot();
    draw_shadow_text("", 320.0f, 240.0f, 250, 10, 10, 0, 1);
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(draw_state().r, 255);
    EXPECT_EQ(draw_state().b, 255);
}

// --- hint bar ---

rgb_tag over(rgb_tag src, rgb_tag dst, float alpha)
{
    auto mix = [alpha](int s, int d) { return static_cast<int>(d + (s - d) * alpha + 0.5f); };
    return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b)};
}

// The band fills rows 112 to 131 across the whole width at alpha 0.6 of the
// purple; rows 111 and 132 keep the background. Index 12 has no text.
TEST_F(shadow_text_test, hint_band_covers_rows_112_to_131_at_alpha_point_six)
{
    const rgb_tag background{200, 120, 40};
    set_clear_colour(background.r, background.g, background.b);
    clear_screen();
    draw_hint_bar(12);
    const buffer_tag out = snapshot();
    const rgb_tag band = over({50, 5, 100}, background, 0.6f);
    for (int x = 0; x < screen_width; ++x) {
        for (int y = 105; y <= 138; ++y) {
            const rgb_tag got = split(at(out, x, y));
            if (y >= 112 && y <= 131) {
                ASSERT_TRUE(near(got, band, 1)) << x << "," << y << " " << show(got) << " want " << show(band);
            } else {
                ASSERT_TRUE(near(got, background, 0)) << x << "," << y << " " << show(got);
            }
        }
    }
    EXPECT_FLOAT_EQ(draw_state().alpha, 1.0f);
    EXPECT_EQ(draw_state().blend, 3);
    // The colour stays at the text colour (green for an index other than 0).
    EXPECT_EQ(draw_state().r, 10);
    EXPECT_EQ(draw_state().g, 255);
    EXPECT_EQ(draw_state().b, 10);
}

struct hint_pixels_tag {
    int lit = 0;         // pixels where the text shows
    rgb_tag brightest{}; // the pixel with the most green
    int left = 9999, right = -1;
};

hint_pixels_tag hint_pixels(const buffer_tag& out)
{
    hint_pixels_tag found;
    for (int y = 100; y < 140; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            const rgb_tag c = split(at(out, x, y));
            if (c.g < 60) {
                continue; // band or background
            }
            ++found.lit;
            found.left = std::min(found.left, x);
            found.right = std::max(found.right, x);
            if (c.g > found.brightest.g) {
                found.brightest = c;
            }
        }
    }
    return found;
}

class hint_colour_test : public shadow_text_test, public ::testing::WithParamInterface<int> {};

// Hint 0 is cyan, every other hint green; each text is centred on x 320 and
// shown at alpha 0.8 over the band.
TEST_P(hint_colour_test, text_colour_and_centre)
{
    const int index = GetParam();
    draw_hint_bar(index);
    const hint_pixels_tag found = hint_pixels(snapshot());
    ASSERT_GT(found.lit, 50) << "hint " << index << " shows no text";
    // Fully covered text over the band on black: 0.8 x text + 0.2 x band (30, 3, 60).
    const rgb_tag want = index == 0 ? rgb_tag{6, 205, 216} : rgb_tag{14, 205, 20};
    EXPECT_TRUE(near(found.brightest, want, 2)) << "hint " << index << " " << show(found.brightest);
    const int width = measure_text_width(hint_texts[index]);
    EXPECT_GE(found.left, 320 - width / 2 - 2);
    EXPECT_LE(found.right, 320 - width / 2 + width + 2);
    EXPECT_LE(std::abs((found.left + found.right) / 2 - 320), 4);
}

INSTANTIATE_TEST_SUITE_P(every_hint, hint_colour_test, ::testing::Range(0, 12));

TEST_F(shadow_text_test, indexes_without_a_text_show_the_band_only)
{
    for (int index : {-1, 12, 16, 1000}) {
        reset_draw_state();
        draw_hint_bar(index);
        EXPECT_EQ(hint_pixels(snapshot()).lit, 0) << "index " << index;
        EXPECT_EQ(split(back_buffer_pixel(320, 120)).b, 60) << "index " << index;
    }
}

TEST_F(shadow_text_test, hint_texts_fit_the_band_and_version_line_leads)
{
    EXPECT_EQ(std::string(version_line).rfind("v1.20, 2008-2014 ", 0), 0u);
    EXPECT_GT(std::string(version_line).size(), std::string("v1.20, 2008-2014 ").size());
    EXPECT_STREQ(hint_texts[0], version_line);
    const char* const expected[12] = {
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
    for (int i = 0; i < 12; ++i) {
        EXPECT_STREQ(hint_texts[i], expected[i]) << "hint " << i;
        EXPECT_LE(measure_text_width(hint_texts[i]), 600) << "hint " << i << " does not fit the band";
    }
}

} // namespace
