// Keyboard and mouse on SDL2. All window input enters through one place:
// poll_window_messages drains SDL's event queue once and dispatches each event
// to the small handlers below, which keep the state the queries read.
//
// Implements: poll_window_messages, key_hits, any_key_hits, key_held,
// mouse_hits, mouse_held, mouse_wheel, next_typed_char, flush_keys,
// flush_mouse, mouse_x, mouse_y, move_pointer, is_app_suspended,
// take_close_request; the key-code table both ways, and the message-box
// guard that keeps the launcher's own boxes from counting as a deactivation
// and drops the presses that reached the window while one was up.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <utility>

#include "platform/input.h"
#include "platform/sdl_events.h"

namespace {
constexpr int key_count = 256;
constexpr int button_count = 4;  // index 1 left, 2 right, 3 middle
constexpr size_t typed_limit = 256;

struct input_state_tag {
    std::array<bool, key_count> key_held{};
    std::array<int, key_count> key_presses{};
    std::array<bool, button_count> button_held{};
    std::array<int, button_count> button_presses{};
    int wheel = 0;
    std::deque<int> typed;
    int pointer_x = 0;
    int pointer_y = 0;
    // Set by a motion onto the window's edge, with where the pointer was
    // before it, until the next event (see on_pointer_left).
    bool edge_motion_last = false;
    int before_edge_x = 0;
    int before_edge_y = 0;
    bool focus_lost = false;
    bool close_requested = false;
    // After one of our own message boxes: until settle_until (SDL ticks) the
    // focus changes the box caused are not taken in; then the window's focus
    // flag is compared with the one it had when the box opened.
    bool focus_flag_before_box = false;
    bool box_settling = false;
    Uint64 settle_until = 0;
};
input_state_tag input;

// One row per key: the launcher's code, SDL's key code and the scan code of
// the key on a US layout (used for letters and digits on other layouts, and
// by the harness to make key events).
struct key_row_tag {
    int key;
    SDL_Keycode sym;
    SDL_Scancode scancode;
};

// clang-format off
const key_row_tag key_rows[] = {
    {8, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE}, {9, SDLK_TAB, SDL_SCANCODE_TAB},
    {13, SDLK_RETURN, SDL_SCANCODE_RETURN}, {13, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER},
    {16, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT}, {16, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT},
    {17, SDLK_LCTRL, SDL_SCANCODE_LCTRL}, {17, SDLK_RCTRL, SDL_SCANCODE_RCTRL},
    {18, SDLK_LALT, SDL_SCANCODE_LALT}, {18, SDLK_RALT, SDL_SCANCODE_RALT},
    {19, SDLK_PAUSE, SDL_SCANCODE_PAUSE}, {20, SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK},
    {27, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE}, {32, SDLK_SPACE, SDL_SCANCODE_SPACE},
    {33, SDLK_PAGEUP, SDL_SCANCODE_PAGEUP}, {34, SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN},
    {35, SDLK_END, SDL_SCANCODE_END}, {36, SDLK_HOME, SDL_SCANCODE_HOME},
    {37, SDLK_LEFT, SDL_SCANCODE_LEFT}, {38, SDLK_UP, SDL_SCANCODE_UP},
    {39, SDLK_RIGHT, SDL_SCANCODE_RIGHT}, {40, SDLK_DOWN, SDL_SCANCODE_DOWN},
    {44, SDLK_PRINTSCREEN, SDL_SCANCODE_PRINTSCREEN},
    {45, SDLK_INSERT, SDL_SCANCODE_INSERT}, {46, SDLK_DELETE, SDL_SCANCODE_DELETE},
    {91, SDLK_LGUI, SDL_SCANCODE_LGUI}, {92, SDLK_RGUI, SDL_SCANCODE_RGUI},
    {93, SDLK_APPLICATION, SDL_SCANCODE_APPLICATION},
    {106, SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY}, {107, SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS},
    {109, SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS}, {110, SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD},
    {111, SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE},
    {144, SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR}, {145, SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK},
    {186, SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON}, {187, SDLK_EQUALS, SDL_SCANCODE_EQUALS},
    {188, SDLK_COMMA, SDL_SCANCODE_COMMA}, {189, SDLK_MINUS, SDL_SCANCODE_MINUS},
    {190, SDLK_PERIOD, SDL_SCANCODE_PERIOD}, {191, SDLK_SLASH, SDL_SCANCODE_SLASH},
    {192, SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE}, {219, SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET},
    {220, SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH}, {221, SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET},
    {222, SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE},
};
// clang-format on
}  // namespace

