// Game start: from the launcher's call to the game's execve, through the real
// process layer (TProcess::Create returns once the game's execve has
// succeeded), side by side with the floor: posix_spawn of the same program
// from the same process, which also returns after the execve. The two are
// timed alternately in one run, with a pause after each pair (a user starts
// games seconds apart), and each reports the median of its starts.
//
// The process first starts its watcher server as the launcher does, and then
// grows to the launcher's shape while a game runs (about 110 MB resident and
// a score of threads), since a start that copies the launcher pays for that.
// The second case adds load: a busy thread per processor.
#include "platform/process.h"
#include "platform/process_watch.h"
#include "platform/start.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

const char* const game_file = FIXTURE_GAME;
const int starts_per_side = 100;

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point start)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// posix_spawn of the game until it returns (after the execve), then its end.
double spawn_once()
{
    char* argv[] = {const_cast<char*>(game_file), const_cast<char*>("--exit"), const_cast<char*>("0"), nullptr};
    pid_t pid = -1;
    const auto start = clock_type::now();
    const int error = posix_spawn(&pid, game_file, nullptr, nullptr, argv, environ);
    const double took = ms_since(start);
    if (error == 0)
        waitpid(pid, nullptr, 0);
    return error == 0 ? took : -1.0;
}

// The launcher's start of the game, then its end as the frame loop sees it.
double create_once()
{
    const std::string command = std::string("\"") + game_file + "\" --exit 0";
    const auto start = clock_type::now();
    process_handle game = TProcess::Create(command, 0);
    const double took = ms_since(start);
    if (!game)
        return -1.0;
    while (game->Status() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    reap_finished_watchers();
    return took;
}

// Busy threads, one per processor, while it lives.
struct load_tag {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    explicit load_tag(int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~load_tag()
    {
        stop = true;
        for (std::thread& thread : threads)
            thread.join();
    }
};

void game_start_against_posix_spawn(benchmark::State& state)
{
    load_tag load(int(state.range(0)) * int(std::thread::hardware_concurrency()));
    std::vector<double> floor_ms;
    std::vector<double> launcher_ms;
    for (auto _ : state) {
        for (int i = 0; i < starts_per_side; ++i) {
            const bool floor_first = i % 2 == 0;
            const double first = floor_first ? spawn_once() : create_once();
            const double second = floor_first ? create_once() : spawn_once();
            const double floor = floor_first ? first : second;
            const double launcher = floor_first ? second : first;
            if (floor < 0 || launcher < 0) {
                state.SkipWithError("a start failed");
                return;
            }
            floor_ms.push_back(floor);
            launcher_ms.push_back(launcher);
            // A user's next start comes long after the last one ended.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
    const double floor = median(floor_ms);
    const double launcher = median(launcher_ms);
    state.counters["posix_spawn_ms"] = floor;
    state.counters["launcher_ms"] = launcher;
    state.counters["ratio"] = floor > 0 ? launcher / floor : 0;
    state.counters["goal_ratio"] = 3.0;
}
BENCHMARK(game_start_against_posix_spawn)
    ->ArgName("loaded")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The launcher's shape while a game runs: its memory written and its threads
// waiting.
struct launcher_shape_tag {
    std::vector<char> memory;
    std::vector<std::thread> threads;
    std::atomic<bool> stop{false};
    launcher_shape_tag() : memory(size_t(110) << 20)
    {
        std::memset(memory.data(), 1, memory.size());
        for (int i = 0; i < 18; ++i)
            threads.emplace_back([this] {
                while (!stop)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            });
    }
    ~launcher_shape_tag()
    {
        stop = true;
        for (std::thread& thread : threads)
            thread.join();
    }
};

} // namespace

int main(int argc, char** argv)
{
    char folder[] = "/tmp/vexa_process_bench_XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    platform_start_in(folder);
    launcher_shape_tag shape;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rmdir(folder);
    return 0;
}
