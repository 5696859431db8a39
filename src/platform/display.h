// The display window, its back buffer and the global drawing state.
//
// Drawing goes into a 640x480 32-bit back buffer by our own software renderer;
// present_frame uploads it to the window. The drawing state (colour, alpha,
// blend mode, scale, rotation) is global and lasts until it is changed.
#pragma once
#include <cstdint>
#include <string>

constexpr int screen_width = 640;
constexpr int screen_height = 480;

// Application title: caption of the window and of every message box.
void set_app_title(const std::string& title);
const std::string& app_title();

// Opens the one window: client area width x height, captioned with the
// application title, close box, no minimise/maximise box, not resizable.
// depth 0 means a window; flags 2 a back buffer. 1 when a window opened. The
// back buffer exists whether or not a window could be opened.
// On opening: colour white, alpha 1, clear colour black, rotation 0, scale 1.
int open_display(int width, int height, int depth, int hertz, int flags);
// 1 once open_display has opened a window.
int display_is_open();
// Connects to the window system ahead of open_display, which otherwise does
// so first; 1 when a video driver started. A library may fork a helper while
// it connects (SDL's D-Bus set-up forks one to look for a session bus), and
// that child, a copy of one thread, waits for ever on any lock another thread
// held at the fork, and the connection with it: start-up connects before it
// starts a thread of its own.
int connect_display();

// Raises the window and gives it the keyboard focus, as a desktop that gives
// the activation back does when a program ends: through the window manager
// where one runs, by itself on an X server without one. Also ends
// hand_focus_to_game's following of a game.
void activate_display_window();
// Called on each blank frame while the game with process id game_pid runs:
// the launcher does not keep the keyboard from the game. Without a window
// manager, every few frames, while the focus is on the launcher's window or
// on no window, it goes to the game's window once there is one: the topmost
// mapped top-level window whose _NET_WM_PID names the game or a process of
// its session (the processes it started), else the topmost one without
// _NET_WM_PID stacked above the launcher's window (it was mapped after the
// launcher last raised its window). Under a window manager the manager
// activates the game's window. Never raises the launcher.
void hand_focus_to_game(int game_pid);

void clear_screen();
void set_clear_colour(int r, int g, int b);
// Each colour channel of what is drawn is multiplied by value/255.
void set_draw_colour(int r, int g, int b);
// 0..1, multiplies a picture's own alpha.
void set_draw_alpha(float alpha);
// 3: alpha blending (source over destination by source alpha x current alpha).
// Other values act as 3.
void set_blend_mode(int mode);
// Changes the scale only.
void set_draw_scale(float sx, float sy);
// Sets rotation (degrees) and scale together.
void set_draw_transform(float rotation, float sx, float sy);
// A rectangle in the current colour, alpha and blend mode (not scaled or rotated).
void fill_rect(float x, float y, float width, float height);

// 1: waits for the vertical blank and shows the back buffer; where presents
// come back unpaced (no vsync), however long each takes, it paces them itself
// to the display's refresh rate (60 a second where the display reports none).
// -1: no vsync wait; sleeps to a 60-a-second schedule (16 ms a frame, 17 ms on
// 40 of every 60; a late frame restarts the schedule from now).
// Either way the back buffer keeps its content.
void present_frame(int sync);

// The back buffer, 640x480 pixels, row by row, each 0x00RRGGBB.
const uint32_t* back_buffer();
uint32_t back_buffer_pixel(int x, int y);

// Current drawing state, read by the renderer's parts.
struct draw_state_tag {
    int r = 255, g = 255, b = 255;
    float alpha = 1.0f;
    int blend = 3;
    float rotation = 0.0f;
    float scale_x = 1.0f, scale_y = 1.0f;
    int clear_r = 0, clear_g = 0, clear_b = 0;
};
const draw_state_tag& draw_state();
// Back to the opening state (white, alpha 1, black clear colour, no rotation,
// scale 1, blend 3) and a black back buffer.
void reset_draw_state();
