// Program start: the program's folder becomes current before anything else,
// the full path of the program file is kept, and the program becomes a child
// subreaper so that processes left behind by an ended game are re-parented to
// it and can still be terminated (and reaped) at exit.
#include "platform/start.h"

#include "platform/files.h"

#include <sys/prctl.h>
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
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    change_dir(folder);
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
