// Inside the platform layer only: the keyboard focus on X11 around the
// launcher's own message boxes (x11_focus.cpp). The display window's own
// operations (activate_display_window, hand_focus_to_game) are in display.h.
#pragma once

// Around SDL's message box. Without a window manager nothing gives the box
// the keyboard: begin_box_focus starts a small watcher process, with an X
// connection of its own, that focuses the box once it is mapped. end_box_focus
// stops it and gives the focus back, without a window manager, to the launcher's
// window, or to the game's window while a game runs; while a game runs the
// game's window also comes back above the launcher's (SDL raises the
// launcher's window when a box closes). It also takes in every event the X
// server sent the launcher before the box closed, so that they are queued
// for SDL before it returns. Both do nothing off X11.
void begin_box_focus();
void end_box_focus();
