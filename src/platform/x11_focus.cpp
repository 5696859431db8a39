// The keyboard focus on X11, on every X session. A window manager activates a
// started program's window, gives the activation back when it ends and
// focuses a dialog box; a bare X server (a cabinet started with xinit) does
// none of it, and the launcher then does it itself, by the rules below.
//
// Implements: activate_display_window, hand_focus_to_game (display.h);
// begin_box_focus, end_box_focus (x11_focus.h); launcher_link,
// property_items, window_manager_runs, run_quietly (x11_link.h). Off X11 (the
// dummy driver) activate_display_window only asks SDL to raise the window,
// the rest does nothing.
//
// Whether a window manager runs: one that follows the desktop conventions
// names a window of its own in the root's _NET_SUPPORTING_WM_CHECK, and that
// window names itself in turn.
//
// Requests that can fail because a window went away meanwhile run with the X
// errors of their connection ignored: Xlib's default handler, to which SDL's
// hands errors on, would end the program.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "platform/display.h"
#include "platform/process_watch.h"
#include "platform/sdl_events.h"
#include "platform/x11_focus.h"
#include "platform/x11_link.h"

namespace {

// SDL's connection while our own requests run on it: its errors are ignored.
Display* quiet_connection = nullptr;
XErrorHandler next_error_handler = nullptr;

// The game whose window gets the focus, while it runs.
struct game_focus_tag {
    long game = 0;            // its process id; 0 when no game is followed
    long frame = 0;           // blank frames since the launcher began following it
    bool manager = false;     // a window manager ran when it started
};
game_focus_tag game_focus;
// A look for the game's window every tenth blank frame (six a second) keeps
// the X requests of a blank frame to a few.
constexpr long frames_between_looks = 10;

// The watcher that focuses a message box, while one is up: a process of its
// own, -1 when none runs.
pid_t box_watcher = -1;
// How often the watcher looks for the box.
constexpr long box_look_interval_ns = 10 * 1000000L;

} // namespace

static int on_x_error(Display* display, XErrorEvent* error)
{
    if (display == quiet_connection)
        return 0;
    return next_error_handler ? next_error_handler(display, error) : 0;
}

// SDL sets handlers of its own for a moment and puts
// back the one it found, which is then this one.
static void install_error_handler()
{
    XErrorHandler current = XSetErrorHandler(on_x_error);
    if (current != on_x_error)
        next_error_handler = current;
}

// Runs requests on SDL's connection with their errors ignored. The first sync
// leaves the errors of SDL's earlier requests to SDL; the last one waits for
// the requests' answers, and takes in every event the server sent before
// them, which SDL's next pump then finds queued.
template <typename F> static void quietly(Display* display, F&& requests)
{
    install_error_handler();
    XSync(display, False);
    quiet_connection = display;
    requests();
    XSync(display, False);
    quiet_connection = nullptr;
}

void run_quietly(Display* display, const std::function<void()>& requests)
{
    quietly(display, requests);
}

bool launcher_link(x11_link_tag& link)
{
    SDL_Window* window = display_sdl_window();
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!window || !driver || std::strcmp(driver, "x11") != 0)
        return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return false;
    link.display = info.info.x11.display;
    link.window = info.info.x11.window;
    link.root = DefaultRootWindow(link.display);
    return true;
}

std::vector<unsigned long> property_items(Display* display, Window window, const char* name, Atom type, long limit)
{
    std::vector<unsigned long> items;
    Atom property = XInternAtom(display, name, False);
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(display, window, property, 0, limit, False, type, &actual_type, &format, &count,
                                    &after, &data);
    if (status == Success && data && actual_type == type && format == 32) {
        const unsigned long* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return items;
}

static bool property_item(Display* display, Window window, const char* name, Atom type, unsigned long& value)
{
    std::vector<unsigned long> items = property_items(display, window, name, type, 1);
    if (items.empty())
        return false;
    value = items[0];
    return true;
}

bool window_manager_runs(Display* display, Window root)
{
    unsigned long check = 0;
    unsigned long named = 0;
    return property_item(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, check) && check != 0 &&
           property_item(display, Window(check), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, named) && named == check;
}

// The windows of programs, bottom to top: the root's children on a bare
// server; the manager's list of the windows it manages under a manager, whose
// own frames are the root's children there.
static std::vector<Window> program_windows(Display* display, Window root, bool manager)
{
    std::vector<Window> windows;
    if (manager) {
        for (unsigned long item : property_items(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW, 4096))
            windows.push_back(Window(item));
        return windows;
    }
    Window root_found = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, root, &root_found, &parent, &children, &count) && children)
        windows.assign(children, children + count);
    if (children)
        XFree(children);
    return windows;
}

