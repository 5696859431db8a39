// The software renderer pixel by pixel: drawing state, the blending
// arithmetic, clearing and filled rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/display.h"
#include "platform/pictures.h"
#include "platform/render_internal.h"

namespace {

// Packs three 0..255 channels as 0x00RRGGBB with a zero top byte, e.g. rgb(12, 34, 56) = 0x0C2238;
// the tests compare these directly with back_buffer_pixel, so the buffer's top byte must read as
// zero too.
uint32_t rgb(int r, int g, int b)
{
    return (uint32_t)(r << 16 | g << 8 | b);
}

// The documented rule in floating point: sa = round(pa * A / 255),
// sc = round(p * C / 255), out = round((sc * sa + d * (255 - sa)) / 255).
// x / 255 is never exactly halfway, so the rounding is unambiguous.
int rounded(double v)
{
    // std::lround rounds halves away from zero; every value passed here is non-negative.
    return (int)std::lround(v);
}

// Works the rule one channel at a time. Half-alpha example: alpha 0.5 gives a = round(127.5) =
// 128, and an opaque source gives sa = 128. Red source 255 under draw red 255 stays sc = 255 and
// mixes to 255*128/255 = 128 over black. Blue sc is 0 under draw blue 0, so 200 underneath gives
// 200*127/255 = 99.6, rounded to 100.
uint32_t expected_blend(uint32_t dst, uint32_t src_argb, int cr, int cg, int cb, float alpha)
{
    int a = rounded(alpha * 255.0);
    // The pixel's own alpha byte is scaled by the draw alpha; at draw alpha 0.1 (a = 26) a pixel
    // alpha of 1 gives 0.1, so sa = 0 and the pixel leaves the destination as it was.
    int sa = rounded((src_argb >> 24) * a / 255.0);
    const int colour[3] = {cr, cg, cb};
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        // Shifts 16, 8 and 0 pick red, green and blue, the layout rgb builds.
        int shift = 16 - 8 * k;
        int s = (int)((src_argb >> shift) & 255), d = (int)((dst >> shift) & 255);
        int sc = rounded(s * colour[k] / 255.0);
        // sa = 255 gives exactly sc and sa = 0 gives exactly d; each result lies in 0..255, so the
        // OR never spills into a neighbouring channel.
        out |= (uint32_t)rounded((sc * sa + d * (255 - sa)) / 255.0) << shift;
    }
    return out;
}

class render_test : public ::testing::Test {
  protected:
    // Resetting before and after keeps colour, alpha, blend mode, transform and buffer contents
    // from leaking between tests; the first test shows that the reset also blackens the buffer.
    void SetUp() override { reset_draw_state(); }
    void TearDown() override { reset_draw_state(); }

    // Scans the whole back buffer; after a reset, which leaves it black, count_pixels_not(0) is
    // the number of pixels a test touched.
    static int count_pixels_not(uint32_t colour)
    {
        int n = 0;
        for (int i = 0; i < screen_width * screen_height; ++i)
            n += back_buffer()[i] != colour;
        return n;
    }
};

TEST_F(render_test, reset_gives_the_opening_state_and_a_black_buffer)
{
    // Every setting is first moved away from its opening value and the screen cleared to a
    // non-black colour, so each check below can only pass through the reset itself.
    set_draw_colour(1, 2, 3);
    set_draw_alpha(0.25f);
    set_clear_colour(9, 9, 9);
    set_draw_transform(45, 2, 3);
    set_blend_mode(1);
    clear_screen();
    reset_draw_state();
    const draw_state_tag& s = draw_state();
    EXPECT_EQ(s.r, 255);
    EXPECT_EQ(s.g, 255);
    EXPECT_EQ(s.b, 255);
    EXPECT_EQ(s.alpha, 1.0f);
    // Blend mode 1 was set above; the reset value is 3.
    EXPECT_EQ(s.blend, 3);
    EXPECT_EQ(s.rotation, 0.0f);
    EXPECT_EQ(s.scale_x, 1.0f);
    EXPECT_EQ(s.scale_y, 1.0f);
    EXPECT_EQ(s.clear_r + s.clear_g + s.clear_b, 0);
    EXPECT_EQ(count_pixels_not(0), 0);
}

