// Text: placement by the font's ascender, widths from the glyph advances,
// the built-in font, colour and alpha, scale, and fonts that cannot load.
#include <gtest/gtest.h>

#include "folder_fixture.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/pictures.h"
#include "platform/render_internal.h"
#include "platform/text.h"

namespace {

// The same font file feeds both the renderer under test and the reference face, so expected pixels
// and widths come from identical outlines.
const char* const dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// FreeType opened by the test itself, to know what the renderer should show.
struct reference_face_tag {
    // Both handles belong to this object; the destructor releases the face before the library
    // because the face is created from that library.
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // Width 0 in FT_Set_Pixel_Sizes lets the width follow the pixel height, matching the single
    // size given to load_font.
    explicit reference_face_tag(int size)
    {
        FT_Init_FreeType(&library);
        FT_New_Face(library, dejavu, 0, &face);
        FT_Set_Pixel_Sizes(face, 0, (FT_UInt)size);
    }
    ~reference_face_tag()
    {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    // Metrics are 26.6 fixed point, so shifting right by 6 drops the fraction, e.g. 1344 >> 6 = 21
    // pixels.
    int ascender() const { return (int)(face->size->metrics.ascender >> 6); }
    // Whole-pixel advance of a character, or 0 without a glyph.
    int advance(unsigned char code) const
    {
        // Index 0 means the face has no glyph for this byte, so it contributes no width.
        FT_UInt index = FT_Get_Char_Index(face, code);
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0)
            return 0;
        // Adding 32, half a pixel in 26.6, rounds to the nearest pixel: an advance of 845 gives
        // (845 + 32) >> 6 = 13.
        return (int)((face->glyph->advance.x + 32) >> 6);
    }
};

class text_test : public ::testing::Test {
  protected:
    // Each case starts from the default state and the built-in font (null), and TearDown repeats
    // this so a loaded font never carries into the next case.
    void SetUp() override
    {
        reset_draw_state();
        set_font(nullptr);
    }
    void TearDown() override
    {
        set_font(nullptr);
        reset_draw_state();
    }

    // Bounds of the lit pixels: first and last row and column, -1 when none.
    struct bounds_tag {
        int top = -1, bottom = -1, left = -1, right = -1;
    };
    // The scan runs row by row, so the first lit pixel fixes top and seeds left and right; later
    // hits move bottom down and widen left and right. A blank screen leaves all four at -1.
    static bounds_tag lit_bounds()
    {
        bounds_tag b;
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x)
                if (back_buffer_pixel(x, y) != 0) {
                    if (b.top < 0)
                        b.top = y, b.left = x, b.right = x;
                    b.bottom = y;
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                }
        return b;
    }
    // Copies the whole back buffer so two drawings can be compared frame to frame.
    static std::vector<uint32_t> screen()
    {
        return std::vector<uint32_t>(back_buffer(), back_buffer() + screen_width * screen_height);
    }
};

