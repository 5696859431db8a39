// Start-up cost of the content: decoding the six sounds from Config and
// loading the four embedded files (the font at 22 pixels, the logo, the
// console skin and the backdrop), and the memory they hold.
//
// The timed loops load everything again and again (warm: the files are in the
// page cache and the allocator has memory to reuse). The first load of all of
// it, before any loop, is the one a real start-up pays, loaded as the
// launcher needs it: the intro's sound decoded before the first frame (the
// launcher decodes it while its window opens; here at once), the other five
// sounds handed to the background decoder. It is reported as cold_ms, what the
// start-up waits for before its first frame (cold_sounds_ms of it for the
// sounds; cold_cpu_ms the processor time the start-up's thread took, which a
// busy machine inflates less), and cold_background_ms, when the background
// has decoded the rest, from the same start; with the resident set of the
// process before and after it all (/proc/self/statm) as base_MB, resident_MB
// and held_MB. The timed loops decode all six sounds at once, the whole work.
//
// Goal: cold_ms under 100 ms and under 40 MB resident.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "frontend/startup.h"
#include "platform/pictures.h"
#include "platform/sound.h"
#include "platform/text.h"

namespace {

struct sound_file_tag {
    const char* path;
    int flags;
};

// As the launcher loads them: relative to the install folder, "\" separators.
const sound_file_tag sound_files[6] = {
    {"Config\\vx_arcade1.ogg", 1},  {"Config\\vx_intro.ogg", 0},   {"Config\\click_button.ogg", 0},
    {"Config\\abort_error.ogg", 0}, {"Config\\alert_open.ogg", 0}, {"Config\\game_select.ogg", 0},
};

const char* const embedded_pictures[3] = {embedded_logo_name, embedded_skin_name, embedded_backdrop_name};

struct content_tag {
    std::vector<sound_handle> sounds;
    font_handle font;
    std::vector<image_handle> pictures;
};

void load_sounds(content_tag& content)
{
    for (const auto& file : sound_files)
        content.sounds.push_back(load_sound(file.path, file.flags));
}

// The intro's sound (sound_files[1]) at once, the others for the background.
void load_sounds_as_the_launcher(content_tag& content)
{
    content.sounds.assign(6, nullptr);
    content.sounds[1] = load_sound(sound_files[1].path, sound_files[1].flags);
    for (size_t i = 0; i < 6; ++i)
        if (i != 1)
            content.sounds[i] = load_sound_in_background(sound_files[i].path, sound_files[i].flags);
}

void load_embedded(content_tag& content)
{
    content.font = load_font(embedded_font_name, 22, font_style_smooth);
    for (const char* name : embedded_pictures)
        content.pictures.push_back(load_image(name, image_masked));
}

double resident_mb()
{
    long pages = 0, resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = 0;
    std::fclose(statm);
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Processor time of this thread: steadier than the clock on a busy machine.
double thread_cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The first, cold load of everything, held for the whole run as the launcher
// holds it.
struct first_load_tag {
    content_tag held;
    double cold_ms = 0, cold_sounds_ms = 0, cold_cpu_ms = 0, cold_background_ms = 0, base_mb = 0, resident_mb = 0;
    int missing = 0; // files that gave nothing
};

const first_load_tag& first_load()
{
    static first_load_tag first = [] {
        first_load_tag f;
        f.base_mb = resident_mb();
        const double cpu_start = thread_cpu_ms();
        const auto start = std::chrono::steady_clock::now();
        load_sounds_as_the_launcher(f.held);
        const auto sounds_done = std::chrono::steady_clock::now();
        load_embedded(f.held);
        const auto done = std::chrono::steady_clock::now();
        f.cold_cpu_ms = thread_cpu_ms() - cpu_start;
        // The background's own time: nothing here takes a sound from it.
        while (!std::all_of(f.held.sounds.begin(), f.held.sounds.end(), sound_is_decoded))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto background_done = std::chrono::steady_clock::now();
        f.cold_sounds_ms = std::chrono::duration<double, std::milli>(sounds_done - start).count();
        f.cold_ms = std::chrono::duration<double, std::milli>(done - start).count();
        f.cold_background_ms = std::chrono::duration<double, std::milli>(background_done - start).count();
        f.resident_mb = resident_mb();
        for (const auto& sound : f.held.sounds)
            f.missing += sound_frame_count(sound) == 0;
        f.missing += f.held.font == nullptr;
        for (const auto& picture : f.held.pictures)
            f.missing += picture == nullptr;
        return f;
    }();
    return first;
}

void report_first_load(benchmark::State& state)
{
    const auto& first = first_load();
    state.counters["cold_ms"] = first.cold_ms;
    state.counters["cold_sounds_ms"] = first.cold_sounds_ms;
    state.counters["cold_cpu_ms"] = first.cold_cpu_ms;
    state.counters["cold_background_ms"] = first.cold_background_ms;
    state.counters["base_MB"] = first.base_mb;
    state.counters["resident_MB"] = first.resident_mb;
    state.counters["held_MB"] = first.resident_mb - first.base_mb;
    state.counters["missing"] = first.missing;
}

void BM_content_startup(benchmark::State& state)
{
    report_first_load(state);
    for (auto _ : state) {
        content_tag content;
        load_sounds(content);
        load_embedded(content);
        benchmark::DoNotOptimize(content);
    }
}
BENCHMARK(BM_content_startup)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_decode_six_sounds(benchmark::State& state)
{
    for (auto _ : state) {
        content_tag content;
        load_sounds(content);
        benchmark::DoNotOptimize(content);
    }
}
BENCHMARK(BM_decode_six_sounds)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_decode_music(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(load_sound(sound_files[0].path, sound_files[0].flags));
    state.counters["seconds"] = sound_frame_count(load_sound(sound_files[0].path, 1)) / 44100.0;
}
BENCHMARK(BM_decode_music)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Baseline: libvorbisfile alone reading the music into a scratch buffer, the
// floor for any loader of this file; BM_decode_music less this is ours.
void BM_decode_music_vorbisfile_only(benchmark::State& state)
{
    for (auto _ : state) {
        OggVorbis_File file;
        if (ov_fopen("Config/vx_arcade1.ogg", &file) != 0) {
            state.SkipWithError("cannot open the music");
            break;
        }
        char buffer[8192];
        int link = 0;
        long total = 0, got = 0;
        while ((got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &link)) > 0)
            total += got;
        ov_clear(&file);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_decode_music_vorbisfile_only)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_load_embedded(benchmark::State& state)
{
    for (auto _ : state) {
        content_tag content;
        load_embedded(content);
        benchmark::DoNotOptimize(content);
    }
}
BENCHMARK(BM_load_embedded)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    // The install folder: Config beside it, as the launcher finds it.
    if (chdir(VEXA_CONFIG_DIR "/..") != 0) {
        std::fprintf(stderr, "content_bench: no folder %s\n", VEXA_CONFIG_DIR);
        return 1;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    register_embedded_assets();
    // The launcher opens audio long before it loads the sounds.
    open_audio();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    first_load();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    close_audio();
    return 0;
}
