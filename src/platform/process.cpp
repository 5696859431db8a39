// Processes over POSIX.
//
// Implements: command-line splitting (blanks separate, double quotes group,
// nothing else is special), program lookup in the current folder and then on
// PATH, posix_spawn in a session of its own with standard input, output and
// error on /dev/null, polling with waitpid, and termination at exit of every
// process started in the run together with its direct children.
//
// Direct children are found in /proc (parent id). Each poll records the
// game's current children with their start times: after the game has ended
// they are re-parented to the launcher (a child subreaper, see start.cpp) and
// can no longer be told apart by their parent id, and the start time keeps a
// reused id from being terminated by mistake.
#include "platform/process.h"

#include "platform/sound.h"
#include "platform/test_seam.h"

#include <SDL.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A process identified across id reuse.
struct proc_id_tag {
    pid_t pid = -1;
    unsigned long long start_time = 0;
};

// What /proc tells about one process.
struct proc_info_tag {
    pid_t ppid = 0;
    char state = '?';
    unsigned long long start_time = 0;
};

// One process started in the run.
struct started_tag {
    proc_id_tag id;
    bool reaped = false;
    std::vector<proc_id_tag> children; // every direct child seen while it ran
    bool scanned = false;
    uint64_t last_scan_ms = 0;
};

std::vector<started_tag>& started_processes()
{
    static std::vector<started_tag> started;
    return started;
}

const int grace_ms = 200;              // time a process gets to end after SIGTERM
const int kill_wait_ms = 1000;         // time to wait for SIGKILL to take effect
const uint64_t scan_interval_ms = 100; // least time between two child scans while polling

} // namespace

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

// ---- /proc ----

static bool read_proc_info(pid_t pid, proc_info_tag& info)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[1024];
    ssize_t length = read(fd, buffer, sizeof buffer - 1);
    close(fd);
    if (length <= 0)
        return false;
    buffer[length] = '\0';
    // The command name is in parentheses and may hold anything; the fields
    // start after the last ")".
    char* rest = strrchr(buffer, ')');
    if (!rest)
        return false;
    // Fields from the third on: state, parent id, ..., start time (the 22nd).
    const char* fields[20];
    size_t count = 0;
    char* save = nullptr;
    for (char* token = strtok_r(rest + 1, " ", &save); token && count < 20; token = strtok_r(nullptr, " ", &save))
        fields[count++] = token;
    if (count < 20)
        return false;
    char state = fields[0][0];
    long ppid = strtol(fields[1], nullptr, 10);
    unsigned long long start_time = strtoull(fields[19], nullptr, 10);
    info.ppid = pid_t(ppid);
    info.state = state;
    info.start_time = start_time;
    return true;
}

// True while the process still exists as the same process and is not a zombie.
static bool is_alive(const proc_id_tag& id)
{
    proc_info_tag info;
    return read_proc_info(id.pid, info) && info.start_time == id.start_time && info.state != 'Z' && info.state != 'X';
}

// True while the process exists as the same process, zombie or not.
static bool exists(const proc_id_tag& id)
{
    proc_info_tag info;
    return read_proc_info(id.pid, info) && info.start_time == id.start_time;
}

// Adds the process to the list when its parent is `parent`.
static void add_if_child(pid_t pid, pid_t parent, std::vector<proc_id_tag>& children)
{
    proc_info_tag info;
    if (read_proc_info(pid, info) && info.ppid == parent)
        children.push_back(proc_id_tag{pid, info.start_time});
}

static bool parse_pid(const char* text, pid_t& pid)
{
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    pid = pid_t(value);
    return value > 0 && end != text && *end == '\0';
}

// The children listed by the kernel per thread (/proc/PID/task/TID/children);
// false where the kernel does not offer these files.
static bool children_from_task_files(pid_t parent, std::vector<proc_id_tag>& children)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", int(parent));
    DIR* tasks = opendir(path);
    if (!tasks)
        return false;
    bool supported = true;
    while (const dirent* task = readdir(tasks)) {
        pid_t tid = 0;
        if (!parse_pid(task->d_name, tid))
            continue;
        char file_path[96];
        snprintf(file_path, sizeof file_path, "/proc/%d/task/%d/children", int(parent), int(tid));
        FILE* file = fopen(file_path, "re");
        if (!file) {
            supported = supported && errno != ENOENT;
            continue;
        }
        long pid = 0;
        while (fscanf(file, "%ld", &pid) == 1)
            add_if_child(pid_t(pid), parent, children);
        fclose(file);
    }
    closedir(tasks);
    return supported;
}

// Every process in /proc whose parent is `parent`: reads the status of every
// process, which costs about 10 microseconds each.
static void children_from_process_list(pid_t parent, std::vector<proc_id_tag>& children)
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return;
    while (const dirent* entry = readdir(proc)) {
        pid_t pid = 0;
        if (parse_pid(entry->d_name, pid))
            add_if_child(pid, parent, children);
    }
    closedir(proc);
}

static std::vector<proc_id_tag> current_children(pid_t parent)
{
    std::vector<proc_id_tag> children;
    if (!children_from_task_files(parent, children)) {
        children.clear();
        children_from_process_list(parent, children);
    }
    return children;
}

static uint64_t now_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
}

// Records the children a started process has now. Polls repeat this at most
// every scan_interval_ms, since listing them can mean reading all of /proc.
static void remember_children(started_tag& started, bool at_once)
{
    uint64_t now = now_ms();
    if (!at_once && started.scanned && now - started.last_scan_ms < scan_interval_ms)
        return;
    started.scanned = true;
    started.last_scan_ms = now;
    for (const proc_id_tag& child : current_children(started.id.pid)) {
        bool known = false;
        for (const proc_id_tag& seen : started.children)
            known = known || (seen.pid == child.pid && seen.start_time == child.start_time);
        if (!known)
            started.children.push_back(child);
    }
}

