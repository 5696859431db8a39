// The keyboard focus on X11, on every X session. A window manager activates a
// started program's window, gives the activation back when it ends and
// focuses a dialog box; a bare X server (a cabinet started with xinit) does
// none of it, and the launcher then does it itself, by the rules below. A
// manager whose focus follows the pointer, or that does not focus new
// windows, leaves a box without the keyboard: the launcher then gives it.
//
// Implements: activate_display_window, hand_focus_to_game (display.h);
// begin_box_focus, end_box_focus (x11_focus.h); launcher_link,
// property_items, manager_supports, window_manager_runs, run_quietly
// (x11_link.h). Off X11 (the dummy driver) activate_display_window only asks
// SDL to raise the window, the rest does nothing.
//
// Whether a window manager runs: one that follows the desktop conventions
// names a window of its own in the root's _NET_SUPPORTING_WM_CHECK, and that
// window names itself in turn.
//
// Requests that can fail because a window went away meanwhile run with the X
// errors of their connection ignored: Xlib's default handler, to which SDL's
// hands errors on, would end the program.
//
// Following a game on a bare server costs nothing per frame that grows with
// the windows on the display: a connection of the launcher's own hears of
// every top-level window that maps, moves in the stack or goes, and each such
// window is looked at once, a few a frame; the stacking order is asked for
// only when a window found that way could take the keyboard.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "platform/display.h"
#include "platform/process_watch.h"
#include "platform/sdl_events.h"
#include "platform/window_fit.h"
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

// What a top-level window can be to the game being followed.
enum class window_role_tag { none, game, newcomer };

// The top-level windows heard of while a game is followed without a window
// manager, on a connection of the launcher's own (nullptr when none could
// open: the launcher then looks through every window every tenth frame).
struct window_notices_tag {
    Display* display = nullptr;
    // Windows still to look at, the next one last: the windows found when
    // following began, topmost first, then every one that mapped or moved in
    // the stack since.
    std::vector<Window> unseen;
    std::set<Window> unseen_set;
    // Mapped windows that name the game's process, or name none (a newcomer
    // counts when it lies above the launcher's window).
    std::vector<std::pair<Window, window_role_tag>> candidates;
};
window_notices_tag notices;
// Windows looked at in one blank frame: each costs a few round trips.
constexpr size_t looks_per_frame = 8;

// The watcher that focuses a message box, while one is up: a process of its
// own, -1 when none runs.
pid_t box_watcher = -1;
// How often the watcher looks for the box.
constexpr long box_look_interval_ns = 10 * 1000000L;
// Whether the launcher's window shows a copy of its picture as its background
// while a box is up (keep_window_picture).
bool window_picture_kept = false;

} // namespace

static int on_x_error(Display* display, XErrorEvent* error)
{
    // The window-notice connection asks about windows that may go at any time.
    if (display == quiet_connection || (display && display == notices.display))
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

bool manager_supports(Display* display, Window root, const char* name)
{
    const Atom wanted = XInternAtom(display, name, False);
    for (unsigned long atom : property_items(display, root, "_NET_SUPPORTED", XA_ATOM, 4096)) {
        if (atom == wanted)
            return true;
    }
    return false;
}

bool window_manager_runs(Display* display, Window root)
{
    unsigned long check = 0;
    unsigned long named = 0;
    return property_item(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, check) && check != 0 &&
           property_item(display, Window(check), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, named) && named == check;
}

// A window's children, bottom to top.
static std::vector<Window> program_windows_in(Display* display, Window parent_window)
{
    std::vector<Window> windows;
    Window root_found = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent_window, &root_found, &parent, &children, &count) && children)
        windows.assign(children, children + count);
    if (children)
        XFree(children);
    return windows;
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
    return program_windows_in(display, root);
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

