// Start-up, the assets held for the whole run, and the exit path.
#include "frontend/startup.h"

#include "frontend/backdrop.h"
#include "frontend/frame_loop.h"
#include "frontend/pad_pointer.h"
#include "frontend/sounds.h"
#include "library/games.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/embedded.h"
#include "platform/ending.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/pads.h"
#include "platform/process.h"
#include "platform/start.h"
#include "platform/timing.h"
#include "settings/settings.h"

#include <cstdio>

std::string start_dir;

const float volume_levels[11] = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
const char* const select_button_labels[5] = {"Play", "Games", "Info", "Delete", "Menu"};
const char* const volume_labels[11] = {"Off", "10%", "20%", "30%", "40%", "50%",
                                       "60%", "70%", "80%", "90%", "100%"};
const char* const main_menu_labels[5] = {"Return To Arcade", "Get Help And Version Info",
                                         "Customize Display Settings", "Sound/Game Pad Settings",
                                         "Save Settings And Quit"};
const char* const initial_letters[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                         "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};

image_handle backdrop_image;
image_handle console_image;
font_handle arcade_font;

int pointer_x = 0;
int pointer_y = 0;

namespace {

constexpr int missing_config_exit_code = 1;

// A step loaded from the settings file is not range-checked; look-ups clamp it
// so a damaged file never reads outside the tables.
int clamp_step(int step)
{
    if (step < 0)
        return 0;
    if (step > 10)
        return 10;
    return step;
}

std::string backdrop_file_at_start()
{
    if (settings.b_drp == 1 && path_kind("Config\\backdrop.png") == 1)
        return "Config\\backdrop.png";
    return embedded_backdrop_name;
}

// Skin 1 is first the user's own Config\backskin.png; otherwise skins 1 to 8
// show their numbered file, as the display page loads it, so the skin chosen
// there is the one shown at the next start.
std::string console_file_at_start()
{
    constexpr int last_numbered_skin = 8;
    const std::string numbered = "Config\\backskin" + std::to_string(settings.a_skin) + ".png";
    if (settings.a_skin == 1 && path_kind("Config\\backskin.png") == 1)
        return "Config\\backskin.png";
    if (settings.a_skin >= 1 && settings.a_skin <= last_numbered_skin && path_kind(numbered) == 1)
        return numbered;
    return embedded_skin_name;
}

// What the first frames need decodes while the window opens, which takes the
// display a while: the three pictures, each on a thread of its own, and the
// intro's sound, first in the background decoder's queue. Their loads in the
// start-up's order then find them ready.
void prefetch_first_frame_content()
{
    prefetch_image(backdrop_file_at_start());
    prefetch_image(console_file_at_start());
    prefetch_image(embedded_logo_name);
    intro_sound = load_sound_in_background("Config\\vx_intro.ogg", 0);
}

void load_backdrop_at_start()
{
    backdrop_image = load_picture_or_default(backdrop_file_at_start(), embedded_backdrop_name);
}

void load_console_at_start()
{
    set_auto_centre_handle(1);
    console_image = load_picture_or_default(console_file_at_start(), embedded_skin_name);
    set_auto_centre_handle(0);
}

void load_settings_at_start()
{
    settings = settings_tag();
    if (settings_tag::file_exists())
        settings_tag::load_file();
    else
        settings_tag::create_file();
    settings_tag::save_launch_status(0);
}

void create_lists()
{
    star_list.clear();
    star_tag::Create();
    game_list.clear();
    folder_list.clear();
}

// The intro's sound is already loading (prefetch_first_frame_content). The
// music and the effects are not due before the intro has begun: they are
// decoded in the background after it, in the table's order, and a sound that
// is due before its turn is decoded when it starts.
void load_sounds()
{
    music_sound = load_sound_in_background("Config\\vx_arcade1.ogg", 1);
    click_sound = load_sound_in_background("Config\\click_button.ogg", 0);
    abort_sound = load_sound_in_background("Config\\abort_error.ogg", 0);
    alert_sound = load_sound_in_background("Config\\alert_open.ogg", 0);
    select_sound = load_sound_in_background("Config\\game_select.ogg", 0);
}

// The files every end of the run leaves: the settings with the launch flag 0
// and the launch status 0, in the start folder (a game's folder may be
// current).
void save_files_at_end()
{
    change_dir(start_dir);
    settings_tag::save_file(0);
    settings_tag::save_launch_status(0);
}

[[noreturn]] void run_exit_path()
{
    stop_music();
    zoom_console(0);
    game_tag::remove_all();
    save_files_at_end();
    exit_program();
}

}  // namespace

float volume_level(int step)
{
    return volume_levels[clamp_step(step)];
}

const char* volume_label(int step)
{
    return volume_labels[clamp_step(step)];
}

image_handle load_picture_or_default(const std::string& path, const char* fallback)
{
    image_handle picture = load_image(path, -1);
    if (!picture)
        picture = load_image(fallback, -1);
    return picture;
}

window_spot_tag window_position(const rect_tag& desktop, const rect_tag& outer)
{
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    window_spot_tag spot;
    spot.x = (desktop.right - width) / 2;
    spot.y = static_cast<int>((desktop.bottom - height) / 3.5);
    return spot;
}

// Without Config the run has failed: a session script or a service manager
// reads the exit code, and the line on standard error says where the folder
// was looked for.
void check_config_folder()
{
    if (path_kind("Config") == 2)
        return;
    std::fprintf(stderr, "%s: Can't Run - no Config folder at %s/Config\n", application_title, current_dir().c_str());
    show_message("Can't Run - Important files are missing!", icon_information);
    exit_program(missing_config_exit_code);
}

void place_window(int window)
{
    if (window == 0)
        return;
    const window_spot_tag spot = window_position(desktop_rect(), window_rect(window));
    set_window_position(window, spot.x, spot.y);
}

void set_window_icon(const std::string& program_file, int window)
{
    if (window == 0)
        return;
    set_window_icon_picture(window, extract_program_icon(program_file));
}

void arcade_main()
{
    // A termination signal from here on ends the run through the exit path.
    take_termination_signals();
    register_embedded_assets();
    set_app_title(application_title);
    check_config_folder();
    start_dir = current_dir();
    load_settings_at_start();
    on_lost_display(save_files_at_end);
    // No thread runs yet while the window system is connected to (see
    // connect_display); the content then decodes while the window opens.
    connect_display();
    prefetch_first_frame_content();
    open_display(screen_width, screen_height, 0, 60, 2);
    place_window(active_window());
    set_window_icon(program_path(), active_window());
    set_default_image_flags(image_masked);
    set_auto_centre_handle(0);
    // The tables are constant; the lists are made here, the star first.
    create_lists();
    load_backdrop_at_start();
    load_console_at_start();
    arcade_font = load_font(embedded_font_name, 22, font_style_smooth);
    set_font(arcade_font);
    music_channel = allocate_channel();
    load_sounds();
    sleep_ms(0);
    count_game_pads();
    settings.snd_vol = volume_level(settings.s_val);
    settings.mus_vol = volume_level(settings.m_val);
    flush_pad_buttons();
    pointer_x = mouse_x();
    pointer_y = mouse_y();
    set_blend_mode(3);
    play_logo_intro();
    start_music();
    zoom_console(1);
    rebuild_game_library();
    current_screen = game_selection;
    set_clear_colour(2, 5, 10);
    run_frame_loop();
    run_exit_path();
}
