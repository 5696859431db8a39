// Initials entry after a new top score.
#pragma once
#include <string>

extern std::string initials_text;
extern int letter_index;
extern int blink_counter;
extern int blink_phase;

void initials_entry_screen();
