// The demo games shipped with the demo install: each starts, records a top
// score only when it beats the stored one, and quits cleanly.
#include <gtest/gtest.h>

#include "folder_fixture.h"
#include "process_state.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const demo_games[] = {"brick_breaker", "star_snake", "meteor_dodge"};

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs `program args` in `folder`; returns its exit status as waitpid gives it.
int run_in(const std::string& folder, const std::string& program, const std::string& args)
{
    std::string command = "cd '" + folder + "' && SDL_VIDEODRIVER=dummy '" + program + "' " + args;
    return std::system(command.c_str());
}

struct game_folder_tag {
    std::string dir;
    std::string program;
};

game_folder_tag copy_game(const std::string& name)
{
    std::string dir = fixture::make_temp_dir("vexa_demo_");
    std::string source = std::string(VEXA_DEMO_GAMES_DIR) + "/" + name;
    std::string command = "cp -r '" + source + "/.' '" + dir + "/'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return {dir, dir + "/" + name};
}

std::string le32(int32_t v)
{
    uint32_t u = static_cast<uint32_t>(v);
    return {static_cast<char>(u), static_cast<char>(u >> 8), static_cast<char>(u >> 16), static_cast<char>(u >> 24)};
}

TEST(demo_games, each_has_the_game_folder_files)
{
    for (const char* name : demo_games) {
        SCOPED_TRACE(name);
        std::string folder = std::string(VEXA_DEMO_GAMES_DIR) + "/" + name;
        std::string info = read_all(folder + "/data/info.dat");
        EXPECT_NE(info.find("\r\n"), std::string::npos);
        EXPECT_NE(info.find(std::string("\r\n") + name + "\r\n"), std::string::npos) << "third line is the program";
        std::string png = read_all(folder + "/data/screenshot.png");
        ASSERT_GE(png.size(), 26u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
        // IHDR: width and height big-endian at bytes 16..23, colour type 2 (RGB) at byte 25.
        auto be32 = [&](size_t at) {
            return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
                   (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
        };
        EXPECT_EQ(be32(16), 204);
        EXPECT_EQ(be32(20), 154);
        EXPECT_EQ(png[25], 2);
    }
}

TEST(demo_games, a_test_score_is_written_only_when_it_beats_the_stored_one)
{
    for (const char* name : demo_games) {
        SCOPED_TRACE(name);
        game_folder_tag g = copy_game(name);
        std::remove((g.dir + "/data/hiscore.dat").c_str());
        EXPECT_EQ(run_in(g.dir, g.program, "--test-score 500"), 0);
        EXPECT_EQ(read_all(g.dir + "/data/hiscore.dat"), le32(500));
        EXPECT_EQ(run_in(g.dir, g.program, "--test-score 120"), 0);
        EXPECT_EQ(read_all(g.dir + "/data/hiscore.dat"), le32(500));
        EXPECT_EQ(run_in(g.dir, g.program, "--test-score 501"), 0);
        EXPECT_EQ(read_all(g.dir + "/data/hiscore.dat"), le32(501));
    }
}

// Waits up to ten seconds until the process `pid` runs `program` and handles
// SIGTERM itself; false when it never did.
bool game_takes_sigterm(pid_t pid, const std::string& program)
{
    struct stat wanted {};
    if (stat(program.c_str(), &wanted) != 0)
        return false;
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    for (int i = 0; i < 1000; ++i) {
        struct stat running {};
        if (stat(exe.c_str(), &running) == 0 && running.st_dev == wanted.st_dev && running.st_ino == wanted.st_ino &&
            catches_signal(pid, SIGTERM))
            return true;
        usleep(10 * 1000);
    }
    return false;
}

TEST(demo_games, each_starts_and_quits_cleanly_when_asked_to_close)
{
    for (const char* name : demo_games) {
        SCOPED_TRACE(name);
        game_folder_tag g = copy_game(name);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(g.dir.c_str()) != 0)
                _exit(90);
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            execl(g.program.c_str(), g.program.c_str(), static_cast<char*>(nullptr));
            _exit(91);
        }
        // The close request is SDL's handler of SIGTERM: it is sent once the
        // game runs its own program and has that handler, and has run a while.
        ASSERT_TRUE(game_takes_sigterm(pid, g.program)) << "the game never set up its SIGTERM handler";
        usleep(300 * 1000);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the game ended by itself";
        kill(pid, SIGTERM);  // SDL turns it into a close request
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // No round was played, so no top score was written.
        EXPECT_EQ(read_all(g.dir + "/data/hiscore.dat"), "");
    }
}

}  // namespace
