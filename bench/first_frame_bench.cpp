// Time from exec to the first lit frame: the launcher (a copy of the demo
// install) against the floor program (floor/first_frame_floor.cpp, one lit
// frame in a 640x480 window), side by side in the same run, on a virtual
// display of its own (Xvfb), taking turns which goes first.
//
// Each start is timed from just before the program is spawned to the moment a
// screenshot of its 640x480 window first shows a pixel that is not black
// (polled every millisecond). The launcher's first lit frame is the second
// frame of its logo intro, after the intro's mandated one-second pause and a
// first frame that is all black: launcher_ms is its time less the 1000 ms
// pause (the black frame stays counted against it, the stricter figure);
// launcher_less_frame_ms also takes one 60 Hz frame off for the black frame.
// Both programs play sound to SDL's dummy driver. Each figure is the median of
// the runs, with the fastest and slowest beside it; ratio is launcher_ms over
// floor_ms, and every pair is printed as it is measured; ratio_less_frame is
// launcher_less_frame_ms over floor_ms. launcher_cpu_ms and floor_cpu_ms are
// the processor time each had used, all its threads, when its lit frame was
// seen: a figure a busy machine stretches less.
//
// Goal: at most 1.25 the floor, less the pause and the black frame
// (ratio_less_frame); ratio, which counts the black frame, is the stricter.
//
//   first_frame_bench [--benchmark_filter=...]
// FIRST_FRAME_RUNS: the number of runs (9). FIRST_FRAME_INSTALL: another
// install folder (its program and Config) to time in place of the build's
// demo install, for instance an older build's.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using bench_clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double intro_pause_ms = 1000.0;
constexpr double frame_ms = 1000.0 / 60.0;
constexpr double give_up_ms = 30000.0;

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env)
{
    std::vector<std::string> env_text(extra_env);
    for (char** e = environ; *e; ++e)
        env_text.emplace_back(*e);
    std::vector<char*> argv, envp;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env_text)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

void end_process(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A virtual display of the bench's own; its number from -displayfd.
struct xvfb_tag {
    pid_t pid = -1;
    std::string name;
};

xvfb_tag start_xvfb()
{
    xvfb_tag x;
    int fds[2];
    if (pipe(fds) != 0)
        return x;
    x.pid = spawn(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset", "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
        {});
    close(fds[1]);
    char text[32] = {};
    size_t got = 0;
    ssize_t n = 0;
    while (got + 1 < sizeof text && (n = read(fds[0], text + got, sizeof text - 1 - got)) > 0) {
        got += size_t(n);
        if (text[got - 1] == '\n')
            break;
    }
    close(fds[0]);
    if (got > 0)
        x.name = ":" + std::to_string(std::atoi(text));
    return x;
}

int ignore_x_errors(Display*, XErrorEvent*)
{
    return 0;
}

// Whether the window's picture holds a pixel that is not black.
bool window_lit(Display* display, Window window)
{
    XImage* image = XGetImage(display, window, 0, 0, 640, 480, AllPlanes, ZPixmap);
    if (!image)
        return false;
    bool lit = false;
    for (int y = 0; y < image->height && !lit; ++y)
        for (int x = 0; x < image->width && !lit; ++x)
            lit = (XGetPixel(image, x, y) & 0xffffff) != 0;
    XDestroyImage(image);
    return lit;
}

bool is_frame_window(Display* display, Window window)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.width == 640 &&
           attributes.height == 480 && attributes.map_state == IsViewable;
}

