// Helpers shared by the scenarios: settings files, pictures, the ways into
// the frame loop past the logo intro and the console zoom, clicks, and the
// check that a scenario ran clean.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/sounds.h"
#include "frontend/startup.h"
#include "harness/scenario.h"
#include "platform/display.h"
#include "platform/embedded.h"
#include "platform/input.h"
#include "platform/pictures.h"
#include "platform/sound.h"

namespace frontcore {

inline std::string int32_bytes(int32_t v)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = char((uint32_t(v) >> (8 * i)) & 0xFF);
    return out;
}

// Integer `index` (from 0) of a file of little-endian integers; 0 past the end.
inline int32_t int_at(const std::string& bytes, int index)
{
    if (bytes.size() < size_t(4 * index + 4))
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(bytes[size_t(4 * index + i)])) << (8 * i);
    return int32_t(v);
}

// Settings file integers in file order: reserved, b_drp, d_win, a_skin, s_val,
// m_val, cur_game, launch flag, gp_l, gp_r, gp_u, gp_d, gp1_l, gp1_r, gp1_u,
// gp1_d, g_dpth, bbr.
struct settings_file_tag {
    int32_t v[18] = {1, 0, 1, 0, 10, 10, 0, 0, -1, 1, -1, 1, -1, 1, -1, 1, 1, 255};
    std::string bytes() const
    {
        std::string out;
        for (int32_t x : v)
            out += int32_bytes(x);
        return out;
    }
};
constexpr int file_b_drp = 1, file_a_skin = 3, file_s_val = 4, file_m_val = 5, file_launch = 7, file_bbr = 17;

inline void write_settings(const std::string& install, const settings_file_tag& file)
{
    write_bytes(install + "/Config/settings.cfg", file.bytes());
}

// A 640x480 picture of one colour with no alpha channel.
inline void write_solid_png(const std::string& path, uint32_t rgb)
{
    std::vector<uint32_t> pixels(640 * 480, 0xFF000000u | rgb);
    save_png(path, 640, 480, pixels.data(), false);
}

// The frame loop has begun once start-up has set its clear colour (2, 5, 10);
// every frame before it (intro, first zoom) clears to black.
inline bool in_frame_loop()
{
    const draw_state_tag& state = draw_state();
    return state.clear_r == 2 && state.clear_g == 5 && state.clear_b == 10;
}

// Runs frames until the first one drawn by the frame loop; its frame number,
// or 0 when the program ended or it did not come within `max_frames`.
inline int first_loop_frame(script_tag& s, int max_frames = 2000)
{
    if (in_frame_loop())
        return s.frame_number();
    return s.until(in_frame_loop, max_frames) ? s.frame_number() : 0;
}

// A left click at the script's first look, before the intro has drawn: the
// intro ends at its first frame, which is not presented, and the console
// zooms in (76 frames); the frame loop draws frame 77.
inline void skip_intro(script_tag& s, int x = 600, int y = 60)
{
    s.click(mouse_left, x, y);
}

inline void skip_to_frame_loop(script_tag& s)
{
    skip_intro(s);
    const int first = first_loop_frame(s);
    s.check(first == 77, "the frame loop began at frame " + std::to_string(first) + ", not 77");
}

// Lets the program run to its end.
inline void run_to_exit(script_tag& s, int max_steps = 100000)
{
    for (int i = 0; i < max_steps && !s.program_exited(); ++i)
        s.step();
}

// A pixel of an embedded picture as 0x00RRGGBB; the parent process reads it.
inline uint32_t embedded_pixel(const char* name, int x, int y, bool* opaque = nullptr)
{
    static bool registered = false;
    if (!registered) {
        register_embedded_assets();
        registered = true;
    }
    image_handle picture = load_image(name, image_masked);
    const uint32_t argb = picture ? image_pixel(picture, x, y) : 0;
    if (opaque)
        *opaque = picture && (argb >> 24) == 255;
    return argb & 0xFFFFFF;
}

inline std::string hex(uint32_t v)
{
    char text[16];
    snprintf(text, sizeof text, "%06x", v);
    return text;
}

// A spot that lies in no zone of any screen.
constexpr int neutral_x = 600;
constexpr int neutral_y = 60;

// Skips the logo intro and cuts the console zoom short with clicks at the
// neutral spot, then lets the frame loop draw three frames.
inline void enter_frame_loop(script_tag& s)
{
    s.step();
    s.mouse_move(neutral_x, neutral_y);
    // The music starts when the intro has ended, just before the zoom.
    for (int i = 0; i < 5000 && is_channel_playing(music_channel) != 1; ++i) {
        s.click(mouse_left, neutral_x, neutral_y);
        s.step();
    }
    s.check(is_channel_playing(music_channel) == 1, "the logo intro ended");
    s.click(mouse_left, neutral_x, neutral_y);
    s.frames(3);
}

// A click, then the frame that reads it and the next one: a screen or page
// that the click opens is first drawn in the next frame, and only presses
// made after that act on it.
inline void click_and_frames(script_tag& s, int x, int y)
{
    s.click(mouse_left, x, y);
    s.frames(2);
}

// A test name made of a table row's description `what`: each character that
// is not a letter or a digit becomes "_".
template <typename Row> std::string row_name(const ::testing::TestParamInfo<Row>& info)
{
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// The scenario ended within its time and none of its checks failed; each
// failed check is reported on its own.
inline void expect_clean(const scenario_result_tag& result)
{
    EXPECT_FALSE(result.timed_out);
    for (const std::string& failure : result.failures)
        ADD_FAILURE() << failure;
}

}  // namespace frontcore
