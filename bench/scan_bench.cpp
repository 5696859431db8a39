// The folder scan over 1,000 game folders, each with a 204x154 screenshot, a
// top score and initials. Reports the time of one whole scan, the time of
// decoding the 1,000 screenshots alone, and the memory the records hold.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "library/games.h"
#include "platform/files.h"
#include "platform/pictures.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int game_total = 1000;
constexpr int shot_width = 204;
constexpr int shot_height = 154;

void write_file(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string int32_bytes(int32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; i++) {
        bytes[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// A screenshot with gradients, blocks and some noise, so that it compresses
// like a picture of a game rather than like a flat colour.
std::vector<uint32_t> screenshot_pixels(int seed)
{
    std::vector<uint32_t> pixels(shot_width * shot_height);
    uint32_t noise = 2463534242u + static_cast<uint32_t>(seed);
    for (int y = 0; y < shot_height; y++) {
        for (int x = 0; x < shot_width; x++) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            uint32_t r = static_cast<uint32_t>(x + seed) & 0xFF;
            uint32_t g = static_cast<uint32_t>(y * 2 + seed) & 0xFF;
            uint32_t b = ((x / 17 + y / 13) % 2) ? 200 : (noise & 0x3F);
            pixels[y * shot_width + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    return pixels;
}

void make_game_folder(const fs::path& root, int index)
{
    char name[32];
    std::snprintf(name, sizeof(name), "game_%04d", index);
    fs::path data = root / name / "data";
    fs::create_directories(data);
    write_file(data / "info.dat",
               std::string("Game ") + name + "\r\nhelp/" + name + ".htm\r\n" + name + " --start\r\n");
    std::vector<uint32_t> pixels = screenshot_pixels(index);
    std::string shot = (data / "screenshot.png").string();
    if (save_png(shot, shot_width, shot_height, pixels.data(), false) != 1) {
        std::fprintf(stderr, "cannot write %s\n", shot.c_str());
        std::_Exit(1);
    }
    write_file(data / "hiscore.dat", int32_bytes(1000 + index));
    write_file(data / "initials.dat", "ABC\r\n");
}

// Made once per run in a temporary folder, removed at exit. A child process
// writes the folders, so that the memory it took does not blur the resident
// size that the scan is measured by.
struct game_tree_tag {
    fs::path root;
    std::vector<std::string> screenshots;
    uintmax_t screenshot_bytes = 0;

    game_tree_tag()
    {
        char pattern[] = "/tmp/vexa_scan_bench_XXXXXX";
        if (!mkdtemp(pattern)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root = pattern;
        pid_t child = fork();
        if (child == 0) {
            for (int i = 0; i < game_total; i++) {
                make_game_folder(root, i);
            }
            std::_Exit(0);
        }
        int status = 1;
        waitpid(child, &status, 0);
        if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "cannot make the game folders\n");
            std::exit(1);
        }
        for (int i = 0; i < game_total; i++) {
            char name[32];
            std::snprintf(name, sizeof(name), "game_%04d", i);
            screenshots.push_back((root / name / "data/screenshot.png").string());
            screenshot_bytes += fs::file_size(screenshots.back());
        }
    }

    ~game_tree_tag()
    {
        std::error_code error;
        fs::remove_all(root, error);
    }
};

game_tree_tag& game_tree()
{
    static game_tree_tag tree;
    return tree;
}

// Resident memory of the process in bytes.
long resident_bytes()
{
    long pages_total = 0;
    long pages_resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) {
        return 0;
    }
    if (std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident) != 2) {
        pages_resident = 0;
    }
    std::fclose(statm);
    return pages_resident * sysconf(_SC_PAGESIZE);
}

void scan_1000_games(benchmark::State& state)
{
    game_tree_tag& tree = game_tree();
    std::string previous = current_dir();
    change_dir(tree.root.string());
    settings = settings_tag{};

    // Memory held by the records of one scan: resident size and heap in use
    // with the list filled against the same process before its first scan
    // (the benchmark calls this function more than once).
    static long rss_growth = -1;
    static size_t heap_growth = 0;
    if (rss_growth < 0) {
        game_tag::remove_all();
        long before = resident_bytes();
        size_t heap_before = mallinfo2().uordblks;
        rebuild_game_library();
        rss_growth = resident_bytes() - before;
        heap_growth = mallinfo2().uordblks - heap_before;
    }

    for (auto _ : state) {
        rebuild_game_library();
        benchmark::DoNotOptimize(game_list.size());
    }
    state.counters["games"] = game_count;
    state.counters["records_rss_MiB"] = static_cast<double>(rss_growth) / (1024.0 * 1024.0);
    state.counters["records_heap_MiB"] = static_cast<double>(heap_growth) / (1024.0 * 1024.0);
    state.counters["png_KiB_each"] = static_cast<double>(tree.screenshot_bytes) / game_total / 1024.0;
    state.counters["pixels_MiB"] = game_count * shot_width * shot_height * 4.0 / (1024.0 * 1024.0);
    game_tag::remove_all();
    filelist_tag::remove_all();
    change_dir(previous);
}
BENCHMARK(scan_1000_games)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The screenshots' share of a scan: decoding the same 1,000 files alone.
void decode_1000_screenshots(benchmark::State& state)
{
    game_tree_tag& tree = game_tree();
    std::vector<image_handle> images(tree.screenshots.size());
    for (auto _ : state) {
        set_auto_centre_handle(1);
        for (size_t i = 0; i < images.size(); i++) {
            images[i] = load_image(tree.screenshots[i], -1);
        }
        set_auto_centre_handle(0);
        benchmark::DoNotOptimize(images.data());
    }
    int decoded = 0;
    for (const image_handle& image : images) {
        decoded += image ? 1 : 0;
    }
    state.counters["decoded"] = decoded;
}
BENCHMARK(decode_1000_screenshots)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
