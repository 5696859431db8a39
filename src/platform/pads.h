// Game pads. Queries read the device anew and do not handle window messages.
#pragma once

// Counts the connected pads (at most 256) and numbers them: pad index 0 is the
// first device that answers. Before the first count every pad index means the
// system's first joystick device.
int count_game_pads();
// Axis readings: (position - minimum) * 2 / range - 1, so exactly -1.0 at full
// left/up and +1.0 at full right/down. A pad that cannot be read keeps its last
// state; a pad never read reads 0.0 with nothing held.
float pad_x(int pad);
float pad_y(int pad);
int pad_button_down(int button, int pad);
// Presses counted since the last query (a read that finds the button down
// after the previous read of that device found it up), then reset. Held
// states and counts belong to the device: pad indices that name one device
// share them, so one press counts once whichever index reads it.
int pad_button_hits(int button, int pad);
// Reads every pad device anew and drops every counted press. Held states are
// kept, so a button still down is not counted again.
void flush_pad_presses();
// 1 while the device numbered `pad` is still connected.
int pad_connected(int pad);
