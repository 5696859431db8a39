// The game-pad pages run whole with a virtual pad: reached through the menus
// with the mouse, worked with the pad's buttons.
#include <gtest/gtest.h>

#include <string>

#include "frontend/frame_loop.h"
#include "frontend/menus.h"
#include "harness/scenario.h"
#include "scenario/frontend_core_util.h"
#include "settings/settings.h"

using namespace frontcore;

namespace {

// From the game select screen: "Menu", "Sound/Game Pad Settings", "Game Pad
// Calibration Settings", "Calibrate Game Pads". The pointer ends on the last
// row, away from the wizard's bottom row.
void open_calibration(script_tag& s)
{
    click_and_frames(s, 580, 430);
    click_and_frames(s, 320, 200 + 30 * 3 + 10);
    click_and_frames(s, 320, 220 + 30 * 1 + 10);
    s.check(settings_page == pad_menu && pad_count == 1, "the pad menu counts one pad");
    click_and_frames(s, 320, 220 + 30 * 1 + 10);
    s.check(settings_page == calibration_page && cal_pad == 0, "the wizard asks for pad 1");
}

bool pad_values_are(float l, float r, float u, float d, int pad)
{
    if (pad == 0)
        return settings.gp_l == l && settings.gp_r == r && settings.gp_u == u && settings.gp_d == d;
    return settings.gp1_l == l && settings.gp1_r == r && settings.gp1_u == u && settings.gp1_d == d;
}

// With one pad, pad 2 means the same device as pad 1: a BTN 2 press held for
// many frames restores pad 1 once and leaves the wizard on pad 2, whose values
// stay until a second press restores them and returns to the pad menu.
TEST(PadPagesScenario, OnePadRestoreGoesOnToPad2WhereASecondRestoreReturns)
{
    const std::string install = make_install(true);
    add_game(install, "alpha", "Alpha Run", "help.htm", FIXTURE_GAME); // the bar is active with a game
    settings_file_tag file;
    for (int i = 8; i < 16; ++i)
        file.v[i] = 0; // both pads calibrated at rest, so a restore shows
    write_settings(install, file);
    const scenario_result_tag result = run_scenario(install, [](script_tag& s) {
        const int pad = s.attach_pad();
        enter_frame_loop(s);
        open_calibration(s);
        s.pad_button(pad, 1, true);
        s.frames(10);
        s.check(pad_values_are(-1.0f, 1.0f, -1.0f, 1.0f, 0), "pad 1 restored");
        s.check(pad_values_are(0.0f, 0.0f, 0.0f, 0.0f, 1), "pad 2 untouched while BTN 2 is held");
        s.check(settings_page == calibration_page && cal_pad == 1 && cal_step == 0, "the wizard is on pad 2");
        s.check(settings_title == "Adjust/Calibrate Game Pad #2", "heading for pad 2");
        s.pad_button(pad, 1, false);
        s.frames(2);
        s.check(settings_page == calibration_page && cal_pad == 1, "released: still on pad 2");
        s.pad_button(pad, 1, true);
        s.frames(2);
        s.check(pad_values_are(-1.0f, 1.0f, -1.0f, 1.0f, 1), "the second press restores pad 2");
        s.check(settings_page == pad_menu && settings_title == "Game Pad Calibration Settings",
                "and returns to the pad menu");
    });
    expect_clean(result);
}

} // namespace
