// The game select screen: carousel, button bar and the no-games page.
#pragma once
#include <cstdint>
#include <string>

extern int scroll_frames;
extern int scroll_step;
extern std::string cur_title, cur_folder, cur_app_file, cur_info_url;
extern int32_t cur_top_score;

void draw_game_carousel();
void draw_button_bar(int active);
