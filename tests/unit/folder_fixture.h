// Helpers for tests that work in a temporary folder: making it current,
// writing and reading files byte for byte, and running a check in a child
// process: as an unprivileged user (read-only folders stop nobody when the
// tests run as root), with no room to write, or in a mount namespace of its
// own.
#pragma once
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"

namespace fixture {

namespace fs = std::filesystem;

inline std::string le_bytes(const std::vector<int32_t>& values)
{
    std::string bytes;
    for (int32_t value : values) {
        uint32_t bits = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; i++) {
            bytes.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
        }
    }
    return bytes;
}

inline void write_bytes(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole file; "<missing>" when there is none.
inline std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "<missing>";
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 6x4 opaque RGB picture.
inline std::string tiny_png()
{
    static const unsigned char png[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49,
                                        0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x04, 0x08, 0x02,
                                        0x00, 0x00, 0x00, 0x22, 0x66, 0xd9, 0x14, 0x00, 0x00, 0x00, 0x14, 0x49, 0x44,
                                        0x41, 0x54, 0x08, 0xd7, 0x63, 0x34, 0x68, 0x38, 0xc0, 0x80, 0x0a, 0x98, 0x18,
                                        0x30, 0x00, 0x71, 0x42, 0x00, 0x6b, 0x4c, 0x01, 0x78, 0x95, 0xaa, 0x01, 0xca,
                                        0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(png), sizeof(png));
}

// Gives back write permission everywhere below `root` so it can be removed.
inline void make_writable(const fs::path& root)
{
    std::error_code error;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (!it->is_symlink()) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
        }
    }
}

// A new folder in `parent` named `prefix` and six more characters; "" when
// none could be made.
inline std::string make_temp_dir_in(const fs::path& parent, const std::string& prefix)
{
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) {
        return "";
    }
    return pattern;
}

// The same in the temporary folder (TMPDIR, else /tmp).
inline std::string make_temp_dir(const std::string& prefix)
{
    return make_temp_dir_in(fs::temp_directory_path(), prefix);
}

// A fresh temporary folder made current for the test; the previous current
// folder comes back afterwards.
class temp_folder_test : public ::testing::Test {
  protected:
    fs::path root;
    std::string previous_dir;

    void SetUp() override
    {
        std::string made = make_temp_dir("vexa_test_");
        ASSERT_NE(made, "");
        root = made;
        // Lets an unprivileged child reach the folder.
        fs::permissions(root, fs::perms::all, fs::perm_options::replace);
        previous_dir = current_dir();
        ASSERT_EQ(change_dir(root.string()), 1);
    }

    void TearDown() override
    {
        change_dir(previous_dir);
        make_writable(root);
        std::error_code error;
        fs::remove_all(root, error);
    }
};

// When the tests run as root, hands every file and folder below `root` to
// the user that run_unprivileged switches to.
inline void give_tree_to_unprivileged(const fs::path& root)
{
    if (geteuid() != 0) {
        return;
    }
    std::error_code error;
    if (lchown(root.c_str(), 65534, 65534) != 0) {
        ADD_FAILURE() << "cannot hand over " << root;
    }
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (lchown(it->path().c_str(), 65534, 65534) != 0) {
            ADD_FAILURE() << "cannot hand over " << it->path();
        }
    }
}

// Waits for `child`, as fork() gave it; true when it exited with status 0.
// A fork that failed or a child ended by a signal is false, so that neither
// can pass for a check that held.
inline bool exited_with_success(pid_t child)
{
    if (child < 0) {
        return false;
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `prepare`, then `check`, in a child process; true when both returned
// true. Output is flushed on both sides of the fork so that nothing is
// printed twice and the child's failure messages are not lost at its exit.
inline bool run_in_child(const std::function<bool()>& prepare, const std::function<bool()>& check)
{
    std::fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        const bool held = prepare() && check();
        std::fflush(stdout);
        _exit(held ? 0 : 1);
    }
    return exited_with_success(child);
}

// Runs `check` in a child process without root's right to ignore
// permissions; true when it returned true. Failures are printed by the check.
inline bool run_unprivileged(const std::function<bool()>& check)
{
    return run_in_child([] { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); }, check);
}

// Runs `check` in a child process where every write fails as on a full disk:
// the file size limit of 0 stands for it, and ends with the child. SIGXFSZ
// is ignored so that the write reports the failure instead of ending the
// child. True when the check returned true.
inline bool run_with_no_room_to_write(const std::function<bool()>& check)
{
    return run_in_child(
        [] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit none = {0, 0};
            return setrlimit(RLIMIT_FSIZE, &none) == 0;
        },
        check);
}

// True when a program started from this process (a shell) is ended by
// `signal_number` that it sends itself: the signal is at its default there,
// whatever this process does with it.
inline bool started_program_gets_default(int signal_number, const char* name)
{
    const std::string command = std::string("kill -") + name + " $$; exit 3";
    pid_t shell = fork();
    if (shell == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(4);
    }
    int status = 0;
    const bool reaped = shell > 0 && waitpid(shell, &status, 0) == shell;
    const bool at_default = reaped && WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
    EXPECT_TRUE(at_default) << "SIG" << name << " in a started program: status " << status;
    return at_default;
}

// What `run`, and the children it waits for, write to standard error (at
// most a pipe's buffer, 64 KiB). A pipe rather than a file: a child under a
// file size limit could not write to a file.
inline std::string standard_error_of(const std::function<void()>& run)
{
    int ends[2];
    if (pipe(ends) != 0) {
        ADD_FAILURE() << "no pipe for standard error";
        return "";
    }
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(ends[1], 2);
    close(ends[1]);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string said;
    char buffer[4096];
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, size_t(got));
    close(ends[0]);
    return said;
}

// Gives this process a mount namespace of its own with "/" private: mounts
// made from here on vanish with the process, however it ends, and are never
// seen outside it. Meant for a child process.
inline bool enter_own_mount_namespace()
{
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs `check` in a child process in a mount namespace of its own; true when
// it returned true.
inline bool run_in_own_mount_namespace(const std::function<bool()>& check)
{
    return run_in_child(enter_own_mount_namespace, check);
}

// Root in a mount namespace of its own may mount a tmpfs.
inline bool can_mount()
{
    return geteuid() == 0 && run_in_own_mount_namespace([] { return mount("none", "/tmp", "tmpfs", 0, nullptr) == 0; });
}

} // namespace fixture
