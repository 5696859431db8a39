// Modal message boxes, captioned with the application title, above other
// windows, also before the display window exists. Return is OK, Escape Cancel.
#pragma once
#include <string>

constexpr int icon_information = 0;
constexpr int icon_warning = 1;

void show_message(const std::string& text, int icon);
// 1 for OK, 0 otherwise.
int ask_ok_cancel(const std::string& text, int icon);
