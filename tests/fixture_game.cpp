// A stand-in for a game, used by the process and library tests. It links no
// project code. Its arguments are steps, done in the order given:
//
//   --score N        write N as a 4-byte little-endian integer to data/hiscore.dat
//                    (relative to the current folder; data/ is created if needed)
//   --pid-file F     the file that the next --child writes the child's id into
//   --child-ms MS    how long the copies that the next steps start sleep
//                    (a minute unless given)
//   --child          start a copy of this program that sleeps, in the same
//                    session; its process id goes to the --pid-file
//   --grandchild     start a child that starts a sleeping copy and ends at once,
//                    and wait for that child: the copy, a grandchild of this
//                    process, is orphaned; its process id goes to the --pid-file
//   --held-grandchild  start a child that starts a sleeping copy and then
//                    sleeps as long itself: the copy, a grandchild of this
//                    process, has a running parent; its process id goes to the
//                    --pid-file
//   --ignore-term    ignore SIGTERM from now on (copies started later too)
//   --sleep MS       sleep MS milliseconds
//   --wait-file F    run until the file F exists (at most a minute)
//   --cwd-file F     write the current folder into F
//   --report F       write into F, one per line: the current folder, "1" when
//                    this process leads its own session (else "0"), the targets
//                    of file descriptors 0, 1 and 2, then every argument
//   --exit CODE      end now with exit code CODE
//
// Without --exit it ends with code 0 after the last step. Files are written
// whole under a temporary name and then renamed, so a reader never sees half
// of one. Anything it does not understand ends it with code 2.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

static void sleep_for(long ms)
{
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

static bool write_whole_file(const std::string& path, const std::string& bytes)
{
    std::string temporary = path + ".part";
    FILE* file = fopen(temporary.c_str(), "wb");
    if (!file)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = fclose(file) == 0 && ok;
    return ok && rename(temporary.c_str(), path.c_str()) == 0;
}

static std::string current_folder()
{
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

static std::string link_target(const char* path)
{
    char buffer[4096];
    ssize_t length = readlink(path, buffer, sizeof buffer - 1);
    return length < 0 ? "" : std::string(buffer, size_t(length));
}

static bool write_score(long score)
{
    mkdir("data", 0755);
    uint32_t bits = uint32_t(int32_t(score));
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(char((bits >> (8 * i)) & 0xff));
    return write_whole_file("data/hiscore.dat", bytes);
}

// A child copy of this program that just sleeps for `ms`.
static pid_t start_sleeper(const std::string& ms)
{
    pid_t pid = fork();
    if (pid == 0) {
        execl("/proc/self/exe", "fixture_game_child", "--sleep", ms.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

static bool start_child(const std::string& pid_file, const std::string& ms)
{
    pid_t pid = start_sleeper(ms);
    return pid > 0 && (pid_file.empty() || write_whole_file(pid_file, std::to_string(pid) + "\n"));
}

static bool start_grandchild(const std::string& pid_file, const std::string& ms)
{
    pid_t middle = fork();
    if (middle < 0)
        return false;
    if (middle == 0)
        _exit(start_child(pid_file, ms) ? 0 : 1);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static bool start_held_grandchild(const std::string& pid_file, const std::string& ms)
{
    pid_t middle = fork();
    if (middle < 0)
        return false;
    if (middle == 0) {
        if (!start_child(pid_file, ms))
            _exit(1);
        execl("/proc/self/exe", "fixture_game_child", "--sleep", ms.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return true;
}

static void wait_for_file(const std::string& path)
{
    struct stat info;
    for (int waited = 0; waited < 60000 && stat(path.c_str(), &info) != 0; waited += 10)
        sleep_for(10);
}

static bool write_report(const std::string& path, int argc, char** argv)
{
    std::string text = current_folder() + "\n";
    text += getsid(0) == getpid() ? "1\n" : "0\n";
    text += link_target("/proc/self/fd/0") + "\n";
    text += link_target("/proc/self/fd/1") + "\n";
    text += link_target("/proc/self/fd/2") + "\n";
    for (int i = 0; i < argc; ++i)
        text += std::string(argv[i]) + "\n";
    return write_whole_file(path, text);
}

int main(int argc, char** argv)
{
    std::string pid_file;
    std::string child_ms = "60000";
    for (int i = 1; i < argc; ++i) {
        std::string step = argv[i];
        bool has_value = i + 1 < argc;
        if (step == "--child") {
            if (!start_child(pid_file, child_ms))
                return 3;
        } else if (step == "--grandchild") {
            if (!start_grandchild(pid_file, child_ms))
                return 3;
        } else if (step == "--held-grandchild") {
            if (!start_held_grandchild(pid_file, child_ms))
                return 3;
        } else if (step == "--ignore-term") {
            signal(SIGTERM, SIG_IGN);
        } else if (!has_value) {
            return 2;
        } else if (step == "--score") {
            if (!write_score(strtol(argv[++i], nullptr, 10)))
                return 3;
        } else if (step == "--child-ms") {
            child_ms = argv[++i];
        } else if (step == "--pid-file") {
            pid_file = argv[++i];
        } else if (step == "--sleep") {
            sleep_for(strtol(argv[++i], nullptr, 10));
        } else if (step == "--wait-file") {
            wait_for_file(argv[++i]);
        } else if (step == "--cwd-file") {
            if (!write_whole_file(argv[++i], current_folder() + "\n"))
                return 3;
        } else if (step == "--report") {
            if (!write_report(argv[++i], argc, argv))
                return 3;
        } else if (step == "--exit") {
            return int(strtol(argv[++i], nullptr, 10));
        } else {
            return 2;
        }
    }
    return 0;
}
