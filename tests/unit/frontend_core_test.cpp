// The front end's backbone in-process: window placement, safe table look-ups,
// the backdrop tint, the frames of the console zoom and the logo intro, the
// sounds through the mixer's output, and the pad pointer's speed.
#include <gtest/gtest.h>

#include <SDL.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frontend/backdrop.h"
#include "frontend/frame_loop.h"
#include "frontend/game_launch.h"
#include "frontend/menus.h"
#include "frontend/pad_pointer.h"
#include "frontend/sounds.h"
#include "frontend/startup.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/pads.h"
#include "platform/pictures.h"
#include "platform/sdl_events.h"
#include "platform/sound.h"
#include "platform/test_seam.h"
#include "settings/settings.h"

namespace {

// ---- window placement -------------------------------------------------------

struct placement_case {
    rect_tag desktop;
    rect_tag outer;
    int x;
    int y;
};

TEST(WindowPlacement, CentredAcrossAndAtTwoSeventhsOfTheFreeHeight)
{
    const placement_case cases[] = {
        {{0, 0, 1280, 1024}, {0, 0, 646, 509}, 317, 147},
        // Both results are truncated toward zero, also when negative.
        {{0, 0, 641, 480}, {0, 0, 646, 509}, -2, -8},
        // Only the outer size counts, not where the window stands now.
        {{0, 0, 1280, 1024}, {200, 90, 846, 599}, 317, 147},
        {{0, 0, 1920, 1080}, {10, 10, 656, 519}, 637, 163},
        {{0, 0, 646, 509}, {0, 0, 646, 509}, 0, 0},
    };
    for (const placement_case& c : cases) {
        const window_spot_tag spot = window_position(c.desktop, c.outer);
        EXPECT_EQ(spot.x, c.x) << "desktop " << c.desktop.right << "x" << c.desktop.bottom;
        EXPECT_EQ(spot.y, c.y) << "desktop " << c.desktop.right << "x" << c.desktop.bottom;
    }
}

// ---- tables ----------------------------------------------------------------

TEST(StartupTables, VolumeStepsAndTheirSafeLookUps)
{
    EXPECT_EQ(volume_level(0), 0.0f);
    EXPECT_EQ(volume_level(5), 0.5f);
    EXPECT_EQ(volume_level(10), 1.0f);
    EXPECT_EQ(volume_level(3), 0.3f);
    EXPECT_STREQ(volume_label(0), "Off");
    EXPECT_STREQ(volume_label(1), "10%");
    EXPECT_STREQ(volume_label(10), "100%");
    // A damaged settings file may carry any step: the look-ups stay in the table.
    const int below[] = {-1, -10, INT_MIN};
    for (int step : below) {
        EXPECT_EQ(volume_level(step), 0.0f) << step;
        EXPECT_STREQ(volume_label(step), "Off") << step;
    }
    const int above[] = {11, 255, INT_MAX};
    for (int step : above) {
        EXPECT_EQ(volume_level(step), 1.0f) << step;
        EXPECT_STREQ(volume_label(step), "100%") << step;
    }
}

TEST(StartupTables, LabelTablesInTheirOrder)
{
    // Each level is the float nearest to its decimal, which the correctly
    // rounded division also gives.
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(volume_levels[i], float(i) / 10.0f) << i;
        if (i > 0) {
            EXPECT_EQ(std::string(volume_labels[i]), std::to_string(i * 10) + "%");
        }
    }
    const char* const buttons[5] = {"Play", "Games", "Info", "Delete", "Menu"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(select_button_labels[i], buttons[i]) << i;
    const char* const rows[5] = {"Return To Arcade", "Get Help And Version Info", "Customize Display Settings",
                                 "Sound/Game Pad Settings", "Save Settings And Quit"};
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(main_menu_labels[i], rows[i]) << i;
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(std::string(initial_letters[i]), std::string(1, char('A' + i)));
}

// ---- drawing fixture -------------------------------------------------------

// Records what every presented frame shows: the draw state at the present and
// one back-buffer pixel that only the backdrop reaches.
struct frame_record {
    float alpha;
    float scale;
    uint32_t probe;
};

std::vector<frame_record> recorded_frames;
int probe_x = 10;
int probe_y = 10;

void record_frame()
{
    const draw_state_tag& state = draw_state();
    recorded_frames.push_back({state.alpha, state.scale_x, back_buffer_pixel(probe_x, probe_y)});
}

int red_of(uint32_t pixel)
{
    return int((pixel >> 16) & 255);
}
int green_of(uint32_t pixel)
{
    return int((pixel >> 8) & 255);
}
int blue_of(uint32_t pixel)
{
    return int(pixel & 255);
}

image_handle solid_picture(int width, int height, uint32_t argb)
{
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), argb);
    return image_from_pixels(width, height, pixels.data(), false, image_masked);
}

class FrontendDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        test_hooks_tag hooks;
        hooks.fast_time = true;
        hooks.on_frame = record_frame;
        install_test_hooks(hooks);
        recorded_frames.clear();
        probe_x = 10;
        probe_y = 10;
        reset_draw_state();
        settings = settings_tag();
        settings.bbr = 255;
        star_list.clear();
        star_tag::Create();
        // A white backdrop makes the backdrop's alpha readable in any pixel
        // that the console does not cover.
        backdrop_image = solid_picture(640, 480, 0xffffffff);
        console_image = nullptr;
        game_running = 0;
        awaiting_reactivation = 0;
    }
    void TearDown() override
    {
        install_test_hooks(test_hooks_tag());
        backdrop_image = nullptr;
        console_image = nullptr;
        star_list.clear();
    }
};

TEST_F(FrontendDrawing, BackdropTintedByBrightnessAndTransparentWhereBlack)
{
    // Left half coloured, right half pure black, 100 x 40 pixels in all.
    std::vector<uint32_t> pixels(100 * 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            pixels[size_t(y * 100 + x)] = x < 50 ? 0xffc86432u : 0xff000000u;
    backdrop_image = image_from_pixels(100, 40, pixels.data(), false, image_masked);
    set_clear_colour(2, 5, 10);
    struct tint_case {
        int bbr;
        int r, g, b;
    };
    const tint_case cases[] = {{255, 200, 100, 50}, {55, 43, 22, 11}, {155, 122, 61, 30}};
    for (const tint_case& c : cases) {
        settings.bbr = c.bbr;
        clear_screen();
        draw_backdrop_layer(1);
        const uint32_t tinted = back_buffer_pixel(20, 20);
        EXPECT_NEAR(red_of(tinted), c.r, 1) << "bbr " << c.bbr;
        EXPECT_NEAR(green_of(tinted), c.g, 1) << "bbr " << c.bbr;
        EXPECT_NEAR(blue_of(tinted), c.b, 1) << "bbr " << c.bbr;
        // Pure black is transparent, and a small picture is drawn at its own
        // size from the top-left corner: the clear colour shows elsewhere.
        EXPECT_EQ(back_buffer_pixel(70, 20), 0x0002050au) << "bbr " << c.bbr;
        EXPECT_EQ(back_buffer_pixel(20, 60), 0x0002050au) << "bbr " << c.bbr;
        EXPECT_EQ(back_buffer_pixel(300, 300), 0x0002050au) << "bbr " << c.bbr;
        // The layer leaves the colour white and the scale 1 behind it.
        EXPECT_EQ(draw_state().r, 255);
        EXPECT_EQ(draw_state().g, 255);
        EXPECT_EQ(draw_state().b, 255);
        EXPECT_EQ(draw_state().scale_x, 1.0f);
    }
}

TEST_F(FrontendDrawing, BackdropIgnoresTheScaleLeftByTheCaller)
{
    set_draw_transform(0.0f, 3.0f, 3.0f);
    backdrop_image = solid_picture(10, 10, 0xff808080u);
    clear_screen();
    draw_backdrop_layer(0);
    EXPECT_EQ(red_of(back_buffer_pixel(5, 5)), 128);
    EXPECT_EQ(back_buffer_pixel(15, 15), 0u) << "the backdrop was drawn scaled";
}

TEST_F(FrontendDrawing, ZoomInTakes76FramesFromScale4ToJustAbove1)
{
    zoom_console(1);
    ASSERT_EQ(recorded_frames.size(), 76u);
    float scale = 4.0f;
    for (size_t i = 0; i < recorded_frames.size(); ++i) {
        EXPECT_EQ(recorded_frames[i].scale, scale) << "frame " << i + 1;
        // The console's alpha is set back to 1 before each present, and the
        // backdrop is drawn at alpha 1 in every frame.
        EXPECT_EQ(recorded_frames[i].alpha, 1.0f) << "frame " << i + 1;
        EXPECT_EQ(recorded_frames[i].probe, 0x00ffffffu) << "frame " << i + 1;
        scale = scale - 0.04f;
    }
    EXPECT_GT(recorded_frames.back().scale, 1.0f);
    EXPECT_LT(recorded_frames.back().scale, 1.00001f);
    EXPECT_EQ(draw_state().alpha, 1.0f);
    EXPECT_EQ(draw_state().scale_x, 1.0f);
    EXPECT_EQ(draw_state().scale_y, 1.0f);
    EXPECT_EQ(draw_state().rotation, 0.0f);
}

TEST_F(FrontendDrawing, ZoomInDrawsTheConsoleFadingInAboutTheCentre)
{
    // A 640x480 console, white with a black (transparent) middle.
    std::vector<uint32_t> pixels(640 * 480, 0xffffffffu);
    for (int y = 100; y < 380; ++y)
        for (int x = 100; x < 540; ++x)
            pixels[size_t(y * 640 + x)] = 0xff000000u;
    console_image = image_from_pixels(640, 480, pixels.data(), false, image_masked);
    centre_image_handle(console_image);
    backdrop_image = nullptr;
    probe_x = 5;
    probe_y = 5;
    zoom_console(1);
    ASSERT_EQ(recorded_frames.size(), 76u);
    // At four times its size the console's transparent middle covers the
    // whole window; in the last frame its white frame reaches the corner, at
    // the alpha 0.95 of that frame.
    EXPECT_EQ(recorded_frames.front().probe, 0u);
    EXPECT_NEAR(red_of(recorded_frames.back().probe), 242, 1);
    EXPECT_EQ(recorded_frames.back().probe & 0xff, recorded_frames.back().probe >> 16);
}

TEST_F(FrontendDrawing, ZoomOutTakes51FramesWithTheBackdropOneFrameBehind)
{
    zoom_console(0);
    ASSERT_EQ(recorded_frames.size(), 51u);
    float alpha = 1.0f;
    float scale = 1.0f;
    float previous_alpha = 1.0f;
    for (size_t i = 0; i < recorded_frames.size(); ++i) {
        // The alpha is not set back before the present: it is the console's.
        EXPECT_EQ(recorded_frames[i].alpha, alpha) << "frame " << i + 1;
        EXPECT_EQ(recorded_frames[i].scale, scale) << "frame " << i + 1;
        EXPECT_NEAR(red_of(recorded_frames[i].probe), 255.0f * previous_alpha, 1.0f) << "frame " << i + 1;
        previous_alpha = alpha;
        alpha = alpha - 0.02f;
        scale = scale + 0.04f;
    }
    EXPECT_GT(recorded_frames.back().alpha, 0.0f);
    EXPECT_LT(recorded_frames.back().alpha, 0.00001f);
    EXPECT_NEAR(recorded_frames.back().scale, 3.0f, 0.0001f);
    EXPECT_NEAR(red_of(recorded_frames[2].probe), 250, 1);
    EXPECT_NEAR(red_of(recorded_frames[50].probe), 5, 1);
    EXPECT_EQ(draw_state().alpha, 1.0f);
    EXPECT_EQ(draw_state().scale_x, 1.0f);
}

TEST_F(FrontendDrawing, ZoomOutFadesTowardsTheClearColour)
{
    set_clear_colour(2, 5, 10);
    zoom_console(0);
    ASSERT_EQ(recorded_frames.size(), 51u);
    const uint32_t last = recorded_frames.back().probe;
    EXPECT_NEAR(red_of(last), 2 + 0.02 * 253, 1);
    EXPECT_NEAR(blue_of(last), 10 + 0.02 * 245, 1);
}

TEST_F(FrontendDrawing, LogoIntroFadesIn101FramesThenHoldsAndShrinks300)
{
    register_embedded_assets();
    set_default_image_flags(image_masked);
    play_logo_intro();
    ASSERT_EQ(recorded_frames.size(), 401u);
    // The backdrop fades in with the logo from black: frame k at alpha
    // (k - 1) / 100, then stays at alpha 1 through the hold and the shrink.
    const int expected_at[][2] = {{1, 0}, {2, 3}, {51, 128}, {100, 252}, {101, 255}, {102, 255}, {401, 255}};
    for (const auto& e : expected_at)
        EXPECT_NEAR(red_of(recorded_frames[size_t(e[0] - 1)].probe), e[1], 1) << "frame " << e[0];
    EXPECT_EQ(draw_state().alpha, 1.0f);
    EXPECT_EQ(draw_state().scale_x, 1.0f);
}

TEST_F(FrontendDrawing, LogoHeldAtFullSizeThenShrinksAboutItsCentre)
{
    register_embedded_assets();
    set_default_image_flags(image_masked);
    backdrop_image = nullptr;
    // Count the lit pixels along the logo's middle row in each frame.
    std::vector<int> widths;
    test_hooks_tag hooks;
    hooks.fast_time = true;
    hooks.on_frame = [&widths] {
        int lit = 0;
        for (int x = 0; x < 640; ++x)
            lit += back_buffer_pixel(x, 220) != 0 ? 1 : 0;
        widths.push_back(lit);
    };
    install_test_hooks(hooks);
    play_logo_intro();
    ASSERT_EQ(widths.size(), 401u);
    // Frames 102..301 hold the logo at its full width; afterwards it narrows.
    const int full = widths[101];
    EXPECT_GT(full, 0);
    EXPECT_EQ(widths[300], full);
    EXPECT_LT(widths[350], full * 3 / 4);
    EXPECT_LT(widths[400], full / 10);
}

// ---- sounds ----------------------------------------------------------------

// Sounds as constant or ramped samples, checked through the mixer's output.
class FrontendSounds : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_manual_mixing(1);
        settings = settings_tag();
        std::vector<short> ramp(4000);
        for (size_t i = 0; i < ramp.size() / 2; ++i) {
            ramp[2 * i] = short(i + 1);
            ramp[2 * i + 1] = short(i + 1);
        }
        music_sound = sound_from_frames(ramp.data(), 2000, 1);
        std::vector<short> level(2000, 10000);
        click_sound = sound_from_frames(level.data(), 1000, 0);
        music_channel = allocate_channel();
        drain();
    }
    void TearDown() override
    {
        stop_music();
        drain();
        set_manual_mixing(0);
        music_channel = nullptr;
        music_sound = nullptr;
        click_sound = nullptr;
    }
    // Mixes until every one-shot sound has ended.
    static void drain()
    {
        std::vector<short> out(2 * 4096);
        mix_audio(out.data(), 4096);
    }
    static std::vector<short> mix(int frames)
    {
        std::vector<short> out(size_t(2 * frames));
        mix_audio(out.data(), frames);
        return out;
    }
};

