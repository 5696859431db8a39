// Window dressing: the window's place on the desktop and its icon.
#pragma once
#include <string>
#include "pictures.h"

// Screen positions are measured from the primary screen's top-left corner.
struct rect_tag {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The display window when it is the active window of the program, else 0.
int active_window();
// The whole primary screen: right is its width, bottom its height.
rect_tag desktop_rect();
// The window's outer rectangle, frame and caption included.
rect_tag window_rect(int window);
// Moves the window's outer top-left corner to (x, y), size unchanged, and
// brings it to the front. Where the screen can hold the client area, the
// corner moves only as far as keeps the client area on the screen: on a screen
// barely larger than the window the title bar may go off the top.
void set_window_position(int window, int x, int y);
// The program file's first icon: on Linux the embedded icon picture.
image_handle extract_program_icon(const std::string& program_file);
void set_window_icon_picture(int window, const image_handle& icon);