// Letters, digits, keypad digits and F1-F12 follow runs of codes; the rest is
// the table above.
int key_code_from_sdl(SDL_Keycode sym, SDL_Scancode scancode)
{
    if (sym >= SDLK_a && sym <= SDLK_z)
        return 'A' + (sym - SDLK_a);
    if (sym >= SDLK_0 && sym <= SDLK_9)
        return '0' + (sym - SDLK_0);
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
        return 97 + (sym - SDLK_KP_1);
    if (sym == SDLK_KP_0)
        return 96;
    if (sym >= SDLK_F1 && sym <= SDLK_F12)
        return 112 + (sym - SDLK_F1);
    for (const key_row_tag& row : key_rows) {
        if (row.sym == sym)
            return row.key;
    }
    // Keys whose character differs on other layouts keep their place's code.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return 'A' + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return '1' + (scancode - SDL_SCANCODE_1);
    if (scancode == SDL_SCANCODE_0)
        return '0';
    return 0;
}

SDL_Keycode sdl_keycode_from_key(int key)
{
    if (key >= 'A' && key <= 'Z')
        return SDLK_a + (key - 'A');
    if (key >= '0' && key <= '9')
        return SDLK_0 + (key - '0');
    if (key == 96)
        return SDLK_KP_0;
    if (key >= 97 && key <= 105)
        return SDLK_KP_1 + (key - 97);
    if (key >= 112 && key <= 123)
        return SDLK_F1 + (key - 112);
    for (const key_row_tag& row : key_rows) {
        if (row.key == key)
            return row.sym;
    }
    return SDLK_UNKNOWN;
}

SDL_Scancode sdl_scancode_from_key(int key)
{
    if (key >= 'A' && key <= 'Z')
        return SDL_Scancode(SDL_SCANCODE_A + (key - 'A'));
    if (key == '0')
        return SDL_SCANCODE_0;
    if (key >= '1' && key <= '9')
        return SDL_Scancode(SDL_SCANCODE_1 + (key - '1'));
    if (key == 96)
        return SDL_SCANCODE_KP_0;
    if (key >= 97 && key <= 105)
        return SDL_Scancode(SDL_SCANCODE_KP_1 + (key - 97));
    if (key >= 112 && key <= 123)
        return SDL_Scancode(SDL_SCANCODE_F1 + (key - 112));
    for (const key_row_tag& row : key_rows) {
        if (row.key == key)
            return row.scancode;
    }
    return SDL_SCANCODE_UNKNOWN;
}

static void push_typed(int code)
{
    if (input.typed.size() < typed_limit)
        input.typed.push_back(code);
}

static void clear_keys_and_buttons()
{
    input.key_held.fill(false);
    input.key_presses.fill(0);
    input.button_held.fill(false);
    input.button_presses.fill(0);
}

static void on_key_down(const SDL_KeyboardEvent& event)
{
    int key = key_code_from_sdl(event.keysym.sym, event.keysym.scancode);
    // The control characters come from the keys; they repeat as typing does.
    if (key == key_backspace || key == key_enter || key == key_escape)
        push_typed(key);
    if (key <= 0 || key >= key_count)
        return;
    if (!event.repeat && !input.key_held[key])
        input.key_presses[key]++;
    input.key_held[key] = true;
}

static void on_key_up(const SDL_KeyboardEvent& event)
{
    int key = key_code_from_sdl(event.keysym.sym, event.keysym.scancode);
    if (key > 0 && key < key_count)
        input.key_held[key] = false;
}

// Decodes one UTF-8 sequence at text[*at]; 0 at the end, and skips bytes that
// start no valid sequence.
static unsigned next_code_point(const char* text, size_t* at)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (s[*at]) {
        unsigned lead = s[(*at)++];
        if (lead < 0x80)
            return lead;
        int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        if (extra < 0 || lead >= 0xF8)
            continue;
        unsigned code = lead & (0x3F >> extra);
        int taken = 0;
        while (taken < extra && (s[*at] & 0xC0) == 0x80) {
            code = (code << 6) | (s[(*at)++] & 0x3F);
            taken++;
        }
        if (taken == extra)
            return code;
    }
    return 0;
}

