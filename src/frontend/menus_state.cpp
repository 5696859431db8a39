// State of the settings screen shared with the rest of the front end: the
// page shown and its heading, and the number of pads found by the last count.
#include "frontend/menus.h"

settings_page_tag settings_page = sound_page;
std::string settings_title;
int settings_title_y = 0;
int pad_count = 0;
