// The watcher that each game runs under.
//
// A watcher makes itself a child subreaper, starts the game as its own child
// with posix_spawn (in a session of its own, standard streams on /dev/null,
// default signal handling, no other open file) and tells the launcher the
// game's process id, or why it could not start, and later the game's end.
// When the launcher ends, however it ends, it terminates the game if it still
// runs together with the game's direct children, and the direct children that
// the game left when it ended: SIGTERM, a grace, then SIGKILL. It never
// signals a grandchild of the game. The launcher's end reaches it as
// end-of-file or a watch_end message on its channel, or, where it holds a
// process handle of the launcher, as that process's end.
//
// Watchers come from two places. Normally a small server that the launcher
// forked at its start (process_server.cpp) keeps a spare watcher waiting, and
// the game's start costs the launcher a connection and a posix_spawn. Where
// there is no server, the launcher forks a watcher itself.
//
// Why the direct children are known exactly: when the game ends, Linux hands
// the processes that it started and that still run to the nearest subreaper,
// all at once and before the game becomes a zombie. The watcher is that
// subreaper for this game alone, so after it has reaped the game its children
// are the game's direct children, plus any process that it adopted earlier (a
// grandchild whose own parent ended while the game ran). It tells those apart
// by listing its own children while the game runs, keeping a listing only when
// the game was still running after it. Linux tells a subreaper nothing when it
// adopts a process, so the listing runs on a timer: 10 ms after the game's
// start and after any listing that found a change, and twice as long after
// each listing that found none, up to a quarter of a second. Otherwise the
// watcher sleeps until its game or another child ends or the launcher ends.
// Nobody but the watcher can reap its children, so their ids stay theirs until
// it reaps them, and it signals none after that. Processes that it adopts
// after the game's end are grandchildren: it reaps them when they end and
// leaves them alone otherwise.
//
// When the launcher ends while the game runs, the watcher itself ends the
// game's children, and a child that ends hands its own children (grandchildren
// of the game) to the watcher at about the moment the game ends too. So from
// then on it lists the game's children until the game has ended, and only
// those count as direct children at its end; anything else that it adopts is
// left alone.
//
// Where it is not exact: when the game ends by itself, a grandchild orphaned
// within the listing interval before its end (10 ms to a quarter of a second),
// or in the moment between its end and the watcher's listing of its children,
// is taken for a direct child. When the watcher ends the game, a child that
// the game starts and leaves within a few milliseconds of its end is taken for
// a grandchild. At most max_tracked processes are kept in each table.
//
// The watcher is a copy of a launcher that may run other threads (audio, the
// window system), so it uses only calls that are safe there: system calls and
// their thin wrappers, posix_spawn without file actions, no memory allocation,
// no stdio, no locks. Its tables are fixed arrays on its stack.
#include "platform/process_watch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

const int first_listing_ms = 10;    // the listing interval after a change
const int longest_listing_ms = 250; // and after a long time without one
const int max_tracked = 4096;       // processes per table

// A set of process ids in a fixed array; new ids go at the end.
struct pid_set_tag {
    pid_t pids[max_tracked];
    int count = 0;
};

bool contains(const pid_set_tag& set, pid_t pid)
{
    for (int i = 0; i < set.count; ++i)
        if (set.pids[i] == pid)
            return true;
    return false;
}

void add(pid_set_tag& set, pid_t pid)
{
    if (set.count < max_tracked && !contains(set, pid))
        set.pids[set.count++] = pid;
}

void remove(pid_set_tag& set, pid_t pid)
{
    for (int i = 0; i < set.count; ++i) {
        if (set.pids[i] == pid) {
            set.pids[i] = set.pids[--set.count];
            return;
        }
    }
}