TEST_F(FrontendSounds, MusicStartsAtTheMusicVolumeAndLoops)
{
    settings.mus_vol = 0.5f;
    settings.snd_vol = 1.0f;
    start_music();
    EXPECT_EQ(is_channel_playing(music_channel), 1);
    const std::vector<short> out = mix(2100);
    EXPECT_NEAR(out[0], 0.5, 1);
    EXPECT_NEAR(out[2 * 999], 500, 1);
    // Past the end of the sound it starts over.
    EXPECT_NEAR(out[2 * 2000], 0.5, 1);
    EXPECT_NEAR(out[2 * 2099], 50, 1);
}

TEST_F(FrontendSounds, MusicRestartsFromItsBeginningAfterAStop)
{
    settings.mus_vol = 1.0f;
    start_music();
    const channel_handle first = music_channel;
    mix(700);
    stop_music();
    EXPECT_EQ(is_channel_playing(first), 0);
    start_music();
    EXPECT_NE(music_channel, first) << "every start of the music takes a new channel";
    const std::vector<short> out = mix(10);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2 * 9], 10);
}

TEST_F(FrontendSounds, StopMusicLeavesAChannelThatDoesNotPlayAlone)
{
    // The fresh channel of start-up has never played: nothing to stop.
    stop_music();
    EXPECT_EQ(is_channel_playing(music_channel), 0);
    settings.mus_vol = 1.0f;
    start_music();
    stop_music();
    stop_music();
    EXPECT_EQ(is_channel_playing(music_channel), 0);
    const std::vector<short> out = mix(100);
    for (short sample : out)
        ASSERT_EQ(sample, 0);
}

