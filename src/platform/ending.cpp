// Termination signals and a lost display connection, on POSIX and Xlib.
//
// Implements: take_termination_signals, termination_requested,
// on_lost_display; and, for the process facility, what a child forked from
// the launcher does about them (ending_in_forked_child,
// forget_library_child).
//
// A termination signal only sets a flag that the front end reads with every
// frame, animation step and busy wait. The one wait that reads nothing is a
// message box: SDL shows it in a forked child and waits for that child in
// waitpid. So a child forked inside a library (process.cpp's fork handler
// says which children those are) publishes its process id in a page shared
// with the launcher, and the signal handler ends it while it is still our
// running child. Both sides write first and read second, so a box forked at
// the moment of the signal sees the flag and ends itself if the handler
// missed it.
//
// A lost display reaches us as Xlib's fatal I/O error: the handler runs the
// routine that the front end registered (it writes the settings files), ends
// the games as exit_program does, and ends the program; it never returns to
// Xlib, which would end the program without either.
#include "platform/ending.h"

#include "platform/process.h"
#include "platform/process_watch.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <new>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int termination_signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// Shared between the launcher and the children it forks.
struct ending_page_tag {
    std::atomic<int> terminating{0};
    // The child a library forked and waits for; 0 when none is known.
    std::atomic<pid_t> library_child{0};
};

ending_page_tag* page = nullptr;

void (*save_at_lost_display)() = nullptr;
pid_t launcher = 0;

// Ends `child` when it is our own child and still runs: a child that has
// ended but is not reaped yet keeps its id, and one that is reaped is no
// longer ours (waitid refuses it), so a reused id is never hit.
void end_child_if_running(pid_t child)
{
    siginfo_t info{};
    if (waitid(P_PID, id_t(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0)
        kill(child, SIGKILL);
}

void on_termination_signal(int)
{
    const int saved_errno = errno;
    page->terminating.store(1);
    const pid_t child = page->library_child.load();
    if (child > 0)
        end_child_if_running(child);
    errno = saved_errno;
}

// SIGPIPE and SIGXFSZ: the write that raised them fails instead (EPIPE, EFBIG).
void on_failed_write(int) {}

void set_handler(int signal_number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (int other : termination_signals)
        sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

int on_display_io_error(Display*)
{
    // A message box's process has a display connection of its own and the
    // launcher's handler with it; its end is the launcher's to notice.
    if (getpid() != launcher)
        _exit(lost_display_exit_code);
    static bool handling = false;
    if (!handling) {
        handling = true;
        std::fprintf(stderr, "The display connection was lost; the settings are saved and the games ended.\n");
        if (save_at_lost_display)
            save_at_lost_display();
        TProcess::TerminateAll();
    }
    std::fflush(nullptr);
    _exit(lost_display_exit_code);
}

}  // namespace

void take_termination_signals()
{
    if (page)
        return;
    void* shared = mmap(nullptr, sizeof(ending_page_tag), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        // Without a shared page a box forked at the moment of a signal is not
        // ended by itself; everything else works the same.
        static ending_page_tag own_page;
        page = &own_page;
    } else {
        page = new (shared) ending_page_tag();
    }
    guard_forked_children();
    // SDL would turn SIGINT and SIGTERM into a quit event, which reads as the
    // close box.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    for (int signal_number : termination_signals)
        set_handler(signal_number, on_termination_signal);
    // A write to a closed socket or pipe fails with EPIPE instead of ending
    // the program: the X server going away then reaches the lost-display
    // path, which saves the settings. Likewise a write beyond the file size
    // limit fails with EFBIG and is taken as any failed save. Handlers rather
    // than SIG_IGN, so that programs started from here get both signals at
    // their defaults again.
    set_handler(SIGPIPE, on_failed_write);
    set_handler(SIGXFSZ, on_failed_write);
}

int termination_requested()
{
    return page && page->terminating.load() != 0 ? 1 : 0;
}

void ending_in_forked_child(bool library_child)
{
    if (!page)
        return;
    for (int signal_number : termination_signals)
        set_handler(signal_number, SIG_DFL);
    if (!library_child)
        return;
    page->library_child.store(getpid());
    // Ended by a signal, as the handler would end it: SDL reads a box's
    // process that exited (with any code) as one that ran, and then parses
    // its output, while one killed by a signal is a box that failed.
    if (page->terminating.load() != 0)
        raise(SIGKILL);
}

void forget_library_child()
{
    if (page)
        page->library_child.store(0);
}

void on_lost_display(void (*save)())
{
    save_at_lost_display = save;
    launcher = getpid();
    XSetIOErrorHandler(on_display_io_error);
}