struct watch_state_tag {
    int channel = -1;
    int launcher = -1;      // process handle of the launcher, -1 when there is none
    int child_signals = -1; // signalfd for SIGCHLD, -1 when there is none
    pid_t self = 0;
    pid_t game = 0;
    bool game_running = true;
    bool children_files = true; // the kernel lists children per thread
    int own_children = -1;      // the watcher's own list (it has one thread), kept open
    bool ending = false;        // the watcher is ending the game and its children
    pid_set_tag adopted;        // own children that are not the game's direct children
    pid_set_tag direct;         // the game's direct children left at its end, until they end
    pid_set_tag listed;         // the game's children seen since `ending` began
    int listing_ms = first_listing_ms;
    int children_count = 0; // the last listing of the watcher's children, in brief
    long children_sum = 0;
};

// ---- Text without allocation ----

char* put_text(char* out, const char* text)
{
    while (*text)
        *out++ = *text++;
    *out = '\0';
    return out;
}

char* put_number(char* out, long value)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0)
        *out++ = digits[--count];
    *out = '\0';
    return out;
}

// "/proc/PID" followed by `rest`, into `out` (at least 96 bytes).
void proc_path(char* out, pid_t pid, const char* rest)
{
    put_text(put_number(put_text(out, "/proc/"), pid), rest);
}

// "/proc/PID/task/THREAD/children", the kernel's list of the children that one
// thread started or adopted.
void children_path(char* out, pid_t pid, pid_t thread)
{
    char* end = put_number(put_text(out, "/proc/"), pid);
    put_text(put_number(put_text(end, "/task/"), thread), "/children");
}

// A whole name of decimal digits as a number; 0 for anything else.
long name_number(const char* name)
{
    long value = 0;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9' || value > 100000000)
            return 0;
        value = value * 10 + (*name - '0');
    }
    return value;
}

// ---- Reading /proc ----

// Calls `visit` with every number in an open file, read from its start. The
// files read here come from /proc, which makes their text afresh for a read
// from the start and fills a read as far as it can: a short read is the end.
template <typename F> void for_each_number_in(int fd, F&& visit)
{
    char buffer[512];
    long value = 0;
    bool in_number = false;
    for (off_t at = 0;;) {
        ssize_t length = pread(fd, buffer, sizeof buffer, at);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        at += length;
        for (ssize_t i = 0; i < length; ++i) {
            char c = buffer[i];
            if (c >= '0' && c <= '9' && value < 100000000) {
                value = value * 10 + (c - '0');
                in_number = true;
            } else {
                if (in_number)
                    visit(pid_t(value));
                value = 0;
                in_number = false;
            }
        }
        if (size_t(length) < sizeof buffer)
            break;
    }
    if (in_number)
        visit(pid_t(value));
}

// The same for a file by name; false when it cannot be opened.
template <typename F> bool for_each_number(const char* path, F&& visit)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    for_each_number_in(fd, visit);
    close(fd);
    return true;
}

