// The display window on SDL2: opening it, the application title, and
// presenting the back buffer.
//
// Implements: set_app_title, app_title, open_display, connect_display, display_is_open,
// present_frame; start_sdl_video and display_sdl_window for the other SDL
// facilities. The back buffer and the drawing state are the renderer's
// (render.cpp); here the finished frame goes into an SDL streaming texture and
// is presented.
//
// The window opens hidden, so that window dressing can place it before it
// shows (at its placement, or at the first present when it is never placed).
//
// Pacing: present_frame(1) asks for vsync presents and never shows a frame
// sooner than the display's refresh interval after the previous one
// (frame_pacing.h): once presents are seen to come back unpaced, each waits
// for the rest of the interval, so animations keep their speed however long
// the present itself takes. present_frame(-1) sleeps to the 16/17 ms
// schedule. Under the harness with fast time nothing waits.
//
// A frame whose picture is already on the screen (the blank window while a
// game runs, a screen left alone) is neither uploaded nor presented, only
// paced; the frame is shown again when SDL reports that the window's content
// may be lost.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/frame_pacing.h"
#include "platform/process_watch.h"
#include "platform/render_internal.h"
#include "platform/sdl_events.h"
#include "platform/test_seam.h"
#include "platform/window_fit.h"
#include "platform/x11_frame.h"

namespace {
std::string title_text;
bool video_started = false;
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
bool display_open = false;
// The window has not been shown yet (it opens hidden).
bool awaits_showing = false;

// Whether vsync presents are asked for, and where the paced frames stand.
bool vsync_on = true;
frame_pacing_tag pacing;

// The -1 schedule: when the next frame is due and where in the 60 we are.
frame_clock::time_point schedule_due;
int schedule_index = 0;
bool schedule_started = false;

// The frame on the screen. SDL's events may arrive on a thread of the
// harness's (pushed events), hence the flag apart.
shown_frame_tag shown;
std::atomic<bool> window_content_lost{true};
}  // namespace

void set_app_title(const std::string& title)
{
    title_text = title;
    if (window)
        SDL_SetWindowTitle(window, title_text.c_str());
}

const std::string& app_title()
{
    return title_text;
}

// With no display server to talk to there is nothing to show: the dummy
// driver keeps the program working instead of SDL's offscreen drivers, which
// need EGL and may fail.
static void choose_video_driver()
{
    if (std::getenv("SDL_VIDEODRIVER"))
        return;
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
}

// SDL's XRandR code lists the monitors of every screen of an X server, each
// screen's at the same place, and so opens the window on the first screen
// whatever screen DISPLAY names (":0.1"); without it SDL sees the named
// screen alone, as one display, and the window opens there.
static void keep_to_named_screen()
{
    if (x_screen_number(std::getenv("DISPLAY")) > 0)
        SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
}

static void set_launcher_hints()
{
    // The launcher hands over to games and the browser; it must not keep the
    // screen saver away while it merely shows its menus.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // The close box only raises a close request; SDL must not turn it into a
    // quit of its own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Pads are read whether or not the window has the focus (the dummy driver
    // never gives it), and only when the launcher asks.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // A click that activates the window is also a click.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The window is not fullscreen, but keep SDL from minimising it anyway when
    // it loses the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Exact pixels: the back buffer is shown 1:1, never filtered.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
}

bool start_sdl_video()
{
    if (video_started)
        return true;
    choose_video_driver();
    set_launcher_hints();
    keep_to_named_screen();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "No video driver (%s); running without a window.\n", SDL_GetError());
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return false;
    }
    video_started = true;
    return true;
}

SDL_Window* display_sdl_window()
{
    return window;
}

// Where the picture lies in the display window, in the window's own units
// (those of its mouse events).
static picture_area_tag window_picture_area()
{
    int width = 0, height = 0;
    if (window)
        SDL_GetWindowSize(window, &width, &height);
    return fit_picture(width, height);
}

point_tag picture_point_in_window(int window_x, int window_y)
{
    return picture_point(window_picture_area(), window_x, window_y);
}

point_tag window_point_of_picture(int picture_x, int picture_y)
{
    return window_point(window_picture_area(), picture_x, picture_y);
}

static bool create_renderer()
{
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer)
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer)
        return false;
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, screen_width,
                                screen_height);
    if (!texture)
        return false;
    // The back buffer's top byte is not an alpha: the frame replaces the window.
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    return true;
}

static void close_window()
{
    if (texture)
        SDL_DestroyTexture(texture);
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window)
        SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
}

