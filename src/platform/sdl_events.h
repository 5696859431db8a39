// Inside the platform layer only: what the SDL-backed facilities (window,
// keyboard and mouse, pads, message boxes, window dressing) share, and the
// few entry points the harness and the tests use to drive them through SDL.
// Nothing above the platform layer includes this file.
#pragma once
#include <SDL.h>

#include "platform/window_fit.h"

// --- window (window.cpp) ---
// Starts SDL's video and event subsystems once (with the launcher's hints);
// false when no video driver at all could be started.
bool start_sdl_video();
// The display window, nullptr before open_display or when none could open.
SDL_Window* display_sdl_window();
// Handle the upper layers use for the display window (window dressing).
constexpr int display_window_handle = 1;
// The display window opens hidden, so that it can be placed before it shows
// (window dressing); it shows when it is placed, or at the first present when
// it never is. show_display_window does nothing once it has shown.
void show_display_window();
bool display_window_awaits_showing();
// The picture pixel under a position in the display window, and the window
// position of a picture pixel: one and the same while the window is 640x480,
// scaled and offset as the frame is shown when a window manager made the
// window another size. Without a window, positions are picture pixels.
point_tag picture_point_in_window(int window_x, int window_y);
point_tag window_point_of_picture(int picture_x, int picture_y);

// --- keyboard and mouse (input.cpp) ---
// The launcher's key code of an SDL key, 0 when it has none.
int key_code_from_sdl(SDL_Keycode sym, SDL_Scancode scancode);
// The SDL key and scan code that produce a launcher key code (SDLK_UNKNOWN
// and SDL_SCANCODE_UNKNOWN when none does).
SDL_Keycode sdl_keycode_from_key(int key);
SDL_Scancode sdl_scancode_from_key(int key);
// The deactivated state without handling messages first.
bool app_focus_lost();
// Around one of the launcher's own message boxes: the focus changes the box
// causes are not a deactivation. For a short while after end_own_message_box
// focus changes are not taken in; then only a real change (the window's focus
// flag differs from when the box opened) counts. end_own_message_box drops the
// presses (keys, typed text, mouse buttons) that reached the window while the
// box was up.
void begin_own_message_box();
void end_own_message_box();
// Every key, button, count, typed code and flag back to the opening state
// (tests start fresh with it).
void forget_input_state();

// --- game pads (pads.cpp) ---
// Back to the state before the first count and the first read (tests).
void forget_game_pads();
