// Processes: command-line splitting, starting the fixture game (folder,
// session, standard streams, arguments), program lookup, polling, and
// termination at program end, or when the launcher is killed, of every started
// game with its direct children, also of a game that has already ended, and
// never of a grandchild. No zombie stays under the launcher and launches leave
// no file open. Other processes that the launcher forks (a message box's)
// hold no watcher's channel and do not outlive it.
#include "folder_fixture.h"
#include "process_state.h"

#include "platform/ending.h"
#include "platform/process.h"
#include "platform/process_watch.h"
#include "platform/start.h"
#include "platform/test_seam.h"
#include "platform/weblinks.h"

#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using fixture::read_bytes;

// Writes a whole file, making its folders; relative to the current folder.
void write_file(const fs::path& path, const std::string& bytes)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

const std::string fixture_game = FIXTURE_GAME;

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Polls `done` every 5 ms for up to ten seconds.
bool wait_for(const std::function<bool()>& done)
{
    for (int waited = 0; waited < 10000; waited += 5) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

bool wait_until_ended(const process_handle& process)
{
    return wait_for([&] { return process->Status() == 0; });
}

std::vector<std::string> file_lines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

pid_t pid_from_file(const fs::path& path)
{
    std::ifstream in(path);
    long pid = 0;
    in >> pid;
    return pid_t(pid);
}

TEST(split_command_line, table)
{
    using args = std::vector<std::string>;
    const struct {
        const char* line;
        args expected;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"game", {"game"}},
        {"game -a  b", {"game", "-a", "b"}},
        {"  lead trail  ", {"lead", "trail"}},
        {"a\tb", {"a", "b"}},
        {"\"my game\" x", {"my game", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"\"unclosed quote", {"unclosed quote"}},
        {"$HOME *.txt ~ 'q r' a\\b \\\"", {"$HOME", "*.txt", "~", "'q", "r'", "a\\b", "\\"}},
        {"x;y|z > out", {"x;y|z", ">", "out"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(split_command_line(c.line), c.expected) << c.line;
}

using process_test = fixture::temp_folder_test;

TEST_F(process_test, starts_detached_in_the_current_folder_and_polls_until_it_ends)
{
    fs::create_directory("game folder");
    ASSERT_EQ(change_dir("game folder"), 1);
    process_handle game = TProcess::Create(
        quoted(fixture_game) + " --report report.txt --score 1234 --cwd-file \"cwd  file.txt\" --wait-file go --exit 3",
        0);
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(wait_for([] { return fs::exists("report.txt"); }));
    EXPECT_EQ(game->Status(), 1);
    EXPECT_EQ(game->Status(), 1);

    std::vector<std::string> report = file_lines("report.txt");
    ASSERT_GE(report.size(), 6u);
    EXPECT_EQ(report[0], (root / "game folder").string());
    EXPECT_EQ(report[1], "1") << "leads a session of its own";
    EXPECT_EQ(report[2], "/dev/null");
    EXPECT_EQ(report[3], "/dev/null");
    EXPECT_EQ(report[4], "/dev/null");
    std::vector<std::string> args(report.begin() + 5, report.end());
    EXPECT_EQ(args, (std::vector<std::string>{fixture_game, "--report", "report.txt", "--score", "1234", "--cwd-file",
                                              "cwd  file.txt", "--wait-file", "go", "--exit", "3"}));

    write_file("go", "");
    ASSERT_TRUE(wait_until_ended(game));
    EXPECT_EQ(game->exit_status, 3);
    // The steps after the report, done before it waited for "go".
    EXPECT_EQ(read_bytes("data/hiscore.dat"), fixture::le_bytes({1234}));
    EXPECT_EQ(file_lines("cwd  file.txt"), std::vector<std::string>{report[0]});
    EXPECT_EQ(game->Status(), 0);
    EXPECT_EQ(process_state(game->pid), "") << "ended and reaped, no zombie";
}

TEST_F(process_test, looks_in_the_current_folder_before_path)
{
    // A program of the same name on PATH that only leaves a mark.
    write_file("bin/vx_fixture", "#!/bin/sh\necho path > which.txt\n");
    chmod("bin/vx_fixture", 0755);
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", ((root / "bin").string() + ":" + old_path).c_str(), 1);

    fs::create_directory("game");
    ASSERT_EQ(change_dir("game"), 1);
    fs::copy_file(fixture_game, "vx_fixture");
    process_handle game = TProcess::Create("vx_fixture --cwd-file local.txt", 0);
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(wait_until_ended(game));
    EXPECT_EQ(file_lines("local.txt"), std::vector<std::string>{(root / "game").string()});
    EXPECT_FALSE(fs::exists("which.txt"));

    // Not executable, or a folder: PATH's program starts instead.
    chmod("vx_fixture", 0644);
    game = TProcess::Create("vx_fixture", 0);
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(wait_until_ended(game));
    EXPECT_EQ(read_bytes("which.txt"), "path\n");

    setenv("PATH", old_path.c_str(), 1);
}

TEST_F(process_test, a_path_with_a_slash_is_taken_as_it_stands)
{
    fs::create_directories("game/bin");
    fs::copy_file(fixture_game, "game/bin/runner");
    ASSERT_EQ(change_dir("game"), 1);
    process_handle game = TProcess::Create("bin/runner --cwd-file where.txt", 0);
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(wait_until_ended(game));
    EXPECT_EQ(file_lines("where.txt"), std::vector<std::string>{(root / "game").string()});
    EXPECT_EQ(game->exit_status, 0);

    // "\" separates folders in a program path too.
    game = TProcess::Create("bin\\runner --cwd-file where2.txt", 0);
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(wait_until_ended(game));
    EXPECT_EQ(file_lines("where2.txt"), std::vector<std::string>{(root / "game").string()});
}

TEST_F(process_test, gives_none_when_the_program_cannot_start)
{
    write_file("plain.txt", "not a program");
    write_file("garbage", "\x01\x02\x03 not a program either");
    chmod("garbage", 0755);
    fs::create_directory("folder");
    for (const char* line : {"", "   ", "\"\"", "no_such_program_vx", "./no_such_program_vx", "plain.txt",
                             "./plain.txt", "./garbage", "folder", "./folder"})
        EXPECT_EQ(TProcess::Create(line, 0), nullptr) << line;

    TProcess nothing;
    EXPECT_EQ(nothing.Status(), 0);
}

// The game gets what the launcher has when it starts the game, not what it had
// at program start: its current folder, its environment and its resource
// limits.
TEST_F(process_test, a_game_takes_the_launchers_folder_environment_and_limits_at_its_start)
{
    platform_start_in(root.string());
    rlimit old_files{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old_files), 0);
    rlimit fewer_files = old_files;
    fewer_files.rlim_cur = std::min<rlim_t>(old_files.rlim_cur, 321);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &fewer_files), 0);
    setenv("VX_PROCESS_MARK", "set after program start", 1);
    write_file("later folder/report.sh",
               "#!/bin/sh\nprintf '%s\\n' \"$(pwd)\" \"$VX_PROCESS_MARK\" \"$(ulimit -n)\" > report.part\n"
               "mv report.part report.txt\n");
    chmod("later folder/report.sh", 0755);
    ASSERT_EQ(change_dir("later folder"), 1);

    process_handle game = TProcess::Create("report.sh", 0);
    unsetenv("VX_PROCESS_MARK");
    setrlimit(RLIMIT_NOFILE, &old_files);
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(wait_until_ended(game));
    EXPECT_EQ(file_lines("report.txt"),
              (std::vector<std::string>{(root / "later folder").string(), "set after program start", "321"}));
}

// The signal state of a /proc/PID/status line ("SigIgn", "SigBlk") as a mask.
unsigned long long signal_mask(pid_t pid, const std::string& name)
{
    const std::string status = proc_file(pid, "status");
    const size_t line = status.find("\n" + name + ":\t");
    if (line == std::string::npos)
        return ~0ull;
    return std::strtoull(status.c_str() + line + name.size() + 3, nullptr, 16);
}

std::vector<int> open_files_of(pid_t pid)
{
    std::vector<int> files;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        files.push_back(std::stoi(entry.path().filename().string()));
    std::sort(files.begin(), files.end());
    return files;
}

// Whatever the launcher ignores or blocks, and whatever files it has open, a
// game starts with every signal at its default, none blocked, and only its
// standard streams open; its watcher, while the game runs quietly, sleeps
// rather than waking every few milliseconds.
TEST_F(process_test, a_game_starts_with_default_signals_and_its_streams_only_and_its_watcher_sleeps)
{
    platform_start_in(root.string());
    const int stray = open(root.c_str(), O_RDONLY); // a file the launcher holds open, not close-on-exec
    ASSERT_GE(stray, 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_hangup {};
    sigaction(SIGHUP, &ignore, &old_hangup);
    sigset_t user_signal;
    sigemptyset(&user_signal);
    sigaddset(&user_signal, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &user_signal, nullptr);

    process_handle game = TProcess::Create(quoted(fixture_game) + " --wait-file go", 0);
    sigaction(SIGHUP, &old_hangup, nullptr);
    pthread_sigmask(SIG_UNBLOCK, &user_signal, nullptr);
    close(stray);
    ASSERT_NE(game, nullptr);
    // The standard signals; posix_spawn leaves the C library's own two
    // real-time signals ignored in every program it starts.
    const unsigned long long standard = (1ull << 31) - 1;
    EXPECT_EQ(signal_mask(game->pid, "SigIgn") & standard, 0u);
    EXPECT_EQ(signal_mask(game->pid, "SigBlk"), 0u);
    // The files that close at exec close a moment after posix_spawn returns.
    const std::vector<int> streams = {0, 1, 2};
    EXPECT_TRUE(wait_for([&] { return open_files_of(game->pid) == streams; }))
        << open_files_of(game->pid).size() << " files open";

    // The watcher is the game's parent. Its wake-ups over two seconds of a
    // quiet game, after its first second: a few, where a 10 ms timer would
    // make some two hundred.
    const std::string stat = proc_file(game->pid, "stat");
    const pid_t watcher = pid_t(std::atol(stat.c_str() + stat.rfind(')') + 4));
    ASSERT_GT(watcher, 1);
    auto wake_ups = [&] {
        const std::string status = proc_file(watcher, "status");
        const size_t line = status.find("voluntary_ctxt_switches:");
        return line == std::string::npos ? -1L : std::atol(status.c_str() + line + 24);
    };
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long before = wake_ups();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long after = wake_ups();
    ASSERT_GE(before, 0);
    EXPECT_LE(after - before, 40) << "the watcher woke " << after - before << " times in 2 s";

    write_file("go", "");
    EXPECT_TRUE(wait_until_ended(game));
}

std::vector<pid_t> own_children();

pid_t parent_of(pid_t pid)
{
    const std::string stat = proc_file(pid, "stat");
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos ? -1 : pid_t(std::atol(stat.c_str() + paren + 4));
}

// Games start, and end without a zombie, after the process that makes their
// watchers was killed: the launcher forks a watcher of its own once nothing
// answers, and makes a new server for the next start.
TEST_F(process_test, games_still_start_when_the_watcher_server_was_killed)
{
    platform_start_in(root.string());
    std::vector<process_handle> games;
    games.push_back(TProcess::Create(quoted(fixture_game) + " --wait-file go", 0));
    ASSERT_NE(games[0], nullptr);
    const pid_t server = parent_of(parent_of(games[0]->pid));
    ASSERT_GT(server, 1);
    ASSERT_NE(server, getpid()) << "the first game's watcher is forked by the launcher";
    ASSERT_EQ(kill(server, SIGKILL), 0);

    // A spare that the server had forked may still take one start; then
    // nothing answers.
    int own_watchers = 0;
    for (int i = 0; i < 3; ++i) {
        games.push_back(TProcess::Create(quoted(fixture_game) + " --wait-file go", 0));
        ASSERT_NE(games.back(), nullptr) << "start " << i + 2;
        EXPECT_EQ(games.back()->Status(), 1);
        if (parent_of(parent_of(games.back()->pid)) == getpid())
            ++own_watchers;
    }
    EXPECT_EQ(own_watchers, 1) << "one start with a watcher of the launcher's own, then a new server";

    write_file("go", "");
    for (const process_handle& game : games)
        EXPECT_TRUE(wait_until_ended(game));
    EXPECT_TRUE(wait_for([] {
        reap_finished_watchers();
        return own_children().empty();
    })) << own_children().size()
        << " children left";
}

// ---- Termination at program end ----
//
// exit_program ends the whole process, so it runs in a fresh copy of this test
// program: the copy sees VEXA_EXIT_HELPER_DIR, starts the games listed in
// games.txt of that folder before any test runs, and then ends through
// exit_program, or by SIGKILL to its process group when VEXA_EXIT_HELPER_END is
// "kill". Each line of
// games.txt is "wait PIDFILE COMMAND" (wait until the file exists and the game
// has ended) or "run PIDFILE COMMAND" (wait until the file exists); the id of
// game N (from 1) goes to gameN.pid.

// The helper's steps. Exit codes other than 0 tell which step failed.
[[noreturn]] void run_exit_helper(const std::string& folder, bool killed)
{
    platform_start_in(folder);
    std::vector<process_handle> games;
    for (const std::string& line : file_lines("games.txt")) {
        std::istringstream fields(line);
        std::string mode, pid_file;
        fields >> mode >> pid_file;
        std::string command;
        std::getline(fields, command);
        process_handle game = TProcess::Create(command, 0);
        if (!game)
            _exit(10);
        games.push_back(game);
        write_file("game" + std::to_string(games.size()) + ".pid", std::to_string(game->pid));
        if (!wait_for([&] { return fs::exists(pid_file); }))
            _exit(11);
        if (mode == "wait" && !wait_until_ended(game))
            _exit(12);
        if (mode == "run" && game->Status() != 1)
            _exit(13);
    }
    // As a session manager or a terminal may: SIGKILL to the whole process
    // group that the launcher leads.
    if (killed)
        kill(0, SIGKILL);
    exit_program();
}

// The launcher with a message box open while a game runs, as far as its
// processes go: termination signals taken, a game with a child started, and a
// process forked and waited for as SDL forks and waits for a box's process,
// which runs until it is ended. When the wait ends the launcher goes on as
// after Cancel, and its frame loop ends on the termination request. Writes
// game.pid, child.pid and box.pid, then ready.
[[noreturn]] void run_box_helper(const std::string& folder)
{
    platform_start_in(folder);
    take_termination_signals();
    process_handle game =
        TProcess::Create(quoted(fixture_game) + " --pid-file child.pid --child --sleep 600000", 0);
    if (!game)
        _exit(10);
    write_file("game.pid", std::to_string(game->pid));
    if (!wait_for([] { return fs::exists("child.pid"); }))
        _exit(11);
    pid_t box = fork();
    if (box == 0)
        for (;;)
            pause();
    if (box < 0)
        _exit(12);
    write_file("box.pid", std::to_string(box));
    write_file("ready", "");
    while (waitpid(box, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (termination_requested() == 0)
        _exit(13);
    exit_program();
}

class exit_helper_environment : public ::testing::Environment {
  public:
    void SetUp() override
    {
        if (const char* folder = getenv("VEXA_EXIT_HELPER_DIR")) {
            const char* end = getenv("VEXA_EXIT_HELPER_END");
            run_exit_helper(folder, end && std::string(end) == "kill");
        }
        if (const char* folder = getenv("VEXA_BOX_HELPER_DIR"))
            run_box_helper(folder);
    }
};

[[maybe_unused]] ::testing::Environment* const exit_helper =
    ::testing::AddGlobalTestEnvironment(new exit_helper_environment);

// Starts a fresh copy of this test program, leading a process group of its
// own, with `settings` added to its environment; its process id.
pid_t spawn_helper(std::vector<std::string> settings)
{
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    for (std::string& setting : settings)
        env.push_back(setting.data());
    env.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=split_command_line.table";
    char* argv[] = {self.data(), filter.data(), nullptr};
    // The helper leads a process group of its own.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t helper = -1;
    int spawned = posix_spawn(&helper, self.c_str(), nullptr, &attributes, argv, env.data());
    posix_spawnattr_destroy(&attributes);
    return spawned == 0 ? helper : -1;
}

// Runs the helper in `root` with the games of `lines`; false when a step of it
// failed. The helper's own end is expected: exit code 0, or SIGKILL.
void run_helper(const fs::path& root, const std::vector<std::string>& lines, bool killed)
{
    std::string list;
    for (const std::string& line : lines)
        list += line + "\n";
    write_file(root / "games.txt", list);
    const pid_t helper = spawn_helper({"VEXA_EXIT_HELPER_DIR=" + root.string(),
                                       std::string("VEXA_EXIT_HELPER_END=") + (killed ? "kill" : "exit")});
    ASSERT_GT(helper, 0);
    int status = 0;
    ASSERT_EQ(waitpid(helper, &status, 0), helper);
    if (killed) {
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "exit helper step failed: " << status;
    } else {
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0) << "exit helper step failed";
    }
}

// Games that end at once leaving a child, that run on, that ignore SIGTERM, and
// that leave a grandchild, in one run of the launcher, which either exits or is
// killed. Every game and every direct child ends; grandchildren run on.
TEST_F(process_test, program_end_terminates_games_and_their_direct_children_only)
{
    const std::string game = quoted(fixture_game);
    const std::vector<std::string> lines = {
        // Starts a child and ends at once: the child is its direct child.
        "wait quick.pid " + game + " --pid-file quick.pid --child --exit 0",
        // Still runs at the end, with a child.
        "run child.pid " + game + " --pid-file child.pid --child --sleep 600000",
        // Ignores SIGTERM, and so does its child: SIGKILL after the grace.
        "run stubborn.pid " + game + " --ignore-term --pid-file stubborn.pid --child --sleep 600000",
        // Leaves a grandchild, then ends (long enough after the grandchild's
        // parent for the watcher to have seen it adopted); and one that runs
        // on with a grandchild.
        "wait grand1.pid " + game + " --pid-file grand1.pid --grandchild --sleep 500 --exit 0",
        "run grand2.pid " + game + " --pid-file grand2.pid --grandchild --sleep 600000",
        // Runs on with a child that runs on with a child of its own: ending
        // the child orphans that grandchild as the game ends.
        "run grand3.pid " + game + " --pid-file grand3.pid --held-grandchild --sleep 600000",
    };
    const std::vector<std::string> ending = {"game1.pid", "quick.pid",    "game2.pid", "child.pid",
                                             "game3.pid", "stubborn.pid", "game4.pid", "game5.pid",
                                             "game6.pid"};
    const std::vector<std::string> surviving = {"grand1.pid", "grand2.pid", "grand3.pid"};
    for (const bool killed : {false, true}) {
        const fs::path folder = root / (killed ? "killed" : "exited");
        fs::create_directories(folder);
        run_helper(folder, lines, killed);
        const char* how = killed ? "launcher killed" : "launcher exited";
        for (const std::string& name : ending) {
            pid_t pid = pid_from_file(folder / name);
            EXPECT_GT(pid, 0) << how << ": " << name;
            EXPECT_TRUE(pid <= 0 || wait_for([&] { return process_state(pid).empty(); }))
                << how << ": " << name << " (pid " << pid << ") is left behind as " << process_state(pid);
        }
        for (const std::string& name : surviving) {
            pid_t pid = pid_from_file(folder / name);
            EXPECT_GT(pid, 0) << how << ": " << name;
            EXPECT_TRUE(pid > 0 && is_running(pid)) << how << ": the grandchild " << name << " was ended";
        }
        // Nothing of these runs on after the test, whatever failed.
        for (const std::vector<std::string>* names : {&ending, &surviving})
            for (const std::string& name : *names)
                if (pid_t pid = pid_from_file(folder / name); pid > 0 && is_running(pid))
                    kill(pid, SIGKILL);
    }
}

// The processes that are children of this one ("Z" state included).
std::vector<pid_t> own_children()
{
    std::vector<pid_t> children;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        for (long pid = 0; in >> pid;)
            children.push_back(pid_t(pid));
    }
    return children;
}

size_t open_file_count()
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Many games that leave a short-lived child, and many web links: nothing stays
// a zombie under the launcher, and its count of open files is back where it
// was.
TEST_F(process_test, launches_and_web_links_leave_no_zombie_and_no_open_file)
{
    platform_start_in(root.string());
    remove_test_hooks();
    // A browser opener that ends at once (SDL hands web links to xdg-open).
    write_file("bin/xdg-open", "#!/bin/sh\nexit 0\n");
    chmod("bin/xdg-open", 0755);
    std::string old_path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", ((root / "bin").string() + ":" + old_path).c_str(), 1);

    const size_t files_before = open_file_count();
    for (int i = 0; i < 20; ++i) {
        process_handle game = TProcess::Create(quoted(fixture_game) + " --child-ms 50 --child --exit 0", 0);
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(wait_until_ended(game));
        open_url("https://example.invalid/" + std::to_string(i));
    }
    // Each watcher ends once the child that its game left has ended, and is
    // reaped at the next frame.
    EXPECT_TRUE(wait_for([] {
        reap_finished_watchers();
        return own_children().empty();
    })) << own_children().size()
        << " children left";
    EXPECT_EQ(open_file_count(), files_before);
    setenv("PATH", old_path.c_str(), 1);
}

// ---- Other children of the launcher ----

struct socket_id_tag {
    dev_t device;
    ino_t inode;
};

// The sockets open in this process.
std::vector<socket_id_tag> open_sockets()
{
    std::vector<socket_id_tag> sockets;
    for (int fd = 0; fd < 1024; ++fd) {
        struct stat info {};
        if (fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode))
            sockets.push_back({info.st_dev, info.st_ino});
    }
    return sockets;
}

bool holds(const std::vector<socket_id_tag>& sockets, const socket_id_tag& socket)
{
    for (const socket_id_tag& held : sockets)
        if (held.device == socket.device && held.inode == socket.inode)
            return true;
    return false;
}

// A child forked beside running games (as SDL forks a message box's process)
// holds none of their watchers' channels, so a watcher sees its channel close
// when the launcher ends even while that child runs on.
TEST_F(process_test, a_child_forked_beside_games_holds_no_channel_of_their_watchers)
{
    const std::vector<socket_id_tag> before = open_sockets();
    std::vector<process_handle> games;
    for (int i = 0; i < 2; ++i) {
        games.push_back(TProcess::Create(quoted(fixture_game) + " --wait-file go", 0));
        ASSERT_NE(games.back(), nullptr);
    }
    std::vector<socket_id_tag> channels;
    for (const socket_id_tag& socket : open_sockets())
        if (!holds(before, socket))
            channels.push_back(socket);
    ASSERT_EQ(channels.size(), 2u) << "one channel per watcher";

    const pid_t child = fork();
    if (child == 0) {
        // Only system calls here: this test program may run other threads.
        for (int fd = 0; fd < 1024; ++fd) {
            struct stat info {};
            if (fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode) && holds(channels, {info.st_dev, info.st_ino}))
                _exit(1);
        }
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the forked child holds a watcher's channel";
    EXPECT_EQ(open_sockets().size(), before.size() + 2) << "the launcher keeps its own channels";

    write_file("go", "");
    for (const process_handle& game : games)
        EXPECT_TRUE(wait_until_ended(game));
}

// Ended with a message box open (SIGKILL cannot be caught, SIGHUP and SIGTERM
// are taken as a request to end): the box's process ends with the launcher,
// and the running game and its child end within 3 s. A caught signal closes
// the box, and the launcher ends through exit_program with code 0.
TEST_F(process_test, a_launcher_ended_with_a_box_open_leaves_no_box_and_ends_its_game)
{
    for (const int signal_number : {SIGKILL, SIGHUP, SIGTERM}) {
        const std::string name = strsignal(signal_number);
        const fs::path folder = root / std::to_string(signal_number);
        fs::create_directories(folder);
        const pid_t helper = spawn_helper({"VEXA_BOX_HELPER_DIR=" + folder.string()});
        ASSERT_GT(helper, 0);
        ASSERT_TRUE(wait_for([&] { return fs::exists(folder / "ready"); })) << name << ": the helper did not get ready";
        const std::vector<pid_t> pids = {pid_from_file(folder / "box.pid"), pid_from_file(folder / "game.pid"),
                                         pid_from_file(folder / "child.pid")};
        const auto signalled = std::chrono::steady_clock::now();
        kill(helper, signal_number);
        int status = -1;
        ASSERT_EQ(waitpid(helper, &status, 0), helper);
        if (signal_number == SIGKILL)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << name << ": " << status;
        else
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << ": status " << status;
        for (size_t i = 0; i < pids.size(); ++i) {
            const char* what[] = {"the box's process", "the game", "the game's child"};
            ASSERT_GT(pids[i], 0) << name << ": " << what[i];
            // Gone, or a zombie where nothing reaps orphans.
            const bool ended = wait_for([&] { return !is_running(pids[i]); });
            const auto after = std::chrono::steady_clock::now() - signalled;
            EXPECT_TRUE(ended && after < std::chrono::seconds(3))
                << name << ": " << what[i] << " ended after "
                << std::chrono::duration_cast<std::chrono::milliseconds>(after).count() << " ms, or not";
            if (is_running(pids[i]))
                kill(pids[i], SIGKILL);
        }
    }
}

} // namespace

// The X server going away shows first as a write to a closed socket. The
// launcher must see that write fail, and so reach its lost-display path that
// saves the settings, rather than die of SIGPIPE; a program it starts still
// gets SIGPIPE at its default.
TEST(termination_signals, a_write_to_a_closed_pipe_fails_instead_of_ending_the_launcher)
{
    bool held = fixture::run_in_child(
        [] {
            signal(SIGPIPE, SIG_DFL);
            take_termination_signals();
            return true;
        },
        [] {
            int ends[2];
            if (pipe(ends) != 0)
                return false;
            close(ends[0]);
            const bool write_failed = write(ends[1], "x", 1) < 0 && errno == EPIPE;
            close(ends[1]);
            EXPECT_TRUE(write_failed);
            return fixture::started_program_gets_default(SIGPIPE, "PIPE") && write_failed;
        });
    EXPECT_TRUE(held);
}
