// The settings file and the launch status file, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "folder_fixture.h"
#include "platform/ending.h"
#include "settings/settings.h"

using fixture::le_bytes;
using fixture::read_bytes;
using fixture::write_bytes;

namespace {

// These are the 18 integers create_file writes, 72 bytes in all. Index 0 is the reserved integer
// and index 7 the launch flag. The others are b_drp, d_win, a_skin, s_val, m_val and cur_game,
// then eight calibration values, g_dpth and bbr.
const std::vector<int32_t> first_run_integers = {1, 0, 1, 0, 10, 10, 0, 0, -1, 1, -1, 1, -1, 1, -1, 1, 1, 255};

// The record's stored fields in file order (integer 1 and 8 are not fields).
std::vector<int32_t> stored_fields(const settings_tag& s)
{
    // The calibration floats are cast to int32_t, which truncates toward zero, to match the
    // integers the file holds.
    return {s.b_drp,
            s.d_win,
            s.a_skin,
            s.s_val,
            s.m_val,
            s.cur_game,
            static_cast<int32_t>(s.gp_l),
            static_cast<int32_t>(s.gp_r),
            static_cast<int32_t>(s.gp_u),
            static_cast<int32_t>(s.gp_d),
            static_cast<int32_t>(s.gp1_l),
            static_cast<int32_t>(s.gp1_r),
            static_cast<int32_t>(s.gp1_u),
            static_cast<int32_t>(s.gp1_d),
            s.g_dpth,
            s.bbr};
}

// Config exists before each test and the global settings record starts from its defaults.
class settings_files : public fixture::temp_folder_test {
  protected:
    void SetUp() override
    {
        fixture::temp_folder_test::SetUp();
        fixture::fs::create_directory(root / "Config");
        settings = settings_tag{};
    }

    std::string cfg() const { return read_bytes(root / "Config/settings.cfg"); }
    std::string status() const { return read_bytes(root / "Config/settings2.cfg"); }

