// The settings pages in-process: each page's rows and heading as drawn, the
// pointed row's range of y and the highlight band, cycling values (also from
// out-of-range values), the volumes, the display page's pictures and saving,
// the pad menu's count line and the transitions between pages.
#include <limits>
#include <string>
#include <vector>

#include "menus_fixture.h"

namespace {

using namespace menus_fixture;

// Runs the settings screen one frame at a time against expected drawings. Row k of any page starts
// at y = title_y + 40 + 30k, and the helpers below build clicks and expected frames from that same
// layout.
class settings_pages_test : public screen_test {
protected:
    // Only sets the globals that settings_screen reads; no frame is drawn until run_screen is
    // called.
    void open_page(settings_page_tag page, int title_y, const std::string& title)
    {
        current_screen = settings_pages;
        settings_page = page;
        settings_title_y = title_y;
        settings_title = title;
    }

    // The draw state is reset first, so a snapshot taken afterwards holds only the frame drawn by
    // this call.
    void run_screen()
    {
        reset_draw_state();
        settings_screen();
    }

    // A click in the middle of row k of the current page.
    void click_row(int k, int x = 320)
    {
        // Example with title_y 180 and k 2: y = 180 + 40 + 60 + 10 = 290, which lies inside row
        // 2's range of 280 to 309 in the pointed-row table below.
        click_at(x, settings_title_y + 40 + 30 * k + 10);
        run_screen();
    }

    // What a page of rows should look like, row `lit` highlighted.
    static buffer_tag page_drawing(const std::string& title, int title_y, const std::vector<std::string>& rows,
                                   int lit, const std::function<void()>& extra = nullptr)
    {
        // The expected frame is drawn with the same heading and centred-text helpers. Each row
        // sits 30 lines below the last and is lit only when its index equals lit, so lit -1 lights
        // none. The extra callback draws anything that comes after the rows.
        return drawing_of([&] {
            heading(title, title_y);
            for (size_t k = 0; k < rows.size(); ++k)
                centred_text(rows[k], title_y + 40 + 30 * static_cast<int>(k), static_cast<int>(k) == lit);
            if (extra)
                extra();
        });
    }

    // Runs one frame and requires the snapshot to match the expected drawing with zero differing
    // pixels; where labels the failing case.
    void expect_page(const std::string& title, int title_y, const std::vector<std::string>& rows, int lit,
                     const std::string& where, const std::function<void()>& extra = nullptr)
    {
        run_screen();
        EXPECT_EQ(differences(snapshot(), page_drawing(title, title_y, rows, lit, extra)), 0) << where;
    }