// One entry as getdents64 returns it.
struct dir_record_tag {
    unsigned long long inode;
    long long offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Calls `visit` with every entry of a folder whose name is a number; false when
// the folder cannot be opened.
template <typename F> bool for_each_numbered_entry(const char* folder, F&& visit)
{
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    alignas(8) char buffer[4096];
    for (;;) {
        long length = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        for (long at = 0; at < length;) {
            const dir_record_tag* record = reinterpret_cast<const dir_record_tag*>(buffer + at);
            at += record->length;
            long number = name_number(record->name);
            if (number > 0)
                visit(pid_t(number));
        }
    }
    close(fd);
    return true;
}

// The parent id of a process from /proc/PID/stat; -1 when it cannot be read.
pid_t parent_of(pid_t pid)
{
    char path[96];
    proc_path(path, pid, "/stat");
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char buffer[1024];
    ssize_t length;
    do
        length = read(fd, buffer, sizeof buffer - 1);
    while (length < 0 && errno == EINTR);
    close(fd);
    if (length <= 0)
        return -1;
    // The command name in parentheses may hold anything: the fields (state,
    // parent id, ...) follow the last ")".
    ssize_t at = length - 1;
    while (at >= 0 && buffer[at] != ')')
        --at;
    at += 4; // ") S "
    long parent = 0;
    bool any = false;
    for (; at < length && buffer[at] >= '0' && buffer[at] <= '9'; ++at) {
        parent = parent * 10 + (buffer[at] - '0');
        any = true;
    }
    return any ? pid_t(parent) : -1;
}

// Calls `visit` with every child of `parent`: from the kernel's per-thread
// lists of children, or where it offers none from the parent id of every
// process in /proc.
template <typename F> void for_each_child(const watch_state_tag& state, pid_t parent, F&& visit)
{
    if (state.own_children >= 0 && parent == state.self) {
        for_each_number_in(state.own_children, visit);
        return;
    }
    char path[96];
    if (state.children_files) {
        proc_path(path, parent, "/task");
        for_each_numbered_entry(path, [&](pid_t thread) {
            char children[96];
            children_path(children, parent, thread);
            for_each_number(children, visit);
        });
        return;
    }
    for_each_numbered_entry("/proc", [&](pid_t pid) {
        if (parent_of(pid) == parent)
            visit(pid);
    });
}

// ---- Signals ----


// Signals a child of `parent` that the game started, unless it has ended or is
// another process by now (a process handle keeps a reused id from being hit).
void signal_child_of(pid_t parent, pid_t child, int signal_number)
{
#ifdef SYS_pidfd_open
    long handle = syscall(SYS_pidfd_open, child, 0);
    if (handle >= 0) {
        if (parent_of(child) == parent)
            syscall(SYS_pidfd_send_signal, int(handle), signal_number, nullptr, 0);
        close(int(handle));
        return;
    }
    if (errno != ENOSYS)
        return;
#endif
    if (parent_of(child) == parent)
        kill(child, signal_number);
}

// ---- Files ----


// ---- The game ----

// Starts the game as a child of the watcher: its id, or -1 with `error` set.
// It gets a session of its own, default handling of every signal and none
// blocked; the watcher's standard streams (on /dev/null) and no other file,
// since every other file of the watcher closes at exec.
pid_t start_game(const watch_game_tag& game, int& error)
{
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    error = posix_spawn(&pid, game.file, nullptr, &attributes, game.argv, game.envp);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

// ---- Watching ----

void send_message(int channel, int32_t kind, int32_t value)
{
    if (channel < 0)
        return;
    watch_message_tag message;
    message.kind = kind;
    message.value = value;
    ssize_t sent;
    do
        sent = send(channel, &message, sizeof message, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
}

// True once the game has ended (a zombie), without reaping it.
bool game_has_ended(pid_t game)
{
    siginfo_t info{};
    int result;
    do
        result = waitid(P_PID, id_t(game), &info, WEXITED | WNOHANG | WNOWAIT);
    while (result < 0 && errno == EINTR);
    return result != 0 || info.si_pid != 0;
}

// While the game runs, every other child of the watcher is a process that it
// adopted. A listing taken after the game ended would also hold the game's
// direct children, so it counts only when the game still ran after it (their
// hand-over happens before the game becomes a zombie). True when the listing
// differs from the one before.
bool note_adopted(watch_state_tag& state)
{
    int before = state.adopted.count;
    int count = 0;
    long sum = 0;
    for_each_child(state, state.self, [&](pid_t child) {
        ++count;
        sum += child;
        if (child != state.game)
            add(state.adopted, child);
    });
    if (game_has_ended(state.game))
        state.adopted.count = before;
    bool changed = count != state.children_count || sum != state.children_sum;
    state.children_count = count;
    state.children_sum = sum;
    return changed;
}

// The next listing comes soon after a change and ever later without one.
void list_on_schedule(watch_state_tag& state)
{
    if (note_adopted(state))
        state.listing_ms = first_listing_ms;
    else if (state.listing_ms < longest_listing_ms)
        state.listing_ms = state.listing_ms * 2 < longest_listing_ms ? state.listing_ms * 2 : longest_listing_ms;
}

// While the watcher ends a running game: the game's children as they stand.
void note_game_children(watch_state_tag& state)
{
    for_each_child(state, state.game, [&](pid_t child) { add(state.listed, child); });
}

// Right after the game was reaped: the watcher's children that it had not
// adopted before are the game's direct children; while the watcher ends the
// game, only those that it saw as the game's children are.
void note_direct_children(watch_state_tag& state)
{
    for_each_child(state, state.self, [&](pid_t child) {
        if (contains(state.adopted, child))
            return;
        if (!state.ending || contains(state.listed, child))
            add(state.direct, child);
        else
            add(state.adopted, child);
    });
}

// Reaps every child that has ended; the game's end is noted and reported.
void reap(watch_state_tag& state)
{
    if (state.child_signals >= 0) {
        signalfd_siginfo pending[8];
        while (read(state.child_signals, pending, sizeof pending) > 0) {
        }
    }
    for (;;) {
        int status = 0;
        pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid < 0 && errno == EINTR)
            continue;
        if (pid <= 0)
            return;
        if (pid == state.game && state.game_running) {
            state.game_running = false;
            note_direct_children(state);
            send_message(state.channel, watch_game_ended, status);
        } else {
            remove(state.adopted, pid);
            remove(state.direct, pid);
        }
    }
}

// The game's direct children first, then the game, then the children that it
// left when it ended.
void signal_all(const watch_state_tag& state, int signal_number)
{
    if (state.game_running) {
        for_each_child(state, state.game, [&](pid_t child) { signal_child_of(state.game, child, signal_number); });
        kill(state.game, signal_number);
    }
    for (int i = 0; i < state.direct.count; ++i)
        kill(state.direct.pids[i], signal_number);
}

// Waits up to `ms` until the game and its recorded children have ended and
// are reaped; true when they have.
bool wait_for_ends(watch_state_tag& state, int ms)
{
    long deadline = now_ms() + ms;
    for (;;) {
        if (state.game_running) {
            note_adopted(state);
            note_game_children(state);
        }
        reap(state);
        if (!state.game_running && state.direct.count == 0)
            return true;
        long left = deadline - now_ms();
        if (left <= 0)
            return false;
        pollfd wake{state.child_signals, POLLIN, 0};
        poll(&wake, 1, int(left < 5 ? left : 5));
    }
}

// SIGTERM first so a game can restore the display; SIGKILL for what is left.
// While the game runs, a last listing first: whatever was adopted up to now is
// not the game's direct child, and what the game has started up to now is.
void terminate_all(watch_state_tag& state)
{
    reap(state);
    state.ending = true;
    if (state.game_running) {
        note_adopted(state);
        note_game_children(state);
    }
    signal_all(state, SIGTERM);
    if (wait_for_ends(state, watch_grace_ms))
        return;
    signal_all(state, SIGKILL);
    wait_for_ends(state, watch_kill_wait_ms);
}

// What came on the channel: true when the launcher ends. A watch_end message,
// or the channel's end while the game runs or where the watcher has no other
// sign of the launcher's end. A channel that closes after the game's end and
// the report of it is put away: the launcher closes it once it has read the
// end, and its process's end is what counts from then on.
bool launcher_ends(watch_state_tag& state)
{
    watch_message_tag message;
    ssize_t length = recv(state.channel, &message, sizeof message, MSG_DONTWAIT);
    if (length > 0)
        return length == sizeof message && message.kind == watch_end;
    if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return false;
    if (state.game_running || state.launcher < 0)
        return true;
    close(state.channel);
    state.channel = -1;
    return false;
}

[[noreturn]] void watch(watch_state_tag& state)
{
    for (;;) {
        pollfd events[3] = {{state.channel, POLLIN, 0}, {state.child_signals, POLLIN, 0}, {state.launcher, POLLIN, 0}};
        bool ticking = state.game_running || state.child_signals < 0;
        int ready = poll(events, 3, ticking ? state.listing_ms : -1);
        bool ends = (ready < 0 && errno != EINTR) || events[2].revents != 0;
        if (!ends && events[0].revents != 0)
            ends = launcher_ends(state);
        if (ends) {
            terminate_all(state);
            _exit(0);
        }
        if (events[1].revents != 0 || state.child_signals < 0)
            reap(state);
        if (state.game_running)
            list_on_schedule(state);
        else if (state.direct.count == 0)
            _exit(0); // nothing left that the launcher's end would terminate
    }
}

} // namespace

long now_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void set_disposition(int signal_number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
}

// Standard input, output and error on /dev/null, and no other file left open
// by it.
void null_standard_streams()
{
    const int modes[3] = {O_RDONLY, O_WRONLY, O_WRONLY};
    for (int fd = 0; fd < 3; ++fd) {
        int null_file = open("/dev/null", modes[fd] | O_CLOEXEC);
        if (null_file < 0 || null_file == fd)
            continue; // one that lands on its own number stays open (and loses O_CLOEXEC below)
        dup2(null_file, fd);
        close(null_file);
    }
    for (int fd = 0; fd < 3; ++fd)
        fcntl(fd, F_SETFD, 0);
}

void close_files_between(unsigned first, unsigned last)
{
    if (first > last)
        return;
#ifdef SYS_close_range
    if (syscall(SYS_close_range, first, last, 0) == 0)
        return;
#endif
    rlimit limit{};
    unsigned top = 65536;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < top)
        top = unsigned(limit.rlim_cur);
    for (unsigned fd = first; fd <= last && fd < top; ++fd)
        close(int(fd));
}

