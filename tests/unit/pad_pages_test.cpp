// The calibration wizard and the pad test page with virtual game pads: the
// readings stored exactly, restoring defaults, the order of pads and steps,
// the heading and readout, the bottom rows, the boxes' movement and limits,
// and presses the pages do not use.
#include <cstdio>
#include <string>

#include "menus_fixture.h"

namespace {

using namespace menus_fixture;

constexpr Sint16 full_low = -32768;  // reads -1.0
constexpr Sint16 full_high = 32767;  // reads +1.0

class pad_pages_test : public screen_test {
protected:
    void SetUp() override
    {
        screen_test::SetUp();
        current_screen = settings_pages;
        // A corner far from every row, so a pad button 1 press is not taken as a press on the row
        // under the pointer.
        point_at(5, 5);
    }

    // Sets the state the wizard starts from: the given pad count, pad 0 at its first step (LEFT).
    void enter_calibration(int pads_counted)
    {
        pad_count = pads_counted;
        cal_pad = 0;
        cal_step = 0;
        settings_page = calibration_page;
        settings_title_y = 160;
        settings_title = "Game Pad Test/Calibration";
    }

    // Boxes at their starting spots, 100 pixels apart on the same line.
    void enter_test()
    {
        settings_page = pad_test_page;
        settings_title_y = 160;
        settings_title = "Game Pad Test - Move White Box(s) In All Directions";
        test_box1_x = 260;
        test_box1_y = 240;
        test_box2_x = 360;
        test_box2_y = 240;
    }

    void run_screen()
    {
        reset_draw_state();
        settings_screen();
    }

    // Holds the stick, taps `button` and runs one frame.
    void tap(size_t pad, int button, Sint16 x, Sint16 y)
    {
        set_axis(pad, 0, x);
        set_axis(pad, 1, y);
        // The stick is set before the press, so the frame that reads the press also reads the held
        // direction.
        set_button(pad, button, true);
        run_screen();
        set_button(pad, button, false);
        run_screen();  // the release is read; nothing else happens
    }

    bool back_at_pad_menu() const
    {
        // All four must match; the page alone could pass while the title was left over from the
        // wizard.
        return settings_page == pad_menu && settings_title_y == 180 &&
               settings_title == "Game Pad Calibration Settings" && current_screen == settings_pages;
    }

    static void expect_defaults(float l, float r, float u, float d, const char* which)
    {
        EXPECT_EQ(l, -1.0f) << which;
        EXPECT_EQ(r, 1.0f) << which;
        EXPECT_EQ(u, -1.0f) << which;
        EXPECT_EQ(d, 1.0f) << which;
    }

    void spoil_calibration()
    {
        // 0.25 is neither default, so a restore shows on every field.
        settings.gp_l = settings.gp_r = settings.gp_u = settings.gp_d = 0.25f;
        settings.gp1_l = settings.gp1_r = settings.gp1_u = settings.gp1_d = 0.25f;
    }