// Processor time the process has used so far, all its threads, in ms.
double process_cpu_ms(pid_t pid)
{
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat)
        return 0;
    char text[1024] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    // The fields after the command name, which ends with the last ')'.
    const char* rest = std::strrchr(text, ')');
    unsigned long user = 0, system = 0;
    if (got == 0 || !rest ||
        std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return 0;
    return double(user + system) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

struct start_tag {
    double lit_ms = -1; // -1: no lit frame came
    double cpu_ms = 0;  // processor time up to then
};

// From the spawn to the first lit frame of a 640x480 window mapped on the
// root: the time, and the processor time the program took.
start_tag time_to_lit_frame(Display* display, const std::vector<std::string>& args, const std::string& display_name)
{
    XSync(display, True);
    const auto start = bench_clock::now();
    const pid_t pid = spawn(args, {"DISPLAY=" + display_name, "SDL_AUDIODRIVER=dummy"});
    start_tag result;
    if (pid < 0)
        return result;
    std::set<Window> mapped;
    for (;;) {
        const double elapsed = std::chrono::duration<double, std::milli>(bench_clock::now() - start).count();
        if (elapsed > give_up_ms || waitpid(pid, nullptr, WNOHANG) == pid)
            break;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify)
                mapped.insert(event.xmap.window);
        }
        const bool lit = std::any_of(mapped.begin(), mapped.end(), [&](Window w) {
            return is_frame_window(display, w) && window_lit(display, w);
        });
        if (lit) {
            result.lit_ms = std::chrono::duration<double, std::milli>(bench_clock::now() - start).count();
            result.cpu_ms = process_cpu_ms(pid);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    end_process(pid);
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A copy of the demo install, started once so that its settings exist as on
// every start after the first.
std::string make_install()
{
    const fs::path folder = fs::temp_directory_path() / ("first_frame_bench_" + std::to_string(getpid()));
    fs::remove_all(folder);
    const char* other = std::getenv("FIRST_FRAME_INSTALL");
    fs::copy(other ? other : VEXA_DEMO_DIR, folder, fs::copy_options::recursive);
    return folder.string();
}

void first_frame(benchmark::State& state)
{
    const char* runs_text = std::getenv("FIRST_FRAME_RUNS");
    const int runs = runs_text ? std::max(1, std::atoi(runs_text)) : 9;
    const xvfb_tag xvfb = start_xvfb();
    Display* display = xvfb.name.empty() ? nullptr : XOpenDisplay(xvfb.name.c_str());
    if (!display) {
        end_process(xvfb.pid);
        state.SkipWithError("no virtual display (is Xvfb installed?)");
        return;
    }
    XSetErrorHandler(ignore_x_errors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    const std::string install = make_install();
    const std::vector<std::string> launcher = {install + "/vexa_arcade"};
    const std::vector<std::string> floor = {FLOOR_PROGRAM};
    // Warm-up: the settings are written, the files and libraries are cached.
    time_to_lit_frame(display, launcher, xvfb.name);
    time_to_lit_frame(display, floor, xvfb.name);
    std::vector<double> launcher_ms, floor_ms, ratios, launcher_cpu_ms, floor_cpu_ms;
    for (auto _ : state) {
        for (int run = 0; run < runs; ++run) {
            start_tag l, f;
            if (run % 2 == 0) {
                l = time_to_lit_frame(display, launcher, xvfb.name);
                f = time_to_lit_frame(display, floor, xvfb.name);
            } else {
                f = time_to_lit_frame(display, floor, xvfb.name);
                l = time_to_lit_frame(display, launcher, xvfb.name);
            }
            if (l.lit_ms < 0 || f.lit_ms < 0) {
                state.SkipWithError("a program showed no lit frame");
                break;
            }
            const double less_pause = l.lit_ms - intro_pause_ms;
            launcher_ms.push_back(less_pause);
            floor_ms.push_back(f.lit_ms);
            ratios.push_back(less_pause / f.lit_ms);
            launcher_cpu_ms.push_back(l.cpu_ms);
            floor_cpu_ms.push_back(f.cpu_ms);
            std::fprintf(stderr,
                         "run %d: launcher %.1f ms (%.1f less the pause, %.0f ms processor), floor %.1f ms (%.0f ms "
                         "processor), ratio %.2f\n",
                         run + 1, l.lit_ms, less_pause, l.cpu_ms, f.lit_ms, f.cpu_ms, less_pause / f.lit_ms);
        }
        state.SetIterationTime(median(launcher_ms) / 1000.0);
    }
    XCloseDisplay(display);
    end_process(xvfb.pid);
    fs::remove_all(install);
    if (launcher_ms.empty())
        return;
    state.counters["launcher_ms"] = median(launcher_ms);
    state.counters["launcher_less_frame_ms"] = median(launcher_ms) - frame_ms;
    state.counters["floor_ms"] = median(floor_ms);
    state.counters["ratio"] = median(launcher_ms) / median(floor_ms);
    state.counters["ratio_of_pairs"] = median(ratios);
    state.counters["ratio_less_frame"] = (median(launcher_ms) - frame_ms) / median(floor_ms);
    state.counters["launcher_min_ms"] = *std::min_element(launcher_ms.begin(), launcher_ms.end());
    state.counters["launcher_max_ms"] = *std::max_element(launcher_ms.begin(), launcher_ms.end());
    state.counters["floor_min_ms"] = *std::min_element(floor_ms.begin(), floor_ms.end());
    state.counters["floor_max_ms"] = *std::max_element(floor_ms.begin(), floor_ms.end());
    state.counters["launcher_cpu_ms"] = median(launcher_cpu_ms);
    state.counters["floor_cpu_ms"] = median(floor_cpu_ms);
}
BENCHMARK(first_frame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
