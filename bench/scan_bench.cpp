// The folder scan over 1,000 game folders, each with a 204x154 screenshot, a
// top score and initials, up to the carousel's first frame: the first scan
// (nothing decoded yet), a rescan of the same folders, a carousel step that
// brings a new picture near the screen, the memory held at the carousel
// against 3 games, and the decoding of the 1,000 screenshots alone.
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
#include "library/screenshots.h"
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
// size that the carousel is measured by.
struct game_tree_tag {
    fs::path root;
    std::vector<std::string> screenshots;
    uintmax_t screenshot_bytes = 0;

    explicit game_tree_tag(int games)
    {
        std::string pattern = (fs::temp_directory_path() / "vexa_scan_bench_XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root = pattern;
        pid_t child = fork();
        if (child == 0) {
            for (int i = 0; i < games; i++) {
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
        for (int i = 0; i < games; i++) {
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
    static game_tree_tag tree(game_total);
    return tree;
}

game_tree_tag& small_game_tree()
{
    static game_tree_tag tree(3);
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

// What the carousel keeps pictures for: the games it can draw (-125 < x <
// 765) and the next one on each side, as the game select screen asks.
constexpr int32_t carousel_spacing = 260;
void hold_carousel_pictures()
{
    hold_screenshots_between(-125 - carousel_spacing, 765 + carousel_spacing);
}

// One carousel step to the next game, as the scroll moves every record.
void step_to_next_game()
{
    for (game_tag& game : game_list) {
        game.x -= carousel_spacing;
    }
    settings.cur_game++;
    hold_carousel_pictures();
}

// Runs the start folder of a tree for the time of one benchmark.
struct in_tree_tag {
    std::string previous = current_dir();
    explicit in_tree_tag(const game_tree_tag& tree)
    {
        change_dir(tree.root.string());
        settings = settings_tag{};
    }
    ~in_tree_tag()
    {
        game_tag::remove_all();
        filelist_tag::remove_all();
        empty_screenshot_cache();
        change_dir(previous);
    }
};

// The first scan: nothing decoded before, up to the pictures of the
// carousel's first frame.
void first_scan_1000_games(benchmark::State& state)
{
    in_tree_tag in_tree(game_tree());
    int decoded = 0;
    for (auto _ : state) {
        state.PauseTiming();
        game_tag::remove_all();
        empty_screenshot_cache();
        int before = screenshots_decoded();
        state.ResumeTiming();
        rebuild_game_library();
        hold_carousel_pictures();
        decoded = screenshots_decoded() - before;
    }
    state.counters["games"] = game_count;
    state.counters["decoded"] = decoded;
}
BENCHMARK(first_scan_1000_games)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A rescan of the same folders (after a game, a reset ...), up to the
// pictures of the carousel's first frame.
void rescan_1000_unchanged_games(benchmark::State& state)
{
    in_tree_tag in_tree(game_tree());
    rebuild_game_library();
    hold_carousel_pictures();
    int decoded = 0;
    for (auto _ : state) {
        int before = screenshots_decoded();
        rebuild_game_library();
        hold_carousel_pictures();
        decoded = screenshots_decoded() - before;
    }
    state.counters["games"] = game_count;
    state.counters["decoded"] = decoded;
}
BENCHMARK(rescan_1000_unchanged_games)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A step through the 1,000 games: each brings one picture near the screen
// that was never decoded before; the time is that of one frame's work for it.
void carousel_step_1000_games(benchmark::State& state)
{
    in_tree_tag in_tree(game_tree());
    rebuild_game_library();
    hold_carousel_pictures();
    int steps = 0;
    int decoded = 0;
    for (auto _ : state) {
        if (settings.cur_game == game_count - 1) {
            state.PauseTiming();
            settings.cur_game = 0;
            empty_screenshot_cache();
            rebuild_game_library();
            hold_carousel_pictures();
            state.ResumeTiming();
        }
        int before = screenshots_decoded();
        step_to_next_game();
        decoded += screenshots_decoded() - before;
        steps++;
    }
    state.counters["decoded_per_step"] = static_cast<double>(decoded) / steps;
}
BENCHMARK(carousel_step_1000_games)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Resident memory and heap that a tree's scan and a walk along the whole
// carousel add, measured in a child process of its own so that neither
// tree's memory blurs the other's.
struct growth_tag {
    long rss = 0;
    long heap = 0;
};

growth_tag carousel_growth(const game_tree_tag& tree)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        return {};
    }
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        in_tree_tag in_tree(tree);
        long before = resident_bytes();
        size_t heap_before = mallinfo2().uordblks;
        rebuild_game_library();
        hold_carousel_pictures();
        while (settings.cur_game < game_count - 1) {
            step_to_next_game();
        }
        growth_tag growth{resident_bytes() - before, static_cast<long>(mallinfo2().uordblks - heap_before)};
        ssize_t written = write(pipe_ends[1], &growth, sizeof(growth));
        std::_Exit(written == sizeof(growth) ? 0 : 1);
    }
    close(pipe_ends[1]);
    growth_tag growth;
    if (child < 0 || read(pipe_ends[0], &growth, sizeof(growth)) != sizeof(growth)) {
        growth = {};
    }
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return growth;
}

void memory_at_carousel_1000_vs_3_games(benchmark::State& state)
{
    growth_tag many;
    growth_tag few;
    for (auto _ : state) {
        many = carousel_growth(game_tree());
        few = carousel_growth(small_game_tree());
    }
    const double mib = 1024.0 * 1024.0;
    state.counters["rss_1000_MiB"] = many.rss / mib;
    state.counters["rss_3_MiB"] = few.rss / mib;
    state.counters["rss_more_MiB"] = (many.rss - few.rss) / mib;
    state.counters["heap_more_MiB"] = (many.heap - few.heap) / mib;
}
BENCHMARK(memory_at_carousel_1000_vs_3_games)->Unit(benchmark::kMillisecond)->Iterations(1);

// Decoding the same 1,000 files alone: what a scan cost when it decoded
// every screenshot.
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
    state.counters["png_KiB_each"] = static_cast<double>(tree.screenshot_bytes) / game_total / 1024.0;
}
BENCHMARK(decode_1000_screenshots)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
