// Keyboard and mouse: the key-code table, press counting and flushing per
// query, the typed-character queue, pointer position, focus and the close
// request, driven through SDL's event queue as the window system would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/sdl_events.h"

namespace {

class input_test : public ::testing::Test {
protected:
    static void SetUpTestSuite() { open_display(640, 480, 0, 60, 2); }
    void SetUp() override
    {
        ASSERT_TRUE(display_sdl_window() != nullptr) << "the dummy driver opens a window";
        forget_input_state();
    }

    static Uint32 window_id() { return SDL_GetWindowID(display_sdl_window()); }

    static void push_key(int key, bool down, bool repeat = false)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = window_id();
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.sym = sdl_keycode_from_key(key);
        event.key.keysym.scancode = sdl_scancode_from_key(key);
        SDL_PushEvent(&event);
    }

    static void push_text(const std::string& utf8)
    {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = window_id();
        SDL_strlcpy(event.text.text, utf8.c_str(), sizeof(event.text.text));
        SDL_PushEvent(&event);
    }

    static void push_button(Uint8 button, bool down, int x, int y)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = window_id();
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.x = x;
        event.button.y = y;
        SDL_PushEvent(&event);
    }

    static void push_motion(int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = window_id();
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
    }

    static void push_window_event(Uint8 what)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = window_id();
        event.window.event = what;
        SDL_PushEvent(&event);
    }

    static std::vector<int> take_typed()
    {
        std::vector<int> codes;
        while (int code = next_typed_char())
            codes.push_back(code);
        return codes;
    }
};

struct key_mapping_tag {
    SDL_Keycode sym;
    SDL_Scancode scancode;
    int key;
};

TEST(key_codes, sdl_keys_map_to_the_launchers_codes)
{
    const key_mapping_tag table[] = {
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 8},  {SDLK_TAB, SDL_SCANCODE_TAB, 9},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, 13},       {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 13},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 27},       {SDLK_SPACE, SDL_SCANCODE_SPACE, 32},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 33},       {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 34},
        {SDLK_END, SDL_SCANCODE_END, 35},             {SDLK_HOME, SDL_SCANCODE_HOME, 36},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, 37},           {SDLK_UP, SDL_SCANCODE_UP, 38},
        {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 39},         {SDLK_DOWN, SDL_SCANCODE_DOWN, 40},
        {SDLK_INSERT, SDL_SCANCODE_INSERT, 45},       {SDLK_DELETE, SDL_SCANCODE_DELETE, 46},
        {SDLK_0, SDL_SCANCODE_0, 48},                 {SDLK_9, SDL_SCANCODE_9, 57},
        {SDLK_a, SDL_SCANCODE_A, 65},                 {SDLK_z, SDL_SCANCODE_Z, 90},
        {SDLK_F1, SDL_SCANCODE_F1, 112},              {SDLK_F12, SDL_SCANCODE_F12, 123},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 16},       {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 16},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 17},         {SDLK_RALT, SDL_SCANCODE_RALT, 18},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, 96},           {SDLK_KP_9, SDL_SCANCODE_KP_9, 105},
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 186}, {SDLK_EQUALS, SDL_SCANCODE_EQUALS, 187},
        {SDLK_COMMA, SDL_SCANCODE_COMMA, 188},        {SDLK_MINUS, SDL_SCANCODE_MINUS, 189},
        {SDLK_PERIOD, SDL_SCANCODE_PERIOD, 190},      {SDLK_SLASH, SDL_SCANCODE_SLASH, 191},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 192},    {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 219},
        {SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, 220}, {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, 221},
        {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 222},
        // A letter key whose character is no Latin letter on its layout keeps
        // the code of its place.
        {SDLK_UNKNOWN, SDL_SCANCODE_Q, 81},
        {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const key_mapping_tag& row : table) {
        SCOPED_TRACE(SDL_GetKeyName(row.sym));
        EXPECT_EQ(key_code_from_sdl(row.sym, row.scancode), row.key);
        if (row.sym != SDLK_UNKNOWN && row.sym != SDLK_KP_ENTER && row.sym != SDLK_RSHIFT &&
            row.sym != SDLK_RALT) {
            // The harness makes key events from codes: the way back must land
            // on the same code.
            EXPECT_EQ(key_code_from_sdl(sdl_keycode_from_key(row.key), sdl_scancode_from_key(row.key)), row.key);
        }
    }
}

