// Starting the centred game, watching it and returning from it.
#pragma once
#include <cstdint>
#include "platform/process.h"

extern int32_t game_running;
extern process_handle game_process;

void start_centred_game();
void watch_running_game();
void check_new_top_score();
