// Program start: the program's folder becomes current and the program file's
// full path is kept. The program adopts nothing: what games and web links
// leave behind is never handed to it (each game's watcher is the subreaper).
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

TEST_F(start_test, start_in_a_given_folder)
{
    platform_start_in("/tmp");
    EXPECT_EQ(current_dir(), fs::canonical("/tmp").string());
    EXPECT_EQ(program_path(), fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(subreaper_flag(), 0);
}

} // namespace
