// Processes started by the launcher (the games).
//
// A command line is split into arguments by plain quoting rules (blanks
// separate, double quotes group, nothing is expanded) and started without a
// shell, in a session of its own, in the current folder, with standard input,
// output and error on /dev/null. A program name without "/" is looked up in the
// current folder first, then on PATH. Each game runs under a small watcher
// process of the launcher's that knows the game's direct children exactly and
// ends them with the game when the launcher ends, however it ends.
#pragma once
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

struct TProcess {
    pid_t pid = -1;
    bool ended = false;
    int exit_status = 0;
    int watch = -1; // the record of its watcher

    // Starts the command line; nullptr when it cannot be started.
    static std::shared_ptr<TProcess> Create(const std::string& command_line, int flags);
    // 1 while the process runs, 0 once it has ended.
    int Status();
    // Terminates every process started in the run, whether it still runs or
    // not, together with the processes that each started directly. Run by
    // exit_program.
    static void TerminateAll();
};
using process_handle = std::shared_ptr<TProcess>;

// Splits a command line by the quoting rules above.
std::vector<std::string> split_command_line(const std::string& command_line);

// Ends the program with exit code `code`, 0 unless given: closes the window
// and the audio, then TProcess::TerminateAll. Does not return.
[[noreturn]] void exit_program(int code = 0);