static bool fast_time()
{
    const test_hooks_tag* hooks = test_hooks();
    return hooks && hooks->fast_time;
}

// Events after which the window may no longer show the last frame.
static bool loses_window_content(const SDL_Event& event)
{
    if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET)
        return true;
    if (event.type != SDL_WINDOWEVENT)
        return false;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        return true;
    default:
        return false;
    }
}

static int watch_window_content(void*, SDL_Event* event)
{
    if (loses_window_content(*event))
        window_content_lost = true;
    return 1;
}

int open_display(int width, int height, int depth, int hertz, int flags)
{
    (void)depth;  // always a window: the launcher never goes full screen
    (void)hertz;  // the -1 schedule is 60 a second
    (void)flags;  // the back buffer always exists
    reset_draw_state();
    if (display_open)
        return 1;
    if (!start_sdl_video())
        return 0;
    // Made for OpenGL from the start where it can be: SDL's OpenGL renderer
    // would otherwise destroy the window and make another in its place, so
    // that the window first named by the caption is gone a moment later.
    window = SDL_CreateWindow(title_text.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                              SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (!window)
        window = SDL_CreateWindow(title_text.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                  height, SDL_WINDOW_HIDDEN);
    if (!window || !create_renderer()) {
        std::fprintf(stderr, "The window could not open (%s).\n", SDL_GetError());
        close_window();
        return 0;
    }
    display_open = true;
    awaits_showing = true;
    window_content_lost = true;
    SDL_AddEventWatch(watch_window_content, nullptr);
    if (fast_time() && vsync_on) {
        SDL_RenderSetVSync(renderer, 0);
        vsync_on = false;
    }
    pacing = frame_pacing_tag{};
    return 1;
}

int connect_display()
{
    return start_sdl_video() ? 1 : 0;
}

int display_is_open()
{
    return display_open ? 1 : 0;
}

void show_display_window()
{
    if (!window || !awaits_showing)
        return;
    awaits_showing = false;
    // SDL waits for the window to map without a limit; a window manager that
    // lost the request would make that wait last for ever.
    if (map_display_window())
        SDL_ShowWindow(window);
}

bool display_window_awaits_showing()
{
    return window && awaits_showing;
}

static void set_vsync(bool on)
{
    if (renderer && vsync_on != on && SDL_RenderSetVSync(renderer, on ? 1 : 0) == 0)
        vsync_on = on;
}

// A test may make every present take longer, as a slow display path does.
static void slow_present_down()
{
    const test_hooks_tag* hooks = test_hooks();
    if (hooks && hooks->present_delay_ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(hooks->present_delay_ms));
}

// The frame fills the window at 640x480. In a window a manager made another
// size it fills the largest area of its shape, centred between black bands
// (the mouse maps through the same area: picture_point_in_window).
static void copy_frame_to_window()
{
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0 ||
        (width == screen_width && height == screen_height)) {
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        return;
    }
    const picture_area_tag area = fit_picture(width, height);
    const SDL_Rect target{area.x, area.y, area.width, area.height};
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &target);
}

static void show_back_buffer()
{
    if (!renderer || !texture)
        return;
    SDL_UpdateTexture(texture, nullptr, back_buffer(), screen_width * int(sizeof(uint32_t)));
    copy_frame_to_window();
    SDL_RenderPresent(renderer);
    slow_present_down();
    const test_hooks_tag* hooks = test_hooks();
    if (hooks && hooks->on_frame_shown)
        hooks->on_frame_shown();
}

// Whether this frame goes to the screen (see must_show_frame).
static bool frame_changed()
{
    if (window_content_lost.exchange(false))
        shown.lost = true;
    return must_show_frame(shown, back_buffer(), size_t(screen_width) * screen_height, back_buffer_generation());
}

// Pixels compared at a time: a changed frame usually differs early, and
// from its first difference on the rest is copied without comparing.
constexpr size_t compare_chunk = 1024;

static size_t first_difference(const uint32_t* a, const uint32_t* b, size_t count)
{
    for (size_t at = 0; at < count; at += compare_chunk) {
        const size_t n = std::min(compare_chunk, count - at);
        if (std::memcmp(a + at, b + at, n * sizeof(uint32_t)) != 0)
            return at;
    }
    return count;
}

bool must_show_frame(shown_frame_tag& shown, const uint32_t* back, size_t count, uint64_t generation)
{
    if (!shown.lost && shown.generation == generation && shown.pixels.size() == count)
        return false;
    const bool lost = shown.lost || shown.pixels.size() != count;
    shown.generation = generation;
    shown.lost = false;
    if (shown.pixels.size() != count) {
        shown.pixels.assign(back, back + count);
        return true;
    }
    const size_t first = first_difference(back, shown.pixels.data(), count);
    std::copy(back + first, back + count, shown.pixels.begin() + long(first));
    return lost || first < count;
}

