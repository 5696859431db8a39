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

void delete_score_files(const std::string& folder)
{
    // Only inside the game's own data folder: one that is a link (made so, or
    // swapped in since the scan) could lead to another game's scores or out
    // of the install, and then nothing is deleted. The files are reached from
    // the data folder as it was opened, never through a name looked up twice.
    if (is_bare_folder_name(folder)) {
        delete_file_in(folder + "\\data", "hiscore.dat");
        delete_file_in(folder + "\\data", "initials.dat");
    }
}
