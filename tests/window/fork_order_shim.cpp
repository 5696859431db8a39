// Preloaded into the launcher by the ending test (LD_PRELOAD). In every child
// that the program forks from its own code (not from a library such as SDL),
// the fork handlers start only after FORK_ORDER_DELAY_MS milliseconds: a
// child that a library forks right after one of the program's own (SDL's
// message box process after the box-focus helper) then runs its fork handlers
// first, the order that the scheduler gives only now and then.
//
// With FORK_THREADS_LOG naming a file, each fork that a library makes appends
// a line to it: the number of threads the process ran as it forked. A child
// is a copy of the one thread that forked, and one forked while others run
// can find a lock taken for good.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long delay_ms = 0;
// Set in fork() while the program's own code forks; the child keeps it.
bool own_fork = false;

// The first of the child's fork handlers: registered before any of the
// program's, and child handlers run in the order they were registered.
void delay_own_child()
{
    if (!own_fork || delay_ms <= 0)
        return;
    timespec pause{delay_ms / 1000, (delay_ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

__attribute__((constructor)) void install()
{
    const char* text = getenv("FORK_ORDER_DELAY_MS");
    delay_ms = text ? atol(text) : 0;
    pthread_atfork(nullptr, nullptr, delay_own_child);
}

// A library's code is that of a shared object named lib*.so*; the program's
// own code is in the program file.
bool called_from_library(void* address)
{
    Dl_info caller{};
    if (dladdr(address, &caller) == 0 || !caller.dli_fname)
        return false;
    const char* name = strrchr(caller.dli_fname, '/');
    name = name ? name + 1 : caller.dli_fname;
    return strncmp(name, "lib", 3) == 0 && strstr(name, ".so") != nullptr;
}

int count_threads()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

void log_threads()
{
    const char* log = getenv("FORK_THREADS_LOG");
    if (!log || !*log)
        return;
    const int file = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
        return;
    char line[32];
    const int length = snprintf(line, sizeof line, "%d\n", count_threads());
    if (length > 0 && write(file, line, size_t(length)) != length) {
    }
    close(file);
}

} // namespace

extern "C" pid_t fork()
{
    using fork_function = pid_t (*)();
    static const fork_function next_fork = reinterpret_cast<fork_function>(dlsym(RTLD_NEXT, "fork"));
    own_fork = !called_from_library(__builtin_return_address(0));
    if (!own_fork)
        log_threads();
    const pid_t child = next_fork();
    own_fork = false;
    return child;
}
