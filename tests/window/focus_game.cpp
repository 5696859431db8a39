// A game for the real-window focus tests: a window that holds open until told,
// and logs the keys it receives. It links no project code.
//
//   focus_game --sdl|--xlib [--no-pid] [--fork] [--title T] [--keys FILE] [--until FILE]
//
//   --sdl          an SDL 2 window (SDL gives its window the keyboard by itself
//                  when no window manager runs)
//   --xlib         a plain Xlib window that never asks for the keyboard: it
//                  names its process in _NET_WM_PID and says it takes input,
//                  as most programs do, and does nothing more
//   --no-pid       with --xlib: the window does not name its process (older
//                  toolkits set no _NET_WM_PID)
//   --fork         the window belongs to a child process that this one starts
//                  (as a game started through a wrapper); this one waits for it
//   --title T      the window's caption ("Focus Game" unless given)
//   --keys FILE    appends the name of each key pressed in the window to FILE,
//                  one a line (X key names: Escape, Return, space, a ...)
//   --until FILE   runs until FILE exists (at most a minute), then ends with 0
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <SDL.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
struct options_tag {
    bool sdl = false;
    bool fork_window = false;
    bool name_process = true;
    std::string title = "Focus Game";
    std::string keys;
    std::string until;
};

using game_clock = std::chrono::steady_clock;
const auto longest_run = std::chrono::seconds(60);
} // namespace

static bool told_to_end(const options_tag& options, game_clock::time_point started)
{
    struct stat info;
    if (game_clock::now() - started > longest_run)
        return true;
    return !options.until.empty() && stat(options.until.c_str(), &info) == 0;
}

static void log_key(const options_tag& options, const char* name)
{
    if (options.keys.empty() || !name)
        return;
    FILE* file = std::fopen(options.keys.c_str(), "a");
    if (!file)
        return;
    std::fprintf(file, "%s\n", name);
    std::fclose(file);
}

static int run_xlib(const options_tag& options)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 100, 100, 320, 240, 0,
                                        BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, options.title.c_str());
    long pid = long(getpid());
    if (options.name_process)
        XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
    XWMHints* hints = XAllocWMHints();
    if (hints) {
        hints->flags = InputHint;
        hints->input = True;
        XSetWMHints(display, window, hints);
        XFree(hints);
    }
    XSelectInput(display, window, KeyPressMask | ExposureMask);
    XMapWindow(display, window);
    XFlush(display);
    const auto started = game_clock::now();
    while (!told_to_end(options, started)) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress)
                log_key(options, XKeysymToString(XLookupKeysym(&event.xkey, 0)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XCloseDisplay(display);
    return 0;
}

// SDL's key names differ from X's for a few keys; the log uses X's.
static const char* x_key_name(SDL_Keycode key)
{
    switch (key) {
    case SDLK_ESCAPE: return "Escape";
    case SDLK_RETURN: return "Return";
    case SDLK_SPACE: return "space";
    default: break;
    }
    static char letter[2];
    if (key >= SDLK_a && key <= SDLK_z) {
        letter[0] = char(key);
        letter[1] = '\0';
        return letter;
    }
    return SDL_GetKeyName(key);
}

static int run_sdl(const options_tag& options)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow(options.title.c_str(), 100, 100, 320, 240, SDL_WINDOW_SHOWN);
    if (!window)
        return 1;
    const auto started = game_clock::now();
    while (!told_to_end(options, started)) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_KEYDOWN && !event.key.repeat)
                log_key(options, x_key_name(event.key.keysym.sym));
        }
        SDL_Delay(10);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

static int run_window(const options_tag& options)
{
    return options.sdl ? run_sdl(options) : run_xlib(options);
}

int main(int argc, char** argv)
{
    options_tag options;
    bool kind_given = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--sdl" || arg == "--xlib") {
            options.sdl = arg == "--sdl";
            kind_given = true;
        } else if (arg == "--no-pid") {
            options.name_process = false;
        } else if (arg == "--fork") {
            options.fork_window = true;
        } else if (arg == "--title" && has_value) {
            options.title = argv[++i];
        } else if (arg == "--keys" && has_value) {
            options.keys = argv[++i];
        } else if (arg == "--until" && has_value) {
            options.until = argv[++i];
        } else {
            std::fprintf(stderr, "focus_game: what is %s?\n", arg.c_str());
            return 2;
        }
    }
    if (!kind_given)
        return 2;
    if (!options.fork_window)
        return run_window(options);
    pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0)
        _exit(run_window(options));
    int status = 0;
    pid_t waited;
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    return waited == child && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