// What a window is to the game: a mapped window that names the game or a
// process of its session is the game's; a mapped one that names no process
// and is not override-redirect is a newcomer.
static window_role_tag window_role(Display* display, Window window)
{
    window_look_tag look = look_at(display, window);
    if (!look.viewable)
        return window_role_tag::none;
    unsigned long pid = 0;
    if (property_item(display, window, "_NET_WM_PID", XA_CARDINAL, pid))
        return process_of_game(long(pid), game_focus.game) ? window_role_tag::game : window_role_tag::none;
    return look.override_redirect ? window_role_tag::none : window_role_tag::newcomer;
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
        const window_role_tag role = window_role(link.display, window);
        if (role == window_role_tag::game)
            return window;
        if (role == window_role_tag::newcomer && !newcomer && above_launcher)
            newcomer = window;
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
static void ask_to_activate(Display* display, Window root, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = 0;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// --- Window notices while a game is followed without a window manager ---

static void stop_window_notices()
{
    if (notices.display)
        XCloseDisplay(notices.display);
    notices = window_notices_tag();
}

static void note_unseen(Window window)
{
    if (notices.unseen_set.insert(window).second)
        notices.unseen.push_back(window);
}

static void forget_candidate(Window window)
{
    auto& candidates = notices.candidates;
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](const std::pair<Window, window_role_tag>& c) { return c.first == window; }),
                     candidates.end());
}

// Hears of the root's children on a connection of its own, then takes the
// windows already there, all to be looked at, topmost first. Selecting
// before listing leaves no gap in which a window could map unheard.
static void start_window_notices(const x11_link_tag& link)
{
    stop_window_notices();
    notices.display = XOpenDisplay(DisplayString(link.display));
    if (!notices.display)
        return;
    install_error_handler();
    fcntl(ConnectionNumber(notices.display), F_SETFD, FD_CLOEXEC);
    const Window root = DefaultRootWindow(notices.display);
    XSelectInput(notices.display, root, SubstructureNotifyMask);
    for (Window window : program_windows(notices.display, root, false))
        note_unseen(window);
}

static void take_window_notice(const XEvent& event)
{
    switch (event.type) {
    case MapNotify:
        note_unseen(event.xmap.window);
        break;
    case ConfigureNotify:
        note_unseen(event.xconfigure.window);
        break;
    case CirculateNotify:
        note_unseen(event.xcirculate.window);
        break;
    case UnmapNotify:
        forget_candidate(event.xunmap.window);
        break;
    case DestroyNotify:
        forget_candidate(event.xdestroywindow.window);
        break;
    case ReparentNotify:
        forget_candidate(event.xreparent.window);
        break;
    case PropertyNotify:
        if (event.xproperty.atom == XInternAtom(notices.display, "_NET_WM_PID", False))
            note_unseen(event.xproperty.window);
        break;
    default:
        break;
    }
}

// The notices that arrived (no round trip), then a few windows looked at.
static void take_window_notices(Window own)
{
    while (XPending(notices.display) > 0) {
        XEvent event;
        XNextEvent(notices.display, &event);
        take_window_notice(event);
    }
    for (size_t looked = 0; looked < looks_per_frame && !notices.unseen.empty(); looked++) {
        const Window window = notices.unseen.back();
        notices.unseen.pop_back();
        notices.unseen_set.erase(window);
        forget_candidate(window);
        const window_role_tag role = window == own ? window_role_tag::none : window_role(notices.display, window);
        if (role != window_role_tag::none)
            notices.candidates.emplace_back(window, role);
        // A newcomer that names its process later is looked at again.
        if (role == window_role_tag::newcomer)
            XSelectInput(notices.display, window, PropertyChangeMask);
    }
}

static window_role_tag candidate_role(Window window)
{
    for (const auto& candidate : notices.candidates)
        if (candidate.first == window)
            return candidate.second;
    return window_role_tag::none;
}