TEST_F(FrontendSounds, EffectsMixOverTheMusicAtTheEffectsVolume)
{
    settings.mus_vol = 1.0f;
    settings.snd_vol = 0.3f;
    start_music();
    play_effect(click_sound);
    play_effect(click_sound);
    const std::vector<short> out = mix(1100);
    // Two clicks of 10000 at 0.3 each, over the music's ramp.
    EXPECT_NEAR(out[2 * 10], 11 + 6000, 2);
    EXPECT_NEAR(out[2 * 999], 1000 + 6000, 2);
    // The one-shot clicks have ended; the music goes on.
    EXPECT_NEAR(out[2 * 1050], 1051, 1);
}

TEST_F(FrontendSounds, EffectAtVolumeOffIsStillStartedSilently)
{
    settings.snd_vol = volume_level(0);
    const channel_handle channel = start_effect(click_sound);
    EXPECT_EQ(is_channel_playing(channel), 1);
    std::vector<short> out = mix(100);
    for (short sample : out)
        ASSERT_EQ(sample, 0);
    // It runs on: turned up, it is heard from where it has got to.
    set_channel_volume(channel, 1.0f);
    out = mix(10);
    EXPECT_EQ(out[0], 10000);
    mix(1000);
    EXPECT_EQ(is_channel_playing(channel), 0);
}

