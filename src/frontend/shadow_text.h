// Shadowed screen text and the hint bar.
#pragma once
#include <string>

extern int hint_index;
extern const char* const version_line;
extern const char* const hint_texts[12];

void draw_shadow_text(const std::string& text, float x, float y, int r, int g, int b, int grey_shadow, int centred);
void draw_hint_bar(int index);
