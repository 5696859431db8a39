// Shared ground for the in-process tests of the menu, settings, pad and
// confirmation screens: a temporary install made current (with Config), the
// embedded font, the display's back buffer, the mouse driven through SDL's
// event queue, virtual game pads, the opened addresses and message boxes
// caught by the test seam, and the effects told apart by their level in the
// mixer's output.
#pragma once
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "folder_fixture.h"
#include "frontend/backdrop.h"
#include "frontend/frame_loop.h"
#include "frontend/game_launch.h"
#include "frontend/game_select.h"
#include "frontend/menus.h"
#include "frontend/shadow_text.h"
#include "frontend/sounds.h"
#include "frontend/startup.h"
#include "library/games.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/pads.h"
#include "platform/pictures.h"
#include "platform/sdl_events.h"
#include "platform/sound.h"
#include "platform/test_seam.h"
#include "platform/text.h"
#include "settings/settings.h"

namespace menus_fixture {

// Effects replaced by constant levels that add up distinctly.
constexpr int click_level = 1000;
constexpr int abort_level = 3000;
constexpr int alert_level = 7000;

inline sound_handle level_sound(short level, int flags = 0)
{
    std::vector<short> samples(2 * 1000, level);
    return sound_from_frames(samples.data(), 1000, flags);
}

// A whole back buffer, row by row.
using buffer_tag = std::vector<uint32_t>;

inline buffer_tag snapshot()
{
    return buffer_tag(back_buffer(), back_buffer() + screen_width * screen_height);
}

// What `draw` leaves in a black back buffer with the opening draw state.
inline buffer_tag drawing_of(const std::function<void()>& draw)
{
    reset_draw_state();
    draw();
    return snapshot();
}

// A settings row or heading as the screens draw it: centred, purple shadow.
inline void centred_text(const std::string& text, int y, bool lit)
{
    if (lit)
        draw_shadow_text(text, 320, static_cast<float>(y), 250, 10, 10, 0, 1);
    else
        draw_shadow_text(text, 320, static_cast<float>(y), 250, 250, 10, 0, 1);
}

inline void heading(const std::string& text, int y)
{
    draw_shadow_text(text, 320, static_cast<float>(y), 250, 250, 250, 0, 1);
}

// Pixels that differ between two buffers.
inline int differences(const buffer_tag& a, const buffer_tag& b)
{
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

class screen_test : public fixture::temp_folder_test {
protected:
    std::vector<std::string> urls;
    std::vector<std::string> boxes;

    static font_handle& font()
    {
        static font_handle f;
        return f;
    }

    static void SetUpTestSuite()
    {
        open_display(640, 480, 0, 60, 2);
        register_embedded_assets();
        font() = load_font(embedded_font_name, 22, font_style_smooth);
    }

    void SetUp() override
    {
        fixture::temp_folder_test::SetUp();
        ASSERT_NE(font(), nullptr) << "the embedded font did not load";
        ASSERT_NE(display_sdl_window(), nullptr) << "the dummy driver opens a window";
        set_font(font());
        fixture::fs::create_directory(root / "Config");
        start_dir = current_dir();
        settings = settings_tag();
        settings.s_val = 10;
        settings.m_val = 10;
        settings.snd_vol = 1.0f;
        settings.mus_vol = 1.0f;
        settings.bbr = 255;
        test_hooks_tag hooks;
        hooks.fast_time = true;
        hooks.on_open_url = [this](const std::string& url) { urls.push_back(url); };
        hooks.on_message_box = [this](const std::string& text, int, bool) {
            boxes.push_back(text);
            return 1;
        };
        install_test_hooks(hooks);
        forget_input_state();
        forget_game_pads();
        count_game_pads();  // starts the joystick subsystem
        reset_draw_state();
        set_manual_mixing(1);
        music_channel = allocate_channel();
        click_sound = level_sound(click_level);
        abort_sound = level_sound(abort_level);
        alert_sound = level_sound(alert_level);
        console_image = load_image(embedded_skin_name, -1);
        centre_image_handle(console_image);
        backdrop_image = load_image(embedded_backdrop_name, -1);
        star_list.clear();
        star_tag::Create();
        game_list.clear();
        folder_list.clear();
        game_count = 0;
        current_screen = main_menu;
        quit_requested = 0;
        awaiting_reactivation = 0;
        game_running = 0;
        hint_index = 0;
        cur_title.clear();
        cur_folder.clear();
        drain();
    }

    void TearDown() override
    {
        unplug_all();
        forget_game_pads();
        forget_input_state();
        remove_test_hooks();
        stop_channel(music_channel);
        drain();
        set_manual_mixing(0);
        music_channel = nullptr;
        click_sound = abort_sound = alert_sound = nullptr;
        console_image = backdrop_image = nullptr;
        star_list.clear();
        game_list.clear();
        folder_list.clear();
        game_count = 0;
        settings = settings_tag();
        settings_page = sound_page;
        fixture::temp_folder_test::TearDown();
    }

    // --- mouse ---

    static Uint32 window_id() { return SDL_GetWindowID(display_sdl_window()); }

    static void point_at(int x, int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = window_id();
        event.motion.x = x;
        event.motion.y = y;
        SDL_PushEvent(&event);
        poll_window_messages();
    }

    static void push_left_button(bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = window_id();
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = mouse_x();
        event.button.y = mouse_y();
        SDL_PushEvent(&event);
    }

    // A left click at (x, y), waiting to be read by the screen's next query.
    static void click_at(int x, int y)
    {
        point_at(x, y);
        push_left_button(true);
        push_left_button(false);
        poll_window_messages();
    }

    // --- virtual game pads (2 axes, 8 buttons), numbered by a count ---

    std::vector<std::pair<int, SDL_Joystick*>> pads;

    // Plugs in a pad and counts again; returns its position in `pads`.
    size_t plug_pad()
    {
        const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 8, 0);
        EXPECT_GE(device, 0) << SDL_GetError();
        SDL_Joystick* joystick = SDL_JoystickOpen(device);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        pads.emplace_back(device, joystick);
        SDL_JoystickSetVirtualAxis(joystick, 0, 0);
        SDL_JoystickSetVirtualAxis(joystick, 1, 0);
        count_game_pads();
        return pads.size() - 1;
    }

    void unplug_all()
    {
        for (auto it = pads.rbegin(); it != pads.rend(); ++it) {
            SDL_JoystickClose(it->second);
            SDL_JoystickDetachVirtual(it->first);
        }
        pads.clear();
    }

    void set_axis(size_t pad, int axis, Sint16 value) { SDL_JoystickSetVirtualAxis(pads[pad].second, axis, value); }
    void set_button(size_t pad, int button, bool down)
    {
        SDL_JoystickSetVirtualButton(pads[pad].second, button, down ? 1 : 0);
    }

    // --- sounds ---

    // The mixer's first sample of the effects started since the last call;
    // afterwards every effect has played out.
    static int heard()
    {
        std::vector<short> out(2 * 64);
        mix_audio(out.data(), 64);
        drain();
        return out[0];
    }

    static void drain()
    {
        std::vector<short> out(2 * 4096);
        for (int i = 0; i < 8; ++i)
            mix_audio(out.data(), 4096);
    }

    // --- files ---

    std::string file_of(const std::string& relative) const { return fixture::read_bytes(root / relative); }

    void add_game(const std::string& folder, const std::string& title, bool with_score)
    {
        fixture::write_bytes(root / folder / "data/info.dat", title + "\r\nhelp.htm\r\ngame\r\n");
        fixture::write_bytes(root / folder / "data/screenshot.png", fixture::tiny_png());
        if (with_score)
            fixture::write_bytes(root / folder / "data/hiscore.dat", fixture::le_bytes({1234}));
    }
};

}  // namespace menus_fixture