TEST_F(FrontendSounds, EffectVolumeIsSetBeforeAnyOfItIsHeard)
{
    settings.snd_vol = 0.5f;
    const channel_handle channel = start_effect(click_sound);
    const std::vector<short> out = mix(1);
    EXPECT_EQ(out[0], 5000);
}

// ---- pad pointer -----------------------------------------------------------

// With no pad connected every reading is 0.0: a calibration truncated to 0
// matches it, one of -1 or 1 does not.
class PadPointerSpeed : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = settings_tag();
        game_running = 0;
        current_screen = game_selection;
        settings_page = sound_page;
        pad_pointer_speed = 0.0f;
    }
    void TearDown() override
    {
        settings = settings_tag();
        settings_page = sound_page;
        current_screen = game_selection;
        pad_pointer_speed = 0.0f;
    }
};

TEST_F(PadPointerSpeed, ResetsTo4WhenNoDirectionMatches)
{
    steer_pointer_with_pad();
    EXPECT_EQ(pad_pointer_speed, 4.0f);
    pad_pointer_speed = 17.4f;
    steer_pointer_with_pad();
    EXPECT_EQ(pad_pointer_speed, 4.0f);
}

TEST_F(PadPointerSpeed, GrowsBy02PerMatchingCallWithoutLimit)
{
    // A calibration value between -1 and 1 truncates to 0 and then matches
    // a reading of exactly 0.0.
    settings.gp_l = -0.9f;
    steer_pointer_with_pad();
    EXPECT_EQ(pad_pointer_speed, 0.0f + 0.2f) << "the first call starts from 0.0";
    pad_pointer_speed = 4.0f;
    float expected = 4.0f;
    for (int i = 0; i < 100; ++i) {
        steer_pointer_with_pad();
        expected = expected + 0.2f;
    }
    EXPECT_EQ(pad_pointer_speed, expected);
    EXPECT_FLOAT_EQ(pad_pointer_speed, 24.000019f);
    EXPECT_NE(pad_pointer_speed, 24.0f) << "the sum must be formed in 32-bit floats";
}

