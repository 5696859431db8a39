// The settings record and its two files in Config: settings.cfg (eighteen
// little-endian 32-bit integers, 72 bytes) and settings2.cfg (the launch
// status, one integer).
#pragma once
#include <cstdint>

struct settings_tag {
    int32_t cur_game = 0;   // index of the centred game in the game list
    int32_t s_val = 0;      // effects volume step 0 (Off) .. 10 (100%)
    int32_t m_val = 0;      // music volume step 0 .. 10
    int32_t bbr = 0;        // backdrop brightness, grey level 55 .. 255
    int32_t d_win = 0;      // games' display: 0 full screen, 1 windowed
    float snd_vol = 0.0f;   // effects volume 0..1, from s_val; never stored
    float mus_vol = 0.0f;   // music volume 0..1, from m_val; never stored
    float gp_l = -1.0f;     // pad 1 calibration: x reading meaning left
    float gp_r = 1.0f;      //   x reading meaning right
    float gp_u = -1.0f;     //   y reading meaning up
    float gp_d = 1.0f;      //   y reading meaning down
    int32_t b_drp = 0;      // backdrop: 0 classic (embedded), 1 custom
    float gp1_l = -1.0f;    // pad 2 calibration, as for pad 1
    float gp1_r = 1.0f;
    float gp1_u = -1.0f;
    float gp1_d = 1.0f;
    int32_t g_dpth = 0;     // games' colour depth: 0 16 bit, 1 32 bit
    int32_t a_skin = 0;     // console skin 0 (classic, embedded) .. 8

    // Functions of the type: they work on the one record, `settings`.
    static int file_exists();
    static void create_file();
    static void load_file();
    static void save_file(int32_t launch_flag);
    static void save_launch_status(int32_t value);
};

// The one settings record of the run.
extern settings_tag settings;