TEST_F(input_test, a_press_counts_once_and_auto_repeat_counts_none)
{
    push_key('A', true);
    push_key('A', true, true);
    push_key('A', true, true);
    EXPECT_EQ(key_held('A'), 1);
    EXPECT_EQ(key_hits('A'), 1);
    EXPECT_EQ(key_hits('A'), 0) << "the query resets the count";
    push_key('A', false);
    EXPECT_EQ(key_held('A'), 0);
    // Two full presses between queries count two.
    push_key(key_space, true);
    push_key(key_space, false);
    push_key(key_space, true);
    push_key(key_space, false);
    EXPECT_EQ(key_hits(key_space), 2);
    EXPECT_EQ(key_hits(0), 0);
    EXPECT_EQ(key_hits(256), 0);
}

TEST_F(input_test, flush_keys_takes_in_pending_messages_then_clears_keys_and_typed)
{
    push_key(key_enter, true);
    push_text("x");
    flush_keys();
    EXPECT_EQ(key_hits(key_enter), 0);
    EXPECT_EQ(key_held(key_enter), 0);
    EXPECT_EQ(next_typed_char(), 0);
    // Buttons are not keys.
    push_button(SDL_BUTTON_LEFT, true, 10, 10);
    flush_keys();
    EXPECT_EQ(mouse_hits(mouse_left), 1);
}

TEST_F(input_test, mouse_buttons_count_presses_and_flush_mouse_clears_them_and_the_wheel)
{
    push_button(SDL_BUTTON_LEFT, true, 5, 6);
    push_button(SDL_BUTTON_LEFT, false, 5, 6);
    push_button(SDL_BUTTON_RIGHT, true, 5, 6);
    push_button(SDL_BUTTON_MIDDLE, true, 5, 6);
    push_button(SDL_BUTTON_MIDDLE, false, 5, 6);
    EXPECT_EQ(mouse_held(mouse_left), 0);
    EXPECT_EQ(mouse_held(mouse_right), 1);
    EXPECT_EQ(mouse_hits(mouse_left), 1);
    EXPECT_EQ(mouse_hits(mouse_right), 1);
    EXPECT_EQ(mouse_hits(mouse_middle), 1);
    EXPECT_EQ(mouse_hits(mouse_left), 0);

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    SDL_PushEvent(&wheel);
    push_button(SDL_BUTTON_LEFT, true, 5, 6);
    flush_mouse();
    EXPECT_EQ(mouse_hits(mouse_left), 0);
    EXPECT_EQ(mouse_held(mouse_right), 0);
    EXPECT_EQ(mouse_wheel(), 0);
}

TEST_F(input_test, typed_characters_come_from_text_and_control_keys_in_order)
{
    push_text("h\xC3\xA9");          // h, e-acute
    push_key(key_backspace, true);  // control codes come from the keys
    push_key(key_backspace, true, true);  // and repeat as typing does
    push_text("\xE2\x82\xAC");  // the euro sign, above 255
    push_text("\xF0\x9F\x98\x80");  // a code point above 16 bits keeps its low 16
    push_key(key_enter, true);
    push_key(key_escape, true);
    push_key('A', true);  // a letter key types through text input only
    EXPECT_EQ(take_typed(), (std::vector<int>{'h', 0xE9, 8, 8, 0x20AC, 0xF600, 13, 27}));
}

TEST_F(input_test, a_character_above_16_bits_never_types_as_a_control_code_or_as_the_empty_queue)
{
    // U+20000, U+2000D and U+1001B: their low 16 bits are 0, Enter and Escape.
    push_text("\xF0\xA0\x80\x80");
    push_text("\xF0\xA0\x80\x8D");
    push_text("\xF0\x90\x80\x9B");
    push_text("z");
    std::vector<int> typed = take_typed();
    ASSERT_EQ(typed.size(), 4u) << "the queue must not look empty before the last character";
    for (size_t i = 0; i < 3; i++)
        EXPECT_EQ(typed[i], 0xFFFD) << "character " << i;
    EXPECT_EQ(typed[3], 'z');
}

