// Deleting a game's folder and clearing its top-score files. Both act on a
// folder name that must be the bare name of a sub-folder of the current
// folder, as the scan listed it: anything else could reach beyond that game's
// folder, so it is refused.
#include "library/removal.h"

#include "library/games.h"
#include "platform/files.h"

bool delete_game_dir(const std::string& folder)
{
    return is_bare_folder_name(folder) && delete_dir(folder, 1) == 1;
}

void delete_score_files(const std::string& folder, const std::string& return_dir)
{
    // Files are deleted only with the game's own data folder current.
    if (is_bare_folder_name(folder) && change_dir(folder + "\\data\\") == 1) {
        delete_file("hiscore.dat");
        delete_file("initials.dat");
        change_dir(return_dir);
    }
}
