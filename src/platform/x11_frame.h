// Inside the platform layer only: the window manager's frame around the
// display window on X11 (x11_frame.cpp), so that the window can be placed by
// its frame.
#pragma once

// Where a window manager runs, makes sure the display window's frame extents
// are known (SDL_GetWindowBordersSize gives them from then on). A window not
// shown yet stays hidden when the manager can tell the extents in advance;
// otherwise the window is shown and its frame awaited. Each wait lasts a
// fraction of a second at most; a manager that does not answer leaves the
// frame unknown (no borders). Does nothing off X11 or without a manager.
void learn_window_frame();

// Maps the display window on X11 and waits until it is mapped, asking again
// every half second: a window manager that is still starting can lose the
// request. Gives false, with the window still unmapped, when a termination
// signal arrives first; true once it is mapped, and at once off X11 (SDL then
// shows the window as it does).
bool map_display_window();