// Closes every file from 3 on but the `count` files in `keep` (in any order).
void close_files_but(int* keep, int count)
{
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && keep[j - 1] > keep[j]; --j) {
            int swap = keep[j];
            keep[j] = keep[j - 1];
            keep[j - 1] = swap;
        }
    unsigned first = 3;
    for (int i = 0; i < count; ++i) {
        if (keep[i] < int(first))
            continue;
        close_files_between(first, unsigned(keep[i]) - 1);
        first = unsigned(keep[i]) + 1;
    }
    close_files_between(first, ~0u);
}

void become_watcher()
{
    null_standard_streams();
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    prctl(PR_SET_NAME, "vexa-watcher", 0, 0, 0);
    // Signals meant for the launcher's process group (a terminal's Ctrl-C, a
    // hang-up, a SIGKILL to the whole group) end the launcher; the watcher,
    // in a group of its own and ignoring the others, then sees the launcher's
    // end and ends the game.
    setpgid(0, 0);
    for (int signal_number : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE})
        set_disposition(signal_number, SIG_IGN);
    sigset_t child_ended;
    sigemptyset(&child_ended);
    sigaddset(&child_ended, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child_ended, nullptr);
}

void watch_game(int channel, int launcher, const watch_game_tag& game, int started)
{
    sigset_t child_ended;
    sigemptyset(&child_ended);
    sigaddset(&child_ended, SIGCHLD);
    watch_state_tag state;
    state.channel = channel;
    state.launcher = launcher;
    state.child_signals = signalfd(-1, &child_ended, SFD_NONBLOCK | SFD_CLOEXEC);
    state.self = getpid();
    char own_children[96];
    children_path(own_children, state.self, state.self);
    state.own_children = open(own_children, O_RDONLY | O_CLOEXEC);
    state.children_files = state.own_children >= 0;

    int error = 0;
    state.game = start_game(game, error);
    if (state.game < 0)
        send_message(channel, watch_game_refused, error);
    else
        send_message(channel, watch_game_started, state.game);
    if (started >= 0) {
        char note = 1;
        ssize_t written = write(started, &note, 1);
        (void)written;
        close(started);
    }
    if (state.game < 0)
        _exit(0);
    watch(state);
}

void run_game_watcher(int channel, const char* file, char* const* argv, char* const* envp)
{
    close_files_but(&channel, 1);
    become_watcher();
    watch_game(channel, -1, watch_game_tag{file, argv, envp}, -1);
}
