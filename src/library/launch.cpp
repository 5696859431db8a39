// Starting a game's command line in its folder and polling its process.
#include "library/launch.h"

#include "library/games.h"
#include "platform/files.h"

process_handle game_process;

void start_game_process(const std::string& base_dir, const std::string& folder, const std::string& command_line)
{
    // Only a folder as the scan lists it is entered; any other name could
    // lead elsewhere, and is treated as a folder that cannot be entered.
    if (is_bare_folder_name(folder)) {
        change_dir(base_dir + "\\" + folder);
    }
    game_process = TProcess::Create(command_line, 0);
}

int game_process_status()
{
    return game_process ? game_process->Status() : 0;
}