TEST_F(input_test, the_typed_queue_holds_256_and_drops_what_comes_while_full)
{
    for (int i = 0; i < 300; i++)
        push_text(std::string(1, char('a' + i % 26)));
    std::vector<int> typed = take_typed();
    ASSERT_EQ(typed.size(), 256u);
    EXPECT_EQ(typed.front(), 'a');
    EXPECT_EQ(typed.back(), 'a' + 255 % 26);
    // Room again after taking.
    push_text("z");
    EXPECT_EQ(next_typed_char(), 'z');
}

TEST_F(input_test, the_pointer_is_the_last_position_over_the_window)
{
    push_motion(100, 200);
    EXPECT_EQ(mouse_x(), 100);
    EXPECT_EQ(mouse_y(), 200);
    push_motion(700, 20);  // dragged outside the client area
    EXPECT_EQ(mouse_x(), 100);
    push_button(SDL_BUTTON_LEFT, true, 639, 479);
    EXPECT_EQ(mouse_x(), 639);
    EXPECT_EQ(mouse_y(), 479);
    move_pointer(320, 240);
    EXPECT_EQ(mouse_x(), 320);
    EXPECT_EQ(mouse_y(), 240);
}

// A window manager may make the window larger than the picture (one that
// fills the screen with every window). The picture then fills the largest area
// of its shape, centred; here 1280x1040 shows it at twice its size between two
// black bands 40 pixels high. Window positions map to what is drawn under them.
TEST_F(input_test, in_a_window_made_larger_the_pointer_and_clicks_map_to_the_picture)
{
    struct window_size_guard_tag {
        window_size_guard_tag() { SDL_SetWindowSize(display_sdl_window(), 1280, 1040); }
        ~window_size_guard_tag() { SDL_SetWindowSize(display_sdl_window(), 640, 480); }
    } larger;
    int width = 0, height = 0;
    SDL_GetWindowSize(display_sdl_window(), &width, &height);
    ASSERT_EQ(width, 1280);
    ASSERT_EQ(height, 1040);

    push_motion(201, 281);
    EXPECT_EQ(mouse_x(), 100);
    EXPECT_EQ(mouse_y(), 120);
    push_motion(1279, 999);
    EXPECT_EQ(mouse_x(), 639) << "the picture's last column";
    EXPECT_EQ(mouse_y(), 479) << "the picture's last row";
    push_button(SDL_BUTTON_LEFT, true, 598, 880);
    push_button(SDL_BUTTON_LEFT, false, 598, 880);
    EXPECT_EQ(mouse_hits(mouse_left), 1);
    EXPECT_EQ(mouse_x(), 299);
    EXPECT_EQ(mouse_y(), 420);

    // The bands are no part of the picture: the pointer keeps its place and a
    // press there is no click.
    push_motion(640, 20);
    push_button(SDL_BUTTON_LEFT, true, 640, 20);
    push_button(SDL_BUTTON_LEFT, false, 640, 20);
    push_motion(640, 1030);
    push_button(SDL_BUTTON_RIGHT, true, 640, 1030);
    EXPECT_EQ(mouse_hits(mouse_left), 0);
    EXPECT_EQ(mouse_hits(mouse_right), 0);
    EXPECT_EQ(mouse_held(mouse_right), 0);
    EXPECT_EQ(mouse_x(), 299);
    EXPECT_EQ(mouse_y(), 420);

    // The system pointer goes where the picture pixel is drawn.
    move_pointer(100, 120);
    int window_x = 0, window_y = 0;
    SDL_GetMouseState(&window_x, &window_y);
    EXPECT_EQ(window_x, 201);
    EXPECT_EQ(window_y, 281);
    EXPECT_EQ(mouse_x(), 100);
    EXPECT_EQ(mouse_y(), 120);
}