// In the built-in font each character advances 6 pixels ("AB" is 12), lines are 10 high, and a
// glyph cell is 5 wide by 9 rows with ink only in rows 0 to 6.
TEST_F(text_test, builtin_font_draws_its_glyphs_from_the_line_top)
{
    EXPECT_EQ(measure_text_width("AB"), 12);
    EXPECT_EQ(font_line_height(), 10);
    draw_text("I", 10, 20);
    // "I": a bar of three on the top and bottom rows, a stem in the middle.
    const char* rows[] = {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", ".....", "....."};
    // After reset the colour is white on a black screen, so lit cells must be exactly 0xFFFFFF and
    // the rest exactly 0.
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(back_buffer_pixel(10 + c, 20 + r), rows[r][c] == '#' ? 0xFFFFFFu : 0u) << r << "," << c;
    bounds_tag b = lit_bounds();
    EXPECT_EQ(b.top, 20);
    EXPECT_EQ(b.bottom, 26);
    EXPECT_EQ(b.left, 11);
    EXPECT_EQ(b.right, 13);
}

TEST_F(text_test, characters_without_a_glyph_are_skipped_in_drawing_and_measuring)
{
    // Bytes with no glyph add no width and draw nothing, so the frame matches "AB" drawn at the
    // same spot.
    EXPECT_EQ(measure_text_width("A\tB\xC8"), 12) << "built-in font has no tab and no Latin-1 letters";
    draw_text("A\tB\xC8", 0, 0);
    std::vector<uint32_t> with_gaps = screen();
    reset_draw_state();
    draw_text("AB", 0, 0);
    EXPECT_EQ(screen(), with_gaps);
    EXPECT_EQ(measure_text_width(""), 0);
}

TEST_F(text_test, text_goes_through_colour_and_alpha)
{
    set_clear_colour(0, 0, 100);
    clear_screen();
    set_draw_colour(255, 64, 0);
    set_draw_alpha(0.5f); // 128 of 255
    draw_text("I", 0, 0);
    // Lit pixel: 255*128/255 = 128, 64*128/255 = 32.1, 100*127/255 = 49.8.
    EXPECT_EQ(back_buffer_pixel(1, 0), 0x802032u);
    // Column 0 of the top row is unlit in "I", so it keeps the clear colour 0,0,100.
    EXPECT_EQ(back_buffer_pixel(0, 0), 0x000064u);
}

TEST_F(text_test, scale_and_rotation_act_about_the_line_top_left)
{
    set_draw_scale(2, 2);
    draw_text("I", 100, 50);
    // Lit columns 1 to 3 become 2 to 7 at scale 2, giving x 102 to 107; rows 0 to 6 become 0 to
    // 13.
    EXPECT_EQ(measure_text_width("I"), 6) << "width is unaffected by the scale";
    bounds_tag b = lit_bounds();
    EXPECT_EQ(b.top, 50);
    EXPECT_EQ(b.bottom, 50 + 7 * 2 - 1);
    EXPECT_EQ(b.left, 102);
    EXPECT_EQ(b.right, 107);
    reset_draw_state();
    // A 90-degree turn sends row r to x = 99 - r and column c to y = 50 + c: rows 0 to 6 give x 99
    // down to 93, columns 1 to 3 give y 51 to 53.
    set_draw_transform(90, 1, 1);
    draw_text("I", 100, 50);
    // Clockwise: the line's rows run leftwards from x 100, its columns downwards.
    b = lit_bounds();
    EXPECT_EQ(b.right, 99);
    EXPECT_EQ(b.left, 93);
    EXPECT_EQ(b.top, 51);
    EXPECT_EQ(b.bottom, 53);
}

// At 22 pixels and at a size whose stems are wider than eight pixels (runs of
// full coverage).
TEST_F(text_test, outline_glyphs_are_placed_by_the_ascender_exactly)
{
    for (int size : {22, 120}) {
        reset_draw_state();
        font_handle font = load_font(dejavu, size, font_style_smooth);
        ASSERT_TRUE(font);
        set_font(font);
        reference_face_tag ref(size);
        ASSERT_EQ(FT_Load_Char(ref.face, 'H', FT_LOAD_RENDER), 0);
        const FT_Bitmap& bitmap = ref.face->glyph->bitmap;
        // The bitmap's top-left is the pen x plus bitmap_left, and the line top plus the ascender
        // minus bitmap_top, the rise of the bitmap above the baseline.
        int gx = 100 + ref.face->glyph->bitmap_left, gy = 50 + ref.ascender() - ref.face->glyph->bitmap_top;
        draw_text("H", 100, 50);
        // White on black at alpha 1: each pixel's channels are the coverage.
        int mismatches = 0, lit = 0;
        for (int y = 0; y < screen_height; ++y)
            for (int x = 0; x < screen_width; ++x) {
                int c = x - gx, r = y - gy, coverage = 0;
                if (c >= 0 && r >= 0 && c < (int)bitmap.width && r < (int)bitmap.rows)
                    coverage = bitmap.buffer[r * bitmap.pitch + c];
                // Every screen pixel is checked, so stray ink outside the bitmap also counts;
                // multiplying by 0x010101 copies the coverage byte into all three channels.
                mismatches += back_buffer_pixel(x, y) != (uint32_t)coverage * 0x010101u;
                lit += coverage > 0;
            }
        EXPECT_EQ(mismatches, 0) << size;
        EXPECT_GT(lit, 20);
        bounds_tag b = lit_bounds();
        EXPECT_EQ(b.top, 50 + ref.ascender() - ref.face->glyph->bitmap_top) << "the cap height hangs from the ascender";
        // The line height is the face's height rounded to whole pixels with the same +32 rule.
        EXPECT_EQ(font_line_height(), (int)((ref.face->size->metrics.height + 32) >> 6));
    }
}

// Anti-aliased coverage through a colour and an alpha over a background, by
// the same rule as pictures: sa = coverage x alpha, each channel colour over
// the background by sa.
TEST_F(text_test, smooth_glyph_edges_blend_by_coverage_colour_and_alpha)
{
    font_handle font = load_font(dejavu, 22, font_style_smooth);
    ASSERT_TRUE(font);
    set_font(font);
    reference_face_tag ref(22);
    ASSERT_EQ(FT_Load_Char(ref.face, 'W', FT_LOAD_RENDER), 0);
    const FT_Bitmap& bitmap = ref.face->glyph->bitmap;
    int gx = 40 + ref.face->glyph->bitmap_left, gy = 30 + ref.ascender() - ref.face->glyph->bitmap_top;
    // Rounds to the nearest integer rather than truncating, matching the blend rule under test.
    auto div255 = [](int v) { return (int)std::lround(v / 255.0); };
    // Every blend path must give the same pixels; the fastest path is restored afterwards so later
    // cases use the default.
    for (blend_path_tag path : {blend_path_tag::fastest, blend_path_tag::sse2, blend_path_tag::scalar}) {
        set_blend_path(path);
        set_clear_colour(10, 20, 30);
        clear_screen();
        set_draw_colour(200, 100, 50);
        set_draw_alpha(0.6f); // 153 of 255
        draw_text("W", 40, 30);
        int mismatches = 0, partial = 0;
        for (int r = 0; r < (int)bitmap.rows; ++r)
            for (int c = 0; c < (int)bitmap.width; ++c) {
                int coverage = bitmap.buffer[r * bitmap.pitch + c];
                // At full coverage sa = 153, so red = (200*153 + 10*102)/255 = 31620/255 = 124.
                int sa = div255(coverage * 153);
                uint32_t expected =
                    (uint32_t)(div255(200 * sa + 10 * (255 - sa)) << 16 | div255(100 * sa + 20 * (255 - sa)) << 8 |
                               div255(50 * sa + 30 * (255 - sa)));
                mismatches += back_buffer_pixel(gx + c, gy + r) != expected;
                // Partly covered edge pixels are counted so the case proves blending, not just
                // solid fill.
                partial += coverage > 0 && coverage < 255;
            }
        EXPECT_EQ(mismatches, 0) << "path " << (int)path;
        EXPECT_GT(partial, 10);
    }
    set_blend_path(blend_path_tag::fastest);
}

TEST_F(text_test, widths_are_sums_of_whole_pixel_advances)
{
    font_handle font = load_font(dejavu, 22, font_style_smooth);
    ASSERT_TRUE(font);
    set_font(font);
    reference_face_tag ref(22);
    // Each byte is looked up on its own, so Latin-1 letters and control bytes add their own
    // advance, or 0 when the face lacks them.
    for (const std::string& text : {std::string("Game Select"), std::string("Play"), std::string("Vexa Arcade - v1.20"),
                                    std::string("\xC9t\xE9 \x01\x02"), std::string("WWW iii")}) {
        int expected = 0;
        for (unsigned char code : text)
            expected += ref.advance(code);
        EXPECT_EQ(measure_text_width(text), expected) << text;
    }
    EXPECT_EQ(measure_text_width("AA"), 2 * measure_text_width("A"));
    int unscaled = measure_text_width("Game Select");
    set_draw_transform(45, 3, 3);
    EXPECT_EQ(measure_text_width("Game Select"), unscaled) << "unaffected by scale and rotation";
    set_font(nullptr);
    // 11 characters at 6 pixels each in the built-in font.
    EXPECT_EQ(measure_text_width("Game Select"), 66) << "no font: the built-in one";
}

TEST_F(text_test, smooth_style_anti_aliases_and_other_styles_do_not)
{
    // Without the smooth style the glyphs are only fully lit or black, with no partial pixels.
    for (int style : {0, font_style_smooth}) {
        reset_draw_state();
        font_handle font = load_font(dejavu, 22, style);
        ASSERT_TRUE(font);
        set_font(font);
        draw_text("Os", 10, 10);
        int partial = 0, full = 0;
        for (int i = 0; i < screen_width * screen_height; ++i) {
            uint32_t p = back_buffer()[i];
            partial += p != 0 && p != 0xFFFFFFu;
            full += p == 0xFFFFFFu;
        }
        EXPECT_GT(full, 10) << style;
        if (style == font_style_smooth)
            EXPECT_GT(partial, 10);
        else
            EXPECT_EQ(partial, 0);
    }
}

TEST_F(text_test, fonts_that_cannot_load_give_no_font)
{
    // A missing file, size 0, an empty path and a file that is not a font all give a null handle.
    EXPECT_FALSE(load_font("/no/such/font.ttf", 22, 4));
    EXPECT_FALSE(load_font(dejavu, 0, 4));
    EXPECT_FALSE(load_font("", 22, 4));
    std::string dir = fixture::make_temp_dir("vexa_text_");
    uint32_t pixel = 0xFFFFFFFFu;
    // A real PNG gives the loader an existing file that still is not a font.
    ASSERT_EQ(save_png(dir + "/not_a_font.png", 1, 1, &pixel, true), 1);
    EXPECT_FALSE(load_font(dir + "/not_a_font.png", 22, 4));
    std::remove((dir + "/not_a_font.png").c_str());
    rmdir(dir.c_str());
    EXPECT_TRUE(load_font(dejavu, 1, 4)) << "size 1 is a size";
}

TEST_F(text_test, text_off_screen_and_at_negative_positions_clips)
{
    // With a 6-pixel advance from x -13, the third glyph's cell starts at -1, so its stem lands on
    // x 0; rows -2 to 4 clip to a top of 0.
    draw_text("IIII", -13, -2);
    bounds_tag b = lit_bounds();
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.top, 0);
    EXPECT_EQ(b.bottom, 4);
    reset_draw_state();
    // Each of these draws must leave the screen blank, including NaN and huge positions, with and
    // without scale.
    draw_text("Hello", 700, 10);
    draw_text("Hello", 10, -100);
    draw_text("Hello", 10, 1e30f);
    draw_text("Hello", NAN, 10);
    set_draw_scale(2, 2);
    draw_text("Hello", NAN, 10);
    EXPECT_EQ(lit_bounds().top, -1);
}

} // namespace