struct window_look_tag {
    bool viewable = false;
    bool override_redirect = false;
};

static window_look_tag look_at(Display* display, Window window)
{
    window_look_tag look;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes)) {
        look.viewable = attributes.map_state == IsViewable && attributes.c_class == InputOutput;
        look.override_redirect = attributes.override_redirect;
    }
    return look;
}

// The session and the parent of a process, from /proc; false when it is gone.
static bool process_session(long pid, long& parent, long& session)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* file = std::fopen(path, "r");
    if (!file)
        return false;
    char line[1024];
    size_t length = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[length] = '\0';
    // The command name in brackets may itself hold brackets and blanks.
    const char* after_name = std::strrchr(line, ')');
    char state = 0;
    long group = 0;
    return after_name && std::sscanf(after_name + 1, " %c %ld %ld %ld", &state, &parent, &group, &session) == 4;
}

// The game itself or a process it started: the game leads a session of its
// own, which what it starts inherits; a process that left the session still
// has the game among its ancestors while the game runs.
static bool process_of_game(long pid, long game)
{
    for (int depth = 0; depth < 64 && pid > 1; depth++) {
        if (pid == game)
            return true;
        long parent = 0;
        long session = 0;
        if (!process_session(pid, parent, session))
            return false;
        if (session == game)
            return true;
        pid = parent;
    }
    return false;
}

// The game's window (the rule in display.h), 0 when it has none yet. A
// window that does not name its process counts only above the launcher's:
// without a window manager a window maps on top, and the launcher raised its
// own when it last took the keyboard, so what lies above it came later.
static Window find_game_window(const x11_link_tag& link, bool manager)
{
    std::vector<Window> windows = program_windows(link.display, link.root, manager);
    Window newcomer = 0;
    bool above_launcher = true;
    for (auto at = windows.rbegin(); at != windows.rend(); ++at) {
        const Window window = *at;
        if (window == link.window) {
            above_launcher = false;
            continue;
        }
        window_look_tag look = look_at(link.display, window);
        if (!look.viewable)
            continue;
        unsigned long pid = 0;
        if (property_item(link.display, window, "_NET_WM_PID", XA_CARDINAL, pid)) {
            if (process_of_game(long(pid), game_focus.game))
                return window;
        } else if (!newcomer && above_launcher && !look.override_redirect) {
            newcomer = window;
        }
    }
    return newcomer;
}

// Without a window manager: the window comes to the top and takes the
// keyboard; when it goes, the keyboard follows the pointer.
static void focus_directly(Display* display, Window window)
{
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
}