TEST_F(PadPointerSpeed, SeveralMatchingDirectionsCountAsOneStep)
{
    settings.gp_l = 0.5f;
    settings.gp_r = -0.5f;
    settings.gp_u = 0.0f;
    settings.gp_d = 0.99f;
    pad_pointer_speed = 4.0f;
    steer_pointer_with_pad();
    EXPECT_EQ(pad_pointer_speed, 4.0f + 0.2f);
}

TEST_F(PadPointerSpeed, SkippedCallsLeaveTheSpeedAlone)
{
    settings.gp_l = 0.0f;
    struct skip_case {
        int running;
        settings_page_tag page;
        screen_tag screen;
        bool skipped;
    };
    const skip_case cases[] = {
        {1, sound_page, game_selection, true},
        {0, calibration_page, game_selection, true},
        {0, pad_test_page, game_selection, true},
        // The page test looks at the page alone, whatever screen is current.
        {0, calibration_page, main_menu, true},
        {0, sound_page, initials_entry, true},
        {0, pad_menu, settings_pages, false},
        {0, display_page, game_selection, false},
    };
    for (const skip_case& c : cases) {
        game_running = c.running;
        settings_page = c.page;
        current_screen = c.screen;
        pad_pointer_speed = 7.0f;
        steer_pointer_with_pad();
        EXPECT_EQ(pad_pointer_speed, c.skipped ? 7.0f : 7.0f + 0.2f)
            << "running " << c.running << " page " << c.page << " screen " << c.screen;
    }
}

}  // namespace

// ---- pad pointer with a virtual game pad -----------------------------------

namespace {

// A virtual pad (2 axes, 8 buttons) numbered as pad 1 by a count.
class VirtualPad : public ::testing::Test {
protected:
    SDL_Joystick* joystick = nullptr;
    int device = -1;