// find_game_window's rule over the candidates, in the stacking order of
// now. A newcomer below the launcher's window is dropped until it moves in
// the stack again.
static Window choose_game_window(Window own)
{
    const std::vector<Window> windows = program_windows(notices.display, DefaultRootWindow(notices.display), false);
    Window newcomer = 0;
    bool above_launcher = true;
    std::vector<Window> below;
    for (auto at = windows.rbegin(); at != windows.rend(); ++at) {
        if (*at == own) {
            above_launcher = false;
            continue;
        }
        const window_role_tag role = candidate_role(*at);
        if (role == window_role_tag::game)
            return *at;
        if (role == window_role_tag::newcomer && !above_launcher)
            below.push_back(*at);
        else if (role == window_role_tag::newcomer && !newcomer)
            newcomer = *at;
    }
    for (Window window : below)
        forget_candidate(window);
    return newcomer;
}

// While the keyboard is on the launcher's window or on none, it goes to the
// game's window once one is known.
static void focus_candidate(Window own)
{
    Display* display = notices.display;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus != own && focus != None && focus != PointerRoot && focus != DefaultRootWindow(display))
        return;
    if (Window game = choose_game_window(own))
        XSetInputFocus(display, game, RevertToPointerRoot, CurrentTime);
    XFlush(display);
}

void activate_display_window()
{
    stop_window_notices();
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
            ask_to_activate(link.display, link.root, link.window);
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
        if (!game_focus.manager)
            start_window_notices(link);
    }
    if (game_focus.manager)
        return;
    if (notices.display) {
        take_window_notices(link.window);
        if (game_focus.frame++ % frames_between_looks == 0 && !notices.candidates.empty())
            focus_candidate(link.window);
        return;
    }
    if (game_focus.frame++ % frames_between_looks != 0)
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

// What the watcher knows of the session: whether a window manager runs (one
// that follows the desktop conventions, or any other that put the launcher's
// window into a frame of its own), and whether it takes activation requests.
struct box_session_tag {
    bool manager = false;
    bool conventions = false;
    bool activates = false;
};

static bool framed_by_manager(Display* display, Window root, Window own)
{
    Window root_found = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    const bool known = XQueryTree(display, own, &root_found, &parent, &children, &count);
    if (children)
        XFree(children);
    return known && parent != 0 && parent != root;
}

static box_session_tag look_at_session(Display* display, Window root, Window own)
{
    box_session_tag session;
    session.conventions = window_manager_runs(display, root);
    session.manager = session.conventions || framed_by_manager(display, root, own);
    session.activates = session.conventions && manager_supports(display, root, "_NET_ACTIVE_WINDOW");
    return session;
}

static bool is_box(Display* display, Window window, Window own, const std::string& title)
{
    return window != own && look_at(display, window).viewable && window_caption(display, window) == title;
}

// The box: a mapped window of a program, captioned with the application
// title, other than the launcher's own. A manager that follows the desktop
// conventions lists the programs' windows; any other keeps each one inside a
// frame of its own, a child of the root.
static Window find_box(Display* display, Window root, Window own, const std::string& title,
                       const box_session_tag& session)
{
    std::vector<Window> windows = program_windows(display, root, session.conventions);
    for (auto at = windows.rbegin(); at != windows.rend(); ++at) {
        if (is_box(display, *at, own, title))
            return *at;
        if (session.manager && !session.conventions) {
            std::vector<Window> inside = program_windows_in(display, *at);
            for (auto in = inside.rbegin(); in != inside.rend(); ++in) {
                if (is_box(display, *in, own, title))
                    return *in;
            }
        }
    }
    return 0;
}