// Under a window manager: asks it to activate the window, as a pager does on
// the user's behalf (which the manager's focus-stealing rules let through).
static void ask_manager_to_activate(const x11_link_tag& link, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(link.display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = 0;
    XSendEvent(link.display, link.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void activate_display_window()
{
    game_focus = game_focus_tag();
    SDL_Window* window = display_sdl_window();
    if (!window)
        return;
    x11_link_tag link;
    if (!launcher_link(link)) {
        SDL_RaiseWindow(window);
        return;
    }
    quietly(link.display, [&] {
        if (window_manager_runs(link.display, link.root))
            ask_manager_to_activate(link, link.window);
        else
            focus_directly(link.display, link.window);
    });
}

void hand_focus_to_game(int game_pid)
{
    x11_link_tag link;
    if (game_pid <= 0 || !launcher_link(link))
        return;
    if (game_focus.game != game_pid) {
        game_focus = game_focus_tag();
        game_focus.game = game_pid;
        quietly(link.display, [&] { game_focus.manager = window_manager_runs(link.display, link.root); });
    }
    if (game_focus.manager || game_focus.frame++ % frames_between_looks != 0)
        return;
    quietly(link.display, [&] {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(link.display, &focus, &revert);
        // Another program's window has the keyboard: most likely the game's
        // own, or one the user chose; either way it stays there.
        if (focus != link.window && focus != None && focus != PointerRoot && focus != link.root)
            return;
        if (Window game = find_game_window(link, false))
            XSetInputFocus(link.display, game, RevertToPointerRoot, CurrentTime);
    });
}

static std::string window_caption(Display* display, Window window)
{
    std::string caption;
    Atom property = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 256, False, utf8, &actual_type, &format, &count, &after,
                           &data) == Success &&
        data && actual_type == utf8 && format == 8)
        caption.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    if (caption.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name)
            caption = name;
        if (name)
            XFree(name);
    }
    return caption;
}

// The box: a mapped top-level window captioned with the application title,
// other than the launcher's own.
static Window find_box(Display* display, Window root, Window own, const std::string& title)
{
    std::vector<Window> windows = program_windows(display, root, false);
    for (auto at = windows.rbegin(); at != windows.rend(); ++at) {
        if (*at != own && look_at(display, *at).viewable && window_caption(display, *at) == title)
            return *at;
    }
    return 0;
}

static int ignore_x_error(Display*, XErrorEvent*)
{
    return 0;
}

// The watcher process: looks for the box until it has the keyboard, with a
// connection of its own; ends with the launcher. A process rather than a
// thread: SDL forks the box's own process while the watcher runs, and a
// child forked while another thread holds a lock (Xlib's, the allocator's)
// would wait for it for ever, and the launcher for the box.
[[noreturn]] static void watch_for_box(const std::string& display_name, Window own, const std::string& title,
                                       pid_t launcher)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != launcher)
        _exit(0);
    // The files it inherited (the channels to the games' watchers among
    // them) stay the launcher's alone: a game must end when the launcher's
    // end of its channel closes.
    close_files_between(3, ~0u);
    Display* display = XOpenDisplay(display_name.c_str());
    if (!display)
        _exit(0);
    XSetErrorHandler(ignore_x_error);
    const Window root = DefaultRootWindow(display);
    for (;;) {
        if (Window box = find_box(display, root, own, title)) {
            XSetInputFocus(display, box, RevertToPointerRoot, CurrentTime);
            Window focus = None;
            int revert = 0;
            XGetInputFocus(display, &focus, &revert);
            if (focus == box)
                break;
        }
        timespec pause{0, box_look_interval_ns};
        nanosleep(&pause, nullptr);
    }
    XCloseDisplay(display);
    _exit(0);
}

void begin_box_focus()
{
    x11_link_tag link;
    if (!launcher_link(link) || box_watcher > 0)
        return;
    bool manager = false;
    quietly(link.display, [&] { manager = window_manager_runs(link.display, link.root); });
    if (manager)
        return;
    const std::string display_name = DisplayString(link.display);
    const std::string title = app_title();
    const pid_t launcher = getpid();
    // When no process can start, the box shows all the same, only unfocused.
    box_watcher = fork_helper();
    if (box_watcher == 0)
        watch_for_box(display_name, link.window, title, launcher);
}

void end_box_focus()
{
    if (box_watcher > 0) {
        kill(box_watcher, SIGKILL);
        while (waitpid(box_watcher, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    box_watcher = -1;
    x11_link_tag link;
    if (!launcher_link(link))
        return;
    quietly(link.display, [&] {
        const bool manager = window_manager_runs(link.display, link.root);
        const Window game = game_focus.game != 0 ? find_game_window(link, manager) : 0;
        if (game && manager)
            ask_manager_to_activate(link, game);
        else if (game)
            focus_directly(link.display, game);
        else if (!manager)
            XSetInputFocus(link.display, link.window, RevertToPointerRoot, CurrentTime);
    });
}
