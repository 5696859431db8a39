// Starting a game's command line in its folder and polling its process.
#pragma once
#include <string>
#include "platform/process.h"

// The process of the last started game; each start replaces it.
extern process_handle game_process;

// Makes `base_dir`\`folder` the current folder and starts `command_line`
// there as the game's process. When the folder cannot be entered, or
// `folder` is no bare sub-folder name, the game starts in the folder that is
// current.
void start_game_process(const std::string& base_dir, const std::string& folder, const std::string& command_line);
// 1 while the last started game runs; 0 once it has ended, and when no
// process was started.
int game_process_status();
