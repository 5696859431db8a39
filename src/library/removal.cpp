// Deleting a game's folder and clearing its top score, each after the user
// confirmed it. Both act on the centred game's folder, which must be the bare
// name of a sub-folder of the start folder as the scan listed it: anything
// else could reach beyond that game's folder, so it is refused.
#include "library/removal.h"

#include <string>

#include "frontend/game_select.h"
#include "frontend/startup.h"
#include "library/games.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "settings/settings.h"

namespace {

void warn_delete_failed()
{
    show_message("Delete Failed ... Please delete the '" + cur_folder + "' game folder manually.", icon_warning);
}

} // namespace

void delete_game_folder()
{
    if (!is_bare_folder_name(cur_folder) || delete_dir(cur_folder, 1) != 1) {
        // The game stays listed as scanned, even when part of it is gone.
        warn_delete_failed();
        return;
    }
    settings.cur_game = 0;
    rebuild_game_library();
}

void clear_top_score()
{
    // Files are deleted only with the game's own data folder current; when it
    // cannot be entered nothing is deleted.
    if (is_bare_folder_name(cur_folder) && change_dir(cur_folder + "\\data\\") == 1) {
        delete_file("hiscore.dat");
        delete_file("initials.dat");
        change_dir(start_dir);
    }
    rebuild_game_library();
}