    // A 640x480 opaque picture of one colour written as a PNG file.
    void write_picture(const std::string& relative, uint32_t argb)
    {
        // Every one of the 640x480 pixels gets the same argb value. The save is asserted to return
        // 1.
        std::vector<uint32_t> pixels(640 * 480, argb);
        ASSERT_EQ(save_png((root / relative).string(), 640, 480, pixels.data(), false), 1);
    }
};

// These are the sound and pad menu's rows in their order, so the row index used by clicks and lit
// values is their position here.
const std::vector<std::string> sound_pad_rows = {"Sound and Music Settings", "Game Pad Calibration Settings",
                                                 "Return To Main Menu"};

// ---- rows, ranges and bands ------------------------------------------------

TEST_F(settings_pages_test, PointedRowFollowsYWithTruncationTowardZero)
{
    // With title_y 180 the rows begin at y 220. The expected values match (y - 220) / 30 with C++
    // truncation toward zero. y 191 gives -29/30 = 0, so row 0 reaches 29 lines higher than the
    // other rows. y 190 gives -1 and y 310 gives 3, and both lie outside the three rows, so
    // nothing is lit.
    open_page(sound_pad_menu, 180, "Sound and Game Pad Settings");
    const int lit_cases[][2] = {{190, -1}, {191, 0}, {219, 0}, {249, 0}, {250, 1}, {279, 1},
                                {280, 2},  {309, 2}, {310, -1}, {400, -1}, {0, -1}};
    for (const auto& c : lit_cases) {
        point_at(320, c[0]);
        expect_page("Sound and Game Pad Settings", 180, sound_pad_rows, c[1], "y " + std::to_string(c[0]));
    }
}

TEST_F(settings_pages_test, BandsAreMeasuredOnTheirPagesFixedRows)
{
    // Each case gives a page with its heading y, the text whose centred start is the band's left
    // edge, the text whose width sets the band's right edge, and the row at whose y the pointer is
    // placed.
    struct band_case {
        settings_page_tag page;
        int title_y;
        const char* left_text;
        const char* right_text;
        int row;
    };
    // The edge texts need not be the pointed row's own. On the sound and pad menu, row 1 is
    // expected lit from where "Return To Main Menu" would start, for the width of "Game Pad
    // Calibration Settings". Only the display page's first row uses a bare label.
    const band_case cases[] = {
        {sound_page, 180, "Exit Sound Settings", "Exit Sound Settings", 0},
        {sound_pad_menu, 180, "Return To Main Menu", "Game Pad Calibration Settings", 1},
        {pad_menu, 180, "Calibrate Game Pads", "Calibrate Game Pads", 2},
        // The first row of the display page: "Game Display: " alone.
        {display_page, 150, "Game Display: ", "Game Display: ", 0},
        // The others: the whole second row (d_win 1 shows "Windowed").
        {display_page, 150, "Game Display: Windowed", "Game Display: Windowed", 3},
    };
    // With d_win 1 the display page's second row reads "Game Display: Windowed", which is the text
    // the last case measures.
    settings.d_win = 1;
    for (const band_case& c : cases) {
        open_page(c.page, c.title_y, "Heading");
        const int left = 320 - measure_text_width(c.left_text) / 2;
        const int right = left + measure_text_width(c.right_text);
        const int y = c.title_y + 40 + 30 * c.row;
        // Both measured edges must count as inside the band, and one pixel beyond either edge must
        // not.
        const int spots[][2] = {{left, 1}, {right, 1}, {left - 1, 0}, {right + 1, 0}};
        for (const auto& spot : spots) {
            point_at(spot[0], y);
            run_screen();
            const buffer_tag shown = snapshot();
            // Only the row's own colour tells: compare with the screen's own
            // frame with the pointer far off to the side.
            point_at(5, y);
            run_screen();
            // Any differing pixel between the two frames means the pointed spot highlighted the
            // row.
            const bool lit = differences(shown, snapshot()) != 0;
            EXPECT_EQ(lit, spot[1] == 1) << "page " << c.page << " row " << c.row << " x " << spot[0];
        }
    }
}

TEST_F(settings_pages_test, AClickActsOnThePointedRowAtAnyX)
{
    open_page(sound_page, 180, "Sound and Music Settings (arcade only)");
    // The pointer at x 10 is far left of the row's text, yet the click still steps the sound value
    // from 3 to 4.
    settings.s_val = 3;
    click_row(0, 10);
    EXPECT_EQ(settings.s_val, 4);
    // 29 lines above the first row still name it; 30 do not.
    click_at(600, 220 - 29);
    run_screen();
    EXPECT_EQ(settings.s_val, 5);
    click_at(600, 220 - 30);
    run_screen();
    EXPECT_EQ(settings.s_val, 5);
    // The click that named no row led nowhere, so the page is still the sound page.
    EXPECT_EQ(settings_page, sound_page);
}

TEST_F(settings_pages_test, ClickClearsTheMouseButtons)
{
    open_page(sound_page, 180, "Heading");
    // y 190 is 30 lines above the first row, so this press names no row. The test only checks that
    // one frame clears the held button.
    point_at(320, 190);
    push_left_button(true);
    poll_window_messages();
    ASSERT_EQ(mouse_held(mouse_left), 1);
    // After a single frame mouse_held reads 0, although no release was pushed.
    run_screen();
    EXPECT_EQ(mouse_held(mouse_left), 0);
}

// ---- sound page --------------------------------------------------------------

TEST_F(settings_pages_test, SoundPageShowsTheVolumesAndFallsBackForValuesOutOfRange)
{
    struct shown_case {
        int s_val, m_val;
        const char* sound;
        const char* music;
    };
    const shown_case cases[] = {
        {10, 3, "100%", "30%"}, {0, 10, "Off", "100%"}, {15, -4, "100%", "Off"}, {1, 9, "10%", "90%"}};
    open_page(sound_page, 180, "Sound and Music Settings (arcade only)");
    // The pointer rests at (5, 5), outside every row, so the expected frame lights no row.
    point_at(5, 5);
    for (const shown_case& c : cases) {
        settings.s_val = c.s_val;
        settings.m_val = c.m_val;
        expect_page("Sound and Music Settings (arcade only)", 180,
                    {std::string("Sound Volume: ") + c.sound, std::string("Music Volume: ") + c.music,
                     "Exit Sound Settings"},
                    -1, c.sound);
    }
}

TEST_F(settings_pages_test, EffectsVolumeStepsAndClicksAtTheNewVolume)
{
    struct step_case {
        int from, to;
        float volume;
        int sound;
    };
    // A click moves the step up by one and wraps 10 to 0. Any value outside 0 to 10 goes to 0.
    // snd_vol becomes step / 10, and the click is heard at that volume: from 4 the step becomes 5,
    // the volume 0.5, and the click about click_level / 2.
    const step_case cases[] = {
        {10, 0, 0.0f, 0},
        {0, 1, 0.1f, click_level / 10},
        {4, 5, 0.5f, click_level / 2},
        {9, 10, 1.0f, click_level},
        {15, 0, 0.0f, 0},  // out of range: back to Off
        {-3, 0, 0.0f, 0},
    };
    open_page(sound_page, 180, "Sound and Music Settings (arcade only)");
    for (const step_case& c : cases) {
        settings.s_val = c.from;
        click_row(0);
        EXPECT_EQ(settings.s_val, c.to) << c.from;
        EXPECT_FLOAT_EQ(settings.snd_vol, c.volume) << c.from;
        // A tolerance of 2 allows for rounding when the click level is scaled.
        EXPECT_NEAR(heard(), c.sound, 2) << c.from;
    }
}

TEST_F(settings_pages_test, MusicVolumeAppliesToThePlayingMusicWithoutAClick)
{
    constexpr int music_level = 8000;
    // The music volume starts at full, so the first mix before any change would carry music_level
    // unscaled.
    settings.mus_vol = 1.0f;
    music_sound = level_sound(music_level, 1);
    start_music();
    open_page(sound_page, 180, "Sound and Music Settings (arcade only)");
    // The same stepping rule as the sound row: 10 wraps to 0, and -2 and 11 fall back to 0.
    const int steps[][2] = {{10, 0}, {0, 1}, {5, 6}, {-2, 0}, {11, 0}};
    for (const auto& step : steps) {
        settings.m_val = step[0];
        click_row(1);
        EXPECT_EQ(settings.m_val, step[1]);
        EXPECT_FLOAT_EQ(settings.mus_vol, step[1] / 10.0f);
        EXPECT_EQ(is_channel_playing(music_channel), 1) << "the music goes on, also at Off";
        // Room for 16 frames of two shorts each.
        std::vector<short> out(2 * 16);
        mix_audio(out.data(), 16);
        // Example from 5 to 6: 8000 * 6 / 10 = 4800 in the first sample. Any click mixed over the
        // music would move it away from that value.
        EXPECT_NEAR(out[0], music_level * step[1] / 10, 2) << "no click over the music";
    }
    // music_sound is global, so the handle is cleared before the test ends.
    music_sound = nullptr;
}

// ---- display page ------------------------------------------------------------

std::vector<std::string> display_rows(const char* depth, const char* mode, const char* skin, const char* backdrop,
                                      int brightness)
{
    // The display page's six rows in order; the brightness is printed as a plain integer.
    return {std::string("Game Graphics: ") + depth,
            std::string("Game Display: ") + mode,
            std::string("Arcade Console: ") + skin,
            std::string("Arcade BackDrop: ") + backdrop,
            "BackDrop Brightness: " + std::to_string(brightness),
            "Return To Main Menu"};
}

TEST_F(settings_pages_test, DisplayPageShowsItsValueLabels)
{
    struct shown_case {
        int g_dpth, d_win, a_skin, b_drp, bbr;
        std::vector<std::string> rows;
    };
    // Out-of-range values clamp to the nearest label: g_dpth 7 shows 32 Bit and -5 shows 16 Bit,
    // a_skin 12 shows the last skin and -2 the first, b_drp 9 shows Custom and -1 Classic.
    // Brightness is printed unchanged.
    const shown_case cases[] = {
        {0, 0, 0, 0, 55, display_rows("16 Bit", "Full Screen", "Classic", "Classic", 55)},
        {1, 1, 8, 1, 255, display_rows("32 Bit", "Windowed", "Hazzard", "Custom", 255)},
        {0, 1, 2, 0, 135, display_rows("16 Bit", "Windowed", "Cammo", "Classic", 135)},
        // Values out of range show the nearest label.
        {7, -1, 12, 9, 250, display_rows("32 Bit", "Full Screen", "Hazzard", "Custom", 250)},
        {-5, 3, -2, -1, 0, display_rows("16 Bit", "Windowed", "Classic", "Classic", 0)},
    };
    open_page(display_page, 150, "Customize Display Settings");
    point_at(5, 5);
    for (const shown_case& c : cases) {
        settings.g_dpth = c.g_dpth;
        settings.d_win = c.d_win;
        settings.a_skin = c.a_skin;
        settings.b_drp = c.b_drp;
        settings.bbr = c.bbr;
        expect_page("Customize Display Settings", 150, c.rows, -1, c.rows[2]);
    }
    const char* const skins[] = {"Classic", "Graphite", "Cammo", "Flower", "Digital",
                                 "Mobile",  "Wood",     "Nuclear", "Hazzard"};
    // A default record shows 16 Bit, Full Screen, the Classic backdrop and brightness 0, as the
    // expected rows below say.
    settings = settings_tag();
    // Each skin value from 0 to 8 indexes the skins table directly.
    for (int skin = 0; skin <= 8; ++skin) {
        settings.a_skin = skin;
        expect_page("Customize Display Settings", 150,
                    display_rows("16 Bit", "Full Screen", skins[skin], "Classic", 0), -1, skins[skin]);
    }
}

struct cycle_case {
    int row;
    // A pointer to member lets one table step any of the page's integer fields.
    int settings_tag::*field;
    int from, to;
};

TEST_F(settings_pages_test, DisplayValuesCycleWithAClick)
{
    // g_dpth, d_win and b_drp toggle between 0 and 1. a_skin counts 0 to 8 and wraps to 0, and any
    // out-of-range value also goes to 0. Brightness climbs by 20 and goes to 55 whenever the step
    // would pass 255: 235 gives 255, while 240 and 250 give 55. 0 gives 20.
    const cycle_case cases[] = {
        {0, &settings_tag::g_dpth, 0, 1},  {0, &settings_tag::g_dpth, 1, 0},  {0, &settings_tag::g_dpth, 5, 0},
        {0, &settings_tag::g_dpth, -5, 0}, {1, &settings_tag::d_win, 0, 1},   {1, &settings_tag::d_win, 1, 0},
        {2, &settings_tag::a_skin, 0, 1},  {2, &settings_tag::a_skin, 7, 8},  {2, &settings_tag::a_skin, 8, 0},
        {2, &settings_tag::a_skin, 12, 0}, {2, &settings_tag::a_skin, -2, 0}, {3, &settings_tag::b_drp, 0, 1},
        {3, &settings_tag::b_drp, 1, 0},   {4, &settings_tag::bbr, 55, 75},   {4, &settings_tag::bbr, 235, 255},
        {4, &settings_tag::bbr, 255, 55},  {4, &settings_tag::bbr, 250, 55},  {4, &settings_tag::bbr, 0, 20},
        {4, &settings_tag::bbr, 240, 55},
        // A hand-edited brightness at the top of the integer range climbs no further.
        {4, &settings_tag::bbr, std::numeric_limits<int>::max(), 55},
    };
    open_page(display_page, 150, "Customize Display Settings");
    for (const cycle_case& c : cases) {
        // The start value is written through the member pointer into the global settings record.
        settings.*c.field = c.from;
        click_row(c.row);
        EXPECT_EQ(settings.*c.field, c.to) << "row " << c.row << " from " << c.from;
        // Every value change plays the click at full click_level and stays on the settings pages.
        EXPECT_EQ(heard(), click_level) << "row " << c.row;
        EXPECT_EQ(current_screen, settings_pages);
        EXPECT_EQ(file_of("Config/settings.cfg"), "<missing>") << "only the last row saves";
    }
}

TEST_F(settings_pages_test, ReturnToMainMenuSavesOnTheDisplayPageOnly)
{
    open_page(sound_pad_menu, 180, "Sound and Game Pad Settings");
    // Row 2 of the sound and pad menu returns to the main menu without writing any settings file.
    click_row(2);
    EXPECT_EQ(current_screen, main_menu);
    EXPECT_EQ(heard(), click_level);
    EXPECT_EQ(file_of("Config/settings.cfg"), "<missing>");

    open_page(display_page, 150, "Customize Display Settings");
    settings.bbr = 175;
    settings.a_skin = 4;
    // Row 5 is the display page's Return To Main Menu row.
    click_row(5);
    EXPECT_EQ(current_screen, main_menu);
    EXPECT_EQ(settings_page, display_page) << "the page is kept for the next opening";
    EXPECT_EQ(heard(), click_level);
    const std::string saved = file_of("Config/settings.cfg");
    // 72 bytes is 18 four-byte integers, the same size as the file written by settings_test.cpp.
    ASSERT_EQ(saved.size(), 72u);
    const settings_tag kept = settings;
    // Resetting to defaults before loading proves that the brightness and skin really came from
    // the file.
    settings = settings_tag();
    settings_tag::load_file();
    EXPECT_EQ(settings.bbr, 175);
    EXPECT_EQ(settings.a_skin, 4);
    EXPECT_EQ(settings.s_val, kept.s_val);
    // Bytes 28 to 31 hold the eighth integer, the launch flag, and saving from this menu stores 0
    // there.
    EXPECT_EQ(file_of("Config/settings.cfg").substr(28, 4), fixture::le_bytes({0})) << "launch flag 0";
}

// ---- display page pictures -------------------------------------------------

class display_pictures : public settings_pages_test {
protected:
    // Config holds two decodable skins of distinct colours, a skin file that is not a picture, a
    // folder named as a skin file and a custom backdrop. No backskin5.png is written.
    void SetUp() override
    {
        settings_pages_test::SetUp();
        open_page(display_page, 150, "Customize Display Settings");
        write_picture("Config/backskin1.png", 0xff20c040);
        write_picture("Config/backskin3.png", 0xffc02040);
        fixture::write_bytes(root / "Config/backskin2.png", "not a picture at all");
        fixture::fs::create_directories(root / "Config/backskin4.png");
        write_picture("Config/backdrop.png", 0xff3050a0);
    }

