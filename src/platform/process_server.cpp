// The watcher server: a small process that makes the games' watchers.
//
// The launcher forks it once, as early as it can (before the window, the
// audio and the libraries' threads make the launcher large), and leaves it: a
// process in between ends at once, so the server is no child of the launcher
// and holds none of its files. It keeps one spare watcher, forked from itself
// and so small too, waiting on a listening socket with an address of the
// launcher's own. To start a game the launcher connects, sends the request
// (program file, arguments, environment and resource limits in a memory file,
// and its current folder as an open folder), and the spare that accepts
// becomes the game's watcher: it starts the game with posix_spawn and reports
// on the connection, which is the game's channel from then on. Once the game
// has started the server forks the next spare.
//
// Only the launcher's own connections are served (the peer's process id is
// the launcher's); anything else is closed unanswered. The server and its
// spare hold a process handle of the launcher: when the launcher ends, the
// spare ends and the server makes no other, reaps its watchers as they finish
// and then ends itself. The watchers end their games as they always do.
//
// The server is a copy of a launcher that may run other threads, so it uses
// only calls that are safe there: system calls and their thin wrappers, no
// memory allocation, no stdio, no locks.
#include "platform/process_watch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

struct server_tag {
    int listener = -1;
    int launcher = -1; // process handle of the launcher
    pid_t launcher_id = 0;
    int taken[2] = {-1, -1}; // a spare writes to [1] once its game has started
    int child_signals = -1;
    pid_t spare = -1;      // the waiting spare, -1 while there is none
    long spare_due_ms = 0; // when there is none: when to fork it
};

// The next spare is forked a little after a game has started, so that it
// does not take the processor from the game and the launcher at that moment.
const int next_spare_delay_ms = 10;


// ---- The spare ----