    // Nothing but the two settings files is left in Config after a write.
    std::vector<std::string> config_names() const
    {
        // Names come in directory iteration order; callers that need a fixed order must sort them.
        std::vector<std::string> names;
        for (const auto& entry : fixture::fs::directory_iterator(root / "Config")) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

TEST_F(settings_files, first_run_creates_the_defaults_and_status_zero)
{
    EXPECT_EQ(settings_tag::file_exists(), 0);
    settings_tag::create_file();
    settings_tag::save_launch_status(0);

    // create_file writes the defaults, and save_launch_status(0) writes a file holding the single
    // integer 0.
    EXPECT_EQ(cfg(), le_bytes(first_run_integers));
    EXPECT_EQ(status(), le_bytes({0}));
    EXPECT_EQ(settings_tag::file_exists(), 1);
    EXPECT_EQ(settings.bbr, 255);
    EXPECT_EQ(settings.d_win, 1);
    EXPECT_EQ(settings.g_dpth, 1);
    EXPECT_EQ(settings.s_val, 10);
    EXPECT_EQ(settings.m_val, 10);
    // create_file sets the stored fields but leaves snd_vol at its default 0.
    EXPECT_FLOAT_EQ(settings.snd_vol, 0.0f);
    auto names = config_names();
    std::sort(names.begin(), names.end());
    // Only the two settings files remain, so no temporary file was left behind.
    EXPECT_EQ(names, (std::vector<std::string>{"settings.cfg", "settings2.cfg"}));
}

TEST_F(settings_files, a_folder_of_the_settings_name_counts_as_existing)
{
    // A folder with the settings file's name is enough for file_exists to report 1.
    fixture::fs::create_directory(root / "Config/settings.cfg");
    EXPECT_EQ(settings_tag::file_exists(), 1);
    // Loading it reads nothing: every field becomes 0.
    settings.s_val = 7;
    settings_tag::load_file();
    EXPECT_EQ(settings.s_val, 0);
    EXPECT_FLOAT_EQ(settings.gp_r, 0.0f);
}

TEST_F(settings_files, launch_flag_and_status_follow_their_arguments)
{
    settings.cur_game = 2;
    settings_tag::save_file(1);
    settings_tag::save_launch_status(1);
    // The reserved integer is written as 1. cur_game 2 sits at index 6 and the launch flag 1 at
    // index 7. A default record gives the -1 and 1 calibration pairs and zeros elsewhere.
    std::vector<int32_t> expected = {1, 0, 0, 0, 0, 0, 2, 1, -1, 1, -1, 1, -1, 1, -1, 1, 0, 0};
    EXPECT_EQ(cfg(), le_bytes(expected));
    EXPECT_EQ(status(), le_bytes({1}));

    settings_tag::save_file(0);
    settings_tag::save_launch_status(0);
    // Only the launch flag differs between the two saves.
    expected[7] = 0;
    EXPECT_EQ(cfg(), le_bytes(expected));
    EXPECT_EQ(status(), le_bytes({0}));
}

struct load_case_tag {
    const char* name;
    std::string bytes;
    std::vector<int32_t> fields; // b_drp .. bbr as stored_fields gives them
};

TEST_F(settings_files, loading_reads_every_field_and_ignores_integers_1_and_8)
{
    // 77 in the reserved integer and 1 in the launch flag must both be ignored by loading.
    std::string full = le_bytes({77, 1, 0, 8, 3, 4, 6, 1, -1, 1, 0, 1, -1, 0, -1, 1, 0, 135});
    // Two bytes into integer 7: 0x0201 from the bytes 01 02.
    std::string short_file = le_bytes({1, 1, 1, 2, 5, 6}) + std::string("\x01\x02", 2);
    // Loading keeps out-of-range values exactly as stored, such as 123456 for cur_game and 1000
    // for bbr.
    std::string out_of_range = le_bytes({1, 9, -4, 12, 99, -1, 123456, 0, 5, -7, 2, 0, 0, 0, 0, 3, 42, 1000});
    // An empty file gives all 16 fields as 0. Integers past the file's end read as 0, and bytes
    // past 72 are ignored.
    const std::vector<load_case_tag> cases = {
        {"empty file", "", std::vector<int32_t>(16, 0)},
        {"reserved 77, launch flag 1", full, {1, 0, 8, 3, 4, 6, -1, 1, 0, 1, -1, 0, -1, 1, 0, 135}},
        {"cut inside integer 7", short_file, {1, 1, 2, 5, 6, 0x0201, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"longer than 72 bytes", full + "trailing bytes", {1, 0, 8, 3, 4, 6, -1, 1, 0, 1, -1, 0, -1, 1, 0, 135}},
        {"values out of range", out_of_range, {9, -4, 12, 99, -1, 123456, 5, -7, 2, 0, 0, 0, 0, 3, 42, 1000}},
    };
    for (const load_case_tag& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(root / "Config/settings.cfg", c.bytes);
        settings = settings_tag{};
        // Non-default volumes make any change made by load_file visible.
        settings.snd_vol = 0.25f;
        settings.mus_vol = 0.75f;
        settings_tag::load_file();
        EXPECT_EQ(stored_fields(settings), c.fields);
        // The volumes are derived from the steps elsewhere and stay untouched.
        EXPECT_FLOAT_EQ(settings.snd_vol, 0.25f);
        EXPECT_FLOAT_EQ(settings.mus_vol, 0.75f);
        // The loaded file itself is not changed by reading.
        EXPECT_EQ(cfg(), c.bytes);
    }
}

TEST_F(settings_files, next_save_after_odd_file_writes_72_bytes_with_reserved_1)
{
    write_bytes(root / "Config/settings.cfg", le_bytes({-9, 1, 0, 3, 2, 2, 1, 1}) + "xyz");
    settings_tag::load_file();
    // "xyz" is integer 9 cut short: 78 79 7A as its low-order bytes.
    EXPECT_EQ(settings.gp_l, static_cast<float>(0x7A7978));
    settings_tag::save_file(0);
    // The save rewrites the reserved integer -9 as 1 and the launch flag 1 as 0. 0x7A7978 is below
    // 2^24, so the float held it exactly and the same integer is written back.
    EXPECT_EQ(cfg(), le_bytes({1, 1, 0, 3, 2, 2, 1, 0, 0x7A7978, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(settings_files, calibration_is_stored_truncated_toward_zero)
{
    settings.gp_l = -0.99f;
    settings.gp_r = 0.6f;
    settings.gp_u = -1.0f;
    settings.gp_d = 1.0f;
    settings.gp1_l = 0.99f;
    settings.gp1_r = -0.6f;
    settings.gp1_u = 1.0f;
    settings.gp1_d = -1.0f;
    settings_tag::save_file(0);
    // Bytes 32 to 63 are integers 8 to 15, the calibration block: -0.99 and 0.6 truncate to 0,
    // while -1 and 1 stay as they are.
    EXPECT_EQ(cfg().substr(32, 32), le_bytes({0, 0, -1, 1, 0, 0, 1, -1}));

    settings = settings_tag{};
    settings_tag::load_file();
    EXPECT_EQ(settings.gp_l, 0.0f);
    EXPECT_EQ(settings.gp_r, 0.0f);
    EXPECT_EQ(settings.gp_u, -1.0f);
    EXPECT_EQ(settings.gp_d, 1.0f);
    EXPECT_EQ(settings.gp1_l, 0.0f);
    EXPECT_EQ(settings.gp1_r, 0.0f);
    EXPECT_EQ(settings.gp1_u, 1.0f);
    EXPECT_EQ(settings.gp1_d, -1.0f);
}

TEST_F(settings_files, a_failed_write_leaves_the_old_files_intact)
{
    const std::string old_cfg = le_bytes(first_run_integers);
    const std::string old_status = le_bytes({1});
    write_bytes(root / "Config/settings.cfg", old_cfg);
    write_bytes(root / "Config/settings2.cfg", old_status);
    settings.s_val = 3;

    // The temporary files cannot be created where folders carry their names.
    fixture::fs::create_directory(root / "Config/settings.cfg.tmp");
    fixture::fs::create_directory(root / "Config/settings2.cfg.tmp");
    settings_tag::save_file(1);
    settings_tag::save_launch_status(0);
    EXPECT_EQ(cfg(), old_cfg);
    EXPECT_EQ(status(), old_status);
    // The blocking folder is left in place as it was.
    EXPECT_TRUE(fixture::fs::is_directory(root / "Config/settings.cfg.tmp"));
    fixture::fs::remove(root / "Config/settings.cfg.tmp");
    fixture::fs::remove(root / "Config/settings2.cfg.tmp");

    // A full disk: every write of the temporary file fails.
    EXPECT_TRUE(fixture::run_with_no_room_to_write([] {
        settings_tag::save_file(1);
        return true;
    }));
    EXPECT_EQ(cfg(), old_cfg);
    // symlink_status checks the name itself, so even a dangling link called settings.cfg.tmp would
    // count as left over.
    EXPECT_FALSE(fixture::fs::exists(fixture::fs::symlink_status(root / "Config/settings.cfg.tmp")));

    // A read-only Config folder.
    bool intact = fixture::run_unprivileged([&] {
        settings_tag::save_file(1);
        settings_tag::save_launch_status(0);
        return read_bytes(root / "Config/settings.cfg") == old_cfg &&
               read_bytes(root / "Config/settings2.cfg") == old_status;
    });
    EXPECT_TRUE(intact);
    EXPECT_EQ(cfg(), old_cfg);

    // Once writing works again the whole file is replaced.
    settings_tag::save_file(0);
    EXPECT_EQ(cfg().size(), 72u);
    // Bytes 16 to 19 are integer 4, s_val, which holds the 3 set above.
    EXPECT_EQ(cfg().substr(16, 4), le_bytes({3}));
}

// A save that fails shows nothing, but leaves one line on standard error
// that names the file, with its full path, and the reason.
struct failed_save_case {
    const char* what;
    const char* file;
    const char* reason;
    // Each case sets up one failure, saves, and expects the named file and reason on standard
    // error.
    bool (*save)(); // false when the save could not even be tried
};

const failed_save_case failed_save_cases[] = {
    {"a folder in the file's place", "settings2.cfg", "Is a directory",
     [] {
         // The path is relative to the working directory.
         fixture::fs::create_directory("Config/settings2.cfg");
         settings_tag::save_launch_status(0);
         return true;
     }},
    {"a full disk", "settings.cfg", "File too large",
     [] {
         return fixture::run_with_no_room_to_write([] {
             settings_tag::save_file(1);
             return true;
         });
     }},
    {"a read-only Config folder", "settings.cfg", "Permission denied",
     [] {
         return fixture::run_unprivileged([] {
             settings_tag::save_file(0);
             return true;
         });
     }},
};

TEST_F(settings_files, a_failed_save_names_its_file_and_the_reason_on_standard_error)
{
    // The message names the full path, so Config is resolved to its canonical form for the
    // comparison.
    const std::string config = fixture::fs::canonical(root / "Config").string();
    for (const failed_save_case& c : failed_save_cases) {
        bool tried = false;
        const std::string said = fixture::standard_error_of([&] { tried = c.save(); });
        EXPECT_TRUE(tried) << c.what;
        EXPECT_EQ(said, "The settings could not be saved to " + config + "/" + c.file + ": " + c.reason + "\n")
            << c.what;
        // This removes the folder made by the first case. After a failed save Config must be
        // empty, with neither a settings file nor a temporary file.
        fixture::fs::remove(root / "Config/settings2.cfg");
        EXPECT_EQ(config_names(), std::vector<std::string>{}) << c.what << ": a file was left";
    }
    const std::string said = fixture::standard_error_of([] {
        settings_tag::save_file(0);
        settings_tag::save_launch_status(0);
    });
    // A working save writes nothing to standard error.
    EXPECT_EQ(said, "") << "a save that works says nothing";
}

// Under a file size limit of 0 (ulimit -f 0) the launcher, which takes the
// termination signals, is not ended by SIGXFSZ: the save fails as on a full
// disk, says so and leaves no temporary file. A program it starts gets SIGXFSZ
// at its default.
TEST_F(settings_files, a_save_beyond_the_file_size_limit_fails_instead_of_ending_the_launcher)
{
    const std::string config = fixture::fs::canonical(root / "Config").string();
    bool held = false;
    const std::string said = fixture::standard_error_of([&] {
        // The first function prepares the child and the second runs in it. held is true only if
        // the child lives on after the save and the check of the started program succeeds.
        held = fixture::run_in_child(
            [] {
                // SIGXFSZ is set back to its default before take_termination_signals runs, so what
                // the launcher does with that signal is what is tested.
                signal(SIGXFSZ, SIG_DFL);
                take_termination_signals();
                const rlimit none = {0, 0};
                // A limit of 0 makes every write to a file fail. The preparation reports whether
                // the limit could be set.
                return setrlimit(RLIMIT_FSIZE, &none) == 0;
            },
            [] {
                settings_tag::save_file(0);
                // The save has already failed here. A program started afterwards must still get
                // SIGXFSZ at its default.
                return fixture::started_program_gets_default(SIGXFSZ, "XFSZ");
            });
    });
    EXPECT_TRUE(held) << "the launcher lives on after the failed save";
    EXPECT_EQ(said, "The settings could not be saved to " + config + "/settings.cfg: File too large\n");
    EXPECT_EQ(config_names(), std::vector<std::string>{}) << "nothing is left in Config";
}

} // namespace
