// Game pad 1 as the pointer, and waiting for its buttons to be released.
#pragma once

extern float pad_pointer_speed;

void steer_pointer_with_pad();
void flush_pad_buttons();
