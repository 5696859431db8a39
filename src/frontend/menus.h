// The main menu and the settings pages.
#pragma once
#include <string>

enum settings_page_tag {
    sound_page,
    display_page,
    sound_pad_menu,
    calibration_page,
    pad_menu,
    pad_test_page,
};

extern settings_page_tag settings_page;
extern std::string settings_title;
extern int settings_title_y;
extern int pad_count;

void main_menu_screen();
void settings_screen();
