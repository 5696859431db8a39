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

// State of the calibration and test pages, given start values by the pad menu.
extern int cal_pad;   // 0 pad 1, 1 pad 2, 2 once both are done
extern int cal_step;  // 0 left, 1 right, 2 up, 3 down
extern int test_box1_x, test_box1_y, test_box2_x, test_box2_y;

// The bodies of the two pad pages, drawn under the settings heading.
void calibration_page_screen();
void pad_test_page_screen();
// Back to the pad menu page with its heading.
void return_to_pad_menu();