// Each character is one code: code points above 16 bits keep their low 16,
// unless those fall below 32, where they would read as 0 (no more characters)
// or as a control key; such a character types as U+FFFD.
static void on_text(const SDL_TextInputEvent& event)
{
    size_t at = 0;
    while (unsigned code = next_code_point(event.text, &at)) {
        if (code < 32)
            continue;
        unsigned low = code & 0xFFFF;
        push_typed(int(low >= 32 ? low : 0xFFFD));
    }
}

static bool over_window(int x, int y)
{
    return x >= 0 && y >= 0 && x < 640 && y < 480;
}

static void on_pointer(int x, int y)
{
    if (!over_window(x, y))
        return;
    input.pointer_x = x;
    input.pointer_y = y;
}

static bool on_window_edge(int x, int y)
{
    return x == 0 || y == 0 || x == 639 || y == 479;
}

static void on_motion(int x, int y)
{
    const int before_x = input.pointer_x;
    const int before_y = input.pointer_y;
    on_pointer(x, y);
    if (over_window(x, y) && on_window_edge(x, y)) {
        input.edge_motion_last = true;
        input.before_edge_x = before_x;
        input.before_edge_y = before_y;
    }
}

// When the pointer leaves the window, SDL first reports a motion to where it
// left, pulled back onto the window's edge, and then the leave itself. That
// motion is no position seen over the window: the pointer keeps the one
// before it.
static void on_pointer_left()
{
    input.pointer_x = input.before_edge_x;
    input.pointer_y = input.before_edge_y;
}

static int button_index(Uint8 sdl_button)
{
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return mouse_left;
    case SDL_BUTTON_RIGHT: return mouse_right;
    case SDL_BUTTON_MIDDLE: return mouse_middle;
    default: return 0;
    }
}

// A press on the black bands beside the picture (in a window a manager made
// larger) is on no part of the picture, and so no click.
static void on_button(const SDL_MouseButtonEvent& event, bool down)
{
    const point_tag at = picture_point_in_window(event.x, event.y);
    on_pointer(at.x, at.y);
    int button = button_index(event.button);
    if (button == 0 || (down && !over_window(at.x, at.y)))
        return;
    if (down && !input.button_held[button])
        input.button_presses[button]++;
    input.button_held[button] = down;
}

// Both changes of the active state drop every key and button.
static void set_focus_lost(bool lost)
{
    if (input.focus_lost == lost)
        return;
    input.focus_lost = lost;
    clear_keys_and_buttons();
}

static bool is_our_window(Uint32 window_id)
{
    SDL_Window* window = display_sdl_window();
    return window_id == 0 || !window || window_id == SDL_GetWindowID(window);
}

// A focus change while a box settles is the box's own, except that the focus
// coming back as it was ends the settling early.
static void on_focus_event(bool gained)
{
    if (!input.box_settling) {
        set_focus_lost(!gained);
        return;
    }
    if (gained && input.focus_flag_before_box)
        input.box_settling = false;
}

static void on_window_event(const SDL_WindowEvent& event, bool after_edge_motion)
{
    if (!is_our_window(event.windowID))
        return;
    switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_LOST: on_focus_event(false); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: on_focus_event(true); break;
    case SDL_WINDOWEVENT_CLOSE: input.close_requested = true; break;
    case SDL_WINDOWEVENT_LEAVE:
        if (after_edge_motion)
            on_pointer_left();
        break;
    default: break;
    }
}

static void dispatch(const SDL_Event& event)
{
    // Only the event right after an edge motion may take that motion back.
    const bool after_edge_motion = std::exchange(input.edge_motion_last, false);
    switch (event.type) {
    case SDL_KEYDOWN: on_key_down(event.key); break;
    case SDL_KEYUP: on_key_up(event.key); break;
    case SDL_TEXTINPUT: on_text(event.text); break;
    case SDL_MOUSEMOTION: {
        const point_tag at = picture_point_in_window(event.motion.x, event.motion.y);
        on_motion(at.x, at.y);
        break;
    }
    case SDL_MOUSEBUTTONDOWN: on_button(event.button, true); break;
    case SDL_MOUSEBUTTONUP: on_button(event.button, false); break;
    case SDL_MOUSEWHEEL: input.wheel += event.wheel.y; break;
    case SDL_WINDOWEVENT:
        on_window_event(event.window, after_edge_motion);
        break;
    case SDL_QUIT: input.close_requested = true; break;
    default: break;
    }
}

static bool window_has_focus_flag();

