// Program start: the program's folder becomes current and the program file's
// full path is kept. The program adopts nothing: what games and web links
// leave behind is never handed to it (each game's watcher is the subreaper).
#include "folder_fixture.h"
#include "platform/files.h"
#include "platform/start.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Puts the current folder back after each case.
class start_test : public ::testing::Test {
  protected:
    std::string previous_dir = current_dir();

    void TearDown() override { change_dir(previous_dir); }

    static int subreaper_flag()
    {
        int flag = -1;
        prctl(PR_GET_CHILD_SUBREAPER, &flag, 0, 0, 0);
        return flag;
    }
};

TEST_F(start_test, program_folder_becomes_current_from_anywhere)
{
    ASSERT_EQ(change_dir("/"), 1);
    platform_start();
    fs::path program = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(program_path(), program.string());
    EXPECT_TRUE(fs::path(program_path()).is_absolute());
    EXPECT_EQ(current_dir(), program.parent_path().string());
    EXPECT_EQ(subreaper_flag(), 0);
}

// A copy of this program in a folder whose name holds "\", started from "/",
// runs the case above: its own folder becomes current, "\" and all.
TEST_F(start_test, program_folder_named_with_a_backslash_becomes_current)
{
    const std::string made = fixture::make_temp_dir("vexa_start_");
    ASSERT_NE(made, "");
    const fs::path folder = fs::path(made) / "arc\\ade";
    const fs::path copy = folder / "unit_tests";
    fs::create_directory(folder);
    std::error_code error;
    fs::create_hard_link(fs::read_symlink("/proc/self/exe"), copy, error);
    if (error) {
        fs::copy_file(fs::read_symlink("/proc/self/exe"), copy, error);
    }
    ASSERT_FALSE(error) << error.message();
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        if (chdir("/") == 0) {
            execl(copy.c_str(), copy.c_str(), "--gtest_filter=start_test.program_folder_becomes_current_from_anywhere",
                  static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    EXPECT_TRUE(fixture::exited_with_success(child));
    fs::remove_all(made, error);
}

TEST_F(start_test, start_in_a_given_folder)
{
    platform_start_in("/tmp");
    EXPECT_EQ(current_dir(), fs::canonical("/tmp").string());
    EXPECT_EQ(program_path(), fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(subreaper_flag(), 0);
}

} // namespace
