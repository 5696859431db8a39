// Program start: the program's folder becomes current before anything else,
// and the full path of the program file is kept, and the watcher server for
// the games is started while the program is still small. The launcher is no child
// subreaper: each game's watcher is one for its game alone (process_watch.cpp),
// so nothing that a game or a web link leaves behind is handed to the
// launcher to reap.
#include "platform/start.h"

#include "platform/files.h"
#include "platform/process_watch.h"

#include <unistd.h>
#include <vector>

namespace {
std::string program_file;
} // namespace

// The running program file from /proc/self/exe, "" when it cannot be read.
static std::string read_program_file()
{
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return "";
        if (size_t(length) < buffer.size())
            return std::string(buffer.data(), size_t(length));
        buffer.resize(buffer.size() * 2);
    }
}

static std::string folder_of(const std::string& file)
{
    size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return file.substr(0, slash);
}

void platform_start_in(const std::string& folder)
{
    program_file = read_program_file();
    // While the program is small: the games' watchers come from a copy of it.
    start_watch_server();
    // The folder is the system's own name for it, whatever bytes it holds.
    enter_program_folder(folder);
}

void platform_start()
{
    std::string file = read_program_file();
    platform_start_in(file.empty() ? std::string(".") : folder_of(file));
}

const std::string& program_path()
{
    return program_file;
}
