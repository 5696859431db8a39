// Inside the platform layer only: plain arithmetic of where the window and
// its 640x480 picture go, with no window system in it (window_fit.cpp).
//   - A window manager may give the window another size than the picture's
//     (one that fills the screen with every window): the picture then fills
//     the largest area of its own shape that the window holds, centred, and
//     window positions map to picture pixels through the same scale and
//     offset, so a click lands on what is drawn under it.
//   - The window's place keeps the whole picture on the screen wherever the
//     screen can hold it, even when the frame around it then goes off an edge.
//   - The screen that an X display name (DISPLAY) names.
#pragma once

// Where the picture lies in the window, in window pixels.
struct picture_area_tag {
    int x = 0, y = 0, width = 0, height = 0;
};

struct point_tag {
    int x = 0, y = 0;
};

// The picture's area in a window of that size: the whole window at 640x480,
// and also when the size is unknown (0 or less).
picture_area_tag fit_picture(int window_width, int window_height);
// The picture pixel under a window position; outside 0..639 and 0..479 in
// the bands beside the picture.
point_tag picture_point(const picture_area_tag& area, int window_x, int window_y);
// The window position at the middle of a picture pixel's block.
point_tag window_point(const picture_area_tag& area, int picture_x, int picture_y);

// One axis of the window's place: the outer edge (frame included) at `outer`,
// the client area starting `border` pixels after it and `client` long, on a
// screen `screen` long. Gives the outer edge moved just far enough that the
// client area lies on the screen; unchanged when it already does or the screen
// is too small to hold it.
int keep_client_on_screen(int outer, int border, int client, int screen);

// The screen number in an X display name ("host:display.screen"), 0 when it
// names none or cannot be read.
int x_screen_number(const char* display_name);
