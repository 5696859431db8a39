// What /proc says about a process, for tests that watch processes come and go.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// The text of one of a process's /proc files, "" when there is no such
// process. A process can end between the open and the read (the read then
// fails with ESRCH), so the file is read with plain system calls and a failed
// read counts as gone.
inline std::string proc_file(pid_t pid, const char* name)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "";
    std::string text;
    char buffer[1024];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            text.clear();
            break;
        }
        text.append(buffer, size_t(got));
    }
    close(fd);
    return text;
}

// The state letter of a process ("Z" a zombie), or "" when there is no such
// process. The name before the state is in parentheses and may hold anything,
// so the state is taken after the last ')'.
inline std::string process_state(pid_t pid)
{
    const std::string text = proc_file(pid, "stat");
    const size_t paren = text.rfind(')');
    if (paren == std::string::npos || paren + 2 >= text.size())
        return "";
    return text.substr(paren + 2, 1);
}

// Running, and not only a zombie: a zombie still answers kill(pid, 0), and one
// stays wherever nothing reaps orphans (PID 1 in some containers).
inline bool is_running(pid_t pid)
{
    const std::string state = process_state(pid);
    return !state.empty() && state != "Z";
}

// Whether a process has a handler of its own for a signal (its SigCgt mask).
inline bool catches_signal(pid_t pid, int signal_number)
{
    const std::string status = proc_file(pid, "status");
    const size_t line = status.find("\nSigCgt:\t");
    if (line == std::string::npos)
        return false;
    const unsigned long long mask = std::strtoull(status.c_str() + line + 9, nullptr, 16);
    return (mask >> (signal_number - 1)) & 1u;
}