// Once the settling time is over only a real change remains: the user went
// to another application while the box was open, or came back.
static void end_box_settling()
{
    if (!input.box_settling || SDL_GetTicks64() < input.settle_until)
        return;
    input.box_settling = false;
    bool has_focus = window_has_focus_flag();
    if (has_focus != input.focus_flag_before_box)
        set_focus_lost(!has_focus);
}

// Taking in the window system's events costs several system calls, and one
// frame asks for input dozens of times: the window system is asked at most
// once a millisecond, so once a frame. Events already in SDL's queue (pushed
// ones among them) reach every query all the same.
static std::chrono::steady_clock::time_point last_pump;
constexpr auto pump_interval = std::chrono::milliseconds(1);

static void pump_window_system()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - last_pump < pump_interval)
        return;
    last_pump = now;
    SDL_PumpEvents();
}

void poll_window_messages()
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    pump_window_system();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        dispatch(event);
    end_box_settling();
}

static bool valid_key(int key)
{
    return key > 0 && key < key_count;
}

static bool valid_button(int button)
{
    return button > 0 && button < button_count;
}

int key_hits(int key)
{
    poll_window_messages();
    if (!valid_key(key))
        return 0;
    return std::exchange(input.key_presses[key], 0);
}

int any_key_hits()
{
    poll_window_messages();
    int hits = 0;
    for (int& presses : input.key_presses)
        hits += std::exchange(presses, 0);
    return hits;
}

int key_held(int key)
{
    poll_window_messages();
    return valid_key(key) && input.key_held[key] ? 1 : 0;
}

int mouse_hits(int button)
{
    poll_window_messages();
    if (!valid_button(button))
        return 0;
    return std::exchange(input.button_presses[button], 0);
}

int mouse_held(int button)
{
    poll_window_messages();
    return valid_button(button) && input.button_held[button] ? 1 : 0;
}

int mouse_wheel()
{
    poll_window_messages();
    return std::exchange(input.wheel, 0);
}

int next_typed_char()
{
    poll_window_messages();
    if (input.typed.empty())
        return 0;
    int code = input.typed.front();
    input.typed.pop_front();
    return code;
}

void flush_keys()
{
    poll_window_messages();
    input.typed.clear();
    input.key_held.fill(false);
    input.key_presses.fill(0);
}

void flush_mouse()
{
    poll_window_messages();
    input.button_held.fill(false);
    input.button_presses.fill(0);
    input.wheel = 0;
}

int mouse_x()
{
    poll_window_messages();
    return input.pointer_x;
}

int mouse_y()
{
    poll_window_messages();
    return input.pointer_y;
}

void move_pointer(int x, int y)
{
    poll_window_messages();
    if (SDL_Window* window = display_sdl_window()) {
        const point_tag at = window_point_of_picture(x, y);
        SDL_WarpMouseInWindow(window, at.x, at.y);
    }
    on_pointer(x, y);
}

int is_app_suspended()
{
    poll_window_messages();
    return input.focus_lost ? 1 : 0;
}

int take_close_request()
{
    poll_window_messages();
    return std::exchange(input.close_requested, false) ? 1 : 0;
}

bool app_focus_lost()
{
    return input.focus_lost;
}

static bool window_has_focus_flag()
{
    SDL_Window* window = display_sdl_window();
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void begin_own_message_box()
{
    // What arrived before the box still counts.
    poll_window_messages();
    if (!input.box_settling)
        input.focus_flag_before_box = window_has_focus_flag();
}

// Key presses, typed text and mouse buttons and wheel steps: what a user
// does to answer a box.
static bool is_press(Uint32 type)
{
    return type == SDL_KEYDOWN || type == SDL_TEXTINPUT || type == SDL_TEXTEDITING ||
           type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEWHEEL;
}

// Presses that reached the window while the box was up were made for the box
// (the window system may have left the keyboard with the window behind it):
// they are dropped, as the presses of a screen left behind are. Releases,
// motion, focus changes and close requests are taken in as usual. The box's
// caller has taken in every event the window system sent before the box
// closed, so all of those are in SDL's queue now.
static void drop_presses_made_during_box()
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (!is_press(event.type))
            dispatch(event);
    }
}

// The window system takes a moment to hand the focus back from a closed box
// (a window manager may first activate something else, and SDL itself holds
// focus changes back for 200 ms); a second covers it without holding the
// program up.
void end_own_message_box()
{
    input.box_settling = true;
    input.settle_until = SDL_GetTicks64() + 1000;
    drop_presses_made_during_box();
}

void forget_input_state()
{
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    input = input_state_tag();
    last_pump = {};
}
