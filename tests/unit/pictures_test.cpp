// Pictures: PNG decoding of every kind, the masked rule, handles, drawing
// through scale and rotation with nearest sampling, copying the back buffer,
// and files that must give no picture.
#include <gtest/gtest.h>

#include "folder_fixture.h"
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/display.h"
#include "platform/embedded.h"
#include "platform/pictures.h"

namespace {

uint32_t rgb(int r, int g, int b)
{
    // Packs the channels as 0xRRGGBB with a zero top byte, the form the back buffer holds;
    // rgb(200, 100, 0) is 0xC86400. Callers OR in 0xFF000000 where an opaque picture pixel is
    // wanted.
    return (uint32_t)(r << 16 | g << 8 | b);
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Computes the standard CRC-32 that PNG chunks use, bit by bit, over bytes [from, from + length)
// of the string; bytes are read unsigned so high bytes don't sign-extend into the register.
uint32_t crc32_of(const std::string& bytes, size_t from, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < from + length; ++i) {
        crc ^= (unsigned char)bytes[i];
        // Each of the eight steps shifts right and XORs in the reflected polynomial only when the
        // bit shifted out was 1; 0u - (crc & 1u) is all ones or zero, so the AND picks the
        // polynomial or nothing without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void put_be32(std::string& bytes, size_t at, uint32_t v)
{
    // Writes big-endian, most significant byte first, as PNG stores integers: 64 becomes 00 00 00
    // 40.
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = (char)(v >> (24 - 8 * k));
}

// A PNG's header with other dimensions and a correct checksum.
std::string with_dimensions(std::string png, uint32_t width, uint32_t height)
{
    // The IHDR chunk follows the 8-byte signature and its own 4-byte length and 4-byte type, so
    // width sits at offset 16 and height at 20.
    put_be32(png, 16, width);
    put_be32(png, 20, height);
    // The checksum covers the chunk type and the 13 data bytes, offsets 12 to 28, and is stored
    // right after them at 29; with it correct, the changed dimensions are the only thing that
    // differs from a valid file.
    put_be32(png, 29, crc32_of(png, 12, 17));
    return png;
}

// Writes a PNG of any colour type and depth from raw row bytes.
struct png_kind_tag {
    // A libpng PNG_COLOR_TYPE_ constant, and depth is the bits per sample; the pair must be one
    // that PNG allows.
    int colour_type;
    int depth;
    int width, height;
    std::vector<unsigned char> bytes; // packed rows as the format stores them
    std::vector<png_color> palette;
    // Alpha per palette entry, in palette order; it is written only when non-empty, and entries
    // past its end stay opaque, as PNG's tRNS rule has it.
    std::vector<unsigned char> palette_alpha;
    // When set, key is written as a tRNS colour, and pixels of exactly that colour become
    // transparent: grey pictures use key.gray, RGB ones its red, green and blue fields.
    bool colour_key = false;
    png_color_16 key{};
    // Selects Adam7 interlacing; the row bytes stay in plain row order because png_write_image
    // runs the passes itself.
    bool interlaced = false;
};

// Only the basic fields are set here. Palette, palette alpha, colour key and interlacing start
// empty or off, and callers fill them in afterwards.
png_kind_tag make_kind(int colour_type, int depth, int width, int height, std::vector<unsigned char> bytes)
{
    png_kind_tag kind;
    kind.colour_type = colour_type;
    kind.depth = depth;
    kind.width = width;
    kind.height = height;
    kind.bytes = std::move(bytes);
    return kind;
}

// Returns false when the file cannot be opened or when closing it reports an error.
bool write_png_kind(const std::string& path, const png_kind_tag& kind)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, kind.width, kind.height, kind.depth, kind.colour_type,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // PLTE and tRNS are set before png_write_info so that they go out with the header chunks.
    if (!kind.palette.empty())
        png_set_PLTE(png, info, kind.palette.data(), (int)kind.palette.size());
    if (!kind.palette_alpha.empty())
        png_set_tRNS(png, info, kind.palette_alpha.data(), (int)kind.palette_alpha.size(), nullptr);
    if (kind.colour_key) {
        png_color_16 key = kind.key;
        // A local copy is passed so the const kind stays untouched; a null trans array with a
        // count of 0 marks this as a colour key, not palette alpha.
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    // Rows are taken as equal slices of bytes, so bytes must hold exactly height rows of the
    // packed length: a 3×3 RGB 8-bit picture is 27 bytes, 9 per row.
    size_t row_bytes = kind.bytes.size() / kind.height;
    std::vector<png_bytep> rows;
    for (int r = 0; r < kind.height; ++r)
        rows.push_back(const_cast<png_bytep>(kind.bytes.data() + r * row_bytes));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

// Each test gets its own temporary folder and starts from reset drawing state, masked default
// flags and no automatic centring. TearDown restores the same, so a test that changes them
// (setting the default flags to 0, say) cannot affect the next one.
class pictures_test : public ::testing::Test {
  protected:
    std::string dir;

    void SetUp() override
    {
        dir = fixture::make_temp_dir("vexa_pictures_");
        ASSERT_NE(dir, "");
        reset_draw_state();
        set_default_image_flags(image_masked);
        set_auto_centre_handle(0);
    }
    void TearDown() override
    {
        reset_draw_state();
        set_default_image_flags(image_masked);
        set_auto_centre_handle(0);
        std::filesystem::remove_all(dir);
    }

    // A picture of distinct opaque colours, none of them black.
    static std::vector<uint32_t> pattern(int w, int h)
    {
        std::vector<uint32_t> p;
        // Red is at least 20 and green at least 10, so no pixel is ever black and the masked rule
        // never hides one. Since % binds tighter than +, x = 1, y = 0 gives (57, 10, 8).
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p.push_back(0xFF000000u | rgb(20 + 37 * x % 230, 10 + 53 * y % 240, 1 + (x * 7 + y * 11) % 250));
        return p;
    }

    // Saves into the fixture's folder and returns the path even when the save failed; the EXPECT
    // records that failure while the test goes on.
    std::string saved(const std::string& name, int w, int h, const std::vector<uint32_t>& p, bool alpha)
    {
        std::string path = dir + "/" + name;
        EXPECT_EQ(save_png(path, w, h, p.data(), alpha), 1);
        return path;
    }

    static std::vector<uint32_t> screen()
    {
        // Copies the whole back buffer, row-major with screen_width pixels per row, for comparing
        // the screen before and after a draw or against an expected image.
        return std::vector<uint32_t>(back_buffer(), back_buffer() + screen_width * screen_height);
    }
};

// ---------------------------------------------------------------------------
// Decoding.

TEST_F(pictures_test, saved_rgba_picture_loads_back_with_its_own_alpha)
{
    // Mixed alphas: fully transparent, half, alpha 1 near black, and almost opaque black. Since
    // alpha is saved, every value must come back unchanged, black included.
    std::vector<uint32_t> p = {0xFF000000u, 0x80102030u, 0x00000000u, 0xFFFFFFFFu, 0x01020304u, 0xFE000000u};
    // Flags of -1 take the defaults, which SetUp sets to masked.
    image_handle image = load_image(saved("rgba.png", 3, 2, p, true), -1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image_width(image), 3);
    EXPECT_EQ(image_height(image), 2);
    // Pixel i of the row-major list is at x = i % 3, y = i / 3.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(image_pixel(image, i % 3, i / 3), p[i]) << "pixel " << i << ": a picture with alpha keeps black";
}

TEST_F(pictures_test, saved_rgb_picture_follows_the_masked_rule)
{
    // Only exact black is masked: (0,0,1) and (1,0,0) differ from it by one step and stay opaque.
    std::vector<uint32_t> p = {rgb(0, 0, 0), rgb(0, 0, 1), rgb(255, 255, 255), rgb(1, 0, 0)};
    std::string path = saved("rgb.png", 2, 2, p, false);
    image_handle masked = load_image(path, -1);
    ASSERT_TRUE(masked);
    // A masked pixel reads back as 0: no colour and alpha 0.
    EXPECT_EQ(image_pixel(masked, 0, 0), 0u);
    EXPECT_EQ(image_pixel(masked, 1, 0), 0xFF000001u);
    EXPECT_EQ(image_pixel(masked, 0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(image_pixel(masked, 1, 1), 0xFF010000u);
    image_handle plain = load_image(path, 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(image_pixel(plain, 0, 0), 0xFF000000u) << "without the masked flag black is opaque";
    set_default_image_flags(0);
    EXPECT_EQ(image_pixel(load_image(path, -1), 0, 0), 0xFF000000u) << "-1 takes the current defaults";
}

TEST_F(pictures_test, every_png_kind_converts_to_rgba)
{
    struct case_tag {
        const char* name;
        png_kind_tag kind;
        std::vector<uint32_t> expected;
    };
    // Grey 200 is 0xC8, repeated in each channel; grey 0 is black and gets masked.
    png_kind_tag grey8 = make_kind(PNG_COLOR_TYPE_GRAY, 8, 2, 1, {0, 200});
    // 0xA0 is the bits 1010 0000. The first three bits give white, black and white, and the black
    // one is masked.
    png_kind_tag grey1 = make_kind(PNG_COLOR_TYPE_GRAY, 1, 3, 1, {0xA0});
    // The grey and alpha pairs (0, 255) and (100, 50) give 0xFF000000 and 0x32646464; black stays
    // because the picture has an alpha channel.
    png_kind_tag grey_alpha = make_kind(PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, 1, {0, 255, 100, 50});
    // 16-bit samples keep their high byte: 0xABCD gives 0xAB.
    png_kind_tag grey16 = make_kind(PNG_COLOR_TYPE_GRAY, 16, 1, 1, {0xAB, 0xCD});
    // Red 0x1234, green 0xFF00 and blue 0 reduce to 0x12, 0xFF and 0x00.
    png_kind_tag rgb16 = make_kind(PNG_COLOR_TYPE_RGB, 16, 1, 1, {0x12, 0x34, 0xFF, 0x00, 0x00, 0x00});
    // The alpha sample 0x8000 becomes 0x80, the top byte like every other sample.
    png_kind_tag rgba16 =
        make_kind(PNG_COLOR_TYPE_RGB_ALPHA, 16, 1, 1, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x80, 0x00});
    // Index 1 is black and there is no tRNS, so the masked rule applies to it.
    png_kind_tag palette = make_kind(PNG_COLOR_TYPE_PALETTE, 8, 3, 1, {0, 1, 2});
    palette.palette = {{10, 20, 30}, {0, 0, 0}, {40, 50, 60}};
    png_kind_tag palette_alpha = palette;
    // A single tRNS entry gives index 0 alpha 128 while the rest stay opaque; with palette alpha
    // present, the black entry is kept.
    palette_alpha.palette_alpha = {128};
    png_kind_tag palette2 = make_kind(PNG_COLOR_TYPE_PALETTE, 2, 4, 1, {0x1B}); // indexes 0 1 2 3
    // Entry 1 is black, so the second pixel is masked.
    palette2.palette = {{1, 1, 1}, {0, 0, 0}, {2, 2, 2}, {3, 3, 3}};
    // The key equals the first pixel, which becomes alpha 0; the black second pixel stays opaque
    // because a key is present.
    png_kind_tag keyed = make_kind(PNG_COLOR_TYPE_RGB, 8, 2, 1, {10, 20, 30, 0, 0, 0});
    keyed.colour_key = true;
    keyed.key.red = 10, keyed.key.green = 20, keyed.key.blue = 30;
    // Grey key 7 makes the first pixel transparent, while the second, grey 8, stays opaque.
    png_kind_tag grey_keyed = make_kind(PNG_COLOR_TYPE_GRAY, 8, 2, 1, {7, 8});
    grey_keyed.colour_key = true;
    grey_keyed.key.gray = 7;
    png_kind_tag interlaced = make_kind(PNG_COLOR_TYPE_RGB, 8, 3, 3, {});
    interlaced.interlaced = true;
    std::vector<uint32_t> interlaced_expected;
    for (int i = 0; i < 9; ++i) {
        // Blue is always 9, so none of the nine pixels is black; pixel i gets red 20i + 5 and
        // green i.
        interlaced.bytes.insert(interlaced.bytes.end(), {(unsigned char)(i * 20 + 5), (unsigned char)i, 9});
        interlaced_expected.push_back(0xFF000000u | rgb(i * 20 + 5, i, 9));
    }
    // Expected values are 0xAARRGGBB in row-major order.
    const case_tag cases[] = {
        {"grey 8-bit, black masked", grey8, {0x00000000u, 0xFFC8C8C8u}},
        {"grey 1-bit", grey1, {0xFFFFFFFFu, 0x00000000u, 0xFFFFFFFFu}},
        {"grey with alpha keeps black", grey_alpha, {0xFF000000u, 0x32646464u}},
        {"grey 16-bit", grey16, {0xFFABABABu}},
        {"rgb 16-bit", rgb16, {0xFF12FF00u}},
        {"rgba 16-bit", rgba16, {0x8012569Au}},
        {"palette without tRNS, black masked", palette, {0xFF0A141Eu, 0x00000000u, 0xFF28323Cu}},
        {"palette with tRNS keeps black", palette_alpha, {0x800A141Eu, 0xFF000000u, 0xFF28323Cu}},
        {"palette 2-bit", palette2, {0xFF010101u, 0x00000000u, 0xFF020202u, 0xFF030303u}},
        {"rgb colour key keeps black", keyed, {0x000A141Eu, 0xFF000000u}},
        {"grey colour key", grey_keyed, {0x00070707u, 0xFF080808u}},
        {"interlaced", interlaced, interlaced_expected},
    };
    // The same path is rewritten for every case.
    for (const case_tag& c : cases) {
        std::string path = dir + "/kind.png";
        ASSERT_TRUE(write_png_kind(path, c.kind)) << c.name;
        // The flags are given as image_masked rather than -1, so the current defaults play no part
        // here.
        image_handle image = load_image(path, image_masked);
        ASSERT_TRUE(image) << c.name;
        // The size check comes first, so the pixel loop below never indexes past expected.
        ASSERT_EQ(image_width(image) * image_height(image), (int)c.expected.size()) << c.name;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            uint32_t got = image_pixel(image, (int)i % image_width(image), (int)i / image_width(image));
            // Fully transparent pixels only need alpha 0.
            if ((c.expected[i] >> 24) == 0)
                EXPECT_EQ(got >> 24, 0u) << c.name << " pixel " << i;
            else
                EXPECT_EQ(got, c.expected[i]) << c.name << " pixel " << i << std::hex << " got " << got;
        }
    }
}

TEST_F(pictures_test, broken_files_give_no_picture)
{
    // Random opaque pixels make a file over 1000 bytes, checked below, so the cuts at half and 20
    // bytes short fall well inside it.
    std::vector<uint32_t> noise(64 * 64);
    // A fixed seed makes the file the same on every run.
    std::mt19937 random(7);
    for (uint32_t& p : noise)
        p = random() | 0xFF000000u;
    std::string good = read_all(saved("noise.png", 64, 64, noise, true));
    ASSERT_GT(good.size(), 1000u);
    // The intact file must load, so each refusal below comes from its damage alone.
    ASSERT_TRUE(load_image(dir + "/noise.png", 0));
    std::string flipped = good;
    // XOR with 0x55 flips four bits of the byte halfway through the file.
    flipped[good.size() / 2] ^= 0x55;
    // The first 33 bytes are the signature plus the whole IHDR chunk: 4 length, 4 type, 13 data
    // and 4 checksum bytes. The files with changed dimensions carry a correct checksum, so the
    // loader meets the dimensions themselves.
    const std::pair<const char*, std::string> files[] = {
        {"empty file", ""},
        {"text", "this is not a picture at all"},
        {"signature only", good.substr(0, 8)},
        {"header only", good.substr(0, 33)},
        {"cut in the image data", good.substr(0, good.size() / 2)},
        {"cut just before the end", good.substr(0, good.size() - 20)},
        {"damaged image data", flipped},
        {"dimensions beyond the side limit", with_dimensions(good, 100000, 100000)},
        {"too many pixels", with_dimensions(good, 16384, 16384)},
        {"dimensions the data cannot hold", with_dimensions(good, 8000, 8000)},
        {"zero width", with_dimensions(good, 0, 64)},
        {"width above 2^31", with_dimensions(good, 0x80000001u, 1)},
    };
    for (const auto& f : files) {
        std::string path = dir + "/broken.png";
        write_all(path, f.second);
        EXPECT_FALSE(load_image(path, -1)) << f.first;
    }
    EXPECT_FALSE(load_image(dir + "/missing.png", -1));
    EXPECT_FALSE(load_image(dir, -1)) << "a folder";
    EXPECT_FALSE(load_image("", -1));
    static const unsigned char empty_data[1] = {0};
    // The registered name has length 0; the one-byte array only gives it a real pointer.
    register_embedded_file("test/empty_picture.png", empty_data, 0);
    EXPECT_FALSE(load_image("test/empty_picture.png", -1));
}

TEST_F(pictures_test, a_prefetched_picture_is_the_file_as_it_was_with_the_flags_and_handle_of_its_load)
{
    std::vector<uint32_t> first = pattern(5, 3);
    first[0] = 0xFF000000u; // black: transparent when masked
    const std::string path = saved("ahead.png", 5, 3, first, false);
    // The prefetch opens the file now, before it is replaced below.
    prefetch_image(path);
    // Another picture put in its place before the load: the load still has
    // the one the prefetch opened, with the flags and handle of the load.
    const std::vector<uint32_t> second = pattern(2, 2);
    // The rename puts another file under the same path after the prefetch.
    std::filesystem::rename(saved("other.png", 2, 2, second, false), path);
    // Auto-centring is on only around this load, so the handle comes from the load, not from the
    // prefetch.
    set_auto_centre_handle(1);
    image_handle ahead = load_image(path, -1);
    set_auto_centre_handle(0);
    ASSERT_TRUE(ahead);
    ASSERT_EQ(image_width(ahead), 5);
    EXPECT_EQ(image_pixel(ahead, 0, 0), 0u) << "masked at its load";
    for (int i = 1; i < 15; ++i)
        EXPECT_EQ(image_pixel(ahead, i % 5, i / 5), first[i]) << "pixel " << i;
    draw_image(ahead, 10, 10, 0); // centred handle (2, 1): top-left at (8, 9)
    // Screen (9, 9) is picture pixel (1, 0) with the handle at (2, 1); the back buffer holds
    // colour without alpha, hence the 0xFFFFFF mask.
    EXPECT_EQ(back_buffer_pixel(9, 9), first[1] & 0xFFFFFFu);
    // The prefetch serves one load: the next reads the file there now.
    image_handle now = load_image(path, 0);
    ASSERT_TRUE(now);
    EXPECT_EQ(image_width(now), 2);
    EXPECT_EQ(image_pixel(now, 1, 1), second[3]);
    // Prefetched under other flags: the load's own apply.
    prefetch_image(path);
    set_default_image_flags(0);
    image_handle plain = load_image(path, -1);
    ASSERT_TRUE(plain);
    // second comes from pattern and is never black, so it reads back as the saved opaque colour.
    EXPECT_EQ(image_pixel(plain, 0, 0), second[0]);
    // A broken or missing file prefetched is no picture at its load.
    write_all(path, "this is not a picture");
    prefetch_image(path);
    EXPECT_FALSE(load_image(path, -1));
    prefetch_image(dir + "/missing.png");
    EXPECT_FALSE(load_image(dir + "/missing.png", -1));
}

TEST_F(pictures_test, embedded_files_and_backslash_paths_load)
{
    std::vector<uint32_t> p = pattern(4, 3);
    std::string path = saved("pic.png", 4, 3, p, false);
    // static keeps the registered bytes alive for the rest of the program.
    static const std::string bytes = read_all(path);
    register_embedded_file("test/embedded_picture.png", reinterpret_cast<const unsigned char*>(bytes.data()),
                           bytes.size());
    for (const std::string& name :
         {std::string("test/embedded_picture.png"), std::string("test\\embedded_picture.png"), dir + "\\pic.png"}) {
        image_handle image = load_image(name, -1);
        ASSERT_TRUE(image) << name;
        // Index 11 of a 4-wide picture is (3, 2), its last pixel.
        EXPECT_EQ(image_pixel(image, 3, 2), p[11]) << name;
    }
}

TEST_F(pictures_test, save_png_fails_cleanly_where_it_cannot_write)
{
    uint32_t p = 0xFFFFFFFFu;
    // A folder that does not exist, then a zero width: save_png returns 0 for both.
    EXPECT_EQ(save_png(dir + "/no/such/folder/x.png", 1, 1, &p, true), 0);
    EXPECT_EQ(save_png(dir + "/x.png", 0, 1, &p, true), 0);
}

// ---------------------------------------------------------------------------
// Drawing.

TEST_F(pictures_test, scale_one_at_whole_positions_copies_exactly)
{
    // The odd sizes, 37 by 23, make any off-by-one in rows or columns show.
    std::vector<uint32_t> p = pattern(37, 23);
    image_handle image = image_from_pixels(37, 23, p.data(), false, -1);
    draw_image(image, 5, 7, 0);
    int changed = 0;
    for (int y = 0; y < screen_height; ++y)
        for (int x = 0; x < screen_width; ++x) {
            bool inside = x >= 5 && x < 42 && y >= 7 && y < 30;
            // Inside the rectangle x 5..41, y 7..29, the expected value is the picture pixel
            // without alpha; everywhere else it is the cleared buffer, 0.
            uint32_t expected = inside ? (p[(y - 7) * 37 + (x - 5)] & 0xFFFFFFu) : 0u;
            changed += back_buffer_pixel(x, y) != 0;
            ASSERT_EQ(back_buffer_pixel(x, y), expected) << x << "," << y;
        }
    // Since pattern pixels are never black, every drawn pixel is nonzero, and the count must equal
    // the picture's area.
    EXPECT_EQ(changed, 37 * 23);
}

TEST_F(pictures_test, partly_and_wholly_off_screen_positions_clip)
{
    std::vector<uint32_t> p = pattern(10, 10);
    image_handle image = image_from_pixels(10, 10, p.data(), false, -1);
    draw_image(image, -5, -3, 0);
    // Drawn at (-5, -3), screen (0, 0) shows picture pixel (5, 3).
    EXPECT_EQ(back_buffer_pixel(0, 0), p[3 * 10 + 5] & 0xFFFFFFu);
    EXPECT_EQ(back_buffer_pixel(4, 6), p[9 * 10 + 9] & 0xFFFFFFu);
    // Screen x 5 is picture x 10, past the picture's right edge.
    EXPECT_EQ(back_buffer_pixel(5, 0), 0u);
    draw_image(image, 635, 475, 0);
    // Drawn at (635, 475), picture pixel (4, 4) lands on the last screen pixel.
    EXPECT_EQ(back_buffer_pixel(639, 479), p[4 * 10 + 4] & 0xFFFFFFu);
    std::vector<uint32_t> before = screen();
    // Positions wholly off the left or right, huge, NaN or infinite must draw nothing and must not
    // fail; 640 is one past the right edge.
    for (float x : {-10.0f, 640.0f, 5000.0f, -1e9f, 1e30f, NAN, INFINITY, -INFINITY})
        draw_image(image, x, 100, 0);
    draw_image(image, 100, NAN, 0);
    draw_image(image, 100, -10, 0);
    draw_image(image, 100, 480, 0);
    draw_image(nullptr, 100, 100, 0);
    // Frame 1 does not exist in a single-frame picture.
    draw_image(image, 100, 100, 1); // no such frame
    // Compares the whole screen, so any stray pixel fails the test.
    EXPECT_EQ(screen(), before);
}

TEST_F(pictures_test, fractional_positions_land_on_the_pixel_whose_centre_they_cover)
{
    const uint32_t white = 0xFFFFFFFFu;
    // A 1×1 opaque white dot.
    image_handle dot = image_from_pixels(1, 1, &white, true, 0);
    struct case_tag {
        float x;
        int pixel;
    };
    // The dot covers [x, x + 1) and lights the pixel d whose centre d + 0.5 lies in that span, so
    // d = ceil(x - 0.5): 10.5 gives 10, 10.6 gives ceil(10.1) = 11, -0.6 gives -1 (off screen) and
    // -0.4 gives 0.
    for (const case_tag& c : {case_tag{10.0f, 10}, {10.4f, 10}, {10.5f, 10}, {10.6f, 11}, {-0.6f, -1}, {-0.4f, 0}}) {
        // Rotation 360 goes through the general path, which must agree.
        for (float rotation : {0.0f, 360.0f}) {
            reset_draw_state();
            set_draw_transform(rotation, 1, 1);
            // y = 3.5 covers [3.5, 4.5), which holds row 3's centre only.
            draw_image(dot, c.x, 3.5f, 0);
            for (int x = 0; x <= 12; ++x)
                EXPECT_EQ(back_buffer_pixel(x, 3), x == c.pixel ? 0xFFFFFFu : 0u)
                    << "x " << c.x << " rotation " << rotation << " pixel " << x;
        }
    }
}

// Forward check of the inverse-mapped drawing: each picture pixel's square,
// carried through scale and rotation about the handle, covers exactly the
// destination pixels whose centres lie inside it.
TEST_F(pictures_test, scale_and_rotation_act_about_the_handle_with_nearest_sampling)
{
    struct case_tag {
        float rotation, sx, sy;
        bool centred;
        float x, y;
    };
    const case_tag cases[] = {
        {0, 2, 2, false, 100, 100}, {90, 1, 1, false, 100, 100}, {90, 1, 1, true, 50, 50},
        {0, 4, 4, true, 320, 240},  {180, 1, 1, false, 30, 40},  {270, 2, 1, true, 200, 150},
        {0, -1, 1, false, 60, 60},  {90, 3, 2, true, 400, 300},  {-90, 1, 3, false, 20, 300},
    };
    const int w = 5, h = 3;
    std::vector<uint32_t> p = pattern(w, h);
    for (const case_tag& c : cases) {
        reset_draw_state();
        image_handle image = image_from_pixels(w, h, p.data(), true, 0);
        if (c.centred)
            centre_image_handle(image);
        // Integer division matches the handle that centre_image_handle gives a 5×3 picture, (2,
        // 1).
        double hx = c.centred ? w / 2 : 0, hy = c.centred ? h / 2 : 0;
        set_draw_transform(c.rotation, c.sx, c.sy);
        draw_image(image, c.x, c.y, 0);
        // fmod turns -90 into 270, so the tests below see only 0, 90, 180 or 270.
        double turn = std::fmod(c.rotation + 360.0, 360.0);
        // Exact cosine and sine values for right angles, so the corners land on exact values with
        // no rounding.
        double co = turn == 0 ? 1 : turn == 180 ? -1 : 0, si = turn == 90 ? 1 : turn == 270 ? -1 : 0;
        std::vector<uint32_t> expected(screen_width * screen_height, 0u);
        for (int v = 0; v < h; ++v)
            for (int u = 0; u < w; ++u) {
                double min_x = 1e9, max_x = -1e9, min_y = 1e9, max_y = -1e9;
                // Takes the four corners of picture pixel (u, v), with k's bits choosing u or u +
                // 1 and v or v + 1. Each is made relative to the handle, scaled, rotated and moved
                // to the draw point. Right angles keep the square axis-aligned, so min and max
                // bound it exactly, even when a negative scale swaps its sides.
                for (int k = 0; k < 4; ++k) {
                    double px = (u + (k & 1) - hx) * c.sx, py = (v + (k >> 1) - hy) * c.sy;
                    double sx = c.x + co * px - si * py, sy = c.y + si * px + co * py;
                    min_x = std::min(min_x, sx), max_x = std::max(max_x, sx);
                    min_y = std::min(min_y, sy), max_y = std::max(max_y, sy);
                }
                // Fills the rows and columns whose centre d + 0.5 lies in [min, max). In case {0,
                // 2, 2} drawn at 100, pixel u = 1 spans x 102 to 104 and fills columns 102 and
                // 103.
                for (int dy = (int)std::ceil(min_y - 0.5); dy + 0.5 < max_y; ++dy)
                    for (int dx = (int)std::ceil(min_x - 0.5); dx + 0.5 < max_x; ++dx)
                        expected[dy * screen_width + dx] = p[v * w + u] & 0xFFFFFFu;
            }
        std::vector<uint32_t> got = screen();
        int wrong = 0;
        // Counts mismatches over the whole screen, so pixels drawn outside the expected squares
        // fail too.
        for (size_t i = 0; i < got.size(); ++i)
            wrong += got[i] != expected[i];
        EXPECT_EQ(wrong, 0) << "rotation " << c.rotation << " scale " << c.sx << "," << c.sy << " centred "
                            << c.centred;
    }
}

TEST_F(pictures_test, rotation_90_turns_clockwise_on_the_screen)
{
    const uint32_t row[2] = {0xFFFF0000u, 0xFF00FF00u}; // red left, green right
    image_handle image = image_from_pixels(2, 1, row, true, 0);
    set_draw_transform(90, 1, 1);
    draw_image(image, 100, 100, 0);
    // Red spans [0, 1) in x. Turned 90 degrees about the top-left handle, it covers x from 99 to
    // 100 and y from 100 to 101, which is screen pixel (99, 100). Green, spanning x 1 to 2, goes
    // to y 101; with y growing downward this is a clockwise turn.
    EXPECT_EQ(back_buffer_pixel(99, 100), 0xFF0000u);
    EXPECT_EQ(back_buffer_pixel(99, 101), 0x00FF00u) << "the right-hand pixel goes below";
}

TEST_F(pictures_test, arbitrary_rotation_keeps_the_handle_pixel_and_the_area)
{
    std::vector<uint32_t> p = pattern(41, 41);
    image_handle image = image_from_pixels(41, 41, p.data(), true, 0);
    centre_image_handle(image);
    set_draw_transform(30, 2, 2);
    draw_image(image, 320, 240, 0);
    // Screen centre (320.5, 240.5) is offset (0.5, 0.5) from the handle. Turned back 30 degrees
    // and halved, that offset is about (0.34, 0.09) in the picture, so it samples pixel (20, 20).
    EXPECT_EQ(back_buffer_pixel(320, 240), p[20 * 41 + 20] & 0xFFFFFFu);
    int lit = 0;
    for (int i = 0; i < screen_width * screen_height; ++i)
        lit += back_buffer()[i] != 0;
    // Scale 2 makes each of the 41×41 pixels cover 4 screen pixels, 6724 in all; the ragged edges
    // of the turned square are allowed 328 either way.
    EXPECT_NEAR(lit, 41 * 41 * 4, 41 * 4 * 2);
}

TEST_F(pictures_test, zero_scale_and_zero_alpha_draw_nothing)
{
    std::vector<uint32_t> p = pattern(8, 8);
    image_handle image = image_from_pixels(8, 8, p.data(), true, 0);
    // Zero horizontal scale, then full scale with alpha 0; neither draw may change a pixel.
    set_draw_scale(0, 1);
    draw_image(image, 10, 10, 0);
    set_draw_scale(1, 1);
    set_draw_alpha(0);
    draw_image(image, 10, 10, 0);
    for (int i = 0; i < screen_width * screen_height; ++i)
        ASSERT_EQ(back_buffer()[i], 0u);
}

TEST_F(pictures_test, masked_black_shows_what_is_below_and_own_alpha_blends)
{
    set_clear_colour(50, 60, 70);
    clear_screen();
    const uint32_t masked_pixels[2] = {rgb(0, 0, 0), rgb(9, 9, 9)};
    // Masked: the black pixel is skipped and the clear colour shows through.
    draw_image(image_from_pixels(2, 1, masked_pixels, false, image_masked), 0, 0, 0);
    EXPECT_EQ(back_buffer_pixel(0, 0), rgb(50, 60, 70));
    EXPECT_EQ(back_buffer_pixel(1, 0), rgb(9, 9, 9));
    // Flags 0: black is opaque and gets drawn.
    draw_image(image_from_pixels(2, 1, masked_pixels, false, 0), 0, 1, 0);
    EXPECT_EQ(back_buffer_pixel(0, 1), 0u) << "not masked: black is drawn";
    const uint32_t own_alpha[2] = {0x80000000u, 0x00FFFFFFu};
    // Black at alpha 128 and white at alpha 0, saved with their alpha.
    std::string path = saved("alpha.png", 2, 1, std::vector<uint32_t>(own_alpha, own_alpha + 2), true);
    draw_image(load_image(path, -1), 0, 2, 0);
    // Each channel halves: 50, 60 and 70 become 25, 30 and 35.
    EXPECT_EQ(back_buffer_pixel(0, 2), rgb(25, 30, 35)) << "black at alpha 128 darkens by half";
    EXPECT_EQ(back_buffer_pixel(1, 2), rgb(50, 60, 70)) << "alpha 0 leaves the background";
}

TEST_F(pictures_test, handle_is_top_left_or_the_centre)
{
    std::vector<uint32_t> p = pattern(5, 3);
    std::string path = saved("handle.png", 5, 3, p, false);
    set_auto_centre_handle(1);
    image_handle centred = load_image(path, -1);
    set_auto_centre_handle(0);
    image_handle plain = load_image(path, -1);
    draw_image(centred, 10, 10, 0); // handle (2, 1): top-left at (8, 9)
    EXPECT_EQ(back_buffer_pixel(8, 9), p[0] & 0xFFFFFFu);
    // The column left of the shifted top-left stays untouched.
    EXPECT_EQ(back_buffer_pixel(7, 9), 0u);
    draw_image(plain, 100, 100, 0);
    EXPECT_EQ(back_buffer_pixel(100, 100), p[0] & 0xFFFFFFu);
    centre_image_handle(plain);
    draw_image(plain, 200, 200, 0);
    // Centring afterwards gives the same picture the handle (2, 1), so drawn at (200, 200) its
    // top-left is (198, 199).
    EXPECT_EQ(back_buffer_pixel(198, 199), p[0] & 0xFFFFFFu);
    EXPECT_EQ(back_buffer_pixel(200, 200), p[1 * 5 + 2] & 0xFFFFFFu);
}

TEST_F(pictures_test, scale_four_about_the_centre_enlarges_around_the_handle)
{
    std::vector<uint32_t> p = pattern(8, 8);
    image_handle image = image_from_pixels(8, 8, p.data(), true, 0);
    // The 8×8 picture's handle is (4, 4). At scale 4 it lies 16 pixels in, so the top-left is
    // (304, 224) and each picture pixel fills a 4×4 block.
    centre_image_handle(image);
    set_draw_scale(4, 4);
    draw_image(image, 320, 240, 0);
    // k % 4 and k / 4 walk the 16 pixels of the block for (u, v).
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
            for (int k = 0; k < 16; ++k)
                ASSERT_EQ(back_buffer_pixel(304 + 4 * u + k % 4, 224 + 4 * v + k / 4), p[v * 8 + u] & 0xFFFFFFu);
    // 303 is just left of the block, and 336 = 304 + 32 is just right of it.
    EXPECT_EQ(back_buffer_pixel(303, 240), 0u);
    EXPECT_EQ(back_buffer_pixel(336, 240), 0u);
}

TEST_F(pictures_test, created_pictures_are_transparent_and_grab_applies_the_mask)
{
    // Width 4, height 2, two frames and the default flags.
    image_handle created = create_image(4, 2, 2, -1);
    ASSERT_TRUE(created);
    EXPECT_EQ(image_pixel(created, 3, 1), 0u);
    set_clear_colour(5, 5, 5);
    clear_screen();
    draw_image(created, 0, 0, 0);
    // Frame 1 exists and, like frame 0, draws nothing.
    draw_image(created, 0, 0, 1);
    EXPECT_EQ(back_buffer_pixel(0, 0), rgb(5, 5, 5));

    set_draw_colour(0, 0, 0);
    fill_rect(11, 20, 1, 1); // pure black in the block
    set_draw_colour(200, 100, 0);
    fill_rect(12, 20, 1, 1);
    // Copies the 4×2 block at (10, 20): (10, 20) holds the clear colour, (11, 20) black and (12,
    // 20) the orange.
    grab_back_buffer(created, 10, 20);
    // Copied pixels come back opaque.
    EXPECT_EQ(image_pixel(created, 0, 0), 0xFF050505u);
    EXPECT_EQ(image_pixel(created, 1, 0), 0u) << "black of the copy is transparent";
    EXPECT_EQ(image_pixel(created, 2, 0), 0xFFC86400u);

    // Flags 0 this time, so black is not masked.
    image_handle plain = create_image(2, 1, 1, 0);
    grab_back_buffer(plain, 11, 20);
    EXPECT_EQ(image_pixel(plain, 0, 0), 0xFF000000u) << "without the masked flag black stays";

    image_handle edge = create_image(3, 1, 1, image_masked);
    // Columns 638 and 639 are on screen; column 640 is not.
    grab_back_buffer(edge, 638, 0);
    EXPECT_EQ(image_pixel(edge, 1, 0), 0xFF050505u);
    EXPECT_EQ(image_pixel(edge, 2, 0), 0u) << "outside the buffer reads as transparent black";

    // Drawn back over another colour, the black hole shows it.
    set_clear_colour(1, 2, 3);
    clear_screen();
    // A white draw colour leaves the picture's colours as they are, as the last test shows.
    set_draw_colour(255, 255, 255);
    draw_image(created, 0, 0, 0);
    EXPECT_EQ(back_buffer_pixel(1, 0), rgb(1, 2, 3));
    EXPECT_EQ(back_buffer_pixel(2, 0), rgb(200, 100, 0));
    // A zero width, an oversized side, and total pixels over the limit each give no picture.
    EXPECT_FALSE(create_image(0, 5, 1, 0));
    EXPECT_FALSE(create_image(100000, 5, 1, 0));
    EXPECT_FALSE(create_image(16384, 4096, 1000, 0)) << "all frames together beyond the pixel limit";
}

} // namespace

namespace {

// A picture drawn in one colour, then another, then after new content was
// copied into it, shows each time what that colour and content give.
TEST_F(pictures_test, colour_changes_and_new_content_reach_the_drawn_pixels)
{
    // Masked, so both grabs below come in under the same flags.
    image_handle image = create_image(2, 1, 1, image_masked);
    set_draw_colour(100, 150, 200);
    fill_rect(0, 0, 2, 1);
    grab_back_buffer(image, 0, 0);
    set_draw_colour(128, 128, 128);
    // The draw colour scales each channel by its value over 255: 100, 150 and 200 at 128 give 50,
    // 75 and 100.
    draw_image(image, 10, 10, 0);
    EXPECT_EQ(back_buffer_pixel(10, 10), rgb(50, 75, 100));
    set_draw_colour(255, 0, 0);
    draw_image(image, 10, 11, 0);
    // Pure red keeps only the red channel, 100 × 255 / 255.
    EXPECT_EQ(back_buffer_pixel(10, 11), rgb(100, 0, 0));
    set_draw_colour(10, 20, 30);
    fill_rect(0, 0, 2, 1);
    // The new content (10, 20, 30) replaces the picture's pixels.
    grab_back_buffer(image, 0, 0);
    set_draw_colour(255, 0, 0);
    draw_image(image, 10, 12, 0);
    // Under red, the new content gives (10, 0, 0), not the old 100.
    EXPECT_EQ(back_buffer_pixel(10, 12), rgb(10, 0, 0));
    set_draw_colour(255, 255, 255);
    draw_image(image, 10, 13, 0);
    // White gives the new content itself, checked at the second pixel.
    EXPECT_EQ(back_buffer_pixel(11, 13), rgb(10, 20, 30));
}

} // namespace
