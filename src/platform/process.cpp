// Processes over POSIX.
//
// Implements: command-line splitting (blanks separate, double quotes group,
// nothing else is special), program lookup in the current folder and then on
// PATH, starting each game under a watcher process of its own (see
// process_watch.cpp), polling, and termination at exit of every game started
// in the run together with its direct children.
//
// The launcher's side of a watcher is a socket pair: the watcher reports the
// game's start and end through it, and the launcher's end closing (at exit,
// or when the launcher dies in any way) tells the watcher to terminate what
// it watches. The launcher is no subreaper: what games and web links leave
// behind is never handed to it, and the only children it has are its
// watchers, which it reaps with every frame once they have finished, and the
// short-lived processes that SDL forks for a message box or a web link, and
// the launcher's own helpers. Those must not keep a channel open (a watcher
// would then miss the launcher's end) nor outlive the launcher: a fork handler
// closes every channel in them and has them killed when the launcher ends.
#include "platform/process.h"

#include "platform/process_watch.h"
#include "platform/sound.h"
#include "platform/test_seam.h"

#include <SDL.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A game started in the run, seen from the launcher.
struct watch_tag {
    pid_t watcher = -1;        // our child until it is reaped
    int channel = -1;          // our end of the socket pair, until then
    bool watcher_done = false; // its end of the channel has closed
    bool game_ended = false;
    int wait_status = -1;
};

std::vector<watch_tag>& watches()
{
    static std::vector<watch_tag> all;
    return all;
}

// Who forks the child being forked: the launcher itself, a watcher or a
// helper of its own (see in_forked_child). Set around the fork and left set
// in the child, so a watcher's own fork of its game is known as one too.
enum class own_fork { none, watcher, helper };
own_fork forking = own_fork::none;
// The process that forks, as the fork handler saw it before the fork.
pid_t forking_parent = 0;

} // namespace

// Closing a channel tells its watcher to end the game with its direct
// children; the watchers do so side by side. Also what a child forked from the
// launcher does with its copies.
static void close_watch_channels()
{
    for (watch_tag& watch : watches()) {
        if (watch.channel >= 0)
            close(watch.channel);
        watch.channel = -1;
    }
}

// ---- Other forked children ----

static void before_fork()
{
    forking_parent = getpid();
}

// In the child, which is a copy of the one thread that forked: only plain
// system calls, no allocation. Every child forked from the launcher passes
// here, and this is where each kind is told apart:
// - a game's watcher: nothing; it keeps its channel and ends the game when
//   the launcher's end of it closes;
// - a helper the launcher forks itself (fork_helper: the box-focus helper):
//   no channel, killed when the launcher ends, its signals at their
//   defaults; the launcher ends it itself once the box has closed, so a
//   termination signal need not;
// - any other child, forked inside a library (SDL's process for a message
//   box, the first process of a web link): the same, and published for the
//   termination signal handler, since the library waits for it without
//   looking at the termination flag. The launcher's one thread makes those
//   calls one at a time and each waits for its child, so at most one such
//   child runs; a helper of ours forked just before it, however late its
//   handler runs, publishes nothing and cannot take its place.
static void in_forked_child()
{
    if (forking == own_fork::watcher)
        return;
    close_watch_channels();
    prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    // The parent may have ended before the line above took effect.
    if (getppid() != forking_parent)
        _exit(1);
    ending_in_forked_child(forking == own_fork::none);
}

void guard_forked_children()
{
    static const bool installed = pthread_atfork(before_fork, nullptr, in_forked_child) == 0;
    (void)installed;
}

// Forks a child of the launcher's own. No library's child runs at that moment
// (each was waited for), so the one the termination handler knows is gone and
// its process id may come back as this child's: it is forgotten first.
static pid_t fork_own(own_fork kind)
{
    guard_forked_children();
    forget_library_child();
    forking = kind;
    const pid_t child = fork();
    if (child != 0)
        forking = own_fork::none;
    return child;
}

pid_t fork_helper()
{
    return fork_own(own_fork::helper);
}

// ---- Command line ----

std::vector<std::string> split_command_line(const std::string& command_line)
{
    std::vector<std::string> args;
    std::string current;
    bool in_argument = false;
    bool quoted = false;
    for (char c : command_line) {
        if (c == '"') {
            quoted = !quoted;
            in_argument = true; // "" alone is an empty argument
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (in_argument)
                args.push_back(current);
            current.clear();
            in_argument = false;
        } else {
            current.push_back(c);
            in_argument = true;
        }
    }
    if (in_argument)
        args.push_back(current);
    return args;
}

// ---- Starting ----