TEST_F(render_test, state_setters_keep_values_and_clamp_ranges)
{
    // Channels clamp to 0..255: 300 becomes 255, -5 becomes 0 and 128 stays.
    set_draw_colour(300, -5, 128);
    EXPECT_EQ(draw_state().r, 255);
    EXPECT_EQ(draw_state().g, 0);
    EXPECT_EQ(draw_state().b, 128);
    set_draw_alpha(1.5f);
    EXPECT_EQ(draw_state().alpha, 1.0f);
    set_draw_alpha(-1.0f);
    EXPECT_EQ(draw_state().alpha, 0.0f);
    // NaN is not passed through; it is stored as 0, fully transparent.
    set_draw_alpha(NAN);
    EXPECT_EQ(draw_state().alpha, 0.0f);
    // Argument order is rotation, then the two scales, as the checks below read them back.
    set_draw_transform(90, 2, 3);
    set_draw_scale(4, 5);
    EXPECT_EQ(draw_state().rotation, 90.0f) << "set_draw_scale changes the scale only";
    EXPECT_EQ(draw_state().scale_x, 4.0f);
    EXPECT_EQ(draw_state().scale_y, 5.0f);
}

TEST_F(render_test, clear_screen_fills_with_the_clear_colour_and_not_the_draw_colour)
{
    set_clear_colour(12, 34, 56);
    set_draw_colour(200, 0, 0);
    set_draw_alpha(0.5f);
    // The draw colour and alpha set just before must not reach the cleared pixels.
    clear_screen();
    EXPECT_EQ(count_pixels_not(rgb(12, 34, 56)), 0);
    EXPECT_EQ(back_buffer_pixel(639, 479), rgb(12, 34, 56));
    // (640, 0) is one past the right end of row 0; were it read as row 1, column 0, it would
    // return the clear colour, not 0.
    EXPECT_EQ(back_buffer_pixel(640, 0), 0u) << "outside the buffer reads 0";
}

// Every combination of source alpha, colour, draw colour and draw alpha in
// the table, drawn as rows of 15 pixels (a group of eight, one of four and a
// tail) over a coloured background, through each blending code path.
class blend_path_test : public render_test, public ::testing::WithParamInterface<blend_path_tag> {
  protected:
    // Puts the default path back before the base teardown resets the rest, so the next test never
    // runs on a path chosen here.
    void TearDown() override
    {
        set_blend_path(blend_path_tag::fastest);
        render_test::TearDown();
    }
};

// Every TEST_P of this suite runs once per listed path.
INSTANTIATE_TEST_SUITE_P(paths, blend_path_test,
                         ::testing::Values(blend_path_tag::fastest, blend_path_tag::sse2, blend_path_tag::scalar));

