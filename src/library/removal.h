// Deleting a game's folder and clearing its top-score files.
#pragma once
#include <string>

// Deletes the game folder `folder` (a bare sub-folder name of the current
// folder) with its contents; true when it is gone. Any other name is refused.
bool delete_game_dir(const std::string& folder);
// Deletes data\hiscore.dat and data\initials.dat of the game folder `folder`
// (a bare sub-folder name of the current folder), then makes `return_dir`
// current. When the data folder cannot be entered nothing is deleted.
void delete_score_files(const std::string& folder, const std::string& return_dir);