    // The bottom row's centre.
    static void point_at_bottom_row() { point_at(320, 320); }
};

std::string g9(float value)
{
    char text[64];
    // The # flag keeps trailing zeros, so -1 gives "-1.00000000", as checked in
    // HeadingPromptAndReadout.
    std::snprintf(text, sizeof text, "%#.9g", static_cast<double>(value));
    return text;
}

// ---- calibration -------------------------------------------------------------

TEST_F(pad_pages_test, OnePadStoresItsFourExactReadingsThenReturns)
{
    const size_t pad = plug_pad();
    enter_calibration(1);
    // Steps run LEFT, RIGHT, UP, DOWN, each storing the reading taken with button 1.
    tap(pad, 0, full_low, 0);
    EXPECT_EQ(cal_step, 1);
    EXPECT_EQ(heard(), click_level);
    // 12000 reads about (12000 + 32768) * 2 / 65535 - 1 = 0.366, hence the 0.3 to 0.4 bounds
    // below.
    tap(pad, 0, 12000, 0);
    // The stick is still held, so this read gives the same value the step stored.
    const float right_reading = pad_x(0);
    tap(pad, 0, 0, -20000);
    const float up_reading = pad_y(0);
    // Three steps done, so the wizard is still on its page.
    EXPECT_EQ(settings_page, calibration_page);
    tap(pad, 0, 0, full_high);
    EXPECT_EQ(settings.gp_l, -1.0f);
    EXPECT_EQ(settings.gp_r, right_reading);
    EXPECT_GT(right_reading, 0.3f);
    EXPECT_LT(right_reading, 0.4f);
    EXPECT_EQ(settings.gp_u, up_reading);
    EXPECT_EQ(settings.gp_d, 1.0f);
    EXPECT_TRUE(back_at_pad_menu());
    EXPECT_EQ(cal_pad, 0);
    EXPECT_EQ(cal_step, 4) << "the step stays past DOWN until the next entry";
    expect_defaults(settings.gp1_l, settings.gp1_r, settings.gp1_u, settings.gp1_d, "pad 2 untouched");
}

TEST_F(pad_pages_test, WithTwoPadsOrNoneCountedPad2Follows)
{
    const int counts[] = {2, 0};
    for (int counted : counts) {
        // Each pass starts with exactly two devices and default settings.
        unplug_all();
        const size_t one = plug_pad();
        const size_t two = plug_pad();
        settings = settings_tag();
        enter_calibration(counted);
        const Sint16 xs[] = {full_low, full_high, 0, 0};
        const Sint16 ys[] = {0, 0, full_low, full_high};
        for (int step = 0; step < 4; ++step)
            tap(one, 0, xs[step], ys[step]);
        EXPECT_EQ(cal_pad, 1) << counted;
        EXPECT_EQ(cal_step, 0) << counted;
        EXPECT_EQ(settings_page, calibration_page);
        // Pad 1's button 1 does not store for pad 2.
        tap(one, 0, 0, 0);
        EXPECT_EQ(cal_step, 0);
        const Sint16 xs2[] = {-16000, 16000, 0, 0};
        const Sint16 ys2[] = {0, 0, -16000, 16000};
        float stored[4];
        for (int step = 0; step < 4; ++step) {
            set_axis(two, 0, xs2[step]);
            set_axis(two, 1, ys2[step]);
            // Read with pad 2's stick already set, matching what the step will store; half-range
            // values keep it apart from the defaults.
            stored[step] = step < 2 ? pad_x(1) : pad_y(1);
            tap(two, 0, xs2[step], ys2[step]);
        }
        EXPECT_EQ(settings.gp1_l, stored[0]);
        EXPECT_EQ(settings.gp1_r, stored[1]);
        EXPECT_EQ(settings.gp1_u, stored[2]);
        EXPECT_EQ(settings.gp1_d, stored[3]);
        EXPECT_NE(stored[0], -1.0f);
        EXPECT_TRUE(back_at_pad_menu()) << counted;
    }
}

TEST_F(pad_pages_test, Button2RestoresTheCurrentPadAndMovesOn)
{
    const size_t one = plug_pad();
    const size_t two = plug_pad();
    struct restore_case {
        const char* what;
        size_t pad_pressed;
        int start_pad;
    };
    // Button 2 from either pad restores whichever pad is being calibrated.
    const restore_case cases[] = {
        {"pad 1's BTN 2 restores pad 1", one, 0},
        {"pad 2's BTN 2 restores pad 1", two, 0},
        {"pad 1's BTN 2 restores pad 2", one, 1},
        {"pad 2's BTN 2 restores pad 2", two, 1},
    };
    for (const restore_case& c : cases) {
        spoil_calibration();
        enter_calibration(1);
        cal_pad = c.start_pad;
        // Mid-wizard, to show that the restore also sends the step back to 0.
        cal_step = 2;
        set_button(c.pad_pressed, 1, true);
        run_screen();
        set_button(c.pad_pressed, 1, false);
        run_screen();
        EXPECT_EQ(heard(), click_level) << c.what;
        if (c.start_pad == 0) {
            expect_defaults(settings.gp_l, settings.gp_r, settings.gp_u, settings.gp_d, c.what);
            EXPECT_EQ(settings.gp1_l, 0.25f) << c.what;
            // Restoring pad 1 moves the wizard on to pad 2 even with one pad counted; restoring
            // pad 2 ends the wizard.
            EXPECT_EQ(cal_pad, 1) << c.what << ": on to pad 2 though one pad is counted";
            EXPECT_EQ(cal_step, 0) << c.what;
            EXPECT_EQ(settings_page, calibration_page) << c.what;
        } else {
            expect_defaults(settings.gp1_l, settings.gp1_r, settings.gp1_u, settings.gp1_d, c.what);
            EXPECT_EQ(settings.gp_l, 0.25f) << c.what;
            EXPECT_TRUE(back_at_pad_menu()) << c.what;
        }
    }
}

TEST_F(pad_pages_test, RestoreRowWorksByClickAndByPadButton1)
{
    // Two pads, so that pad index 1 is a device of its own.
    const size_t one = plug_pad();
    plug_pad();
    spoil_calibration();
    enter_calibration(2);
    point_at_bottom_row();
    // A click on the restore row restores pad 1 and moves on to pad 2.
    click_at(320, 320);
    run_screen();
    expect_defaults(settings.gp_l, settings.gp_r, settings.gp_u, settings.gp_d, "pad 1 by click");
    EXPECT_EQ(cal_pad, 1);
    EXPECT_EQ(heard(), click_level);
    // Pad 1's button 1 over the row restores pad 2 and ends the wizard.
    set_axis(one, 0, 9000);
    set_button(one, 0, true);
    run_screen();
    set_button(one, 0, false);
    // Taking the release keeps the held press from reaching the next frame.
    pad_button_hits(0, 0);  // the release is read
    expect_defaults(settings.gp1_l, settings.gp1_r, settings.gp1_u, settings.gp1_d, "pad 2 by pad B1");
    EXPECT_TRUE(back_at_pad_menu());

    // While pad 1 is being calibrated, its button 1 over the row restores and
    // stores no reading.
    spoil_calibration();
    enter_calibration(2);
    set_axis(one, 0, 9000);
    set_button(one, 0, true);
    run_screen();
    set_button(one, 0, false);
    expect_defaults(settings.gp_l, settings.gp_r, settings.gp_u, settings.gp_d, "no reading stored");
    EXPECT_EQ(cal_pad, 1);
    EXPECT_EQ(cal_step, 0);
}

TEST_F(pad_pages_test, RowEdgesAndStrayClicks)
{
    plug_pad();
    const std::string row = "Restore Default Settings (BTN 2)";
    // The row is as wide as its text, centred on x 320.
    const int width = measure_text_width(row);
    const int left = 320 - width / 2;
    struct edge_case {
        int x, y;
        bool acts;
    };
    // The row acts from x left to left + width and from y 310 to 340, edges included; one pixel
    // beyond any edge does nothing.
    const edge_case cases[] = {{left, 310, true},        {left + width, 340, true}, {left - 1, 320, false},
                               {left + width + 1, 320, false}, {320, 309, false},   {320, 341, false}};
    for (const edge_case& c : cases) {
        enter_calibration(2);
        click_at(c.x, c.y);
        run_screen();
        // cal_pad 1 means the restore ran and the wizard moved on to pad 2.
        EXPECT_EQ(cal_pad, c.acts ? 1 : 0) << c.x << ", " << c.y;
        // A click made away from the row never acts once the pointer gets there.
        point_at_bottom_row();
        run_screen();
        EXPECT_EQ(cal_pad, c.acts ? 1 : 0) << c.x << ", " << c.y << " then onto the row";
        // Drops the click effect so it does not carry into the next case.
        heard();
    }
}

TEST_F(pad_pages_test, HeadingPromptAndReadout)
{
    const size_t one = plug_pad();
    enter_calibration(2);
    set_axis(one, 0, full_low);
    // Off-centre values give a readout that is not all zeros.
    set_axis(one, 1, 7000);
    const char* const prompts[] = {"HOLD D-Pad or Analog Stick LEFT and Tap Button 1",
                                   "HOLD D-Pad or Analog Stick RIGHT and Tap Button 1",
                                   "HOLD D-Pad or Analog Stick UP and Tap Button 1",
                                   "HOLD D-Pad or Analog Stick DOWN and Tap Button 1"};
    for (int step = 0; step < 4; ++step) {
        cal_step = step;
        // The frame draws the heading it held on entry and sets the new one afterwards. On step 0
        // that is still the wizard's entry title.
        const std::string old_heading = settings_title;
        run_screen();
        const buffer_tag shown = snapshot();
        EXPECT_EQ(settings_title, "Adjust/Calibrate Game Pad #1");
        // X and Y are separated by two spaces, each value with nine significant digits.
        const std::string readout = "X=" + g9(pad_x(0)) + "  Y=" + g9(pad_y(0));
        const buffer_tag expected = drawing_of([&] {
            heading(old_heading, 160);
            // Prompt at y 210, readout at y 250, restore row at y 310, with the heading at y 160.
            draw_shadow_text(prompts[step], 320, 210, 250, 250, 10, 0, 1);
            draw_shadow_text(readout, 320, 250, 250, 250, 10, 0, 1);
            centred_text("Restore Default Settings (BTN 2)", 310, false);
        });
        EXPECT_EQ(differences(shown, expected), 0) << prompts[step];
    }
    EXPECT_EQ(g9(-1.0f), "-1.00000000");
    EXPECT_EQ(g9(0.0f), "0.00000000");
    cal_pad = 1;
    run_screen();
    EXPECT_EQ(settings_title, "Adjust/Calibrate Game Pad #2");
}

// ---- test page -----------------------------------------------------------------

TEST_F(pad_pages_test, BoxesAreDrawnWhiteWithTheirLabels)
{
    enter_test();
    run_screen();
    const buffer_tag shown = snapshot();
    // The labels are drawn in (10, 10, 50), so the colour must be put back to white afterwards.
    EXPECT_EQ(draw_state().r, 255) << "the colour is white again after the boxes";
    EXPECT_EQ(draw_state().b, 255);
    // Each box is a 23 by 22 white fill at its position with its label one pixel above. #1 is 2
    // pixels in from the left edge; #2 sits at the edge.
    const buffer_tag expected = drawing_of([] {
        heading("Game Pad Test - Move White Box(s) In All Directions", 160);
        centred_text("Exit Game Pad Test (BTN 2)", 310, false);
        set_draw_colour(255, 255, 255);
        fill_rect(260, 240, 23, 22);
        set_draw_colour(10, 10, 50);
        draw_text("#1", 262, 239);
        set_draw_colour(255, 255, 255);
        fill_rect(360, 240, 23, 22);
        set_draw_colour(10, 10, 50);
        draw_text("#2", 360, 239);
    });
    EXPECT_EQ(differences(shown, expected), 0);
    // 23 pixels wide and 22 high.
    EXPECT_EQ(back_buffer_pixel(260, 240), 0xffffffu);
    EXPECT_EQ(back_buffer_pixel(260, 261), 0xffffffu);
    EXPECT_EQ(back_buffer_pixel(282, 261), 0xffffffu);
    EXPECT_NE(back_buffer_pixel(259, 250), 0xffffffu);
    EXPECT_NE(back_buffer_pixel(260, 262), 0xffffffu);
    EXPECT_NE(back_buffer_pixel(283, 261), 0xffffffu);
}

struct move_case {
    const char* what;
    Sint16 x, y;
    int dx, dy;
};

TEST_F(pad_pages_test, BoxesFollowTheirPadsByTheStoredValues)
{
    const size_t one = plug_pad();
    const size_t two = plug_pad();
    // 16000 reads about 0.49, short of the stored 1.0, so half way does not move the box; with the
    // defaults only a full reading moves it.
    const move_case cases[] = {
        {"left", full_low, 0, -1, 0},   {"right", full_high, 0, 1, 0}, {"up", 0, full_low, 0, -1},
        {"down", 0, full_high, 0, 1},   {"rest", 0, 0, 0, 0},          {"up-left", full_low, full_low, -1, -1},
        {"half way", 16000, 0, 0, 0},
    };
    for (const move_case& c : cases) {
        enter_test();
        set_axis(one, 0, c.x);
        set_axis(one, 1, c.y);
        set_axis(two, 0, 0);
        set_axis(two, 1, 0);
        for (int frame = 0; frame < 5; ++frame)
            run_screen();
        // One pixel per frame per direction, so five frames move 5.
        EXPECT_EQ(test_box1_x, 260 + 5 * c.dx) << c.what;
        EXPECT_EQ(test_box1_y, 240 + 5 * c.dy) << c.what;
        EXPECT_EQ(test_box2_x, 360) << c.what << ": box #2 follows pad 2 only";
        EXPECT_EQ(test_box2_y, 240) << c.what;
    }
    // Pad 2 by its own values; a value equal to the resting reading drifts.
    enter_test();
    set_axis(one, 0, 0);
    set_axis(one, 1, 0);
    set_axis(two, 0, full_high);
    // Pad 2's resting y reading now counts as UP.
    settings.gp1_u = pad_y(1);
    run_screen();
    run_screen();
    // Two frames: x gains 2 from the full right reading, and y loses 2 from the resting reading.
    EXPECT_EQ(test_box2_x, 362);
    EXPECT_EQ(test_box2_y, 238);
    EXPECT_EQ(test_box1_x, 260);
    // Equal values for opposite directions cancel out.
    settings.gp1_r = settings.gp1_l = pad_x(1);
    run_screen();
    EXPECT_EQ(test_box2_x, 362);
}

TEST_F(pad_pages_test, BoxesStayInsideTheirLimits)
{
    const size_t one = plug_pad();
    const size_t two = plug_pad();
    enter_test();
    set_axis(one, 0, full_low);
    set_axis(one, 1, full_low);
    set_axis(two, 0, full_high);
    set_axis(two, 1, full_high);
    // 150 frames are more than each box needs to reach its limits.
    for (int frame = 0; frame < 150; ++frame)
        run_screen();
    // Box 1 stops at x 170 and y 200, having moved 90 left and 40 up; box 2 stops at x 470 and y
    // 280, having moved 110 right and 40 down.
    EXPECT_EQ(test_box1_x, 170);
    EXPECT_EQ(test_box1_y, 200);
    EXPECT_EQ(test_box2_x, 470);
    EXPECT_EQ(test_box2_y, 280);
}

TEST_F(pad_pages_test, TestPageIsLeftByButton2OrItsRow)
{
    const size_t one = plug_pad();
    const size_t two = plug_pad();
    const size_t by_pad[] = {one, two};
    for (size_t pad : by_pad) {
        enter_test();
        set_axis(one, 0, full_high);
        set_button(pad, 1, true);
        run_screen();
        set_button(pad, 1, false);
        EXPECT_TRUE(back_at_pad_menu());
        EXPECT_EQ(heard(), click_level);
        EXPECT_EQ(test_box1_x, 261) << "the page is still worked in the frame that leaves it";
        // Re-centre so the next pass starts from rest.
        set_axis(one, 0, 0);
    }
    enter_test();
    // y 325 lies inside the exit row's 310 to 340.
    click_at(320, 325);
    run_screen();
    EXPECT_TRUE(back_at_pad_menu());
    EXPECT_EQ(heard(), click_level);
}

TEST_F(pad_pages_test, PressesLeftOnThePageDoNotActOnThePadMenu)
{
    const size_t one = plug_pad();
    enter_test();
    // Presses while testing, away from the exit row...
    point_at(320, 230);
    set_button(one, 0, true);
    run_screen();
    set_button(one, 0, false);
    click_at(320, 230);
    run_screen();
    // ...then out with BTN 2, the pointer over the pad menu's first row.
    set_button(one, 1, true);
    run_screen();
    set_button(one, 1, false);
    ASSERT_TRUE(back_at_pad_menu());
    // Drops the exit click so the check below hears only this frame.
    heard();
    run_screen();
    EXPECT_EQ(settings_page, pad_menu) << "no stale press opens the test page again";
    // No sound confirms that no row acted.
    EXPECT_EQ(heard(), 0);
}

}  // namespace
