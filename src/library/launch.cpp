// Starting a game's command line in its folder and polling its process.
#include "library/launch.h"

#include "platform/files.h"

process_handle game_process;

void start_game_process(const std::string& base_dir, const std::string& folder, const std::string& command_line)
{
    change_dir(base_dir + "\\" + folder);
    game_process = TProcess::Create(command_line, 0);
}

int game_process_status()
{
    return game_process ? game_process->Status() : 0;
}
