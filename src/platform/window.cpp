// The display window on SDL2: opening it, the application title, and
// presenting the back buffer.
//
// Implements: set_app_title, app_title, open_display, display_is_open,
// present_frame; start_sdl_video and display_sdl_window for the other SDL
// facilities. The back buffer and the drawing state are the renderer's
// (render.cpp); here the finished frame goes into an SDL streaming texture and
// is presented.
//
// Pacing: present_frame(1) asks for vsync presents. Where presents come back
// unpaced (the dummy driver, a display without vsync) the frames are paced to
// 60 a second here, so animations keep their speed. present_frame(-1) sleeps
// to the 16/17 ms schedule. Under the harness with fast time nothing waits.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/display.h"
#include "platform/process_watch.h"
#include "platform/sdl_events.h"
#include "platform/test_seam.h"

using frame_clock = std::chrono::steady_clock;

namespace {
std::string title_text;
bool video_started = false;
SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;
SDL_Texture* texture = nullptr;
bool display_open = false;

// Vsync pacing: whether presents are known to come back unpaced, and how many
// in a row just did.
bool self_paced = false;
int fast_presents_in_row = 0;
bool vsync_on = true;
frame_clock::time_point last_present_end;
frame_clock::time_point paced_deadline;

// The -1 schedule: when the next frame is due and where in the 60 we are.
frame_clock::time_point schedule_due;
int schedule_index = 0;
bool schedule_started = false;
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
    window = SDL_CreateWindow(title_text.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                              SDL_WINDOW_SHOWN);
    if (!window || !create_renderer()) {
        std::fprintf(stderr, "The window could not open (%s).\n", SDL_GetError());
        close_window();
        return 0;
    }
    display_open = true;
    // The drivers without vsync are known: pace those from the first frame.
    const char* driver = SDL_GetCurrentVideoDriver();
    self_paced = driver && std::string(driver) != "x11" && std::string(driver) != "wayland";
    if (fast_time() && vsync_on) {
        SDL_RenderSetVSync(renderer, 0);
        vsync_on = false;
    }
    last_present_end = frame_clock::now();
    paced_deadline = last_present_end;
    return 1;
}

int display_is_open()
{
    return display_open ? 1 : 0;
}

static void set_vsync(bool on)
{
    if (renderer && vsync_on != on && SDL_RenderSetVSync(renderer, on ? 1 : 0) == 0)
        vsync_on = on;
}

static void show_back_buffer()
{
    if (!renderer || !texture)
        return;
    SDL_UpdateTexture(texture, nullptr, back_buffer(), screen_width * int(sizeof(uint32_t)));
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
}

static void sleep_until(frame_clock::time_point when)
{
    if (when > frame_clock::now())
        std::this_thread::sleep_until(when);
}

// A present that returns at once, right after the previous one, was not held
// to the vertical blank. A few of those in a row mean the display does not
// pace, and from then on the frames are paced here.
static void note_present_timing(frame_clock::time_point started, frame_clock::time_point ended)
{
    using std::chrono::milliseconds;
    bool quick = ended - started < milliseconds(2) && ended - last_present_end < milliseconds(10);
    fast_presents_in_row = quick ? fast_presents_in_row + 1 : 0;
    if (fast_presents_in_row >= 5)
        self_paced = true;
}

// 60 frames a second from a running deadline; a frame that is already late by
// more than a frame starts the deadline again from now.
static void pace_to_sixty()
{
    auto frame = std::chrono::microseconds(16667);
    auto now = frame_clock::now();
    paced_deadline += frame;
    if (paced_deadline + frame < now)
        paced_deadline = now;
    sleep_until(paced_deadline);
}

static void present_with_vsync()
{
    set_vsync(true);
    auto started = frame_clock::now();
    show_back_buffer();
    auto ended = frame_clock::now();
    if (!self_paced)
        note_present_timing(started, ended);
    if (self_paced || !renderer)
        pace_to_sixty();
    last_present_end = frame_clock::now();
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
    show_back_buffer();
    sleep_to_schedule();
    last_present_end = frame_clock::now();
}

void present_frame(int sync)
{
    if (fast_time()) {
        set_vsync(false);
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
