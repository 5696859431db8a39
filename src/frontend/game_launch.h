// Starting the centred game, watching it and returning from it: the
// sequences that hand the screen to a game and take it back.
#pragma once
#include <cstdint>

extern int32_t game_running;

void start_centred_game();
void watch_running_game();
void check_new_top_score();
