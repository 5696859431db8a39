// Inside the platform layer only, for the X11 files (x11_focus.cpp,
// x11_frame.cpp): the launcher's connection to the X server, the window
// manager and window properties. Off X11 launcher_link gives false and
// nothing else is called.
#pragma once
#include <X11/Xlib.h>

#include <functional>
#include <vector>

// The launcher's X connection (SDL's) and its window.
struct x11_link_tag {
    Display* display = nullptr;
    Window window = 0;
    Window root = 0;
};

// The display window's X connection and window; false off X11 or before the
// window exists.
bool launcher_link(x11_link_tag& link);
// Up to `limit` 32-bit items of a window's property of the given type; none
// when the window has no such property or is gone.
std::vector<unsigned long> property_items(Display* display, Window window, const char* name, Atom type, long limit);
// Whether the window manager lists a desktop convention (an atom's name) in
// the root's _NET_SUPPORTED.
bool manager_supports(Display* display, Window root, const char* name);
// Whether a window manager that follows the desktop conventions runs.
bool window_manager_runs(Display* display, Window root);
// Runs requests on SDL's connection with their errors ignored (a window may
// have gone away meanwhile), and waits for their answers.
void run_quietly(Display* display, const std::function<void()>& requests);
