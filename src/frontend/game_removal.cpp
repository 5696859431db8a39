// Deleting the centred game's folder and clearing its top score, each after
// the user confirmed it, and the rescan that follows.
#include "frontend/game_removal.h"

#include <string>

#include "frontend/game_select.h"
#include "frontend/startup.h"
#include "library/games.h"
#include "library/removal.h"
#include "platform/dialogs.h"
#include "settings/settings.h"

namespace {

void warn_delete_failed()
{
    show_message("Delete Failed ... Please delete the '" + cur_folder + "' game folder manually.", icon_warning);
}

} // namespace

void delete_game_folder()
{
    if (!delete_game_dir(cur_folder)) {
        // The game stays listed as scanned, even when part of it is gone.
        warn_delete_failed();
        return;
    }
    settings.cur_game = 0;
    rebuild_game_library();
}

void clear_top_score()
{
    delete_score_files(cur_folder, start_dir);
    rebuild_game_library();
}