// Leaving the window, SDL reports a motion to the leave point pulled back onto
// the window's edge, then the leave. The pointer keeps the position it had
// over the window; a motion to the edge that the pointer really made stays.
TEST_F(input_test, leaving_the_window_keeps_the_last_position_seen_inside)
{
    struct leave_case_tag {
        const char* what;
        int edge_x, edge_y; // the motion before the leave
        bool leave;         // the leave follows
        bool other_between; // another event comes between the motion and the leave
        int expected_x, expected_y;
    };
    const leave_case_tag cases[] = {
        {"out past the top left corner", 0, 0, true, false, 300, 200},
        {"out past the right edge", 639, 150, true, false, 300, 200},
        {"out past the bottom edge", 420, 479, true, false, 300, 200},
        {"to the left edge, staying inside", 0, 120, false, false, 0, 120},
        {"to the edge, a key, then a leave", 0, 120, true, true, 0, 120},
        {"an inner point just before the leave", 1, 1, true, false, 1, 1},
    };
    for (const leave_case_tag& c : cases) {
        SCOPED_TRACE(c.what);
        forget_input_state();
        push_motion(300, 200);
        EXPECT_EQ(mouse_x(), 300);
        push_motion(c.edge_x, c.edge_y);
        if (c.other_between)
            push_key('A', true);
        if (c.leave)
            push_window_event(SDL_WINDOWEVENT_LEAVE);
        EXPECT_EQ(mouse_x(), c.expected_x);
        EXPECT_EQ(mouse_y(), c.expected_y);
    }
    // A leave with no motion before it changes nothing, nor does one taken in
    // later than the motion's own poll.
    forget_input_state();
    push_motion(300, 200);
    push_window_event(SDL_WINDOWEVENT_LEAVE);
    EXPECT_EQ(mouse_x(), 300);
    push_motion(0, 0);
    EXPECT_EQ(mouse_x(), 0);
    push_window_event(SDL_WINDOWEVENT_LEAVE);
    EXPECT_EQ(mouse_x(), 300) << "the leave takes back the edge motion before it, polled or not";
    EXPECT_EQ(mouse_y(), 200);
}

TEST_F(input_test, focus_changes_suspend_and_clear_every_key_and_button)
{
    push_key('B', true);
    push_button(SDL_BUTTON_LEFT, true, 1, 1);
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(is_app_suspended(), 1);
    EXPECT_EQ(key_hits('B'), 0);
    EXPECT_EQ(key_held('B'), 0);
    EXPECT_EQ(mouse_hits(mouse_left), 0);

    push_key('C', true);
    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(is_app_suspended(), 0);
    EXPECT_EQ(key_hits('C'), 0);
    EXPECT_EQ(key_held('C'), 0);
}

TEST_F(input_test, the_close_box_gives_one_close_request)
{
    EXPECT_EQ(take_close_request(), 0);
    push_window_event(SDL_WINDOWEVENT_CLOSE);
    EXPECT_EQ(take_close_request(), 1);
    EXPECT_EQ(take_close_request(), 0);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(take_close_request(), 1);
}

TEST_F(input_test, the_own_message_box_guard_keeps_the_active_state)
{
    // The dummy driver has no real box and no focus: the guard must leave the
    // state as it was. A press made before the box still counts; the presses
    // that reached the window while the box was up were meant for the box and
    // are dropped (keys, typed characters, mouse buttons), while the other
    // messages that arrived meanwhile are taken in.
    push_key('A', true);
    begin_own_message_box();
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    push_key('A', false);
    push_key(key_enter, true);
    push_text("d");
    push_motion(30, 40);
    push_button(SDL_BUTTON_LEFT, true, 30, 40);
    end_own_message_box();
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);  // the window system catching up
    EXPECT_EQ(is_app_suspended(), 0);
    EXPECT_EQ(key_hits('A'), 1);
    EXPECT_EQ(key_held('A'), 0);
    EXPECT_EQ(key_hits(key_enter), 0);
    EXPECT_EQ(next_typed_char(), 0);
    EXPECT_EQ(mouse_hits(mouse_left), 0);
    EXPECT_EQ(mouse_held(mouse_left), 0);
    EXPECT_EQ(mouse_x(), 30);
    // Once the box has settled, focus changes count again.
    SDL_Delay(1050);
    EXPECT_EQ(is_app_suspended(), 0);
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(is_app_suspended(), 1);
}

}  // namespace
