// Frame pacing on a display that does not wait for its vertical blank: how
// many frames a second present_frame(1) shows when every present takes 0, 3
// or 6 ms longer (a software path, a loaded machine), and how long the logo
// intro lasts then.
//
// Run it with the dummy video driver (no DISPLAY, or SDL_VIDEODRIVER=dummy),
// or on an X display with SDL_RENDER_VSYNC=0, where SDL's presents do not
// wait. presents_per_s is counted over the whole run of each benchmark, the
// first presents (before the display has shown that it does not wait)
// included; intro_s is the whole logo intro: its second of sound, then 401
// frames.
//
// Goal: 30 to 66 presents a second (60 on a display that reports 60 Hz or no
// rate), and the intro in about 7.6 s.
#include <benchmark/benchmark.h>

#include <chrono>

#include "frontend/backdrop.h"
#include "frontend/startup.h"
#include "platform/display.h"
#include "platform/pictures.h"
#include "platform/test_seam.h"

namespace {

using bench_clock = std::chrono::steady_clock;

void slow_presents_by(int delay_ms)
{
    test_hooks_tag hooks;
    hooks.present_delay_ms = delay_ms;
    install_test_hooks(hooks);
}

bool open_window_once()
{
    static const bool opened = [] {
        register_embedded_assets();
        set_app_title("Pacing Bench");
        return open_display(screen_width, screen_height, 0, 60, 2) == 1;
    }();
    return opened;
}

void presents_per_second(benchmark::State& state)
{
    if (!open_window_once()) {
        state.SkipWithError("no window");
        return;
    }
    slow_presents_by(int(state.range(0)));
    const auto start = bench_clock::now();
    int shade = 0;
    for (auto _ : state) {
        // A frame equal to the one on the screen would not be presented.
        shade ^= 1;
        set_clear_colour(0, 0, shade);
        clear_screen();
        present_frame(1);
    }
    const std::chrono::duration<double> took = bench_clock::now() - start;
    remove_test_hooks();
    state.counters["presents_per_s"] = double(state.iterations()) / took.count();
}
BENCHMARK(presents_per_second)->Arg(0)->Arg(3)->Arg(6)->Iterations(180)->UseRealTime()->Unit(benchmark::kMillisecond);

// The intro as the launcher plays it at start: black clear colour, the
// embedded backdrop behind the logo.
void logo_intro(benchmark::State& state)
{
    if (!open_window_once()) {
        state.SkipWithError("no window");
        return;
    }
    backdrop_image = load_image(embedded_backdrop_name, image_masked);
    if (star_list.empty())
        star_tag::Create();
    slow_presents_by(int(state.range(0)));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = bench_clock::now();
        play_logo_intro();
        seconds = std::chrono::duration<double>(bench_clock::now() - start).count();
    }
    remove_test_hooks();
    state.counters["intro_s"] = seconds;
}
BENCHMARK(logo_intro)->Arg(3)->Arg(6)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
