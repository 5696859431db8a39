// Processes over POSIX.
//
// Implements: command-line splitting (blanks separate, double quotes group,
// nothing else is special), program lookup in the current folder and then on
// PATH, starting each game under a watcher process of its own (see
// process_watch.cpp), polling, and termination at exit of every game started
// in the run together with its direct children.
//
// The watcher comes from the watcher server (process_server.cpp), which
// start_watch_server forks at program start while the launcher is still
// small: a game's start is then a connection to the server's spare watcher,
// a request, and the game's posix_spawn in that watcher. The launcher sends
// what the game inherits from it at that moment (its current folder, its
// environment and its resource limits), and its process handle lets the
// watcher see its end. Where the server cannot be had, the launcher forks the
// watcher itself, as a slower way to the same result.
//
// The launcher's side of a watcher is a socket: the watcher reports the game's
// start and end through it. A watch_end message on it, or its closing while
// the game runs (at exit, or when the launcher dies in any way), tells the
// watcher to terminate what it watches. A served watcher holds a process handle
// of the launcher, so its channel closes as soon as the game's end has been
// read, and the launcher's end is what ends the children that the game left.
// The launcher is no subreaper: what games and web links leave behind is never
// handed to it, and the only children it has are the watchers it forks itself,
// which it reaps with every frame once they have finished, the short-lived
// processes that SDL forks for a message box or a web link, and the launcher's
// own helpers. Those must not keep a channel open (a watcher would then miss
// the launcher's end) nor outlive the launcher: a fork handler closes every
// channel in them and has them killed when the launcher ends.
#include "platform/process.h"

#include "platform/process_watch.h"
#include "platform/sound.h"
#include "platform/test_seam.h"

#include <SDL.h>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A game started in the run, seen from the launcher.
struct watch_tag {
    pid_t watcher = -1;        // our child until it is reaped; -1 for a served watcher
    int channel = -1;          // our end of the socket pair, until then
    bool watcher_done = false; // its end of the channel has closed
    bool game_ended = false;
    int wait_status = -1;
};

// Made before main, never on first use: the fork handler reads it in a
// forked child, where a first use would register its destructor, which takes
// a lock another thread may have held at the fork.
std::vector<watch_tag> all_watches;

std::vector<watch_tag>& watches()
{
    return all_watches;
}

// Who forks the child being forked: the launcher itself, a watcher or a
// helper of its own (see in_forked_child). Set around the fork and left set
// in the child, so a watcher's own fork of its game is known as one too.
enum class own_fork { none, watcher, helper };
own_fork forking = own_fork::none;

// The watcher server of this process, once started.
struct server_tag {
    pid_t owner = 0;    // the process that started it: a forked copy of that one has none
    pid_t between = -1; // the process that forked it, until reaped
    sockaddr_un address{};
    socklen_t address_length = 0;
};
server_tag server;

// Longest wait for a served watcher's first report.
const int served_start_wait_ms = 10000;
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

