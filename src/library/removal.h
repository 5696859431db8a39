// Deleting a game's folder and clearing its top-score files.
#pragma once
#include <string>

// Deletes the game folder `folder` (a bare sub-folder name of the current
// folder) with its contents; true when it is gone. Any other name is refused.
bool delete_game_dir(const std::string& folder);
// Deletes data\hiscore.dat and data\initials.dat of the game folder `folder`
// (a bare sub-folder name of the current folder). The current folder stays as
// it is. When the data folder is a symbolic link or cannot be opened nothing
// is deleted.
void delete_score_files(const std::string& folder);
