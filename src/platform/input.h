// Keyboard and mouse. Every query first handles the window's pending messages.
#pragma once

// Key codes (the launcher's own numbering of keys).
constexpr int key_backspace = 8;
constexpr int key_tab = 9;
constexpr int key_enter = 13;
constexpr int key_escape = 27;
constexpr int key_space = 32;
constexpr int key_left = 37;
constexpr int key_up = 38;
constexpr int key_right = 39;
constexpr int key_down = 40;
// Letters are 65..90 ('A'..'Z'), digits 48..57.

constexpr int mouse_left = 1;
constexpr int mouse_right = 2;
constexpr int mouse_middle = 3;

// Handles the window's pending messages (key, button, motion, text, focus,
// close). Every query below calls it first; exposed for busy waits and tests.
void poll_window_messages();

// Presses since the last query, then reset. Auto-repeat is no press.
int key_hits(int key);
// Presses of every key together, each key's count then reset.
int any_key_hits();
int mouse_hits(int button);
// Held states (1 while the key or button is down).
int key_held(int key);
int mouse_held(int button);
// Wheel steps since the last query (away from the user positive), then reset.
int mouse_wheel();
// Oldest typed character code (printable from 32 up, and 8, 13, 27), or 0.
// At most 256 pending; further ones are dropped while full.
int next_typed_char();
// Handles pending messages, then empties the typed queue and clears every
// key's held state and press count.
void flush_keys();
// Clears every mouse button's held state and press count and the wheel.
void flush_mouse();
// Pointer position in window client pixels, as last reported over the window.
int mouse_x();
int mouse_y();
void move_pointer(int x, int y);
// 1 from focus lost to focus gained (the launcher's own message boxes do not
// count); both changes clear every key and button state and count.
int is_app_suspended();
// 1 once after the window's close box was used, else 0.
int take_close_request();
