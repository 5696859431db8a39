// Processes: command-line splitting, starting the fixture game (folder,
// session, standard streams, arguments), program lookup, polling, and
// termination at program end of every started game with its direct children,
// also of a game that has already ended. No process may be left running and
// none may stay a zombie.
#include "folder_fixture.h"

#include "platform/process.h"
#include "platform/start.h"

#include <signal.h>
#include <spawn.h>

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

// The state letter of a process in /proc ('Z' a zombie), or "" when it is gone.
std::string process_state(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t paren = text.rfind(')');
    if (paren == std::string::npos || paren + 2 >= text.size())
        return "";
    return text.substr(paren + 2, 1);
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

// ---- Termination at program end ----
//
// exit_program ends the whole process, so it runs in a fresh copy of this test
// program: the copy sees VEXA_EXIT_HELPER_DIR, does the steps below in that
// folder before any test runs and ends through exit_program.

// The helper's steps. Exit codes other than 0 tell which step failed.
[[noreturn]] void run_exit_helper(const std::string& folder)
{
    platform_start_in(folder);
    auto exists = [](const char* path) { return [path] { return fs::exists(path); }; };
    // Game 1 starts a child and ends while the child runs on.
    process_handle game1 = TProcess::Create(quoted(fixture_game) + " --pid-file child1.pid --child --wait-file go1", 0);
    if (!game1 || !wait_for(exists("child1.pid")))
        _exit(10);
    if (game1->Status() != 1)
        _exit(11);
    write_file("game1.pid", std::to_string(game1->pid));
    write_file("go1", "");
    if (!wait_for([&] { return game1->Status() == 0; }))
        _exit(12);
    // Game 2 starts a child and still runs at the end.
    process_handle game2 = TProcess::Create(quoted(fixture_game) + " --pid-file child2.pid --child --sleep 60000", 0);
    if (!game2 || !wait_for(exists("child2.pid")))
        _exit(13);
    if (game2->Status() != 1)
        _exit(14);
    write_file("game2.pid", std::to_string(game2->pid));
    exit_program();
}

class exit_helper_environment : public ::testing::Environment {
  public:
    void SetUp() override
    {
        if (const char* folder = getenv("VEXA_EXIT_HELPER_DIR"))
            run_exit_helper(folder);
    }
};

[[maybe_unused]] ::testing::Environment* const exit_helper =
    ::testing::AddGlobalTestEnvironment(new exit_helper_environment);

TEST_F(process_test, program_end_terminates_games_and_their_children_leaving_no_zombie)
{
    std::string folder_setting = "VEXA_EXIT_HELPER_DIR=" + root.string();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back(folder_setting.data());
    env.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=split_command_line.table";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t helper = -1;
    ASSERT_EQ(posix_spawn(&helper, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(helper, &status, 0), helper);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "exit helper step failed";

    for (const char* name : {"game1.pid", "child1.pid", "game2.pid", "child2.pid"}) {
        pid_t pid = pid_from_file(root / name);
        ASSERT_GT(pid, 0) << name;
        EXPECT_EQ(process_state(pid), "") << name << " (pid " << pid << ") is left behind";
        if (!process_state(pid).empty())
            kill(pid, SIGKILL); // do not leave it to run on after a failure
    }
}

} // namespace