TEST_P(blend_path_test, blending_follows_the_rounding_rule_exactly)
{
    set_blend_path(GetParam());
    // 0 and 255 are the exact transparent and opaque cases, 127 and 128 sit either side of a half,
    // and 1 and 254 lie next to the ends.
    const int pixel_alphas[] = {0, 1, 64, 127, 128, 200, 254, 255};
    const float draw_alphas[] = {0.0f, 0.1f, 0.5f, 0.6f, 0.8f, 1.0f};
    const int draw_colours[][3] = {{255, 255, 255}, {255, 128, 0}, {10, 200, 30}, {0, 0, 0}};
    const uint32_t backgrounds[] = {rgb(0, 0, 0), rgb(255, 255, 255), rgb(17, 130, 250)};
    const uint32_t sources[] = {rgb(255, 255, 255), rgb(200, 100, 50),  rgb(1, 2, 3),    rgb(0, 0, 0),
                                rgb(90, 255, 7),    rgb(128, 127, 129), rgb(33, 66, 99), rgb(254, 0, 255),
                                rgb(7, 7, 7),       rgb(100, 0, 0),     rgb(0, 100, 0),  rgb(0, 0, 100),
                                rgb(250, 5, 128),   rgb(64, 64, 64),    rgb(192, 32, 16)};
    // n is 15, one pixel per source colour.
    const int n = (int)(sizeof sources / sizeof sources[0]);
    int row = 0;
    for (uint32_t background : backgrounds)
        for (const auto& colour : draw_colours)
            for (float alpha : draw_alphas) {
                // Rows of one alpha (whole groups transparent, opaque or
                // partial), then rows mixing the alphas within each group.
                for (int variant = 0; variant < 16; ++variant) {
                    std::vector<uint32_t> line;
                    for (int x = 0; x < n; ++x) {
                        // Variants 0..7 give the whole row one alpha; variants 8..15 use (x*3 +
                        // variant) % 8, so variant 8 gives pixels 0, 1 and 2 the alphas 0, 127 and
                        // 254, and a group mixes transparent, partial and opaque pixels.
                        int pa = variant < 8 ? pixel_alphas[variant] : pixel_alphas[(x * 3 + variant) % 8];
                        line.push_back((uint32_t)pa << 24 | sources[x]);
                    }
                    image_handle image = image_from_pixels(n, 1, line.data(), true, 0);
                    ASSERT_TRUE(image);
                    // 3 backgrounds x 4 colours x 6 alphas x 16 variants = 1152 rows, more than
                    // the buffer height, so rows wrap and reuse lines.
                    int y = row % screen_height;
                    // The background is filled opaque at full alpha, so the line holds exactly the
                    // background whatever an earlier wrapped row left there.
                    set_draw_alpha(1.0f);
                    set_draw_colour((int)(background >> 16), (int)(background >> 8) & 255, (int)background & 255);
                    fill_rect(0, (float)y, (float)n, 1);
                    set_draw_colour(colour[0], colour[1], colour[2]);
                    set_draw_alpha(alpha);
                    // The image's handle is its top-left corner here, so it covers x 0..14 of row
                    // y, the pixels checked below.
                    draw_image(image, 0, (float)y, 0);
                    for (int x = 0; x < n; ++x)
                        ASSERT_EQ(back_buffer_pixel(x, y),
                                  expected_blend(background, line[x], colour[0], colour[1], colour[2], alpha))
                            << "background " << std::hex << background << " source " << line[x] << std::dec
                            << " colour " << colour[0] << "," << colour[1] << "," << colour[2] << " alpha " << alpha;
                    ++row;
                }
            }
}

TEST_F(render_test, colour_multiplies_each_channel)
{
    const uint32_t pixel = 0xFF000000u | rgb(200, 100, 50);
    image_handle image = image_from_pixels(1, 1, &pixel, true, 0);
    set_draw_colour(255, 128, 0);
    // Red 200*255/255 stays 200 and blue 50*0/255 is 0; with an opaque pixel and full draw alpha
    // sa = 255, so each output equals sc.
    draw_image(image, 3, 4, 0);
    // 100 * 128 / 255 = 50.2
    EXPECT_EQ(back_buffer_pixel(3, 4), rgb(200, 50, 0));
}

TEST_F(render_test, half_alpha_mixes_source_and_destination)
{
    set_clear_colour(0, 0, 200);
    clear_screen();
    set_draw_colour(255, 0, 0);
    set_draw_alpha(0.5f); // 128 of 255
    // A fill acts like an opaque white pixel tinted by the draw colour, which is how a later test
    // models it with a 0xFFFFFFFF source.
    fill_rect(0, 0, 1, 1);
    EXPECT_EQ(back_buffer_pixel(0, 0), rgb(128, 0, 100)); // 255*128/255, 200*127/255 = 99.6
}

