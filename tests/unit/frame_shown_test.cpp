// Which frames go to the window: a frame whose picture is the one on the
// screen is neither uploaded nor presented, every frame that differs is, and
// so is any frame after the window may have lost its content. Unshown frames
// keep the pace of shown ones.
#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <vector>

#include "platform/display.h"
#include "platform/frame_pacing.h"
#include "platform/pictures.h"
#include "platform/render_internal.h"
#include "platform/sdl_events.h"
#include "platform/test_seam.h"
#include "platform/text.h"

namespace {

constexpr size_t frame_pixels = size_t(screen_width) * screen_height;

// --- must_show_frame on plain buffers ---

struct compare_case_tag {
    const char* what;
    long changed_pixel; // -1: none
    bool new_generation;
    bool lost;
    bool shown;
};

TEST(frame_shown, only_a_changed_pixel_or_a_lost_screen_shows_the_frame_again)
{
    const compare_case_tag cases[] = {
        {"nothing drawn", -1, false, false, false},
        {"drawn, but every pixel as before", -1, true, false, false},
        {"the first pixel differs", 0, true, false, true},
        {"a pixel in the middle differs", long(frame_pixels / 2 + 7), true, false, true},
        {"the last pixel differs", long(frame_pixels - 1), true, false, true},
        {"the window lost its content", -1, false, true, true},
        {"lost, and drawn as before", -1, true, true, true},
    };
    for (const compare_case_tag& c : cases) {
        // Every case starts from a uniform buffer and primes a fresh copy with two calls, so the
        // third call sees only what the case changes.
        std::vector<uint32_t> back(frame_pixels, 0x102030u);
        shown_frame_tag shown;
        // A fresh shown_frame_tag holds no picture yet, so the first call shows; the second, with
        // the same pixels and generation 1, does not.
        ASSERT_TRUE(must_show_frame(shown, back.data(), back.size(), 1)) << c.what << ": the first frame shows";
        ASSERT_FALSE(must_show_frame(shown, back.data(), back.size(), 1)) << c.what;
        // Generation 2 says the back buffer was written since the last check, which makes the
        // pixels be compared; generation 1 says nothing was drawn. The "drawn, but every pixel as
        // before" case shows that a new generation alone does not show the frame.
        uint64_t generation = c.new_generation ? 2 : 1;
        if (c.changed_pixel >= 0)
            back[size_t(c.changed_pixel)] = 0x102031u;
        // A lost flag shows the frame even when the generation and every pixel match, as the "the
        // window lost its content" case checks.
        shown.lost = c.lost;
        EXPECT_EQ(must_show_frame(shown, back.data(), back.size(), generation), c.shown) << c.what;
        // Whether or not the frame was shown, the copy afterwards equals the back buffer.
        EXPECT_TRUE(shown.pixels == back) << c.what << ": the copy holds the frame on the screen";
        // The generation moves on here, so only a pixel comparison can give false. For the lost
        // cases it also checks that the previous call cleared the flag.
        EXPECT_FALSE(must_show_frame(shown, back.data(), back.size(), generation + 1))
            << c.what << ": the same frame again is not shown";
    }
}

// --- every drawing counts as a change of the back buffer ---

image_handle small_picture()
{
    // 12 x 8 pixels of one opaque colour.
    std::vector<uint32_t> argb(12 * 8, 0xFF80C040u);
    return image_from_pixels(12, 8, argb.data(), true, 0);
}

struct drawing_case_tag {
    const char* what;
    std::function<void()> draw;
};

class frame_shown_drawing : public ::testing::Test {
  protected:
    void SetUp() override
    {
        reset_draw_state();
        set_font(nullptr);
    }
    void TearDown() override
    {
        reset_draw_state();
        // The scalar case switches the blend path, so it is put back for the next test.
        set_blend_path(blend_path_tag::fastest);
    }
};

TEST_F(frame_shown_drawing, every_drawing_that_changes_a_pixel_shows_the_frame)
{
    const image_handle picture = small_picture();
    const drawing_case_tag cases[] = {
        {"an opaque rectangle", [] { fill_rect(10, 10, 1, 1); }},
        {"a translucent rectangle",
         [] {
             set_draw_alpha(0.5f);
             // The corner pixel at 639,479 checks that a translucent 1x1 fill at the very last
             // pixel still counts as a change.
             fill_rect(639, 479, 1, 1);
         }},
        {"a picture", [&] { draw_image(picture, 100, 100, 0); }},
        {"a scaled picture",
         [&] {
             set_draw_scale(2.0f, 3.0f);
             draw_image(picture, 300, 200, 0);
         }},
        {"a rotated picture",
         [&] {
             set_draw_transform(30.0f, 1.0f, 1.0f);
             draw_image(picture, 50, 400, 0);
         }},
        {"text", [] { draw_text("Vexa", 20, 20); }},
        {"text on the scalar path",
         [] {
             set_blend_path(blend_path_tag::scalar);
             draw_text("Vexa", 20, 300);
         }},
        {"a clear to another colour",
         [] {
             // Clear colour 0,0,1 differs from the 9,9,9 the loop clears to, so this clear
             // rewrites every pixel.
             set_clear_colour(0, 0, 1);
             clear_screen();
         }},
        {"the opening state again",
         [] {
             set_clear_colour(9, 9, 9);
             clear_screen();
             reset_draw_state();
         }},
    };
    for (const drawing_case_tag& c : cases) {
        reset_draw_state();
        set_clear_colour(9, 9, 9);
        clear_screen();
        shown_frame_tag shown;
        // Primes the copy with the freshly cleared frame; its result is ignored because only the
        // drawing's effect is tested.
        must_show_frame(shown, back_buffer(), frame_pixels, back_buffer_generation());
        c.draw();
        EXPECT_TRUE(must_show_frame(shown, back_buffer(), frame_pixels, back_buffer_generation())) << c.what;
        // Undoes the transform, alpha and blend path that some cases leave set, so each case
        // starts from the same state.
        set_draw_transform(0.0f, 1.0f, 1.0f);
        set_draw_alpha(1.0f);
        set_blend_path(blend_path_tag::fastest);
    }
}

TEST_F(frame_shown_drawing, a_clear_to_the_colour_the_buffer_holds_is_no_change)
{
    set_clear_colour(2, 5, 10);
    clear_screen();
    const uint64_t cleared = back_buffer_generation();
    // The buffer already holds this colour, so the second clear leaves the generation as it was.
    clear_screen();
    EXPECT_EQ(back_buffer_generation(), cleared) << "a blank frame after a blank frame writes nothing";
    // 0x02050A is 2,5,10 packed as red, green and blue bytes.
    EXPECT_EQ(back_buffer_pixel(639, 479), 0x02050Au);

    fill_rect(0, 0, 1, 1);
    // The 1x1 fill made pixel 0,0 differ, so this clear writes again and puts that pixel back to
    // the clear colour.
    clear_screen();
    EXPECT_GT(back_buffer_generation(), cleared) << "after a drawing the clear writes again";
    EXPECT_EQ(back_buffer_pixel(0, 0), 0x02050Au);
}

// --- present_frame on the dummy driver's window ---

int frames_shown = 0;

class frame_shown_window : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { open_display(640, 480, 0, 60, 2); }
    void SetUp() override
    {
        ASSERT_TRUE(display_sdl_window() != nullptr) << "the dummy driver opens a window";
        test_hooks_tag hooks;
        hooks.fast_time = true;
        hooks.on_frame_shown = [] { ++frames_shown; };
        install_test_hooks(hooks);
        reset_draw_state();
        // Presents the reset frame so the copy matches the screen, then zeroes the counter so each
        // test counts only its own shown frames.
        present_frame(1);
        frames_shown = 0;
    }
    void TearDown() override { remove_test_hooks(); }

