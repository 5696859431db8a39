// Message boxes on SDL2: SDL's own modal box (an X11 window of its own),
// captioned with the application title. SDL shows it also before the display
// window exists; once it exists the box belongs to it and stays above it.
//
// Implements: show_message, ask_ok_cancel. Under the harness the test hook
// answers instead. A box that cannot be shown (no display) leaves its text on
// standard error and answers Cancel.
#include <cstdio>

#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/sdl_events.h"
#include "platform/test_seam.h"

namespace {
constexpr int answer_cancel = 0;
constexpr int answer_ok = 1;
}  // namespace

static Uint32 icon_flags(int icon)
{
    return icon == icon_warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
}

// SDL lists the buttons right to left on X11 unless asked otherwise.
static int show_box(const std::string& text, int icon, bool ok_cancel)
{
    const SDL_MessageBoxButtonData ok_only[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, answer_ok, "OK"},
    };
    const SDL_MessageBoxButtonData ok_and_cancel[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, answer_ok, "OK"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, answer_cancel, "Cancel"},
    };
    SDL_MessageBoxData box{};
    box.flags = icon_flags(icon) | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = display_sdl_window();
    box.title = app_title().c_str();
    box.message = text.c_str();
    box.numbuttons = ok_cancel ? 2 : 1;
    box.buttons = ok_cancel ? ok_and_cancel : ok_only;
    int pressed = -1;
    begin_own_message_box();
    int shown = SDL_ShowMessageBox(&box, &pressed);
    end_own_message_box();
    if (shown != 0) {
        std::fprintf(stderr, "%s: %s\n", app_title().c_str(), text.c_str());
        return answer_cancel;
    }
    return pressed == answer_ok ? answer_ok : answer_cancel;
}

static int answer_box(const std::string& text, int icon, bool ok_cancel)
{
    const test_hooks_tag* hooks = test_hooks();
    if (hooks && hooks->on_message_box)
        return hooks->on_message_box(text, icon, ok_cancel) == answer_ok ? answer_ok : answer_cancel;
    return show_box(text, icon, ok_cancel);
}

void show_message(const std::string& text, int icon)
{
    answer_box(text, icon, false);
}

int ask_ok_cancel(const std::string& text, int icon)
{
    return answer_box(text, icon, true);
}