// Waits for the launcher's connection: the game's channel, or -1 once the
// launcher has ended.
int take_connection(const server_tag& server)
{
    for (;;) {
        pollfd events[2] = {{server.listener, POLLIN, 0}, {server.launcher, POLLIN, 0}};
        if (poll(events, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (events[1].revents != 0)
            return -1;
        int channel = accept4(server.listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (channel < 0)
            continue;
        ucred peer{};
        socklen_t length = sizeof peer;
        if (getsockopt(channel, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid == server.launcher_id)
            return channel;
        close(channel);
    }
}

// Receives the request: its memory file and the game's folder, or false.
bool receive_request(int channel, int& request, int& folder)
{
    watch_message_tag message;
    iovec part{&message, sizeof message};
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))];
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t length;
    do
        length = recvmsg(channel, &header, MSG_CMSG_CLOEXEC);
    while (length < 0 && errno == EINTR);
    request = folder = -1;
    for (cmsghdr* item = CMSG_FIRSTHDR(&header); item; item = CMSG_NXTHDR(&header, item)) {
        if (item->cmsg_level != SOL_SOCKET || item->cmsg_type != SCM_RIGHTS)
            continue;
        int files[2] = {-1, -1};
        size_t count = (item->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        __builtin_memcpy(files, CMSG_DATA(item), (count < 2 ? count : 2) * sizeof(int));
        request = files[0];
        folder = files[1];
    }
    return length == sizeof message && message.kind == watch_request && request >= 0 && folder >= 0;
}

// Finds the end of the 0-ended string at `at`; -1 when the file ends first.
long string_end(const char* text, long at, long size)
{
    while (at < size && text[at] != '\0')
        ++at;
    return at < size ? at : -1;
}

// Reads the request's memory file into `game`, its arrays in memory of their
// own; false when the file is not a whole request.
bool map_request(int request, watch_game_tag& game, rlimit* limits)
{
    struct stat info {};
    if (fstat(request, &info) != 0 || info.st_size < long(sizeof(watch_request_tag)))
        return false;
    const long size = info.st_size;
    void* mapped = mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, request, 0);
    if (mapped == MAP_FAILED)
        return false;
    const char* text = static_cast<const char*>(mapped);
    watch_request_tag head;
    __builtin_memcpy(&head, text, sizeof head);
    const long arguments = head.argument_count;
    const long environment = head.environment_count;
    if (arguments < 1 || environment < 0 || arguments + environment > size)
        return false;
    void* arrays = mmap(nullptr, size_t(arguments + environment + 2) * sizeof(char*), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (arrays == MAP_FAILED)
        return false;
    char** pointers = static_cast<char**>(arrays);
    long at = sizeof head;
    game.file = text + at;
    for (long i = 0; i <= arguments + environment; ++i) {
        long end = string_end(text, at, size);
        if (end < 0)
            return false;
        if (i > 0)
            pointers[i - 1 + (i > arguments ? 1 : 0)] = const_cast<char*>(text + at);
        at = end + 1;
    }
    pointers[arguments] = nullptr;
    pointers[arguments + environment + 1] = nullptr;
    game.argv = pointers;
    game.envp = pointers + arguments + 1;
    for (int i = 0; i < RLIM_NLIMITS; ++i)
        limits[i] = head.limits[i];
    return true;
}

// In the game's folder, with the launcher's resource limits.
void take_launcher_state(int folder, const rlimit* limits)
{
    if (fchdir(folder) != 0)
        _exit(0); // the launcher sees the channel close unanswered
    close(folder);
    for (int i = 0; i < RLIM_NLIMITS; ++i)
        setrlimit(static_cast<__rlimit_resource_t>(i), &limits[i]);
}

// A fresh copy of the server first touches its memory at its first
// posix_spawn, and each touch costs a copy of a page: a start that cannot run
// ("/" is a folder) does that before any game asks.
void warm_up_spawning()
{
    char* argv[] = {const_cast<char*>("/"), nullptr};
    char* envp[] = {nullptr};
    pid_t ignored = -1;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);
    posix_spawn(&ignored, "/", nullptr, &attributes, argv, envp);
    posix_spawnattr_destroy(&attributes);
}

[[noreturn]] void run_spare(const server_tag& server)
{
    close(server.taken[0]);
    close(server.child_signals);
    become_watcher();
    warm_up_spawning();
    const int channel = take_connection(server);
    if (channel < 0)
        _exit(0);
    close(server.listener);
    int request = -1;
    int folder = -1;
    watch_game_tag game;
    rlimit limits[RLIM_NLIMITS];
    if (!receive_request(channel, request, folder) || !map_request(request, game, limits))
        _exit(0);
    close(request);
    take_launcher_state(folder, limits);
    watch_game(channel, server.launcher, game, server.taken[1]);
}

// ---- The server ----


// No spare until `delay_ms` from now.
void spare_later(server_tag& server, int delay_ms)
{
    server.spare = -1;
    server.spare_due_ms = now_ms() + delay_ms;
}

// Time left until the next spare is due.
int spare_wait_ms(const server_tag& server)
{
    long left = server.spare_due_ms - now_ms();
    return left > 0 ? int(left) : 0;
}

void make_spare(server_tag& server)
{
    server.spare = fork();
    if (server.spare == 0)
        run_spare(server);
    if (server.spare < 0)
        spare_later(server, 100);
}

// Reaps the watchers that have finished; a spare that ended unused is made
// again.
void reap_watchers(server_tag& server)
{
    signalfd_siginfo pending[8];
    while (read(server.child_signals, pending, sizeof pending) > 0) {
    }
    for (;;) {
        pid_t pid = waitpid(-1, nullptr, WNOHANG);
        if (pid < 0 && errno == EINTR)
            continue;
        if (pid <= 0)
            return;
        if (pid == server.spare) {
            spare_later(server, 0);
        }
    }
}

// After the launcher's end: the watchers end their games, and the server
// waits for them so that none stays a zombie.
[[noreturn]] void finish(server_tag& server)
{
    close(server.listener);
    for (;;) {
        pid_t pid = waitpid(-1, nullptr, 0);
        if (pid < 0 && errno != EINTR)
            _exit(0);
    }
}

} // namespace

void run_watch_server(int listener, int launcher, pid_t launcher_id)
{
    server_tag server;
    server.listener = listener;
    server.launcher = launcher;
    server.launcher_id = launcher_id;
    int keep[2] = {listener, launcher};
    close_files_but(keep, 2);
    setsid();
    prctl(PR_SET_NAME, "vexa-watch-srv", 0, 0, 0);
    null_standard_streams();
    for (int signal_number : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE})
        set_disposition(signal_number, SIG_IGN);
    sigset_t child_ended;
    sigemptyset(&child_ended);
    sigaddset(&child_ended, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_ended, nullptr);
    server.child_signals = signalfd(-1, &child_ended, SFD_NONBLOCK | SFD_CLOEXEC);
    if (server.child_signals < 0 || pipe2(server.taken, O_CLOEXEC) != 0)
        _exit(1);

    make_spare(server);
    for (;;) {
        pollfd events[3] = {{server.taken[0], POLLIN, 0}, {server.child_signals, POLLIN, 0}, {launcher, POLLIN, 0}};
        if (poll(events, 3, server.spare < 0 ? spare_wait_ms(server) : -1) < 0 && errno != EINTR)
            finish(server);
        if (events[2].revents != 0)
            finish(server);
        // A spare's note comes before its end, and from then on it is a
        // watcher like any other.
        if (events[0].revents != 0) {
            char notes[16];
            if (read(server.taken[0], notes, sizeof notes) > 0)
                spare_later(server, next_spare_delay_ms);
        }
        if (events[1].revents != 0)
            reap_watchers(server);
        if (server.spare < 0 && spare_wait_ms(server) == 0)
            make_spare(server);
    }
}