    static void window_event(SDL_WindowEventID what)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = Uint8(what);
        // The event names the display's own window; the next present_frame shows whether it was
        // taken as a loss of content.
        event.window.windowID = SDL_GetWindowID(display_sdl_window());
        SDL_PushEvent(&event);
    }
};

TEST_F(frame_shown_window, unchanged_frames_are_not_presented_and_changed_ones_are)
{
    // Both sync values must give the same counts.
    for (int sync : {1, -1}) {
        frames_shown = 0;
        present_frame(sync);
        // Clearing to black onto a black frame writes nothing, so this present shows nothing.
        clear_screen();
        present_frame(sync);
        EXPECT_EQ(frames_shown, 0) << "sync " << sync << ": the same black frame again";
        fill_rect(5, 5, 1, 1);
        present_frame(sync);
        EXPECT_EQ(frames_shown, 1) << "sync " << sync << ": one pixel changed";
        clear_screen();
        present_frame(sync);
        EXPECT_EQ(frames_shown, 2) << "sync " << sync << ": back to black";
    }
}

TEST_F(frame_shown_window, a_window_that_may_have_lost_its_content_is_shown_again)
{
    const SDL_WindowEventID losing[] = {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_RESIZED,
                                        SDL_WINDOWEVENT_SIZE_CHANGED, SDL_WINDOWEVENT_RESTORED};
    for (SDL_WindowEventID what : losing) {
        frames_shown = 0;
        window_event(what);
        present_frame(1);
        // Only one of the two presents shows: the loss is used up by the first.
        present_frame(1);
        EXPECT_EQ(frames_shown, 1) << "window event " << int(what);
    }
    frames_shown = 0;
    window_event(SDL_WINDOWEVENT_MOVED);
    present_frame(1);
    EXPECT_EQ(frames_shown, 0) << "a move keeps the content";
    SDL_Event reset{};
    // A reset of the renderer's targets is treated like a lost window.
    reset.type = SDL_RENDER_TARGETS_RESET;
    SDL_PushEvent(&reset);
    present_frame(1);
    EXPECT_EQ(frames_shown, 1) << "the renderer lost its textures";
    SDL_PumpEvents();
    // Drains the queue so no leftover event reaches later tests.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// --- the pace of unshown frames ---

TEST(frame_shown, unshown_frames_keep_the_pace_of_shown_ones)
{
    const frame_clock::duration interval = refresh_interval(60);
    frame_pacing_tag pacing;
    frame_clock::time_point now{};
    // The first present begins 3 ms in and ends 1 ms after the time it returns.
    now += std::chrono::milliseconds(3);
    const frame_clock::time_point first = pace_before_present(pacing, now, interval);
    note_present_ended(pacing, first + std::chrono::milliseconds(1), interval);
    frame_clock::time_point previous = first;
    for (int frame = 0; frame < 10; frame++) {
        // Each unshown frame is ready 2 ms after the previous frame time; the pacing still waits a
        // full interval from that time, so the frame rate matches shown frames.
        now = previous + std::chrono::milliseconds(2); // a quick frame, drawn and not shown
        const frame_clock::time_point end = pace_unshown_frame(pacing, now, interval);
        EXPECT_EQ(end - previous, interval) << "frame " << frame << " waits for the next frame time";
        previous = end;
    }
    const frame_clock::time_point late = previous + interval * 3;
    // Three intervals late, pace_unshown_frame returns the given time unchanged.
    EXPECT_EQ(pace_unshown_frame(pacing, late, interval), late) << "a late frame does not wait";
    EXPECT_EQ(pace_before_present(pacing, late + std::chrono::milliseconds(1), interval),
              late + std::chrono::milliseconds(1))
        << "a display that waits gets no sleep added after unshown frames";
    // After this run of unshown frames the early_in_row counter is still 0.
    EXPECT_EQ(pacing.early_in_row, 0);
}

} // namespace