static bool is_executable_file(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The file to start for a program name: with a "/" the name itself; without,
// the current folder first, then each folder on PATH. "" when none fits.
static std::string find_program(const std::string& name)
{
    if (name.empty())
        return "";
    if (name.find('/') != std::string::npos)
        return is_executable_file(name) ? name : "";
    if (is_executable_file("./" + name))
        return "./" + name;
    const char* path_variable = getenv("PATH");
    std::string search = path_variable ? path_variable : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t colon = search.find(':', start);
        std::string folder = search.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (is_executable_file(candidate))
            return candidate;
        if (colon == std::string::npos)
            return "";
        start = colon + 1;
    }
}

// ---- Watchers ----

// Takes in what the watcher has sent: the game's end, or the channel's end.
static void read_messages(watch_tag& watch)
{
    while (watch.channel >= 0 && !watch.watcher_done) {
        watch_message_tag message;
        ssize_t length = recv(watch.channel, &message, sizeof message, MSG_DONTWAIT);
        if (length == sizeof message) {
            if (message.kind == watch_game_ended) {
                watch.game_ended = true;
                watch.wait_status = message.value;
            }
            continue;
        }
        if (length < 0 && errno == EINTR)
            continue;
        if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // The watcher has finished, or was ended from outside: either way
        // nothing watches the game any more.
        watch.watcher_done = true;
        watch.game_ended = true;
    }
}

// Reaps a watcher that has finished; true when it is gone.
static bool reap_watcher(watch_tag& watch)
{
    pid_t result;
    do
        result = waitpid(watch.watcher, nullptr, WNOHANG);
    while (result < 0 && errno == EINTR);
    if (result == 0)
        return false;
    watch.watcher = -1;
    if (watch.channel >= 0)
        close(watch.channel);
    watch.channel = -1;
    return true;
}

void reap_finished_watchers()
{
    for (watch_tag& watch : watches()) {
        if (watch.watcher <= 0)
            continue;
        read_messages(watch);
        if (watch.watcher_done)
            reap_watcher(watch);
    }
}

// Forks the watcher, which starts the game; the watcher's record, or -1 when
// the game could not be started.
static int start_watched(const std::string& file, const std::vector<std::string>& args, pid_t& game)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    pid_t watcher = fork_own(own_fork::watcher);
    if (watcher == 0)
        run_game_watcher(pair[1], file.c_str(), argv.data(), environ);
    close(pair[1]);
    if (watcher < 0) {
        close(pair[0]);
        return -1;
    }
    watch_message_tag first;
    ssize_t length;
    do
        length = recv(pair[0], &first, sizeof first, 0);
    while (length < 0 && errno == EINTR);
    if (length != sizeof first || first.kind != watch_game_started) {
        close(pair[0]);
        while (waitpid(watcher, nullptr, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    watch_tag watch;
    watch.watcher = watcher;
    watch.channel = pair[0];
    watches().push_back(watch);
    game = first.value;
    return int(watches().size()) - 1;
}

std::shared_ptr<TProcess> TProcess::Create(const std::string& command_line, int /*flags*/)
{
    std::vector<std::string> args = split_command_line(command_line);
    if (args.empty())
        return nullptr;
    std::string file = find_program(args[0]);
    // Descriptions written with "\\" separators ("bin\\game") still find their program.
    if (file.empty() && args[0].find('\\') != std::string::npos) {
        std::string name = args[0];
        for (char& c : name)
            if (c == '\\')
                c = '/';
        file = find_program(name);
    }
    if (file.empty())
        return nullptr;
    pid_t game = -1;
    int watch = start_watched(file, args, game);
    if (watch < 0)
        return nullptr;
    auto process = std::make_shared<TProcess>();
    process->pid = game;
    process->watch = watch;
    return process;
}

int TProcess::Status()
{
    if (pid <= 0 || ended)
        return 0;
    reap_finished_watchers();
    if (watch < 0 || size_t(watch) >= watches().size())
        return 0;
    watch_tag& record = watches()[size_t(watch)];
    read_messages(record);
    if (!record.game_ended)
        return 1;
    ended = true;
    exit_status = WIFEXITED(record.wait_status) ? WEXITSTATUS(record.wait_status) : -1;
    return 0;
}

// ---- Terminating ----

static long now_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void TProcess::TerminateAll()
{
    close_watch_channels();
    // Wait a little longer than a watcher takes (SIGTERM, the grace, SIGKILL).
    long deadline = now_ms() + watch_grace_ms + watch_kill_wait_ms + 500;
    for (;;) {
        bool waiting = false;
        for (watch_tag& watch : watches())
            if (watch.watcher > 0 && !reap_watcher(watch))
                waiting = true;
        if (!waiting || now_ms() >= deadline)
            return;
        timespec step{0, 5 * 1000000L};
        nanosleep(&step, nullptr);
    }
}

[[noreturn]] void exit_program(int code)
{
    if (const test_hooks_tag* hooks = test_hooks())
        if (hooks->on_exit)
            hooks->on_exit();
    // The games begin to end while the window and the audio close.
    close_watch_channels();
    close_audio();
    SDL_Quit();
    TProcess::TerminateAll();
    fflush(nullptr);
    _exit(code);
}