    // The console's colour where it is drawn as the frame loop draws it.
    static uint32_t console_colour_at(int x, int y)
    {
        reset_draw_state();
        // Drawn at the window's centre as the frame loop draws it; the colour is then read from
        // the back buffer.
        draw_image(console_image, 320, 240, 0);
        return back_buffer_pixel(x, y);
    }

    static uint32_t embedded_colour_at(const char* name, int x, int y)
    {
        // The embedded picture of that name is decoded here so its colour can be compared with
        // what the click loaded.
        const image_handle picture = load_image(name, -1);
        return image_pixel(picture, x, y) & 0xffffff;
    }
};

TEST_F(display_pictures, SkinFollowsTheValueWithItsFileOrTheEmbeddedSkin)
{
    struct skin_case {
        int from;
        uint32_t colour;  // 0: the embedded skin
    };
    // A click steps a_skin first, and the new value n picks Config/backskin<n>.png. From 0 the
    // value becomes 1 and backskin1.png is loaded. A value of 0, or a file that is missing, is not
    // a picture or is a folder, gives the embedded skin.
    const skin_case cases[] = {
        {0, 0x20c040},  // backskin1.png
        {1, 0},         // backskin2.png does not decode
        {2, 0xc02040},  // backskin3.png
        {3, 0},         // backskin4.png is a folder
        {4, 0},         // backskin5.png is missing
        {8, 0},         // 0, Classic
    };
    for (const skin_case& c : cases) {
        settings.a_skin = c.from;
        // The handle is cleared so the assertion below proves that this click loaded a picture.
        console_image = nullptr;
        click_row(2);
        ASSERT_NE(console_image, nullptr) << "from " << c.from;
        const uint32_t expected = c.colour != 0 ? c.colour : embedded_colour_at(embedded_skin_name, 5, 5);
        // Drawn at (320, 240) the handle is centred: the whole window is covered.
        EXPECT_EQ(console_colour_at(5, 5), expected) << "from " << c.from;
        // Only the file skins are one colour throughout, so only they are also checked at the
        // opposite corner.
        if (c.colour != 0) {
            EXPECT_EQ(console_colour_at(635, 475), c.colour) << "from " << c.from;
        }
    }
}

TEST_F(display_pictures, EverySkinClickReadsTheFileAgain)
{
    settings.a_skin = 0;
    click_row(2);
    EXPECT_EQ(console_colour_at(5, 5), 0x20c040u);
    // Same value, new content: the second click must show the new colour, so the file is decoded
    // again and not served from an earlier load.
    write_picture("Config/backskin1.png", 0xff4080ff);
    settings.a_skin = 0;
    click_row(2);
    EXPECT_EQ(console_colour_at(5, 5), 0x4080ffu);
}

TEST_F(display_pictures, BackdropFollowsTheValueWithItsHandleAtTheCorner)
{
    // One click turns the backdrop from Classic to Custom, which loads Config/backdrop.png.
    settings.b_drp = 0;
    click_row(3);
    ASSERT_NE(backdrop_image, nullptr);
    EXPECT_EQ(image_pixel(backdrop_image, 0, 0) & 0xffffff, 0x3050a0u);
    reset_draw_state();
    draw_image(backdrop_image, 0, 0, 0);
    // Drawn at (0, 0), the picture covers the window's pixels from (0, 0) to (639, 479).
    EXPECT_EQ(back_buffer_pixel(0, 0), 0x3050a0u) << "handle at the top-left corner";
    EXPECT_EQ(back_buffer_pixel(639, 479), 0x3050a0u);

    click_row(3);  // back to Classic
    EXPECT_EQ(settings.b_drp, 0);
    EXPECT_EQ(image_pixel(backdrop_image, 7, 7) & 0xffffff, embedded_colour_at(embedded_backdrop_name, 7, 7));

    // Custom with a file that does not decode, or none: the embedded backdrop.
    fixture::write_bytes(root / "Config/backdrop.png", "broken");
    // From Classic to Custom again, now with an undecodable file, the result is still the embedded
    // backdrop.
    click_row(3);
    EXPECT_EQ(settings.b_drp, 1);
    ASSERT_NE(backdrop_image, nullptr);
    EXPECT_EQ(image_pixel(backdrop_image, 7, 7) & 0xffffff, embedded_colour_at(embedded_backdrop_name, 7, 7));
    fixture::fs::remove(root / "Config/backdrop.png");
    // With the file removed, the same step from 0 to Custom also falls back to the embedded
    // backdrop.
    settings.b_drp = 0;
    click_row(3);
    ASSERT_NE(backdrop_image, nullptr);
    EXPECT_EQ(image_pixel(backdrop_image, 7, 7) & 0xffffff, embedded_colour_at(embedded_backdrop_name, 7, 7));
}

// ---- menus and transitions ---------------------------------------------------

struct transition_case {
    // Each case names the page clicked and its heading y, the clicked row, then the screen, page,
    // heading text and heading y expected after the click.
    settings_page_tag from;
    int from_y;
    int row;
    screen_tag screen;
    settings_page_tag page;
    const char* title;
    int title_y;
};

TEST_F(settings_pages_test, RowsLeadToTheirPagesWithTheirHeadings)
{
    // Opening the calibration page leaves the heading text as it was ("unchanged"), while its
    // heading y still becomes 160.
    const transition_case cases[] = {
        {sound_pad_menu, 180, 0, settings_pages, sound_page, "Sound and Music Settings (arcade only)", 180},
        {sound_pad_menu, 180, 1, settings_pages, pad_menu, "Game Pad Test/Calibration", 180},
        {sound_page, 180, 2, settings_pages, sound_pad_menu, "Sound and Game Pad Settings", 180},
        {pad_menu, 180, 0, settings_pages, pad_test_page, "Game Pad Test - Move White Box(s) In All Directions",
         160},
        {pad_menu, 180, 1, settings_pages, calibration_page, "unchanged", 160},
        {pad_menu, 180, 2, settings_pages, sound_pad_menu, "Sound and Game Pad Settings", 180},
    };
    for (const transition_case& c : cases) {
        open_page(c.from, c.from_y, "unchanged");
        // These are seeded with values no transition sets, so the checks below can see which
        // values the calibration and pad test pages reset.
        cal_pad = 7;
        cal_step = 7;
        test_box1_x = test_box1_y = test_box2_x = test_box2_y = 0;
        click_row(c.row);
        EXPECT_EQ(current_screen, c.screen) << "page " << c.from << " row " << c.row;
        EXPECT_EQ(settings_page, c.page) << "page " << c.from << " row " << c.row;
        EXPECT_EQ(settings_title, c.title) << "page " << c.from << " row " << c.row;
        EXPECT_EQ(settings_title_y, c.title_y) << "page " << c.from << " row " << c.row;
        EXPECT_EQ(heard(), click_level) << "page " << c.from << " row " << c.row;
        if (c.page == calibration_page) {
            EXPECT_EQ(cal_pad, 0);
            EXPECT_EQ(cal_step, 0);
        }
        if (c.page == pad_test_page) {
            EXPECT_EQ(test_box1_x, 260);
            EXPECT_EQ(test_box1_y, 240);
            EXPECT_EQ(test_box2_x, 360);
            EXPECT_EQ(test_box2_y, 240);
        }
    }
}

TEST_F(settings_pages_test, PadMenuSavesOnItsLastRowOnly)
{
    open_page(pad_menu, 180, "Game Pad Test/Calibration");
    settings.gp_l = -0.75f;
    settings.gp1_d = 0.5f;
    // Rows 0 and 1 lead to other pages and write nothing. The menu is therefore opened again
    // before its last row is clicked.
    click_row(0);
    click_row(1);
    EXPECT_EQ(file_of("Config/settings.cfg"), "<missing>");
    open_page(pad_menu, 180, "Game Pad Test/Calibration");
    click_row(2);
    ASSERT_EQ(file_of("Config/settings.cfg").size(), 72u);
    settings = settings_tag();
    settings_tag::load_file();
    // Stored truncated toward zero.
    EXPECT_EQ(settings.gp_l, 0.0f);
    EXPECT_EQ(settings.gp1_d, 0.0f);
}

TEST_F(settings_pages_test, PadMenuCountsThePadsOnEveryFrame)
{
    const std::vector<std::string> rows = {"Test Game Pads", "Calibrate Game Pads", "Save Settings & Exit"};
    open_page(pad_menu, 180, "Game Pad Test/Calibration");
    point_at(5, 5);
    // With no pad, the prompt is drawn at x 360, y 360 after the rows.
    expect_page("Game Pad Test/Calibration", 180, rows, -1, "no pad", [] {
        draw_shadow_text("Please Plug In 1 or 2 Game Pads", 360, 360, 250, 250, 250, 0, 0);
    });
    EXPECT_EQ(pad_count, 0);
    plug_pad();
    plug_pad();
    // With two pads the count line is drawn at x 463 instead.
    expect_page("Game Pad Test/Calibration", 180, rows, -1, "two pads", [] {
        draw_shadow_text("Game Pads Found: 2", 463, 360, 250, 250, 250, 0, 0);
    });
    EXPECT_EQ(pad_count, 2);
    unplug_all();
    // The count is taken again on this frame, so unplugging shows at once.
    run_screen();
    EXPECT_EQ(pad_count, 0);
}

TEST_F(settings_pages_test, HeadingChangedByAClickShowsFromTheNextFrame)
{
    open_page(sound_pad_menu, 180, "Sound and Game Pad Settings");
    // y 230 lies in row 0 (220 to 249) of the sound and pad menu, which leads to the sound page.
    click_at(320, 230);
    run_screen();
    const buffer_tag first = snapshot();
    EXPECT_EQ(settings_page, sound_page);
    // This frame still showed the old page's heading and rows.
    point_at(320, 230);
    EXPECT_EQ(differences(first, page_drawing("Sound and Game Pad Settings", 180, sound_pad_rows, 0)), 0);
}

}  // namespace
