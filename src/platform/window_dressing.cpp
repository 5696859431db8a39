// Window dressing on SDL2: the display window's place on the desktop and its
// icon. The window is named by a small handle (display_window_handle); 0 is
// no window.
//
// Implements: active_window, desktop_rect, window_rect, set_window_position,
// extract_program_icon, set_window_icon_picture.
//
// The window opens hidden. Under a window manager its outer rectangle is
// known only once the manager has told the frame it will add
// (learn_window_frame); it is then moved so that its frame lands where asked,
// and shown there. Without a manager there is no frame. Where the screen can
// hold the window's client area (the picture), the client area stays on it
// even when the frame then goes past an edge: the picture matters more than
// the title bar.
#include <vector>

#include "platform/embedded.h"
#include "platform/sdl_events.h"
#include "platform/window_dressing.h"
#include "platform/window_fit.h"
#include "platform/x11_frame.h"

namespace {
// The icon carried inside the program (a program file on Linux has none).
constexpr const char* embedded_icon = "::icon.png";
}  // namespace

static SDL_Window* window_of(int handle)
{
    return handle == display_window_handle ? display_sdl_window() : nullptr;
}

// The program's window is its active one while it is shown (or about to show
// for the first time, once placed) and the launcher is the active
// application.
int active_window()
{
    SDL_Window* window = display_sdl_window();
    if (!window || app_focus_lost())
        return 0;
    const Uint32 flags = SDL_GetWindowFlags(window);
    if ((flags & SDL_WINDOW_MINIMIZED) || ((flags & SDL_WINDOW_HIDDEN) && !display_window_awaits_showing()))
        return 0;
    return display_window_handle;
}

// Positions here are measured from the primary screen's top-left corner, as
// the placement formula expects, also where the window system puts that
// screen elsewhere (beside a second monitor).
static SDL_Rect primary_bounds()
{
    SDL_Rect bounds{};
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayBounds(0, &bounds) != 0)
        bounds = SDL_Rect{};
    return bounds;
}

// The primary screen, where the window is placed.
rect_tag desktop_rect()
{
    const SDL_Rect bounds = primary_bounds();
    rect_tag rect;
    rect.right = bounds.w;
    rect.bottom = bounds.h;
    return rect;
}

struct borders_tag {
    int top = 0, left = 0, bottom = 0, right = 0;
};

// Without a window manager (or one that does not say) there is no frame.
static borders_tag window_borders(SDL_Window* window)
{
    borders_tag borders;
    if (SDL_GetWindowBordersSize(window, &borders.top, &borders.left, &borders.bottom, &borders.right) != 0)
        borders = borders_tag();
    return borders;
}

rect_tag window_rect(int handle)
{
    rect_tag rect;
    SDL_Window* window = window_of(handle);
    if (!window)
        return rect;
    learn_window_frame();
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    const SDL_Rect origin = primary_bounds();
    x -= origin.x;
    y -= origin.y;
    borders_tag borders = window_borders(window);
    rect.left = x - borders.left;
    rect.top = y - borders.top;
    rect.right = x + w + borders.right;
    rect.bottom = y + h + borders.bottom;
    return rect;
}

void set_window_position(int handle, int x, int y)
{
    SDL_Window* window = window_of(handle);
    if (!window)
        return;
    borders_tag borders = window_borders(window);
    const SDL_Rect origin = primary_bounds();
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    x = keep_client_on_screen(x, borders.left, width, origin.w);
    y = keep_client_on_screen(y, borders.top, height, origin.h);
    SDL_SetWindowPosition(window, origin.x + x + borders.left, origin.y + y + borders.top);
    show_display_window();
    SDL_RaiseWindow(window);
}

image_handle extract_program_icon(const std::string& program_file)
{
    (void)program_file;
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!find_embedded_file(embedded_icon, &data, &size))
        return nullptr;
    return load_image(embedded_icon, image_masked);
}

void set_window_icon_picture(int handle, const image_handle& icon)
{
    SDL_Window* window = window_of(handle);
    int width = image_width(icon);
    int height = image_height(icon);
    if (!window || !icon || width <= 0 || height <= 0)
        return;
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++)
            pixels[size_t(y) * size_t(width) + size_t(x)] = image_pixel(icon, x, y);
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), width, height, 32, width * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (!surface)
        return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}