// Asks every watcher to end its game with the game's direct children, and
// keeps the channels to see each watcher finish.
static void ask_watchers_to_end()
{
    watch_message_tag message;
    message.kind = watch_end;
    for (watch_tag& watch : watches()) {
        if (watch.channel < 0)
            continue;
        send(watch.channel, &message, sizeof message, MSG_NOSIGNAL | MSG_DONTWAIT);
        shutdown(watch.channel, SHUT_WR);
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
// - a game's watcher, and the watcher server with the spares it forks:
//   nothing; a watcher keeps its channel and ends the game when the
//   launcher's end of it closes, and the server ends with the launcher;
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
// A served watcher's channel is closed once the game's end has been read.
static void read_messages(watch_tag& watch)
{
    while (watch.channel >= 0 && !watch.watcher_done) {
        watch_message_tag message;
        ssize_t length = recv(watch.channel, &message, sizeof message, MSG_DONTWAIT);
        if (length == sizeof message) {
            if (message.kind == watch_game_ended) {
                watch.game_ended = true;
                watch.wait_status = message.value;
                if (watch.watcher <= 0)
                    watch.watcher_done = true;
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

static void reap_server_start(int options);

// Reaps a watcher that has finished (a served one is not ours to reap) and
// closes its channel; true when it is gone.
static bool reap_watcher(watch_tag& watch)
{
    if (watch.watcher > 0) {
        pid_t result;
        do
            result = waitpid(watch.watcher, nullptr, WNOHANG);
        while (result < 0 && errno == EINTR);
        if (result == 0)
            return false;
    }
    watch.watcher = -1;
    if (watch.channel >= 0)
        close(watch.channel);
    watch.channel = -1;
    return true;
}

void reap_finished_watchers()
{
    reap_server_start(WNOHANG);
    for (watch_tag& watch : watches()) {
        if (watch.watcher <= 0 && watch.channel < 0)
            continue;
        read_messages(watch);
        if (watch.watcher_done)
            reap_watcher(watch);
    }
}

// Waits for the first report on a new channel: true with it in `first`.
static bool first_report(int channel, int wait_ms, watch_message_tag& first)
{
    pollfd ready{channel, POLLIN, 0};
    int result;
    do
        result = poll(&ready, 1, wait_ms);
    while (result < 0 && errno == EINTR);
    if (result <= 0)
        return false;
    ssize_t length;
    do
        length = recv(channel, &first, sizeof first, 0);
    while (length < 0 && errno == EINTR);
    return length == sizeof first;
}

// Keeps the watch of a game that has started; its record.
static int add_watch(pid_t watcher, int channel)
{
    watch_tag watch;
    watch.watcher = watcher;
    watch.channel = channel;
    watches().push_back(watch);
    return int(watches().size()) - 1;
}

static std::vector<char*> argument_pointers(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Forks the watcher, which starts the game; the watcher's record, or -1 when
// the game could not be started.
static int start_watched(const std::string& file, const std::vector<std::string>& args, pid_t& game)
{
    std::vector<char*> argv = argument_pointers(args);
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
    if (!first_report(pair[0], -1, first) || first.kind != watch_game_started) {
        close(pair[0]);
        while (waitpid(watcher, nullptr, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    game = first.value;
    return add_watch(watcher, pair[0]);
}

// ---- The watcher server ----

// An address of the launcher's own in the abstract namespace.
static void choose_server_address()
{
    unsigned long long noise = 0;
    if (getrandom(&noise, sizeof noise, GRND_NONBLOCK) != sizeof noise) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        noise = (unsigned long long)now.tv_nsec * 2654435761u ^ (unsigned long long)now.tv_sec;
    }
    server.address = sockaddr_un{};
    server.address.sun_family = AF_UNIX;
    int length = std::snprintf(server.address.sun_path + 1, sizeof server.address.sun_path - 1,
                               "vexa-arcade/%ld/%016llx", long(getpid()), noise);
    server.address_length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(length));
}

static int server_listener()
{
    int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return -1;
    choose_server_address();
    if (bind(listener, reinterpret_cast<const sockaddr*>(&server.address), server.address_length) != 0 ||
        listen(listener, 16) != 0) {
        close(listener);
        return -1;
    }
    return listener;
}

void start_watch_server()
{
    if (server.owner == getpid())
        return;
    server.owner = 0;
    reap_server_start(0); // that of a server that failed, which ends at once
    const pid_t self = getpid();
    const long handle = syscall(SYS_pidfd_open, self, 0);
    if (handle < 0)
        return;
    const int listener = server_listener();
    if (listener < 0) {
        close(int(handle));
        return;
    }
    // A process in between ends at once, so the server is not our child.
    const pid_t between = fork_own(own_fork::watcher);
    if (between == 0) {
        const pid_t served = fork();
        if (served == 0)
            run_watch_server(listener, int(handle), self);
        _exit(served < 0 ? 1 : 0);
    }
    close(listener);
    close(int(handle));
    // Reaped with the next frame rather than waited for here: a server that
    // did not start shows as a connection refused, and a watcher of the
    // launcher's own takes its place.
    if (between > 0) {
        server.owner = self;
        server.between = between;
    }
}

// Reaps the process between the launcher and its server once it has ended.
// In a forked copy of the launcher it is no child, and forgotten.
static void reap_server_start(int options)
{
    if (server.between <= 0)
        return;
    pid_t result;
    do
        result = waitpid(server.between, nullptr, options);
    while (result < 0 && errno == EINTR);
    if (result != 0)
        server.between = -1;
}

// The request's memory file: a watch_request_tag, then the program file, the
// arguments and the environment; -1 when it cannot be made.
static int request_file(const std::string& file, const std::vector<std::string>& args)
{
    watch_request_tag head;
    head.argument_count = int32_t(args.size());
    int32_t environment = 0;
    while (environ && environ[environment])
        ++environment;
    head.environment_count = environment;
    for (int i = 0; i < RLIM_NLIMITS; ++i)
        getrlimit(static_cast<__rlimit_resource_t>(i), &head.limits[i]);
    std::string text(reinterpret_cast<const char*>(&head), sizeof head);
    text.append(file.c_str(), file.size() + 1);
    for (const std::string& arg : args)
        text.append(arg.c_str(), arg.size() + 1);
    for (int32_t i = 0; i < environment; ++i)
        text.append(environ[i]).push_back('\0');
    int request = memfd_create("vexa-game-request", MFD_CLOEXEC);
    if (request < 0)
        return -1;
    for (size_t at = 0; at < text.size();) {
        ssize_t written = write(request, text.data() + at, text.size() - at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            close(request);
            return -1;
        }
        at += size_t(written);
    }
    return request;
}

// Sends the request's memory file and the current folder, open as a folder;
// false when they could not go.
static bool send_request(int channel, const int (&files)[2])
{
    watch_message_tag message;
    message.kind = watch_request;
    iovec part{&message, sizeof message};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof files)] = {};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    cmsghdr* item = CMSG_FIRSTHDR(&header);
    item->cmsg_level = SOL_SOCKET;
    item->cmsg_type = SCM_RIGHTS;
    item->cmsg_len = CMSG_LEN(sizeof files);
    std::memcpy(CMSG_DATA(item), files, sizeof files);
    ssize_t length;
    do
        length = sendmsg(channel, &header, MSG_NOSIGNAL);
    while (length < 0 && errno == EINTR);
    return length == sizeof message;
}

// A connection to the server with the request sent: the game's channel, or -1.
// The request is ready before the connection, so that the spare that accepts
// it finds the request waiting.
static int connect_with_request(const std::string& file, const std::vector<std::string>& args)
{
    const int files[2] = {request_file(file, args), open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)};
    int channel = -1;
    if (files[0] >= 0 && files[1] >= 0)
        channel = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (channel >= 0 &&
        (connect(channel, reinterpret_cast<const sockaddr*>(&server.address), server.address_length) != 0 ||
         !send_request(channel, files))) {
        close(channel);
        channel = -1;
    }
    for (int fd : files)
        if (fd >= 0)
            close(fd);
    return channel;
}

// How a served start went.
enum class served_tag { started, refused, no_server };

// Starts the game through the watcher server.
static served_tag start_served(const std::string& file, const std::vector<std::string>& args, pid_t& game, int& watch)
{
    start_watch_server();
    if (server.owner != getpid())
        return served_tag::no_server;
    const int channel = connect_with_request(file, args);
    if (channel < 0) {
        server.owner = 0; // started again at the next start
        return served_tag::no_server;
    }
    watch_message_tag first;
    if (!first_report(channel, served_start_wait_ms, first)) {
        // Closed unanswered (the server is gone, or refused the request) or
        // no answer in time: a game started late ends at once with its
        // channel closed.
        close(channel);
        server.owner = 0;
        return served_tag::no_server;
    }
    if (first.kind != watch_game_started) {
        close(channel);
        return served_tag::refused;
    }
    game = first.value;
    watch = add_watch(-1, channel);
    return served_tag::started;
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
    int watch = -1;
    served_tag served = start_served(file, args, game, watch);
    if (served == served_tag::refused)
        return nullptr;
    if (served == served_tag::no_server)
        watch = start_watched(file, args, game);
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

// True once a watcher has finished: reaped, or its channel's other end closed.
static bool watcher_finished(watch_tag& watch)
{
    if (watch.watcher > 0)
        return reap_watcher(watch);
    if (watch.channel < 0)
        return true;
    char ignored[sizeof(watch_message_tag)];
    ssize_t length;
    do
        length = recv(watch.channel, ignored, sizeof ignored, MSG_DONTWAIT);
    while (length > 0 || (length < 0 && errno == EINTR));
    if (length < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return false;
    return reap_watcher(watch);
}

void TProcess::TerminateAll()
{
    ask_watchers_to_end();
    // Wait a little longer than a watcher takes (SIGTERM, the grace, SIGKILL).
    long deadline = now_ms() + watch_grace_ms + watch_kill_wait_ms + 500;
    for (;;) {
        bool waiting = false;
        for (watch_tag& watch : watches())
            if (!watcher_finished(watch))
                waiting = true;
        if (!waiting || now_ms() >= deadline)
            break;
        timespec step{0, 5 * 1000000L};
        nanosleep(&step, nullptr);
    }
    close_watch_channels();
}

[[noreturn]] void exit_program(int code)
{
    if (const test_hooks_tag* hooks = test_hooks())
        if (hooks->on_exit)
            hooks->on_exit();
    // The games begin to end while the window and the audio close.
    ask_watchers_to_end();
    close_audio();
    SDL_Quit();
    TProcess::TerminateAll();
    fflush(nullptr);
    _exit(code);
}
