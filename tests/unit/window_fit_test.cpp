// Where the window and its picture go: the picture's area in a window a
// window manager made another size, window positions to picture pixels and
// back, the window's place kept on the screen, and the screen DISPLAY names.
#include <gtest/gtest.h>

#include "platform/window_fit.h"

namespace {

TEST(window_fit, the_picture_fills_the_largest_area_of_its_shape_centred)
{
    struct fit_case_tag {
        int window_width, window_height;
        int x, y, width, height;
    };
    const fit_case_tag cases[] = {
        {640, 480, 0, 0, 640, 480},
        // matchbox on a 1280x1024 screen: wider than high by less than 4:3.
        {1272, 1000, 0, 23, 1272, 954},
        {1280, 1040, 0, 40, 1280, 960},
        // Wider than 4:3: bands left and right.
        {1920, 1080, 240, 0, 1440, 1080},
        {641, 480, 0, 0, 640, 480},
        // Smaller than the picture: scaled down the same way.
        {320, 480, 0, 120, 320, 240},
        // No size known: the picture as it is.
        {0, 0, 0, 0, 640, 480},
        {-5, 300, 0, 0, 640, 480},
    };
    for (const fit_case_tag& c : cases) {
        SCOPED_TRACE(std::to_string(c.window_width) + "x" + std::to_string(c.window_height));
        const picture_area_tag area = fit_picture(c.window_width, c.window_height);
        EXPECT_EQ(area.x, c.x);
        EXPECT_EQ(area.y, c.y);
        EXPECT_EQ(area.width, c.width);
        EXPECT_EQ(area.height, c.height);
    }
}

TEST(window_fit, window_positions_map_to_the_picture_pixel_drawn_under_them)
{
    const picture_area_tag same = fit_picture(640, 480);
    for (int x : {0, 1, 319, 639}) {
        for (int y : {0, 240, 479}) {
            const point_tag point = picture_point(same, x, y);
            EXPECT_EQ(point.x, x);
            EXPECT_EQ(point.y, y);
            const point_tag back = window_point(same, x, y);
            EXPECT_EQ(back.x, x);
            EXPECT_EQ(back.y, y);
        }
    }

    // matchbox's 1272x1000: the Play button (picture 299,420) is drawn at
    // 594,858; where the unscaled picture had it lies the carousel's left.
    const picture_area_tag larger = fit_picture(1272, 1000);
    point_tag play = picture_point(larger, 594, 858);
    EXPECT_EQ(play.x, 298);
    EXPECT_EQ(play.y, 420);
    point_tag left = picture_point(larger, 299, 420);
    EXPECT_EQ(left.x, 150);
    EXPECT_EQ(left.y, 199);

    // The bands map outside the picture, also their row next to it.
    EXPECT_EQ(picture_point(larger, 10, 22).y, -1);
    EXPECT_EQ(picture_point(larger, 10, 0).y, -12);
    EXPECT_EQ(picture_point(larger, 10, 977).y, 480);
    EXPECT_EQ(picture_point(larger, 10, 976).y, 479);
    const picture_area_tag wide = fit_picture(1920, 1080);
    EXPECT_EQ(picture_point(wide, 239, 500).x, -1);
    EXPECT_EQ(picture_point(wide, 1680, 500).x, 640);

    // In a window larger than the picture every picture pixel's window
    // position maps back to that pixel.
    for (const picture_area_tag& area : {larger, wide, fit_picture(1280, 1040), fit_picture(700, 480)}) {
        for (int x = 0; x < 640; x += 7) {
            for (int y = 0; y < 480; y += 5) {
                const point_tag at = window_point(area, x, y);
                const point_tag back = picture_point(area, at.x, at.y);
                ASSERT_EQ(back.x, x) << "area " << area.width << "x" << area.height << " at " << x << "," << y;
                ASSERT_EQ(back.y, y) << "area " << area.width << "x" << area.height << " at " << x << "," << y;
            }
        }
    }
}

TEST(window_fit, the_client_area_stays_on_a_screen_that_can_hold_it)
{
    struct keep_case_tag {
        const char* what;
        int outer, border, client, screen, expected;
    };
    const keep_case_tag cases[] = {
        {"room to spare: unchanged", 317, 3, 640, 1280, 317},
        {"room to spare, across", 147, 26, 480, 1024, 147},
        // openbox on a 640x480 screen: the frame at -1,-6 put the picture's
        // bottom 14 rows off the screen.
        {"640 wide, frame 1 each side", -1, 1, 640, 640, -1},
        {"480 high, title bar 20", -6, 20, 480, 480, -20},
        {"641x480 screen, frame 646x509", -8, 26, 480, 480, -26},
        {"641x480 screen, across", -2, 3, 640, 641, -2},
        {"client off the start", -30, 3, 640, 800, -3},
        {"client off the end", 200, 3, 640, 800, 157},
        {"no frame, exactly the screen", 0, 0, 640, 640, 0},
        {"screen too small to hold it: unchanged", -5, 20, 480, 400, -5},
    };
    for (const keep_case_tag& c : cases) {
        SCOPED_TRACE(c.what);
        const int outer = keep_client_on_screen(c.outer, c.border, c.client, c.screen);
        EXPECT_EQ(outer, c.expected);
        if (c.client <= c.screen) {
            EXPECT_GE(outer + c.border, 0);
            EXPECT_LE(outer + c.border + c.client, c.screen);
        }
    }
}

TEST(window_fit, the_screen_a_display_name_names)
{
    struct name_case_tag {
        const char* name;
        int screen;
    };
    const name_case_tag cases[] = {
        {":0", 0},
        {":0.1", 1},
        {":12.3", 3},
        {"host:0.1", 1},
        {"host.example:7.2", 2},
        {"::1:0.1", 1},
        {"/tmp/.X11-unix/X0", 0},
        {":0.", 0},
        {":0.x", 0},
        {":0.1x", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const name_case_tag& c : cases)
        EXPECT_EQ(x_screen_number(c.name), c.screen) << (c.name ? c.name : "(none)");
}

} // namespace
