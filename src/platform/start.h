// Program start: the program's own folder becomes the current folder before
// anything else runs, and the full path of the program file is kept.
#pragma once
#include <string>

// Makes the folder of the running program file current (from /proc/self/exe)
// and initialises the platform's facilities. Called once by main(). A "\" in
// the folder's path is a byte of a name there, never a separator (see
// enter_program_folder).
void platform_start();

// The same, with `folder` standing in for the program's folder. The scenario
// harness uses it to run the launcher inside a copy of a fixture install.
void platform_start_in(const std::string& folder);

// Full path of the program file as found at start.
const std::string& program_path();
