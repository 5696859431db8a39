// Web links: SDL_OpenURL hands the address to the desktop's opener
// (xdg-open) and returns at once. Under the harness the test hook records the
// address and nothing is opened.
#include <cstdio>

#include "platform/sdl_events.h"
#include "platform/test_seam.h"
#include "platform/weblinks.h"

void open_url(const std::string& url)
{
    const test_hooks_tag* hooks = test_hooks();
    if (hooks && hooks->on_open_url) {
        hooks->on_open_url(url);
        return;
    }
    // Its outcome is not examined; a failure to even try is worth a line.
    if (SDL_OpenURL(url.c_str()) != 0)
        std::fprintf(stderr, "Could not open %s (%s)\n", url.c_str(), SDL_GetError());
}