static started_tag* find_started(pid_t pid)
{
    for (started_tag& started : started_processes())
        if (started.id.pid == pid && !started.reaped)
            return &started;
    return nullptr;
}

// Reaps a process if it is our child and has ended; true when it was reaped
// or is not ours to reap.
static bool try_reap(pid_t pid, int* status)
{
    for (;;) {
        pid_t result = waitpid(pid, status, WNOHANG);
        if (result == pid)
            return true;
        if (result == 0)
            return false;
        if (errno != EINTR)
            return true; // ECHILD: not (or no longer) our child
    }
}

// Recorded children that were re-parented to us and have ended since.
static void reap_ended_children(const started_tag& started)
{
    for (const proc_id_tag& child : started.children) {
        proc_info_tag info;
        if (read_proc_info(child.pid, info) && info.start_time == child.start_time && info.state == 'Z' &&
            info.ppid == getpid())
            try_reap(child.pid, nullptr);
    }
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

// Standard streams on /dev/null, and none of the launcher's other files open.
static void prepare_file_actions(posix_spawn_file_actions_t& actions)
{
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
}

// A session of its own, default signal handling and no blocked signals.
static void prepare_attributes(posix_spawnattr_t& attributes)
{
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#else
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes, 0);
#endif
    posix_spawnattr_setflags(&attributes, flags);
    sigset_t all, none;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
}

static pid_t spawn_program(const std::string& file, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    prepare_file_actions(actions);
    prepare_attributes(attributes);
    pid_t pid = -1;
    int error = posix_spawn(&pid, file.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}

std::shared_ptr<TProcess> TProcess::Create(const std::string& command_line, int /*flags*/)
{
    std::vector<std::string> args = split_command_line(command_line);
    if (args.empty())
        return nullptr;
    std::string file = find_program(args[0]);
    // Descriptions written with "\" separators ("bin\game") still find their program.
    if (file.empty() && args[0].find('\\') != std::string::npos) {
        std::string name = args[0];
        for (char& c : name)
            if (c == '\\')
                c = '/';
        file = find_program(name);
    }
    if (file.empty())
        return nullptr;
    pid_t pid = spawn_program(file, args);
    if (pid <= 0)
        return nullptr;
    started_tag started;
    started.id.pid = pid;
    proc_info_tag info;
    if (read_proc_info(pid, info))
        started.id.start_time = info.start_time;
    started_processes().push_back(started);
    auto process = std::make_shared<TProcess>();
    process->pid = pid;
    return process;
}

int TProcess::Status()
{
    if (pid <= 0 || ended)
        return 0;
    // Children left by games that ended earlier must not pile up as zombies.
    for (const started_tag& earlier : started_processes())
        if (earlier.reaped)
            reap_ended_children(earlier);
    started_tag* started = find_started(pid);
    int status = 0;
    if (!try_reap(pid, &status)) {
        if (started)
            remember_children(*started, false);
        return 1;
    }
    ended = true;
    exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (started) {
        started->reaped = true;
        reap_ended_children(*started);
    }
    return 0;
}

// ---- Terminating ----

// Signals every process of the list that still runs.
static void signal_all(const std::vector<proc_id_tag>& targets, int signal_number)
{
    for (const proc_id_tag& target : targets)
        if (is_alive(target))
            kill(target.pid, signal_number);
}

// Waits up to `ms` until none of the processes runs, reaping those that are
// ours; true when none runs any more.
static bool wait_until_ended(const std::vector<proc_id_tag>& targets, int ms)
{
    for (int waited = 0;; waited += 5) {
        bool any_alive = false;
        for (const proc_id_tag& target : targets) {
            if (exists(target))
                try_reap(target.pid, nullptr);
            any_alive = any_alive || is_alive(target);
        }
        if (!any_alive)
            return true;
        if (waited >= ms)
            return false;
        timespec step{0, 5 * 1000000L};
        nanosleep(&step, nullptr);
    }
}

// SIGTERM first so a game can restore the display; SIGKILL for what is left.
static void terminate_list(const std::vector<proc_id_tag>& targets)
{
    if (targets.empty())
        return;
    signal_all(targets, SIGTERM);
    if (wait_until_ended(targets, grace_ms))
        return;
    signal_all(targets, SIGKILL);
    wait_until_ended(targets, kill_wait_ms);
}

// The direct children of a started process that still exist: those it has
// now, and those recorded earlier that have been re-parented since.
static std::vector<proc_id_tag> children_to_end(started_tag& started)
{
    if (!started.reaped)
        remember_children(started, true);
    std::vector<proc_id_tag> children;
    for (const proc_id_tag& child : started.children)
        if (exists(child))
            children.push_back(child);
    return children;
}

void TProcess::TerminateAll()
{
    for (started_tag& started : started_processes()) {
        if (!started.reaped && try_reap(started.id.pid, nullptr))
            started.reaped = true;
        std::vector<proc_id_tag> children = children_to_end(started);
        terminate_list(children);
        if (!started.reaped) {
            terminate_list({started.id});
            started.reaped = !exists(started.id);
        }
        // Children killed while their parent still ran were re-parented to us
        // when it ended: reap them now.
        wait_until_ended(children, kill_wait_ms);
    }
    // Anything else re-parented to us that has ended must not stay a zombie.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

[[noreturn]] void exit_program()
{
    if (const test_hooks_tag* hooks = test_hooks())
        if (hooks->on_exit)
            hooks->on_exit();
    close_audio();
    SDL_Quit();
    TProcess::TerminateAll();
    fflush(nullptr);
    _exit(0);
}
