// Inside the platform layer only: the keyboard focus on X11 around the
// launcher's own message boxes (x11_focus.cpp). The display window's own
// operations (activate_display_window, hand_focus_to_game) are in display.h.
#pragma once

// Around SDL's message box. begin_box_focus starts a small watcher process,
// with an X connection of its own, that sees the box to the keyboard once it
// is mapped: without a window manager it places the box over the middle of
// the launcher's window and focuses it at once; under a manager that has not
// focused the box within a moment (one whose focus follows the pointer, or
// that does not focus new windows), it asks the manager to activate the box
// where the manager takes such requests, and else focuses it itself.
// end_box_focus stops the watcher and gives the keyboard back to the
// launcher's window, or to the game's window while a game runs (asking the
// manager where one follows the desktop conventions); while a game runs the
// game's window also comes back above the launcher's (SDL raises the
// launcher's window when a box closes). It also takes in every event the X
// server sent the launcher before the box closed, so that they are queued
// for SDL before it returns. Both do nothing off X11.
void begin_box_focus();
void end_box_focus();
