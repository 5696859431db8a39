// The backdrop layer, the console zoom and the logo intro.
//
// The animations are counted in frames. Alphas and scales are 32-bit floats and
// every step is rounded to float before the next test, which is what gives the
// frame counts: zoom in 76, zoom out 51, intro fade-in 101, hold and shrink 300.
#include "frontend/backdrop.h"

#include "frontend/frame_loop.h"
#include "frontend/pad_pointer.h"
#include "frontend/sounds.h"
#include "frontend/startup.h"
#include "platform/display.h"
#include "platform/ending.h"
#include "platform/input.h"
#include "platform/pads.h"
#include "platform/pictures.h"
#include "platform/process.h"
#include "platform/timing.h"
#include "settings/settings.h"

std::list<std::unique_ptr<star_tag>> star_list;

void star_tag::update(int /*arg*/)
{
    set_draw_colour(settings.bbr, settings.bbr, settings.bbr);
    set_draw_transform(0.0f, 1.0f, 1.0f);
    draw_image(backdrop_image, x, y, 0);
    set_draw_colour(255, 255, 255);
}

void star_tag::Create()
{
    star_list.push_back(std::make_unique<star_tag>());
}

void draw_backdrop_layer(int arg)
{
    for (const auto& star : star_list)
        star->update(arg);
}

namespace {

constexpr float console_x = 320.0f;
constexpr float console_y = 240.0f;
constexpr float logo_x = 320.0f;
constexpr float logo_y = 220.0f;
constexpr uint64_t intro_pause_ms = 1000;

// A left press, or only when there is none a right press, cuts a zoom short;
// a termination signal ends it at once.
bool zoom_cut_short()
{
    return termination_requested() != 0 || mouse_hits(mouse_left) != 0 || mouse_hits(mouse_right) != 0;
}

// Leaves the drawing state as the frames expect it and drops every key and
// mouse press made during the animation.
void end_animation()
{
    set_draw_alpha(1.0f);
    set_draw_transform(0.0f, 1.0f, 1.0f);
    flush_keys();
    flush_mouse();
}

void draw_console_at(float alpha, float scale)
{
    set_blend_mode(3);
    set_draw_alpha(alpha);
    set_draw_scale(scale, scale);
    draw_image(console_image, console_x, console_y, 0);
}

void zoom_in()
{
    float alpha = 0.2f;
    float scale = 4.0f;
    do {
        clear_screen();
        draw_backdrop_layer(0);
        draw_console_at(alpha, scale);
        scale = scale - 0.04f;
        alpha = alpha + 0.01f;
        if (zoom_cut_short())
            break;
        set_draw_alpha(1.0f);
        present_frame(1);
    } while (scale > 1.0f);
}

// The alpha is left as it is between frames, so each frame's backdrop fades
// one frame behind the console.
void zoom_out()
{
    float alpha = 1.0f;
    float scale = 1.0f;
    do {
        clear_screen();
        draw_backdrop_layer(0);
        draw_console_at(alpha, scale);
        scale = scale + 0.04f;
        alpha = alpha - 0.02f;
        if (zoom_cut_short())
            break;
        present_frame(1);
    } while (alpha > 0.0f);
}

// The fade-in's skip test: left press, close request, pad 1 button 1, each
// read only while the ones before gave nothing. A termination signal ends the
// intro before any of them is read.
bool fade_in_skipped()
{
    return termination_requested() != 0 || mouse_hits(mouse_left) != 0 || take_close_request() != 0 ||
           pad_button_hits(0, 0) != 0;
}

// The hold phase reads the pad before the close request, so a close request
// that comes with a press stays pending for the frame loop.
bool hold_skipped()
{
    return termination_requested() != 0 || mouse_hits(mouse_left) != 0 || pad_button_hits(0, 0) != 0 ||
           take_close_request() != 0;
}

// Fades the logo and the backdrop in from black; false when it was skipped.
bool fade_logo_in(const image_handle& logo)
{
    float alpha = 0.0f;
    do {
        clear_screen();
        set_blend_mode(3);
        set_draw_alpha(alpha);
        draw_backdrop_layer(0);
        draw_image(logo, logo_x, logo_y, 0);
        set_draw_alpha(1.0f);
        alpha = alpha + 0.01f;
        if (fade_in_skipped())
            return false;
        present_frame(1);
        handle_suspend(0);
    } while (alpha < 1.0f);
    return true;
}

// Holds the logo for 200 frames, then shrinks and fades it over the backdrop.
void hold_and_shrink_logo(const image_handle& logo)
{
    int held = 0;
    float alpha = 1.0f;
    float scale = 1.0f;
    do {
        clear_screen();
        held = held + 1;
        draw_backdrop_layer(0);
        set_blend_mode(3);
        set_draw_alpha(alpha);
        set_draw_scale(scale, scale);
        draw_image(logo, logo_x, logo_y, 0);
        set_draw_alpha(1.0f);
        set_draw_scale(1.0f, 1.0f);
        if (held >= 200) {
            held = 200;
            scale = scale - 0.01f;
            alpha = alpha - 0.01f;
        }
        steer_pointer_with_pad();
        if (hold_skipped())
            return;
        present_frame(1);
        handle_suspend(0);
    } while (alpha > 0.0f);
}

}  // namespace

void zoom_console(int direction)
{
    if (direction != 0)
        zoom_in();
    else
        zoom_out();
    end_animation();
}

void play_logo_intro()
{
    image_handle logo = load_image(embedded_logo_name, -1);
    if (logo)
        centre_image_handle(logo);
    // The pause lasts a second from the moment the intro's sound is asked
    // for: the sound output opens with that sound, inside the pause rather
    // than before it.
    const uint64_t pause_began = millisecs();
    play_effect(intro_sound);
    const uint64_t opening = millisecs() - pause_began;
    sleep_ms(opening < intro_pause_ms ? int(intro_pause_ms - opening) : 0);
    const bool faded_in = fade_logo_in(logo);
    // A close request that no skip test took ends the program here, before
    // anything of the exit path; after a termination signal the start-up goes
    // on to the exit path, which saves the settings.
    if (termination_requested() == 0 && take_close_request() == 1)
        exit_program();
    if (faded_in)
        hold_and_shrink_logo(logo);
    end_animation();
}
