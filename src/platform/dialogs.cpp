// Message boxes on SDL2: SDL's own modal box (an X11 window of its own),
// captioned with the application title. SDL shows it also before the display
// window exists; once it exists the box belongs to it and stays above it.
// Without a window manager the box is given the keyboard and, once it has
// closed, the keyboard goes back (x11_focus.cpp); presses that reached the
// window behind the box meanwhile are dropped (input.cpp).
//
// Implements: show_message, ask_ok_cancel. Under the harness the test hook
// answers instead. A box that cannot be shown (no display) leaves its text on
// standard error and answers Cancel; one that a termination signal ends
// answers Cancel and leaves nothing.
#include <cstdio>

#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/ending.h"
#include "platform/sdl_events.h"
#include "platform/test_seam.h"
#include "platform/x11_focus.h"

namespace {
constexpr int answer_cancel = 0;
constexpr int answer_ok = 1;
}  // namespace

static Uint32 icon_flags(int icon)
{
    return icon == icon_warning ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION;
}

// SDL's X11 box takes its locale from the environment (setlocale(LC_ALL, ""))
// and draws with that locale's font set: under a locale that is not UTF-8
// (LANG=C) it cuts a text at its first byte beyond ASCII. Box texts are UTF-8,
// so while a box is shown the environment names C.UTF-8 (built into the C
// library) where it names no UTF-8 locale, and is put back afterwards.
struct utf8_box_locale_tag {
    bool changed = false;
    std::string saved;
    bool had_saved = false;
    utf8_box_locale_tag()
    {
        const char* names[] = {getenv("LC_ALL"), getenv("LC_CTYPE"), getenv("LANG")};
        std::string effective;
        for (const char* name : names) {
            if (name && *name) {
                effective = name;
                break;
            }
        }
        for (char& c : effective)
            c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        if (effective.find("utf-8") != std::string::npos || effective.find("utf8") != std::string::npos)
            return;
        const char* old = getenv("LC_ALL");
        had_saved = old != nullptr;
        saved = old ? old : "";
        changed = setenv("LC_ALL", "C.UTF-8", 1) == 0;
    }
    ~utf8_box_locale_tag()
    {
        if (changed && had_saved)
            setenv("LC_ALL", saved.c_str(), 1);
        else if (changed)
            unsetenv("LC_ALL");
    }
};

// SDL lists the buttons right to left on X11 unless asked otherwise.
static int show_box(const std::string& text, int icon, bool ok_cancel)
{
    const utf8_box_locale_tag utf8_locale;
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
    begin_box_focus();
    int shown = SDL_ShowMessageBox(&box, &pressed);
    end_box_focus();
    end_own_message_box();
    if (shown != 0) {
        // A box that a termination signal ended was shown; its text is for
        // nobody now.
        if (termination_requested() == 0)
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
