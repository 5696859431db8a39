// Preloaded into the launcher by the ending test (LD_PRELOAD). In every child
// that the program forks from its own code (not from a library such as SDL),
// the fork handlers start only after FORK_ORDER_DELAY_MS milliseconds: a
// child that a library forks right after one of the program's own (SDL's
// message box process after the box-focus helper) then runs its fork handlers
// first, the order that the scheduler gives only now and then.
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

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

} // namespace

extern "C" pid_t fork()
{
    using fork_function = pid_t (*)();
    static const fork_function next_fork = reinterpret_cast<fork_function>(dlsym(RTLD_NEXT, "fork"));
    own_fork = !called_from_library(__builtin_return_address(0));
    const pid_t child = next_fork();
    own_fork = false;
    return child;
}
