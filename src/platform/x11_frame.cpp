// The window manager's frame around the display window on X11.
//
// Implements: learn_window_frame, map_display_window (x11_frame.h).
//
// A manager adds its frame (caption, borders) when it manages a window that
// is mapped, and then says how wide it is in the window's _NET_FRAME_EXTENTS.
// Placing the window by its outer rectangle needs those extents before the
// move. A manager that lists _NET_REQUEST_FRAME_EXTENTS in _NET_SUPPORTED sets
// the property on request on a window not yet mapped, so the window can be
// placed before it shows and never jumps; with any other manager the window
// is mapped first and the frame awaited.
//
// A manager takes a window in when the window asks to be mapped. One that is
// still starting up can lose that request (openbox drops the requests that
// reach it before its start is complete), and SDL, which waits for the
// window to map, would wait for ever; so the launcher maps its window itself
// and asks again until it shows.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <SDL.h>

#include <chrono>
#include <thread>

#include "platform/ending.h"
#include "platform/sdl_events.h"
#include "platform/x11_frame.h"
#include "platform/x11_link.h"

namespace {
// How long a manager may take to set the extents, and how often to look.
constexpr auto frame_wait_limit = std::chrono::milliseconds(300);
constexpr auto frame_look_interval = std::chrono::milliseconds(5);
// How often a map request that brought no mapping is made again.
constexpr auto map_request_interval = std::chrono::milliseconds(500);
} // namespace

static void request_frame_extents(const x11_link_tag& link)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = link.window;
    event.xclient.message_type = XInternAtom(link.display, "_NET_REQUEST_FRAME_EXTENTS", False);
    event.xclient.format = 32;
    XSendEvent(link.display, link.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// Waits until the window has its four frame extents, at most the limit.
// SDL takes in the property's change with the pump that follows (the last
// look has queued every event sent before it).
static bool await_frame_extents(const x11_link_tag& link)
{
    const auto deadline = std::chrono::steady_clock::now() + frame_wait_limit;
    for (;;) {
        bool known = false;
        run_quietly(link.display, [&] {
            known = property_items(link.display, link.window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4).size() == 4;
        });
        if (known || std::chrono::steady_clock::now() >= deadline) {
            SDL_PumpEvents();
            return known;
        }
        std::this_thread::sleep_for(frame_look_interval);
    }
}

void learn_window_frame()
{
    x11_link_tag link;
    if (!launcher_link(link))
        return;
    bool manager = false;
    bool asks = false;
    run_quietly(link.display, [&] {
        manager = window_manager_runs(link.display, link.root);
        asks = manager && manager_supports(link.display, link.root, "_NET_REQUEST_FRAME_EXTENTS");
    });
    if (!manager)
        return;
    if (display_window_awaits_showing() && asks) {
        run_quietly(link.display, [&] { request_frame_extents(link); });
        if (await_frame_extents(link))
            return;
    }
    show_display_window();
    await_frame_extents(link);
}

// Whether the window is mapped (viewable, or mapped inside a frame that is
// not yet), as SDL judges it before it maps a window itself.
static bool window_mapped(const x11_link_tag& link)
{
    XWindowAttributes attributes{};
    bool mapped = false;
    run_quietly(link.display, [&] {
        mapped = XGetWindowAttributes(link.display, link.window, &attributes) && attributes.map_state != IsUnmapped;
    });
    return mapped;
}

bool map_display_window()
{
    x11_link_tag link;
    if (!launcher_link(link))
        return true;
    auto next_request = std::chrono::steady_clock::now();
    while (!window_mapped(link)) {
        if (termination_requested())
            return false;
        if (std::chrono::steady_clock::now() >= next_request) {
            run_quietly(link.display, [&] { XMapRaised(link.display, link.window); });
            next_request = std::chrono::steady_clock::now() + map_request_interval;
            // Without a window manager the server maps it at once: look
            // again before any wait.
            continue;
        }
        std::this_thread::sleep_for(frame_look_interval);
    }
    return true;
}