static void sleep_until(frame_clock::time_point when)
{
    if (when > frame_clock::now())
        std::this_thread::sleep_until(when);
}

frame_clock::duration refresh_interval(int refresh_hz)
{
    constexpr int unknown_rate_hz = 60;
    const int hz = refresh_hz > 0 ? refresh_hz : unknown_rate_hz;
    return std::chrono::duration_cast<frame_clock::duration>(std::chrono::duration<double>(1.0 / hz));
}

frame_clock::time_point pace_before_present(frame_pacing_tag& pacing, frame_clock::time_point ready,
                                            frame_clock::duration interval)
{
    frame_clock::time_point start = ready;
    if (pacing.self_paced && pacing.started && ready < pacing.last_start + interval)
        start = pacing.last_start + interval;
    pacing.last_start = start;
    return start;
}

void note_present_ended(frame_pacing_tag& pacing, frame_clock::time_point ended, frame_clock::duration interval)
{
    const bool early = pacing.started && ended - pacing.last_end < interval - interval / 32;
    pacing.early_in_row = early ? pacing.early_in_row + 1 : 0;
    if (pacing.early_in_row >= early_presents_to_pace)
        pacing.self_paced = true;
    pacing.last_end = ended;
    pacing.started = true;
}

void note_scheduled_present(frame_pacing_tag& pacing, frame_clock::time_point started,
                            frame_clock::time_point ended)
{
    pacing.last_start = started;
    pacing.last_end = ended;
    pacing.started = true;
}

// Not shown, the frame says nothing about whether the display waits: the
// count of early presents starts again.
frame_clock::time_point pace_unshown_frame(frame_pacing_tag& pacing, frame_clock::time_point ready,
                                           frame_clock::duration interval)
{
    frame_clock::time_point end = ready;
    if (pacing.started && ready < pacing.last_start + interval)
        end = pacing.last_start + interval;
    note_scheduled_present(pacing, end, end);
    pacing.early_in_row = 0;
    return end;
}

// The refresh rate of the display the window is on, as its current mode
// reports it (0 when it reports none).
static int display_refresh_hz()
{
    SDL_DisplayMode mode{};
    const int index = window ? SDL_GetWindowDisplayIndex(window) : -1;
    if (index < 0 || SDL_GetCurrentDisplayMode(index, &mode) != 0)
        return 0;
    return mode.refresh_rate;
}

static void present_with_vsync()
{
    set_vsync(true);
    const frame_clock::duration interval = refresh_interval(display_refresh_hz());
    if (!frame_changed()) {
        sleep_until(pace_unshown_frame(pacing, frame_clock::now(), interval));
        return;
    }
    sleep_until(pace_before_present(pacing, frame_clock::now(), interval));
    show_back_buffer();
    note_present_ended(pacing, frame_clock::now(), interval);
}

// 16 ms a frame, 17 ms on 40 of every 60 (two frames in three): 1000 ms per
// 60 frames. A frame that is already late does not sleep and restarts the
// schedule from now.
static void sleep_to_schedule()
{
    auto now = frame_clock::now();
    if (!schedule_started) {
        schedule_started = true;
        schedule_due = now;
        schedule_index = 0;
    }
    int step_ms = schedule_index % 3 == 0 ? 16 : 17;
    schedule_index = (schedule_index + 1) % 60;
    schedule_due += std::chrono::milliseconds(step_ms);
    if (now > schedule_due) {
        schedule_due = now;
        schedule_index = 0;
        return;
    }
    sleep_until(schedule_due);
}

static void present_on_schedule()
{
    set_vsync(false);
    const frame_clock::time_point started = frame_clock::now();
    if (frame_changed())
        show_back_buffer();
    note_scheduled_present(pacing, started, frame_clock::now());
    sleep_to_schedule();
}

void present_frame(int sync)
{
    show_display_window();
    if (fast_time()) {
        set_vsync(false);
        if (frame_changed())
            show_back_buffer();
    } else if (sync < 0) {
        present_on_schedule();
    } else {
        present_with_vsync();
    }
    // Watchers whose games and their children have all ended are reaped here,
    // so none stays a zombie for more than a frame.
    reap_finished_watchers();
    if (const test_hooks_tag* hooks = test_hooks()) {
        if (hooks->on_frame)
            hooks->on_frame();
    }
}
