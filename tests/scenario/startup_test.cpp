// Start-up and the exit path run whole and headless: the missing Config
// folder, the first run, the volumes, the custom backdrop and console skin
// rules (the skin chosen on the display page shows after a restart), and what
// the exit writes where, also while a game runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/frame_loop.h"
#include "frontend/game_launch.h"
#include "frontend/menus.h"
#include "frontend/sounds.h"
#include "frontend/startup.h"
#include "harness/scenario.h"
#include "library/games.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "scenario/frontend_core_util.h"
#include "settings/settings.h"

namespace fs = std::filesystem;
using namespace frontcore;

namespace {

// Lists only the entries directly inside the folder, not those in subfolders, sorted by name.
// Sorting is needed because directory_iterator gives no fixed order, so two listings of the same
// folder compare equal only once sorted; an absent folder makes the iterator throw.
std::vector<std::string> folder_entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_install_file(const std::string& install, const std::string& path)
{
    // Binary mode keeps the bytes exactly as stored, since the checks compare raw settings records
    // byte for byte; a path that can't be opened reads as an empty string.
    std::ifstream in(install + "/" + path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The run fails: one box, exit code 1 for a session script or a service
// manager, and one line on standard error naming the folder looked for.
TEST(Startup, ConfigMissingOrAFileStopsWithOneInformationBox)
{
    // Two failing layouts share one set of checks: no Config entry at all, and a plain file
    // standing where the folder belongs.
    for (bool config_is_file : {false, true}) {
        const std::string install = make_install(false);
        if (config_is_file)
            write_bytes(install + "/Config", "not a folder");
        // The listing taken before the run is what the last checks compare against, to prove the
        // failed start-up created nothing in the install folder.
        const std::vector<std::string> before = folder_entries(install);
        ::testing::internal::CaptureStderr();
        // These checks run at the first sync point, while the box is still up, so they see the
        // state from before it is answered.
        const scenario_result_tag result = run_scenario(install, [](script_tag& s) {
            s.check(s.last_sync() == "box", "the first thing shown is a box, not " + s.last_sync());
            s.check(app_title() == "Vexa Arcade - v1.20", "the box's caption is the application title");
            s.check(display_is_open() == 0, "no window opened before the box");
            run_to_exit(s);
            s.check(s.frame_number() == 0, "no frame was presented");
        });
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::string what = config_is_file ? "Config is a file" : "no Config";
        EXPECT_TRUE(result.failures.empty()) << what << ": " << ::testing::PrintToString(result.failures);
        EXPECT_TRUE(result.exited) << what;
        EXPECT_EQ(result.exit_code, 1) << what;
        // The path in the message is the canonical one, so the expected text is built from
        // fs::canonical of the install folder rather than the string make_install returned.
        EXPECT_EQ(said, "Vexa Arcade - v1.20: Can't Run - no Config folder at " + fs::canonical(install).string() +
                            "/Config\n")
            << what;
        EXPECT_EQ(result.boxes, std::vector<std::string>{"Can't Run - Important files are missing!"}) << what;
        EXPECT_EQ(folder_entries(install), before) << what << ": something was created";
        // Twelve bytes is the length of "not a folder": the stray file must be neither replaced
        // nor rewritten.
        if (config_is_file) {
            EXPECT_EQ(fs::file_size(install + "/Config"), 12u);
        }
    }
}

TEST(Startup, FirstRunWritesBothFilesThenTheExitWritesThemAgain)
{
    // The install has a Config folder but no settings files, so the start-up takes the first-run
    // path and writes both files itself.
    const std::string install = make_install(true);
    const scenario_result_tag result = run_scenario(install, [](script_tag& s) {
        // The first look comes after the window opened and before any frame.
        const settings_file_tag first_run;
        s.check(s.read_file("Config/settings.cfg") == first_run.bytes(), "first-run settings file");
        s.check(s.read_file("Config/settings2.cfg") == int32_bytes(0), "launch status 0");
        s.check(s.frame_number() == 0, "files written before the first frame");
        skip_to_frame_loop(s);
        // What the exit writes: a changed step, the launch flag 0 and the
        // launch status 0 over a launch status of 1.
        settings.s_val = 3;
        // Writing 1 beforehand lets the test show that the exit overwrites the launch status with
        // 0 instead of leaving the file untouched.
        write_bytes(s.install_dir() + "/Config/settings2.cfg", int32_bytes(1));
        // The queued answer is given to the exit question raised by Escape; the result checks
        // below show this answer leads to exit code 0.
        s.queue_box_answer(1);
        s.key_press(key_escape);
        s.until_sync("box", 100);
        const int asked_at = s.frame_number();
        // The pass with the question still presents its frame.
        s.frames(1);
        s.check(is_channel_playing(music_channel) == 1, "the music plays until the exit path");
        s.frames(1);
        s.check(is_channel_playing(music_channel) == 0, "the music stopped before the zoom-out");
        run_to_exit(s);
        // Counted from the frame on which the question appeared: one more pass that still presents
        // a frame, then 51 frames of zoom-out. If the box came at frame 200, the program ends at
        // frame 252.
        s.check(s.frame_number() == asked_at + 1 + 51, "the exit zooms out in 51 frames, not " +
                                                           std::to_string(s.frame_number() - asked_at - 1));
        s.check(game_list.empty(), "the game list is emptied");
    });
    EXPECT_TRUE(result.failures.empty()) << ::testing::PrintToString(result.failures);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.boxes, std::vector<std::string>{"Exit Vexa Arcade?"});
    std::string bytes;
    {
        std::ifstream file(install + "/Config/settings.cfg", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), {});
    }
    // A default record with only the step changed: every other field the exit writes must equal
    // the first-run defaults.
    settings_file_tag expected;
    expected.v[file_s_val] = 3;
    EXPECT_EQ(bytes, expected.bytes());
    std::ifstream status(install + "/Config/settings2.cfg", std::ios::binary);
    std::string status_bytes((std::istreambuf_iterator<char>(status)), {});
    EXPECT_EQ(status_bytes, int32_bytes(0));
}

// Each step maps to a volume of a tenth of the step, clamped to 0..1, while the step itself is
// kept as loaded. Traced through the cases: 5 gives 0.5, 3 gives 0.3, -4 gives 0.0, 11 gives 1.0,
// 1000 gives 1.0 and -1 gives 0.0.
TEST(Startup, VolumesFromTheirStepsAlsoOutOfRange)
{
    struct volume_case {
        int32_t s_val, m_val;
        float snd_vol, mus_vol;
    };
    const volume_case cases[] = {{0, 10, 0.0f, 1.0f}, {5, 3, 0.5f, 0.3f}, {10, 0, 1.0f, 0.0f},
                                 {-4, 11, 0.0f, 1.0f}, {1000, -1, 1.0f, 0.0f}};
    for (const volume_case& c : cases) {
        const std::string install = make_install(true);
        settings_file_tag file;
        file.v[file_s_val] = c.s_val;
        file.v[file_m_val] = c.m_val;
        write_settings(install, file);
        const scenario_result_tag result = run_scenario(install, [&c](script_tag& s) {
            // One frame is enough for the start-up to have loaded the file and set both volumes.
            s.frames(1);
            s.check(settings.s_val == c.s_val && settings.m_val == c.m_val, "steps kept as loaded");
            s.check(settings.snd_vol == c.snd_vol, "effects volume " + std::to_string(settings.snd_vol));
            s.check(settings.mus_vol == c.mus_vol, "music volume " + std::to_string(settings.mus_vol));
        });
        EXPECT_TRUE(result.failures.empty())
            << c.s_val << "/" << c.m_val << ": " << ::testing::PrintToString(result.failures);
    }
}

// What a file named like a custom picture holds.
enum class custom_file { none, picture, broken, folder };

// Builds the named file in one of four forms: absent, a decodable solid picture, a file that
// begins with the PNG signature but holds text and cannot decode, or a folder carrying the file's
// name.
void make_custom(const std::string& path, custom_file kind, uint32_t rgb)
{
    switch (kind) {
    case custom_file::none: break;
    case custom_file::picture: write_solid_png(path, rgb); break;
    case custom_file::broken: write_bytes(path, "\x89PNG\r\n\x1a\n but not a picture"); break;
    case custom_file::folder: fs::create_directories(path); break;
    }
}

// The two colours differ from each other and from the embedded pictures, so a single pixel shows
// which image was drawn.
constexpr uint32_t custom_backdrop_rgb = 0xC04020;
constexpr uint32_t custom_skin_rgb = 0x30C060;

TEST(Startup, CustomBackdropOnlyWhenChosenAndAFileThatDecodes)
{
    // The built-in backdrop's pixel at (5, 5) is what every case that must not use the custom file
    // expects to see.
    const uint32_t embedded = embedded_pixel(embedded_backdrop_name, 5, 5);
    struct backdrop_case {
        int b_drp;
        custom_file file;
        bool custom;
    };
    // Only b_drp 1 together with a file that decodes shows the custom backdrop. The values 0 and
    // 2, a missing file, a folder and an undecodable file all fall back to the embedded picture.
    const backdrop_case cases[] = {
        {1, custom_file::picture, true},  {0, custom_file::picture, false}, {1, custom_file::none, false},
        {1, custom_file::folder, false},  {1, custom_file::broken, false},  {2, custom_file::picture, false},
    };
    for (const backdrop_case& c : cases) {
        const std::string install = make_install(true);
        settings_file_tag file;
        file.v[file_b_drp] = c.b_drp;
        write_settings(install, file);
        make_custom(install + "/Config/backdrop.png", c.file, custom_backdrop_rgb);
        const uint32_t expected = c.custom ? custom_backdrop_rgb : embedded;
        const scenario_result_tag result = run_scenario(install, [expected](script_tag& s) {
            // The last frame of the intro's fade-in shows the backdrop at
            // alpha 0.9999993 over black.
            s.frames(101 - s.frame_number());
            s.check(s.pixel(5, 5) == expected, "backdrop pixel " + hex(s.pixel(5, 5)) + ", not " + hex(expected));
        });
        EXPECT_TRUE(result.failures.empty())
            << "b_drp " << c.b_drp << " file " << int(c.file) << ": " << ::testing::PrintToString(result.failures);
    }
}

TEST(Startup, ConsoleIsBackskinPngForSkin1ElseTheNumberedSkinFile)
{
    // The corner must be opaque; otherwise the embedded skin's pixel would be whatever lies
    // beneath it, and a wrong choice of skin could still pass.
    bool opaque = false;
    const uint32_t embedded = embedded_pixel(embedded_skin_name, 5, 5, &opaque);
    ASSERT_TRUE(opaque) << "the embedded skin's corner must be drawn for this check";
    constexpr uint32_t numbered_skin_rgb = 0x6030C0;
    struct skin_file {
        const char* name;
        custom_file kind;
        uint32_t rgb;
    };
    struct skin_case {
        int a_skin;
        std::vector<skin_file> files;
        uint32_t expected;  // 0: the embedded skin
    };
    const skin_file own = {"backskin.png", custom_file::picture, custom_skin_rgb};
    // The table sets these rules. For skin 1, backskin.png comes first; an undecodable
    // backskin.png gives the embedded skin, but a folder by that name lets backskin1.png through.
    // Skins 2 to 8 use only backskin<N>.png and ignore backskin.png. Skin 0, a broken or folder
    // numbered file, and the values 9 and -1 show the embedded skin.
    const skin_case cases[] = {
        {1, {own}, custom_skin_rgb},
        // The user's own file comes before the numbered one for skin 1.
        {1, {own, {"backskin1.png", custom_file::picture, numbered_skin_rgb}}, custom_skin_rgb},
        {1, {{"backskin1.png", custom_file::picture, numbered_skin_rgb}}, numbered_skin_rgb},
        {1, {{"backskin.png", custom_file::broken, 0}, {"backskin1.png", custom_file::picture, numbered_skin_rgb}},
         0},
        {1, {{"backskin.png", custom_file::folder, 0}, {"backskin1.png", custom_file::picture, numbered_skin_rgb}},
         numbered_skin_rgb},
        {1, {}, 0},
        {0, {own, {"backskin0.png", custom_file::picture, numbered_skin_rgb}}, 0},
        {2, {{"backskin2.png", custom_file::picture, numbered_skin_rgb}}, numbered_skin_rgb},
        {4, {own, {"backskin4.png", custom_file::picture, numbered_skin_rgb}}, numbered_skin_rgb},
        {8, {{"backskin8.png", custom_file::picture, numbered_skin_rgb}}, numbered_skin_rgb},
        {8, {own}, 0},
        {4, {{"backskin4.png", custom_file::broken, 0}}, 0},
        {4, {{"backskin4.png", custom_file::folder, 0}}, 0},
        // Values no page gives: only a hand-edited file holds them.
        {9, {{"backskin9.png", custom_file::picture, numbered_skin_rgb}}, 0},
        {-1, {{"backskin-1.png", custom_file::picture, numbered_skin_rgb}}, 0},
    };
    for (const skin_case& c : cases) {
        const std::string install = make_install(true);
        settings_file_tag file;
        file.v[file_a_skin] = c.a_skin;
        write_settings(install, file);
        // Each file's name and its kind as a number go into the failure message, so a failing case
        // can be told apart from the others.
        std::string names;
        for (const skin_file& f : c.files) {
            make_custom(install + "/Config/" + f.name, f.kind, f.rgb);
            names += std::string(" ") + f.name + "(" + std::to_string(int(f.kind)) + ")";
        }
        const uint32_t expected = c.expected != 0 ? c.expected : embedded;
        const scenario_result_tag result = run_scenario(install, [expected](script_tag& s) {
            skip_to_frame_loop(s);
            s.check(s.pixel(5, 5) == expected, "console pixel " + hex(s.pixel(5, 5)) + ", not " + hex(expected));
        });
        EXPECT_TRUE(result.failures.empty())
            << "a_skin " << c.a_skin << names << ": " << ::testing::PrintToString(result.failures);
        // The stored skin is not normalised either, so 9 and -1 are still in the file after a run
        // that showed the embedded skin.
        const std::string bytes = read_install_file(install, "Config/settings.cfg");
        EXPECT_EQ(int_at(bytes, file_a_skin), c.a_skin) << "the stored skin stays as it was";
    }
}

// The skin chosen on the display page is the console after a restart.
TEST(Startup, SkinChosenOnTheDisplayPageShowsAfterARestart)
{
    constexpr uint32_t skin4_rgb = 0xA05010;
    const std::string install = make_install(true);
    write_settings(install, settings_file_tag{});
    // A fifth console choice, which maps to skin 4, needs this file to show its own colour.
    write_solid_png(install + "/Config/backskin4.png", skin4_rgb);
    // With no game the no-games page takes the clicks meant for the bar.
    add_game(install, "alpha", "Alpha Run", "help/alpha.htm", "alpha");
    const scenario_result_tag chosen = run_scenario(install, [&](script_tag& s) {
        skip_to_frame_loop(s);
        // Menu button, then "Customize Display Settings", then the console row
        // four times: Classic, Graphite, Cammo, Flower, Digital.
        click_and_frames(s, 580, 430);
        // Rows are 30 pixels tall and clicks land 10 pixels into a row: here 200 + 60 + 10 = 270
        // on the main menu's third row. The display page's rows start at 190.
        click_and_frames(s, 320, 200 + 30 * 2 + 10);
        s.check(current_screen == settings_pages, "the display page opens");
        s.frames(1);
        // Each click on the console row moves one entry on, so four clicks starting from the first
        // skin leave a_skin at 4.
        for (int k = 0; k < 4; ++k)
            click_and_frames(s, 320, 190 + 30 * 2 + 10);
        s.check(settings.a_skin == 4 && s.pixel(5, 5) == skin4_rgb, "skin 4 shows on the display page");
        // 190 + 150 + 10 = 350 is the sixth row of the display page.
        click_and_frames(s, 320, 190 + 30 * 5 + 10);
        s.check(current_screen == main_menu, "Return To Main Menu");
        s.frames(1);
        // 200 + 120 + 10 = 330 is the main menu's fifth row; the click is made without stepping
        // frames, and run_to_exit lets the program process it.
        s.click(mouse_left, 320, 200 + 30 * 4 + 10);
        run_to_exit(s);
        s.check(s.program_exited(), "Save Settings And Quit ends the program");
    });
    expect_clean(chosen);
    // The saved value is required before the restart, so that a second run showing the wrong skin
    // can be blamed on loading, not on saving.
    ASSERT_EQ(int_at(read_install_file(install, "Config/settings.cfg"), file_a_skin), 4);
    const scenario_result_tag restarted = run_scenario(install, [&](script_tag& s) {
        skip_to_frame_loop(s);
        s.check(s.pixel(5, 5) == skin4_rgb, "console pixel " + hex(s.pixel(5, 5)) + " after the restart");
    });
    expect_clean(restarted);
}

TEST(Startup, ExitWhileAGameRunsWritesTheFilesBesideTheProgram)
{
    const std::string install = make_install(true);
    // The sleep keeps the game alive while the exit question is asked and answered.
    add_game(install, "slowgame", "Slow Game", "help/slow.htm", std::string(FIXTURE_GAME) + " --sleep 20000");
    const scenario_result_tag result = run_scenario(install, [](script_tag& s) {
        skip_to_frame_loop(s);
        s.key_press(key_enter);
        // The folder current at the frame loop is the install folder, the reference for both the
        // game's own folder and the folder restored at the end.
        const std::string install_dir = current_dir();
        s.check(s.until([&] { return game_running == 1 && current_dir() != install_dir; }, 300),
                "the game started in its own folder");
        s.queue_box_answer(1);
        s.key_press(key_escape);
        s.check(s.until_sync("box", 100), "the exit question is asked while the game runs");
        run_to_exit(s);
        s.check(current_dir() == install_dir, "the start folder is current again at the end");
    });
    EXPECT_TRUE(result.failures.empty()) << ::testing::PrintToString(result.failures);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, 0);
    // No Config folder in the game's folder shows that the exit did not write relative to the
    // game's current folder.
    EXPECT_FALSE(fs::exists(install + "/slowgame/Config"));
    std::ifstream file(install + "/Config/settings.cfg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    // 72 bytes is the full settings record, and the launch flag inside it is written back as 0.
    EXPECT_EQ(bytes.size(), 72u);
    EXPECT_EQ(int_at(bytes, file_launch), 0);
    std::ifstream status(install + "/Config/settings2.cfg", std::ios::binary);
    const std::string status_bytes((std::istreambuf_iterator<char>(status)), {});
    EXPECT_EQ(status_bytes, int32_bytes(0));
}

}  // namespace