// A window's place and size on the root window.
static bool root_geometry(Display* display, Window window, Window root, int& x, int& y, int& width, int& height)
{
    XWindowAttributes attributes;
    Window child = 0;
    if (!XGetWindowAttributes(display, window, &attributes) ||
        !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

// Without a window manager nothing places the box: it goes over the middle of
// the launcher's window, kept on the screen.
static void centre_box(Display* display, Window root, Window box, Window own)
{
    int own_x = 0, own_y = 0, own_width = 0, own_height = 0;
    int box_x = 0, box_y = 0, box_width = 0, box_height = 0;
    int screen_x = 0, screen_y = 0, screen_width = 0, screen_height = 0;
    if (!root_geometry(display, own, root, own_x, own_y, own_width, own_height) ||
        !root_geometry(display, box, root, box_x, box_y, box_width, box_height) ||
        !root_geometry(display, root, root, screen_x, screen_y, screen_width, screen_height))
        return;
    const int x = own_x + (own_width - box_width) / 2;
    const int y = own_y + (own_height - box_height) / 2;
    XMoveWindow(display, box, keep_client_on_screen(x, 0, box_width, screen_width),
                keep_client_on_screen(y, 0, box_height, screen_height));
}

static bool has_keyboard(Display* display, Window window)
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus == window;
}

// How long a window manager has to give a box the keyboard itself before the
// watcher asks it to (where it takes such requests), and as long again before
// the watcher gives it directly.
constexpr long manager_grace_looks = 25;

// One look at a box that is up: true once it has the keyboard. The first look
// places the box where no manager does. A manager's own choice goes first:
// one whose focus follows the pointer, or that does not focus new windows,
// leaves the keyboard behind on the launcher's window.
static bool give_box_keyboard(Display* display, Window root, Window own, Window box, const box_session_tag& session,
                              long looks)
{
    if (looks == 0 && !session.manager)
        centre_box(display, root, box, own);
    if (has_keyboard(display, box))
        return true;
    if (session.manager && looks < manager_grace_looks)
        return false;
    if (session.activates && looks < 2 * manager_grace_looks) {
        if (looks == manager_grace_looks)
            ask_to_activate(display, root, box);
        return false;
    }
    XSetInputFocus(display, box, RevertToPointerRoot, CurrentTime);
    return has_keyboard(display, box);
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
    const box_session_tag session = look_at_session(display, root, own);
    long looks = 0;
    for (;;) {
        Window box = find_box(display, root, own, title, session);
        if (box && give_box_keyboard(display, root, own, box, session, looks++))
            break;
        XSync(display, False);
        timespec pause{0, box_look_interval_ns};
        nanosleep(&pause, nullptr);
    }
    XCloseDisplay(display);
    _exit(0);
}

// Without a window manager the watcher moves the box once it has shown, and
// the part of the launcher's window that the box uncovers then needs its
// picture again, which the launcher, waiting for the box, cannot draw. So
// while a box is up the window's background is a copy of what it shows (X
// repaints an uncovered part from it); afterwards it is none again, as SDL
// made it.
static void keep_window_picture(const x11_link_tag& link)
{
    XWindowAttributes attributes;
    if (window_manager_runs(link.display, link.root) || framed_by_manager(link.display, link.root, link.window) ||
        !XGetWindowAttributes(link.display, link.window, &attributes) || attributes.map_state != IsViewable)
        return;
    const Pixmap copy = XCreatePixmap(link.display, link.window, attributes.width, attributes.height, attributes.depth);
    const GC context = XCreateGC(link.display, copy, 0, nullptr);
    XCopyArea(link.display, link.window, copy, context, 0, 0, attributes.width, attributes.height, 0, 0);
    XFreeGC(link.display, context);
    XSetWindowBackgroundPixmap(link.display, link.window, copy);
    XFreePixmap(link.display, copy);
    window_picture_kept = true;
}

static void drop_window_picture(const x11_link_tag& link)
{
    if (window_picture_kept)
        XSetWindowBackgroundPixmap(link.display, link.window, None);
    window_picture_kept = false;
}

void begin_box_focus()
{
    x11_link_tag link;
    if (!launcher_link(link) || box_watcher > 0)
        return;
    quietly(link.display, [&] { keep_window_picture(link); });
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
        drop_window_picture(link);
        const bool manager = window_manager_runs(link.display, link.root);
        const Window game = game_focus.game != 0 ? find_game_window(link, manager) : 0;
        if (game && manager)
            ask_to_activate(link.display, link.root, game);
        else if (game)
            focus_directly(link.display, game);
        else if (manager)
            ask_to_activate(link.display, link.root, link.window);
        else
            XSetInputFocus(link.display, link.window, RevertToPointerRoot, CurrentTime);
    });
}