    void SetUp() override
    {
        forget_input_state();
        forget_game_pads();
        count_game_pads();  // starts the joystick subsystem
        device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 8, 0);
        ASSERT_GE(device, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(device);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        centre();
        ASSERT_EQ(count_game_pads(), 1);
        settings = settings_tag();
        game_running = 0;
        current_screen = game_selection;
        settings_page = sound_page;
        pad_pointer_speed = 4.0f;
    }
    void TearDown() override
    {
        install_test_hooks(test_hooks_tag());
        unplug();
        forget_game_pads();
        forget_input_state();
        pad_pointer_speed = 0.0f;
        settings = settings_tag();
    }
    void unplug()
    {
        if (joystick) {
            SDL_JoystickClose(joystick);
            joystick = nullptr;
            SDL_JoystickDetachVirtual(device);
        }
    }
    void axis(int which, Sint16 value) { SDL_JoystickSetVirtualAxis(joystick, which, value); }
    void centre()
    {
        axis(0, 0);
        axis(1, 0);
    }
    void button(int which, bool down) { SDL_JoystickSetVirtualButton(joystick, which, down ? 1 : 0); }
};

constexpr Sint16 full_low = -32768;  // reads -1.0: left or up
constexpr Sint16 full_high = 32767;  // reads +1.0: right or down

struct steer_case {
    const char* what;
    float speed;
    Sint16 x_axis, y_axis;
    float gp_l, gp_r;
    int end_x, end_y;
    float speed_after;
};

TEST_F(VirtualPad, SteeringStepsTruncateTowardZero)
{
    const float after_4 = 4.0f + 0.2f;
    const float after_42 = after_4 + 0.2f;
    float after_5 = 4.0f;
    for (int i = 0; i < 5; ++i)
        after_5 = after_5 + 0.2f;
    const steer_case cases[] = {
        {"left at 4.0", 4.0f, full_low, 0, -1.0f, 1.0f, 96, 100, after_4},
        {"right at 4.0", 4.0f, full_high, 0, -1.0f, 1.0f, 104, 100, after_4},
        {"left at 4.2", after_4, full_low, 0, -1.0f, 1.0f, 95, 100, after_42},
        {"right at 4.2", after_4, full_high, 0, -1.0f, 1.0f, 104, 100, after_42},
        {"up at 4.2", after_4, 0, full_low, -1.0f, 1.0f, 100, 95, after_42},
        {"down at 4.2", after_4, 0, full_high, -1.0f, 1.0f, 100, 104, after_42},
        {"diagonal up left", 4.0f, full_low, full_low, -1.0f, 1.0f, 96, 96, after_4},
        // Speed 0.0 at program start: the first held call does not move.
        {"left at 0.0", 0.0f, full_low, 0, -1.0f, 1.0f, 100, 100, 0.2f},
        {"left at 0.2", 0.2f, full_low, 0, -1.0f, 1.0f, 99, 100, 0.2f + 0.2f},
        {"right at 0.2", 0.2f, full_high, 0, -1.0f, 1.0f, 100, 100, 0.2f + 0.2f},
        // Left and right calibrated alike: left, then right, in one call.
        {"both ways at 4.0", 4.0f, full_low, 0, -1.0f, -1.0f, 100, 100, after_4},
        {"both ways at 4.2", after_4, full_low, 0, -1.0f, -1.0f, 99, 100, after_42},
        // 4.0 plus five steps of 0.2 is 4.999999 in 32-bit floats: the sum
        // with the coordinate is formed exactly, not rounded to a float (which
        // would make 105), so a right step is still a pixel shorter than a left.
        {"right at 4.999999", after_5, full_high, 0, -1.0f, 1.0f, 104, 100, after_5 + 0.2f},
        {"left at 4.999999", after_5, full_low, 0, -1.0f, 1.0f, 95, 100, after_5 + 0.2f},
        {"down at 4.999999", after_5, 0, full_high, -1.0f, 1.0f, 100, 104, after_5 + 0.2f},
        // Calibrations are truncated: -1.7 is -1, and 0.6 is 0, which the
        // centred pad (reading just above 0) never equals.
        {"left calibrated -1.7", 4.0f, full_low, 0, -1.7f, 1.0f, 96, 100, after_4},
        {"centred, right calibrated 0.6", 9.0f, 0, 0, -1.0f, 0.6f, 100, 100, 4.0f},
        {"no direction", 13.0f, 0, 0, -1.0f, 1.0f, 100, 100, 4.0f},
    };
    for (const steer_case& c : cases) {
        axis(0, c.x_axis);
        axis(1, c.y_axis);
        settings.gp_l = c.gp_l;
        settings.gp_r = c.gp_r;
        move_pointer(100, 100);
        pad_pointer_speed = c.speed;
        steer_pointer_with_pad();
        EXPECT_EQ(pointer_x, c.end_x) << c.what;
        EXPECT_EQ(pointer_y, c.end_y) << c.what;
        EXPECT_EQ(mouse_x(), c.end_x) << c.what << ": the pointer itself moved";
        EXPECT_EQ(mouse_y(), c.end_y) << c.what;
        EXPECT_EQ(pad_pointer_speed, c.speed_after) << c.what;
    }
}

TEST_F(VirtualPad, HeldDirectionAcceleratesFromWherePointerIs)
{
    axis(0, full_high);
    move_pointer(10, 50);
    pad_pointer_speed = 4.0f;
    int expected_x = 10;
    float speed = 4.0f;
    for (int i = 0; i < 5; ++i) {
        steer_pointer_with_pad();
        expected_x = int(double(expected_x) + double(speed));
        speed = speed + 0.2f;
    }
    EXPECT_EQ(mouse_x(), expected_x);
    EXPECT_EQ(expected_x, 10 + 4 + 4 + 4 + 4 + 4);
    EXPECT_EQ(pad_pointer_speed, speed);
    // Each call starts from where the pointer is now, not from its own copy.
    // The speed is now 4.999999: the step is 4 pixels to the right.
    move_pointer(300, 200);
    steer_pointer_with_pad();
    EXPECT_EQ(mouse_x(), 304);
}

TEST_F(VirtualPad, NoSteeringWhileSwitchedOff)
{
    axis(0, full_low);
    move_pointer(100, 100);
    settings_page = calibration_page;
    steer_pointer_with_pad();
    current_screen = initials_entry;
    settings_page = sound_page;
    steer_pointer_with_pad();
    current_screen = game_selection;
    game_running = 1;
    steer_pointer_with_pad();
    EXPECT_EQ(mouse_x(), 100);
    EXPECT_EQ(pad_pointer_speed, 4.0f);
}

// ---- flush_pad_buttons -----------------------------------------------------

// Counts pad polls and acts at a given poll. Far beyond it the wait has
// hung: the script throws out of the poll so the test fails instead.
struct poll_script {
    int polls = 0;
    int act_at = 0;
    std::function<void()> action;
};
poll_script script;

struct wait_hung {};

void run_poll_script()
{
    ++script.polls;
    if (script.polls == script.act_at && script.action)
        script.action();
    if (script.polls > script.act_at + 100000)
        throw wait_hung();
}

void install_poll_script(int act_at, std::function<void()> action, std::function<void()> also = nullptr)
{
    script = poll_script();
    script.act_at = act_at;
    script.action = std::move(action);
    test_hooks_tag hooks;
    hooks.fast_time = true;
    hooks.on_poll = [also] {
        run_poll_script();
        if (also)
            also();
    };
    install_test_hooks(hooks);
}

// flush_pad_buttons, false when its wait did not end.
bool flush_returns()
{
    try {
        flush_pad_buttons();
    } catch (const wait_hung&) {
        return false;
    }
    return true;
}

TEST_F(VirtualPad, FlushWaitsWhileAButtonIsHeldAndTakesItsPress)
{
    for (int held : {0, 1}) {
        button(held, true);
        install_poll_script(50, [this, held] { button(held, false); });
        EXPECT_TRUE(flush_returns()) << "button " << held;
        EXPECT_GE(script.polls, 50) << "button " << held << ": returned while the button was held";
        install_test_hooks(test_hooks_tag());
        // The press counted when the held button was first read is gone.
        EXPECT_EQ(pad_button_hits(held, 0), 0) << "button " << held;
    }
}

TEST_F(VirtualPad, FlushTakesPressesMadeBeforeIt)
{
    pad_x(0);  // a read with both buttons up
    button(0, true);
    pad_x(0);  // counts the press
    button(0, false);
    button(1, true);
    pad_x(0);
    button(1, false);
    EXPECT_TRUE(flush_returns());
    EXPECT_EQ(pad_button_hits(0, 0), 0);
    EXPECT_EQ(pad_button_hits(1, 0), 0);
}

TEST_F(VirtualPad, PressOfButton1WhileWaitingForButton2StaysCounted)
{
    button(1, true);
    // Button 1 goes down while button 2 is still held, then both go up.
    install_poll_script(50, [this] { button(0, true); },
                        [this] {
                            if (script.polls == 60) {
                                button(0, false);
                                button(1, false);
                            }
                        });
    EXPECT_TRUE(flush_returns());
    EXPECT_GE(script.polls, 60);
    install_test_hooks(test_hooks_tag());
    EXPECT_EQ(pad_button_hits(0, 0), 1);
}

TEST_F(VirtualPad, FlushEndsWhenThePadIsUnpluggedWhileHeld)
{
    button(0, true);
    install_poll_script(30, [this] { unplug(); });
    EXPECT_TRUE(flush_returns()) << "the wait went on after the pad was unplugged";
    EXPECT_GE(script.polls, 30);
    install_test_hooks(test_hooks_tag());
    // No press of the gone pad is left for the next screen.
    EXPECT_EQ(pad_button_hits(0, 0), 0);
}

TEST_F(VirtualPad, FlushReturnsAtOnceWithNoPad)
{
    unplug();
    count_game_pads();
    install_poll_script(1000000, [] {});
    EXPECT_TRUE(flush_returns());
    EXPECT_LE(script.polls, 4);
}

}  // namespace
