// Start-up with hostile screenshots, side by side with the same install
// without them. The hostile install adds ten game folders whose 8 KB one-bit
// screenshot declares 16384 x 4096 pixels (256 MB once decoded) and one whose
// 141-byte screenshot holds a text chunk that claims 2 GB.
//
// A start-up here is what the game folders cost it: the first scan, then the
// decoding of every screenshot (as stepping through the whole carousel asks;
// the first frame decodes fewer). Each runs in a child process forked from the
// same state, so that its peak resident memory is its own.
//
// Reported per start-up: plain_ms and plain_MB without the bombs, bombs_ms and
// bombs_MB with them (MB: the child's peak resident memory), and extra_ms and
// extra_MB, what the bombs add (means over the iterations; extra_ms_max the
// worst pair).
//
// Goal: the bombs add less than 100 ms and less than 50 MB.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "hostile_png.h"
#include "library/games.h"
#include "library/screenshots.h"
#include "platform/files.h"
#include "platform/pictures.h"
#include "platform/sound.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int plain_games = 20;
constexpr int wide_bombs = 10;

void write_file(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void make_game(const fs::path& folder, const std::string& screenshot)
{
    write_file(folder / "data/info.dat", folder.filename().string() + "\r\nhelp.htm\r\ngame\r\n");
    write_file(folder / "data/screenshot.png", screenshot);
    write_file(folder / "data/hiscore.dat", std::string("\x10\x27\0\0", 4));
    write_file(folder / "data/initials.dat", "ABC\r\n");
}

// A 204 x 154 screenshot with gradients and blocks, as a game's would be.
std::string plain_screenshot(const fs::path& scratch, int seed)
{
    std::vector<uint32_t> pixels(204 * 154);
    for (int y = 0; y < 154; y++) {
        for (int x = 0; x < 204; x++) {
            uint32_t r = static_cast<uint32_t>(x + seed) & 0xFF;
            uint32_t g = static_cast<uint32_t>(y * 2 + seed) & 0xFF;
            uint32_t b = ((x / 17 + y / 13) % 2) ? 200 : 40;
            pixels[y * 204 + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    const std::string path = (scratch / "shot.png").string();
    if (save_png(path, 204, 154, pixels.data(), false) != 1) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both installs, made once per run in a temporary folder, removed at exit.
struct installs_tag {
    fs::path root;
    fs::path plain;
    fs::path hostile;
    size_t wide_bomb_bytes = 0;

    installs_tag()
    {
        std::string pattern = (fs::temp_directory_path() / "vexa_hostile_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root = pattern;
        plain = root / "plain";
        hostile = root / "hostile";
        for (int i = 0; i < plain_games; i++) {
            const std::string shot = plain_screenshot(root, i);
            const std::string name = "game_" + std::to_string(i);
            make_game(plain / name, shot);
            make_game(hostile / name, shot);
        }
        const std::string wide = hostile_png::flat_grey(16384, 4096, 1);
        wide_bomb_bytes = wide.size();
        for (int i = 0; i < wide_bombs; i++) {
            make_game(hostile / ("wide_" + std::to_string(i)), wide);
        }
        make_game(hostile / "chunky", hostile_png::chunk_bomb());
    }

    ~installs_tag()
    {
        std::error_code error;
        fs::remove_all(root, error);
    }
};

const installs_tag& installs()
{
    static installs_tag made;
    return made;
}

struct start_up_tag {
    double ms = 0;
    double peak_mb = 0;
    int games = 0;
};

// Runs `work` in a child forked from this state and gives back its result
// (a plain record, sent through a pipe); `failed` when the child gave none.
template <typename T>
T result_of_child(const std::function<T()>& work, const T& failed)
{
    int channel[2];
    if (pipe(channel) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const T result = work();
        ssize_t written = write(channel[1], &result, sizeof result);
        std::_Exit(written == static_cast<ssize_t>(sizeof result) ? 0 : 1);
    }
    close(channel[1]);
    T result = failed;
    if (read(channel[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) {
        result = failed;
    }
    close(channel[0]);
    waitpid(child, nullptr, 0);
    return result;
}

// This process's peak resident memory so far, in MB.
double own_peak_mb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The scan and every screenshot decoded, in a child started in `install`.
start_up_tag start_up_in_child(const fs::path& install)
{
    const std::function<start_up_tag()> start_up = [&install] {
        start_up_tag result;
        if (change_dir(install.string()) == 1) {
            settings = settings_tag{};
            const auto start = std::chrono::steady_clock::now();
            rebuild_game_library();
            hold_screenshots_between(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
            const auto done = std::chrono::steady_clock::now();
            result.ms = std::chrono::duration<double, std::milli>(done - start).count();
            result.peak_mb = own_peak_mb();
            result.games = game_count;
        }
        return result;
    };
    return result_of_child(start_up, start_up_tag{});
}

void startup_with_and_without_bombs(benchmark::State& state)
{
    const installs_tag& made = installs();
    double plain_ms = 0, bombs_ms = 0, plain_mb = 0, bombs_mb = 0, extra_ms_max = 0, extra_mb_max = 0;
    int plain_count = 0, bombs_count = 0;
    for (auto _ : state) {
        const start_up_tag plain = start_up_in_child(made.plain);
        const start_up_tag bombs = start_up_in_child(made.hostile);
        state.SetIterationTime((plain.ms + bombs.ms) / 1000.0);
        plain_ms += plain.ms;
        bombs_ms += bombs.ms;
        plain_mb += plain.peak_mb;
        bombs_mb += bombs.peak_mb;
        extra_ms_max = std::max(extra_ms_max, bombs.ms - plain.ms);
        extra_mb_max = std::max(extra_mb_max, bombs.peak_mb - plain.peak_mb);
        plain_count = plain.games;
        bombs_count = bombs.games;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["plain_ms"] = plain_ms / n;
    state.counters["bombs_ms"] = bombs_ms / n;
    state.counters["extra_ms"] = (bombs_ms - plain_ms) / n;
    state.counters["extra_ms_max"] = extra_ms_max;
    state.counters["plain_MB"] = plain_mb / n;
    state.counters["bombs_MB"] = bombs_mb / n;
    state.counters["extra_MB"] = (bombs_mb - plain_mb) / n;
    state.counters["extra_MB_max"] = extra_mb_max;
    state.counters["plain_games"] = plain_count;
    state.counters["bombs_games"] = bombs_count;
    state.counters["wide_bomb_KB"] = made.wide_bomb_bytes / 1024.0;
}
BENCHMARK(startup_with_and_without_bombs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The chunk bomb alone, loaded in this process: the time libpng takes to
// refuse it (its 2 GB were once taken and cleared here).
void load_chunk_bomb(benchmark::State& state)
{
    const fs::path path = installs().hostile / "chunky/data/screenshot.png";
    for (auto _ : state) {
        benchmark::DoNotOptimize(load_image(path.string(), -1));
    }
}
BENCHMARK(load_chunk_bomb)->Unit(benchmark::kMicrosecond);

// One 16384 x 4096 bomb alone: refused from its header.
void load_wide_bomb(benchmark::State& state)
{
    const fs::path path = installs().hostile / "wide_0/data/screenshot.png";
    for (auto _ : state) {
        benchmark::DoNotOptimize(load_image(path.string(), -1));
    }
}
BENCHMARK(load_wide_bomb)->Unit(benchmark::kMicrosecond);

// ---- Files far larger than what they hold ----
//
// A picture or a sound costs what its decoder needs, never the size of its
// file: each case loads one file in a child forked from the same state and
// reports the child's peak resident memory beside that of a child that loads
// nothing (base_MB). sparse_MB: a 500 MB sparse screenshot (a hole, no
// bytes); padded_MB: a 6 x 4 PNG followed by a 500 MB hole (it decodes);
// dense_MB: a flat 4096 x 4096 8-bit grey PNG followed by the same hole, the
// largest picture a file may hold (64 MB of pixels); sound_MB: a 60 MB sparse
// sound. Goal: every case below 100 MB at its peak.

struct big_files_tag {
    fs::path root;
    fs::path sparse, padded, dense, sound;

    big_files_tag()
    {
        std::string pattern = (fs::temp_directory_path() / "vexa_big_files_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root = pattern;
        constexpr off_t hole = off_t(500) << 20;
        sparse = make(root / "sparse.png", "", hole);
        padded = make(root / "padded.png", hostile_png::flat_grey(6, 4, 8), hole);
        dense = make(root / "dense.png", hostile_png::flat_grey(4096, 4096, 8), hole);
        sound = make(root / "sound.ogg", "", off_t(60) << 20);
    }

    static fs::path make(const fs::path& path, const std::string& head, off_t size)
    {
        write_file(path, head);
        if (truncate(path.c_str(), size) != 0) {
            std::perror("truncate");
            std::exit(1);
        }
        return path;
    }

    ~big_files_tag()
    {
        std::error_code error;
        fs::remove_all(root, error);
    }
};

const big_files_tag& big_files()
{
    static big_files_tag made;
    return made;
}

// Peak resident memory in MB of a child that runs `load`; -1 when it failed.
double peak_mb_in_child(const std::function<void()>& load)
{
    const std::function<double()> measured = [&load] {
        load();
        return own_peak_mb();
    };
    return result_of_child(measured, -1.0);
}

void files_larger_than_their_content(benchmark::State& state)
{
    const big_files_tag& made = big_files();
    auto picture = [](const fs::path& path) { return [path] { benchmark::DoNotOptimize(load_image(path.string(), -1)); }; };
    double base = 0, sparse = 0, padded = 0, dense = 0, sound = 0;
    for (auto _ : state) {
        base += peak_mb_in_child([] {});
        sparse += peak_mb_in_child(picture(made.sparse));
        padded += peak_mb_in_child(picture(made.padded));
        dense += peak_mb_in_child(picture(made.dense));
        sound += peak_mb_in_child([&made] { benchmark::DoNotOptimize(load_sound(made.sound.string(), 0)); });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["base_MB"] = base / n;
    state.counters["sparse_MB"] = sparse / n;
    state.counters["padded_MB"] = padded / n;
    state.counters["dense_MB"] = dense / n;
    state.counters["sound_MB"] = sound / n;
    // Whether each load gave what it should: no picture, a picture, a picture, no sound.
    state.counters["sparse_loads"] = load_image(made.sparse.string(), -1) != nullptr;
    state.counters["padded_width"] = image_width(load_image(made.padded.string(), -1));
    state.counters["dense_width"] = image_width(load_image(made.dense.string(), -1));
    state.counters["sound_loads"] = load_sound(made.sound.string(), 0) != nullptr;
}
BENCHMARK(files_larger_than_their_content)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
