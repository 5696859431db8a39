// The content that ships with the launcher: the embedded font and pictures
// and the optional pictures in Config, as the build generates them.
#include "frontend/shadow_text.h"
#include "frontend/startup.h"
#include "platform/embedded.h"
#include "platform/pictures.h"
#include "platform/text.h"
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The folder that holds the optional Config pictures, fixed by the build through VEXA_CONFIG_DIR;
// every Config name below is joined to it with "/".
const std::string config_dir = VEXA_CONFIG_DIR;

// Registers the embedded assets at most once per test process, so that "::" names resolve; every
// helper that reads a file or loads a picture calls it first.
void register_assets_once()
{
    // The static flag is shared by all tests in the process, so whichever test runs first does the
    // registering.
    static bool done = false;
    if (!done)
        register_embedded_assets();
    done = true;
}

// The bytes of an embedded file ("::name") or of a file on disk.
std::vector<unsigned char> file_bytes(const std::string& path)
{
    register_assets_once();
    const unsigned char* data = nullptr;
    size_t size = 0;
    // Embedded names are looked up first; anything not registered falls back to the disk. A
    // missing disk file gives an empty vector, so the size assertions fail instead of reading past
    // the end.
    if (find_embedded_file(path, &data, &size))
        return std::vector<unsigned char>(data, data + size);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads four bytes starting at `at`, most significant first, as PNG and TrueType headers store
// them; the caller must make sure at + 3 is inside the vector. Example: bytes 00 00 01 A4 give
// 420.
uint32_t big_endian(const std::vector<unsigned char>& b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Loads a picture in image_masked mode. The pictures carry no alpha channel (the first test checks
// this), so any transparency the other tests find comes from this loading mode.
image_handle picture(const std::string& path)
{
    register_assets_once();
    return load_image(path, image_masked);
}

bool transparent(const image_handle& image, int x, int y)
{
    // The alpha sits in the top byte of a pixel, and only alpha 0 counts as transparent.
    return (image_pixel(image, x, y) >> 24) == 0;
}

int brightness(const image_handle& image, int x, int y)
{
    uint32_t p = image_pixel(image, x, y);
    // The plain mean of the three lower bytes, from 0 to 255. Example: 0x00FF8000 gives (255 + 128
    // + 0) / 3 = 127.
    return int(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
}

// ---- File kind ----

struct picture_file_tag {
    // Names that start with "::" are embedded and used as they are; the others are looked up in
    // config_dir by full_path.
    const char* path; // embedded name, or a name in Config
    int width, height;
};

// The width and height of each entry are compared with the PNG header and with the decoded image.
const picture_file_tag picture_files[] = {
    {"::logo.png", 420, 236},    {"::console_skin.png", 640, 480}, {"::backdrop.png", 640, 480},
    {"::icon.png", 64, 64},      {"backskin1.png", 640, 480},      {"backskin2.png", 640, 480},
    {"backskin3.png", 640, 480}, {"backskin4.png", 640, 480},      {"backskin5.png", 640, 480},
    {"backskin6.png", 640, 480}, {"backskin7.png", 640, 480},      {"backskin8.png", 640, 480},
    {"backdrop.png", 640, 480},
};

std::string full_path(const char* path)
{
    std::string p = path;
    // rfind with position 0 matches only at the start, so this is a starts-with test. Example:
    // "backskin3.png" becomes config_dir + "/backskin3.png".
    return p.rfind("::", 0) == 0 ? p : config_dir + "/" + p;
}

TEST(ContentPictures, AreEightBitRgbPngsWithoutAlphaOfTheirSize)
{
    for (const picture_file_tag& f : picture_files) {
        SCOPED_TRACE(f.path);
        std::vector<unsigned char> b = file_bytes(full_path(f.path));
        // 33 bytes cover the 8-byte signature, the IHDR length and type (8), its 13 data bytes and
        // its CRC (4), so every offset read below is in range.
        ASSERT_GE(b.size(), 33u);
        const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        EXPECT_TRUE(std::equal(signature, signature + 8, b.begin()));
        // The first chunk's 4-byte length sits at 8 to 11, so its type is found at 12 to 15.
        EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "IHDR");
        EXPECT_EQ(big_endian(b, 16), uint32_t(f.width));
        EXPECT_EQ(big_endian(b, 20), uint32_t(f.height));
        EXPECT_EQ(b[24], 8) << "bit depth";
        EXPECT_EQ(b[25], 2) << "colour type: RGB, no alpha channel";
        image_handle image = picture(full_path(f.path));
        ASSERT_NE(image, nullptr) << "decodes";
        EXPECT_EQ(image_width(image), f.width);
        EXPECT_EQ(image_height(image), f.height);
    }
}

TEST(ContentPictures, EmbeddedFontIsATrueTypeFileThatLoads)
{
    std::vector<unsigned char> b = file_bytes(embedded_font_name);
    ASSERT_GE(b.size(), 12u);
    // An sfnt version of 0x00010000 marks TrueType outlines.
    EXPECT_EQ(big_endian(b, 0), 0x00010000u) << "TrueType outlines";
    register_assets_once();
    EXPECT_NE(load_font(embedded_font_name, 22, font_style_smooth), nullptr);
}

// ---- Console skins ----

// Everything the screens draw before the console must show through it: the
// carousel (titles at y 146, screenshots 204x154 about y 262, neighbours
// either side), the score line at y 350, menu and settings rows, the hint band.
struct area_tag {
    const char* what;
    // Both corners belong to the area, so a loop runs from x0 to x1 included.
    int x0, y0, x1, y1; // inclusive
};

// The areas overlap; each is checked on its own, so a failure names the part of the screen that is
// covered.
const area_tag see_through[] = {
    {"carousel, rows and score line", 16, 104, 623, 386},
    {"centred game's frame", 218, 185, 421, 338},
    {"hint band", 10, 112, 629, 131},
};

// The Game Select zone spans both arrow keys, 22 to 242.
const area_tag controls[] = {
    {"previous arrow", 22, 404, 84, 434},
    {"next arrow", 180, 404, 242, 434},
    {"Game Select zone", 22, 404, 242, 434},
    {"button zone", 268, 402, 614, 460},
};

std::vector<std::string> skin_paths()
{
    // The embedded default skin followed by backskin1 to backskin8 from Config: nine paths.
    std::vector<std::string> paths = {embedded_skin_name};
    for (int k = 1; k <= 8; ++k)
        paths.push_back(config_dir + "/backskin" + std::to_string(k) + ".png");
    return paths;
}

TEST(ConsoleSkins, ScreenOpeningIsTransparentAndEverythingElseOpaque)
{
    for (const std::string& path : skin_paths()) {
        SCOPED_TRACE(path);
        image_handle skin = picture(path);
        ASSERT_NE(skin, nullptr);
        for (const area_tag& a : see_through) {
            int opaque = 0;
            for (int y = a.y0; y <= a.y1; ++y)
                for (int x = a.x0; x <= a.x1; ++x)
                    opaque += !transparent(skin, x, y);
            EXPECT_EQ(opaque, 0) << a.what;
        }
        // Outside the opening's bounds (x 6..633, y 100..392) nothing is pure black.
        int holes = 0;
        // The excluded rectangle, x 6 to 633 and y 100 to 392, holds every see_through area (the
        // widest reach x 10 to 629 and y 104 to 386). Every other pixel of the 640x480 skin must
        // be opaque.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                if (x < 6 || x > 633 || y < 100 || y > 392)
                    holes += transparent(skin, x, y);
        EXPECT_EQ(holes, 0);
    }
}

TEST(ConsoleSkins, ControlsArePaintedOverTheHitZones)
{
    for (const std::string& path : skin_paths()) {
        SCOPED_TRACE(path);
        image_handle skin = picture(path);
        ASSERT_NE(skin, nullptr);
        for (const area_tag& a : controls) {
            int holes = 0;
            for (int y = a.y0; y <= a.y1; ++y)
                for (int x = a.x0; x <= a.x1; ++x)
                    holes += transparent(skin, x, y);
            EXPECT_EQ(holes, 0) << a.what;
        }
        // A round button stands out from the label panel under it, and the
        // arrows' marks from their keys.
        for (int k = 0; k < 5; ++k) {
            // The five button centres are 71 pixels apart: 299, 370, 441, 512 and 583.
            int cx = 299 + 71 * k;
            // y 413 lies on the button and y 452 on the label panel below it.
            EXPECT_GT(std::abs(brightness(skin, cx, 413) - brightness(skin, cx, 452)), 25) << "button " << k;
            // 71 / 2 is 35 in integer division, so the sample falls halfway to the neighbouring
            // button. Example: button 0 at x 299 is compared with x 264.
            EXPECT_GT(std::abs(brightness(skin, cx, 413) - brightness(skin, cx - 71 / 2, 413)), 10)
                << "button " << k << " against the gap beside it";
        }
        // 53 and 211 are the middles of the two arrow zones, 22 to 84 and 180 to 242.
        for (int ax : {53, 211})
            EXPECT_GT(std::abs(brightness(skin, ax, 419) - brightness(skin, ax, 407)), 25) << "arrow at " << ax;
    }
}

TEST(ConsoleSkins, LabelsSitOnADarkPanel)
{
    // Button labels (y 440, yellow or red with a grey shadow) and "Game Select"
    // at (82, 445) are drawn over the skin: the panel under them stays dark.
    for (const std::string& path : skin_paths()) {
        SCOPED_TRACE(path);
        image_handle skin = picture(path);
        ASSERT_NE(skin, nullptr);
        long sum = 0, count = 0;
        // Each of the 25 rows adds 105 + 339 pixels, so count ends at 11100.
        for (int y = 442; y <= 466; ++y) {
            for (int x = 82; x <= 186; ++x, ++count)
                sum += brightness(skin, x, y);
            for (int x = 272; x <= 610; ++x, ++count)
                sum += brightness(skin, x, y);
        }
        // The mean brightness over both label strips must stay below 70.
        EXPECT_LT(sum / count, 70);
    }
}

TEST(ConsoleSkins, EachNamedSkinHasItsOwnLook)
{
    std::vector<std::string> paths = skin_paths();
    std::vector<image_handle> skins;
    for (const std::string& p : paths)
        skins.push_back(picture(p));
    for (size_t i = 0; i < skins.size(); ++i)
        for (size_t j = i + 1; j < skins.size(); ++j) {
            // The check is made per pair, so a skin that failed to load stops the test before
            // image_pixel is called on it.
            ASSERT_TRUE(skins[i] && skins[j]);
            int differ = 0, total = 0;
            // Only the top 100 rows are compared, on every second pixel: 50 x 320 = 16000 samples
            // per pair. With nine skins that makes 36 pairs.
            for (int y = 0; y < 100; y += 2)
                for (int x = 0; x < 640; x += 2, ++total)
                    differ += image_pixel(skins[i], x, y) != image_pixel(skins[j], x, y);
            EXPECT_GT(differ, total / 2) << paths[i] << " and " << paths[j];
        }
}

// ---- Backdrops and logo ----

TEST(Backdrops, CoverTheWindowAndReadAtEveryBrightness)
{
    image_handle def = picture(embedded_backdrop_name), custom = picture(config_dir + "/backdrop.png");
    ASSERT_TRUE(def && custom);
    int same = 0;
    for (const image_handle& b : {def, custom}) {
        long sum = 0;
        int holes = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                holes += transparent(b, x, y);
                sum += brightness(b, x, y);
            }
        EXPECT_EQ(holes, 0);
        // Tinted down to 55/255 the picture still shows; at full brightness it
        // does not drown the screen's texts.
        long mean = sum / (640 * 480);
        // With integer division this needs a mean of at least 61: 61 * 55 / 255 = 13, while 60
        // gives 12.
        EXPECT_GT(mean * 55 / 255, 12);
        EXPECT_LT(mean, 170);
    }
    for (int y = 0; y < 480; y += 4)
        for (int x = 0; x < 640; x += 4)
            same += image_pixel(def, x, y) == image_pixel(custom, x, y);
    // Every fourth pixel in both directions gives 160 x 120 = 19200 samples, so fewer than 1920 of
    // them (10%) may match.
    EXPECT_LT(same, 640 * 480 / 16 / 10) << "the custom backdrop differs from the default";
}

TEST(Logo, EmblemIsOpaqueOnATransparentGround)
{
    image_handle logo = picture(embedded_logo_name), icon = picture(embedded_icon_name);
    ASSERT_TRUE(logo && icon);
    EXPECT_TRUE(transparent(logo, 0, 0));
    // (419, 235) is the last pixel of the 420x236 logo.
    EXPECT_TRUE(transparent(logo, 419, 235));
    int opaque = 0;
    for (int y = 60; y < 165; ++y)
        for (int x = 44; x < 376; ++x)
            opaque += !transparent(logo, x, y);
    // The badge rectangle is x 44 to 375 and y 60 to 164: 332 x 105 = 34860 pixels, all of which
    // must be opaque.
    EXPECT_EQ(opaque, 332 * 105) << "no holes in the badge";
    EXPECT_FALSE(transparent(icon, 32, 32));
}

// ---- Screen texts with the embedded font at 22 pixels ----

struct text_space_tag {
    std::string text;
    int x; // left edge, or the centre when centred
    bool centred;
    // The value 640 here marks the hint band, which is allowed to start at x 0 as well.
    int right; // the text must end at or before this x (exclusive end)
};

// Inside the console's screen opening: x 6 to 633.
const int open_left = 6, open_right = 634;

std::vector<text_space_tag> screen_texts()
{
    // Texts that show a number spell it at its longest, such as the lowest int32 score or 100%, so
    // the widths measured are upper bounds.
    std::vector<text_space_tag> t = {
        // Game select screen.
        {"Click Here To Download Games To Vexa Arcade Now!", 80, false, open_right},
        {"You don't have any games installed!", 320, true, open_right},
        {"Top Score: -2147483648 ... WWW", 320, true, open_right},
        {"Game Select", 82, false, 243},
        // Confirmation screens: the confirm box at x 240 ends before "Cancel" at 340.
        {"Delete", 240, false, 340},
        {"Update", 240, false, 340},
        {"Reset", 240, false, 340},
        {"Cancel", 340, false, open_right},
        {"Update The Game Directory?", 320, true, open_right},
        // Settings pages.
        {"Sound and Music Settings (arcade only)", 320, true, open_right},
        {"Sound and Game Pad Settings", 320, true, open_right},
        {"Game Pad Calibration Settings", 320, true, open_right},
        {"Game Pad Test/Calibration", 320, true, open_right},
        {"Exit Sound Settings", 320, true, open_right},
        {"Sound Volume: 100%", 320, true, open_right},
        {"Music Volume: 100%", 320, true, open_right},
        {"Game Graphics: 16 Bit", 320, true, open_right},
        {"Game Display: Full Screen", 320, true, open_right},
        {"Arcade BackDrop: Classic", 320, true, open_right},
        {"BackDrop Brightness: 255", 320, true, open_right},
        {"Return To Main Menu", 320, true, open_right},
        {"Test Game Pads", 320, true, open_right},
        {"Calibrate Game Pads", 320, true, open_right},
        {"Save Settings & Exit", 320, true, open_right},
        {"Please Plug In 1 or 2 Game Pads", 360, false, open_right},
        {"Game Pads Found: 8", 463, false, open_right},
        // Calibration and test pages.
        {"Adjust/Calibrate Game Pad #2", 320, true, open_right},
        {"Game Pad Test - Move White Box(s) In All Directions", 320, true, open_right},
        {"HOLD D-Pad or Analog Stick LEFT and Tap Button 1", 320, true, open_right},
        {"HOLD D-Pad or Analog Stick RIGHT and Tap Button 1", 320, true, open_right},
        {"HOLD D-Pad or Analog Stick UP and Tap Button 1", 320, true, open_right},
        {"HOLD D-Pad or Analog Stick DOWN and Tap Button 1", 320, true, open_right},
        {"X=-3.05185094e-05  Y=-3.05185094e-05", 320, true, open_right},
        {"Restore Default Settings (BTN 2)", 320, true, open_right},
        {"Exit Game Pad Test (BTN 2)", 320, true, open_right},
        // Initials entry.
        {"- New Top Score! - Enter Your Initials -", 320, true, open_right},
        {"Initials >> WWW", 260, false, open_right},
        {"Main Menu", 320, true, open_right},
    };
    // Nine console names, one per path that skin_paths returns.
    const char* const skins[] = {"Classic", "Graphite", "Cammo",   "Flower", "Digital",
                                 "Mobile",  "Wood",     "Nuclear", "Hazzard"};
    for (const char* s : skins)
        t.push_back({std::string("Arcade Console: ") + s, 320, true, open_right});
    for (int k = 0; k < 5; ++k)
        t.push_back({main_menu_labels[k], 320, true, open_right});
    // The hint band spans the window.
    for (int k = 0; k < 12; ++k)
        t.push_back({hint_texts[k], 320, true, 640});
    return t;
}

TEST(ScreenTexts, FitTheirSpaceWithTheEmbeddedFont)
{
    register_assets_once();
    font_handle font = load_font(embedded_font_name, 22, font_style_smooth);
    ASSERT_NE(font, nullptr);
    set_font(font);
    EXPECT_LE(font_line_height(), 30) << "rows 30 pixels apart do not overlap";
    for (const text_space_tag& t : screen_texts()) {
        int w = measure_text_width(t.text);
        // A centred text starts half its width left of x. Example: w 300 at 320 starts at 170 and
        // ends at 470.
        int left = t.centred ? t.x - w / 2 : t.x;
        // Only hint-band entries may reach the window's left edge; all others must stay inside the
        // opening.
        int left_limit = t.right == 640 ? 0 : open_left;
        EXPECT_GT(w, 0) << t.text;
        EXPECT_GE(left, left_limit) << t.text << " is " << w << " wide";
        EXPECT_LE(left + w, t.right) << t.text << " is " << w << " wide";
    }
    // Button labels centred 71 pixels apart must not run into each other.
    for (int k = 0; k < 5; ++k) {
        int w = measure_text_width(select_button_labels[k]);
        // A label narrower than 67 leaves at least 4 pixels between neighbours whose centres are
        // 71 apart.
        EXPECT_LT(w, 71 - 4) << select_button_labels[k];
        // The last centre is 583. Example: w 66 starts at 550 and ends at 616, inside the window.
        EXPECT_LE(299 + 71 * k - w / 2 + w, 640) << select_button_labels[k];
    }
    set_font(nullptr);
}

TEST(ScreenTexts, FixedPlaceTextsShowThroughEverySkin)
{
    // Texts placed by their left edge must not run under the skin's frame.
    register_assets_once();
    font_handle font = load_font(embedded_font_name, 22, font_style_smooth);
    ASSERT_NE(font, nullptr);
    set_font(font);
    // These positions repeat the left edges used in screen_texts (80, 360 and 463), with the row
    // each text is drawn on.
    struct placed_tag {
        const char* text;
        int x, y;
    } placed[] = {{"Click Here To Download Games To Vexa Arcade Now!", 80, 230},
                  {"Please Plug In 1 or 2 Game Pads", 360, 360},
                  {"Game Pads Found: 8", 463, 360}};
    int height = font_line_height();
    for (const std::string& path : skin_paths()) {
        image_handle skin = picture(path);
        ASSERT_NE(skin, nullptr);
        for (const placed_tag& p : placed) {
            int w = measure_text_width(p.text), covered = 0;
            // The box is the text's measured width by one font line height; x stops at 640 so that
            // no read goes past the skin's width.
            for (int y = p.y; y < p.y + height; ++y)
                for (int x = p.x; x < p.x + w && x < 640; ++x)
                    covered += !transparent(skin, x, y);
            EXPECT_EQ(covered, 0) << p.text << " on " << path;
        }
    }
    set_font(nullptr);
}

} // namespace
