// The settings record and its two files in Config.
//
// Both files are replaced whole on every write: the new bytes go to a
// temporary file beside the old one, which reaches the disk before it is
// renamed over the old file. A crash or a full disk in the middle of a write
// therefore leaves the old file as it was, never a short or empty one. A
// write that fails shows nothing to the user; one line on standard error
// names the file and the reason, for whoever looks after the machine.
#include "settings/settings.h"

#include <cstdio>
#include <string>

#include "platform/files.h"

settings_tag settings;

namespace {

const char* const settings_path = "Config/settings.cfg";
const char* const settings_temp_path = "Config/settings.cfg.tmp";
const char* const status_path = "Config/settings2.cfg";
const char* const status_temp_path = "Config/settings2.cfg.tmp";

void report_failed_save(const std::string& path)
{
    std::fprintf(stderr, "The settings could not be saved to %s/%s: %s\n", current_dir().c_str(), path.c_str(),
                 write_failure_reason().c_str());
}

// Writes `values` to `temp_path` and renames it over `path` once every byte
// is on the disk. On any failure the temporary file is removed and `path`
// keeps its old content.
template <typename Writer> void replace_file(const std::string& path, const std::string& temp_path, Writer write)
{
    // Whatever a stopped write or a hand left at the temporary name (a file,
    // a link, a pipe) goes first, so the new file is always one of ours; a
    // folder of that name is left alone and the write fails.
    delete_file(temp_path);
    stream_handle out = open_write_new(temp_path);
    if (!out) {
        report_failed_save(path);
        return;
    }
    write(out);
    bool written = close_stream(out) == 1;
    if (!written || rename_file(temp_path, path) != 1) {
        report_failed_save(path);
        delete_file(temp_path);
    }
}

void write_calibration(const stream_handle& out, float value)
{
    write_int32(out, float_to_int_trunc(value));
}

} // namespace

int settings_tag::file_exists()
{
    return path_kind(settings_path) != 0 ? 1 : 0;
}

void settings_tag::create_file()
{
    settings.bbr = 255;
    settings.d_win = 1;
    settings.b_drp = 0;
    settings.a_skin = 0;
    settings.g_dpth = 1;
    settings.s_val = 10;
    settings.m_val = 10;
    settings.cur_game = 0;
    save_file(0);
}

void settings_tag::load_file()
{
    stream_handle in = open_read(settings_path);
    read_int32(in); // reserved, always written as 1
    settings.b_drp = read_int32(in);
    settings.d_win = read_int32(in);
    settings.a_skin = read_int32(in);
    settings.s_val = read_int32(in);
    settings.m_val = read_int32(in);
    settings.cur_game = read_int32(in);
    read_int32(in); // launch flag: only the outside world reads it
    settings.gp_l = static_cast<float>(read_int32(in));
    settings.gp_r = static_cast<float>(read_int32(in));
    settings.gp_u = static_cast<float>(read_int32(in));
    settings.gp_d = static_cast<float>(read_int32(in));
    settings.gp1_l = static_cast<float>(read_int32(in));
    settings.gp1_r = static_cast<float>(read_int32(in));
    settings.gp1_u = static_cast<float>(read_int32(in));
    settings.gp1_d = static_cast<float>(read_int32(in));
    settings.g_dpth = read_int32(in);
    settings.bbr = read_int32(in);
    close_stream(in);
}

void settings_tag::save_file(int32_t launch_flag)
{
    replace_file(settings_path, settings_temp_path, [launch_flag](const stream_handle& out) {
        write_int32(out, 1);
        write_int32(out, settings.b_drp);
        write_int32(out, settings.d_win);
        write_int32(out, settings.a_skin);
        write_int32(out, settings.s_val);
        write_int32(out, settings.m_val);
        write_int32(out, settings.cur_game);
        write_int32(out, launch_flag);
        write_calibration(out, settings.gp_l);
        write_calibration(out, settings.gp_r);
        write_calibration(out, settings.gp_u);
        write_calibration(out, settings.gp_d);
        write_calibration(out, settings.gp1_l);
        write_calibration(out, settings.gp1_r);
        write_calibration(out, settings.gp1_u);
        write_calibration(out, settings.gp1_d);
        write_int32(out, settings.g_dpth);
        write_int32(out, settings.bbr);
    });
}

void settings_tag::save_launch_status(int32_t value)
{
    replace_file(status_path, status_temp_path, [value](const stream_handle& out) { write_int32(out, value); });
}
