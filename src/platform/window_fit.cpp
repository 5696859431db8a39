// Where the window and its picture go: see window_fit.h.
#include <cstdlib>
#include <cstring>

#include "platform/display.h"
#include "platform/window_fit.h"

// Rounds toward minus infinity, so that the band left of or above the picture
// maps to negative pixels rather than to the picture's first column or row.
static int floor_divide(long long value, long long divisor)
{
    // Integer division truncates toward zero, so a negative value with a remainder is moved down
    // by one; for example, -640 / 1440 gives quotient 0 and then -1.
    const long long quotient = value / divisor;
    return int(value % divisor != 0 && value < 0 ? quotient - 1 : quotient);
}

picture_area_tag fit_picture(int window_width, int window_height)
{
    picture_area_tag area;
    if (window_width <= 0 || window_height <= 0) {
        area.width = screen_width;
        area.height = screen_height;
        return area;
    }
    const long long width = window_width;
    const long long height = window_height;
    // Compares the window's shape with the picture's by cross-multiplying in long long, which
    // keeps large sizes from overflowing. For example, 1920x1080 against 640x480 gives 921600 >
    // 691200, so the height fills: width 1440, x 240.
    if (width * screen_height <= height * screen_width) {
        area.width = window_width;
        // Adding half the divisor rounds to the nearest pixel.
        area.height = int((width * screen_height + screen_width / 2) / screen_width);
    } else {
        area.height = window_height;
        area.width = int((height * screen_width + screen_height / 2) / screen_height);
    }
    area.x = (window_width - area.width) / 2;
    area.y = (window_height - area.height) / 2;
    return area;
}

point_tag picture_point(const picture_area_tag& area, int window_x, int window_y)
{
    point_tag point;
    point.x = floor_divide((long long)(window_x - area.x) * screen_width, area.width);
    point.y = floor_divide((long long)(window_y - area.y) * screen_height, area.height);
    return point;
}

point_tag window_point(const picture_area_tag& area, int picture_x, int picture_y)
{
    point_tag point;
    // Adding half the area's size lands in the block's middle: at width 1440, picture x 0 maps to
    // 240 + 720/640 = 241.
    point.x = area.x + floor_divide((long long)picture_x * area.width + area.width / 2, screen_width);
    point.y = area.y + floor_divide((long long)picture_y * area.height + area.height / 2, screen_height);
    return point;
}

int keep_client_on_screen(int outer, int border, int client, int screen)
{
    if (client > screen)
        return outer;
    // Moves the outer edge so the client ends at the screen's edge, even if the frame then leaves
    // it: 1500, 4, 640, 1920 gives 1276.
    if (outer + border + client > screen)
        return screen - client - border;
    if (outer + border < 0)
        return -border;
    return outer;
}

int x_screen_number(const char* display_name)
{
    if (!display_name)
        return 0;
    const char* colon = std::strrchr(display_name, ':');
    // Searching after the last colon keeps a dot in the host part from being taken.
    const char* dot = colon ? std::strchr(colon, '.') : nullptr;
    // A digit must follow the dot, since strtol would also accept a sign or blanks.
    if (!dot || dot[1] < '0' || dot[1] > '9')
        return 0;
    char* end = nullptr;
    const long screen = std::strtol(dot + 1, &end, 10);
    return *end == '\0' && screen <= 255 ? int(screen) : 0;
}