TEST_F(render_test, fill_rect_covers_whole_pixels_and_clips_at_every_edge)
{
    // Each case pairs a float rectangle with the pixel block it must fill.
    struct case_tag {
        float x, y, w, h;
        int x0, y0, x1, y1; // filled pixels, x1 and y1 excluded; x0 == x1 for none
    };
    // The cases follow one rule: a pixel is filled when its centre lies inside [x, x + w). At 10.6
    // the centres 11.5 and 12.5 are inside but 10.5 is not, giving columns 11 and 12. Negative,
    // zero or sub-pixel widths, NaN, and -INFINITY + INFINITY (which is NaN) fill nothing, as do
    // rectangles wholly off the screen.
    const case_tag cases[] = {
        {10, 20, 5, 3, 10, 20, 15, 23},
        {-10, -10, 20, 20, 0, 0, 10, 10},
        {630, 470, 50, 50, 630, 470, 640, 480},
        {-100, 100, 10000, 1, 0, 100, 640, 101},
        {10.5f, 0, 2, 1, 10, 0, 12, 1}, // pixel centres 10.5 and 11.5 inside, 12.5 not
        {10.6f, 0, 2, 1, 11, 0, 13, 1},
        {640, 0, 10, 10, 0, 0, 0, 0},
        {-20, -20, 20, 20, 0, 0, 0, 0},
        {5, 5, -3, 3, 0, 0, 0, 0},
        {5, 5, 0, 3, 0, 0, 0, 0},
        {5, 5, 0.4f, 3, 0, 0, 0, 0}, // covers no pixel centre
        {NAN, 5, 10, 10, 0, 0, 0, 0},
        {5, 5, NAN, 10, 0, 0, 0, 0},
        {-INFINITY, 0, INFINITY, 1, 0, 0, 0, 0},
    };
    for (const case_tag& c : cases) {
        // Each case starts from a black buffer, so every non-black pixel belongs to this case.
        reset_draw_state();
        set_draw_colour(10, 20, 30);
        fill_rect(c.x, c.y, c.w, c.h);
        // The first case, for example, expects 5 x 3 = 15 pixels.
        int expected = c.x0 == c.x1 ? 0 : (c.x1 - c.x0) * (c.y1 - c.y0);
        EXPECT_EQ(count_pixels_not(0), expected) << c.x << "," << c.y << " " << c.w << "x" << c.h;
        if (expected > 0) {
            // Checking the first and last filled pixel catches an off-by-one at either end of the
            // clipped range.
            EXPECT_EQ(back_buffer_pixel(c.x0, c.y0), rgb(10, 20, 30));
            EXPECT_EQ(back_buffer_pixel(c.x1 - 1, c.y1 - 1), rgb(10, 20, 30));
        }
    }
}

TEST_F(render_test, fill_rect_with_alpha_blends_and_alpha_zero_draws_nothing)
{
    set_clear_colour(100, 100, 100);
    clear_screen();
    set_draw_colour(0, 255, 0);
    set_draw_alpha(0.6f); // 153 of 255
    fill_rect(0, 0, 640, 20);
    EXPECT_EQ(back_buffer_pixel(0, 0), expected_blend(rgb(100, 100, 100), 0xFFFFFFFFu, 0, 255, 0, 0.6f));
    // Green over grey 100 at sa 153: red and blue are 100*102/255 = 40, green 255*153/255 + 40 =
    // 193, the value the first check derives through expected_blend.
    EXPECT_EQ(back_buffer_pixel(639, 19), rgb(40, 193, 40));
    // Row 20 lies just below the 20-row fill.
    EXPECT_EQ(back_buffer_pixel(639, 20), rgb(100, 100, 100));
    set_draw_alpha(0.0f);
    // At alpha zero the destination must stay exactly 100.
    fill_rect(0, 100, 10, 10);
    EXPECT_EQ(back_buffer_pixel(5, 105), rgb(100, 100, 100));
}

TEST_F(render_test, every_blend_mode_acts_as_alpha_blending)
{
    // Both fills use the reset white at half alpha over the black reset buffer, one under mode 1
    // and one under mode 3.
    set_draw_alpha(0.5f);
    set_blend_mode(1);
    fill_rect(0, 0, 1, 1);
    set_blend_mode(3);
    fill_rect(1, 0, 1, 1);
    EXPECT_EQ(back_buffer_pixel(0, 0), back_buffer_pixel(1, 0));
    // 255*128/255 = 128 in each channel.
    EXPECT_EQ(back_buffer_pixel(0, 0), rgb(128, 128, 128));
}

} // namespace
