// The game select screen: the carousel of installed games, the button bar under
// it and the page shown when no game is installed.
//
// The carousel is the only writer of the centred-game values; everything that
// starts, deletes or resets a game, or asks for initials, reads them.
#include "frontend/clicks.h"
#include "frontend/game_select.h"

#include <string>

#include "frontend/backdrop.h"
#include "frontend/frame_loop.h"
#include "frontend/game_launch.h"
#include "frontend/shadow_text.h"
#include "frontend/sounds.h"
#include "frontend/startup.h"
#include "frontend/web_address.h"
#include "library/games.h"
#include "library/screenshots.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/pads.h"
#include "platform/pictures.h"
#include "platform/text.h"
#include "platform/weblinks.h"
#include "settings/settings.h"

int scroll_frames = 0;
int scroll_step = 0;
// The rescan the carousel last saw.
static uint32_t carousel_scan = 0;
std::string cur_title, cur_folder, cur_app_file, cur_info_url;
int32_t cur_top_score = 0;

namespace {

constexpr int blend_alpha = 3;
constexpr int carousel_centre = 320;
// One step moves every game by 26 x 10 = 260 pixels, the spacing of the scan.
constexpr int scroll_length = 26;
constexpr int scroll_pixels = 10;
constexpr int button_count = 5;
constexpr int no_button = -1;

// Game pad 1 and its buttons as the bar reads them.
constexpr int pad_one = 0;
constexpr int pad_b1 = 0;
constexpr int pad_b2 = 1;
constexpr int pad_previous = 6;
constexpr int pad_next = 7;

const char* const no_games_text = "You don't have any games installed!";
const char* const download_link_text = "Click Here To Download Games To Vexa Arcade Now!";
const char* const game_select_text = "Game Select";

// --- pointer zones (window pixels, both limits included) ---

bool pointer_in(int left, int top, int right, int bottom)
{
    const int x = mouse_x();
    const int y = mouse_y();
    return x >= left && x <= right && y >= top && y <= bottom;
}

bool pointer_in_screenshot_zone()
{
    return pointer_in(218, 184, 422, 338);
}
bool pointer_in_game_select_zone()
{
    return pointer_in(22, 404, 242, 434);
}

// --- input: the second source is asked only when the first reports nothing ---

bool left_click()
{
    return take_click_presses() > 0;
}
bool right_click()
{
    return mouse_hits(mouse_right) > 0 || pad_button_hits(pad_b2, pad_one) > 0;
}
bool previous_asked()
{
    return key_hits(key_left) > 0 || pad_button_hits(pad_previous, pad_one) > 0;
}
bool next_asked()
{
    return key_hits(key_right) > 0 || pad_button_hits(pad_next, pad_one) > 0;
}
bool start_asked()
{
    return key_hits(key_space) > 0 || key_hits(key_enter) > 0;
}

// --- the carousel ---

void copy_centred_game(const game_tag& game, int index)
{
    settings.cur_game = index;
    cur_top_score = game.t_sc;
    cur_title = game.title;
    cur_info_url = game.info_url;
    cur_app_file = game.app_file;
    cur_folder = game.folder;
}

// A screenshot that did not decode: a dark panel with a note, so the frame is
// not left empty and the user sees why.
void draw_missing_screenshot(const game_tag& game)
{
    set_draw_colour(24, 20, 36);
    fill_rect(static_cast<float>(game.x - 100), static_cast<float>(game.y - 75), 200.0f, 150.0f);
    draw_shadow_text("No Picture", static_cast<float>(game.x), static_cast<float>(game.y - 12), 170, 170, 190, 0, 1);
}

void draw_game(const game_tag& game, int index)
{
    if (game.x == carousel_centre) {
        set_draw_alpha(1.0f);
        copy_centred_game(game, index);
        draw_shadow_text(game.title, 320.0f, 146.0f, 250, 250, 250, 0, 1);
        draw_shadow_text(game.b_sc, 320.0f, 350.0f, 200, 200, 25, 0, 1);
    } else {
        set_draw_alpha(0.5f);
    }
    set_draw_colour(50, 5, 100);
    set_blend_mode(blend_alpha);
    fill_rect(static_cast<float>(game.x - 102), static_cast<float>(game.y - 77), 204.0f, 154.0f);
    set_draw_colour(255, 255, 255);
    if (game.image) {
        draw_image(game.image, static_cast<float>(game.x), static_cast<float>(game.y), 0);
    } else {
        draw_missing_screenshot(game);
        set_draw_colour(255, 255, 255);
    }
    set_draw_alpha(1.0f);
}

// A game is drawn when drawn_left < x < drawn_right.
constexpr int drawn_left = -125;
constexpr int drawn_right = 765;
constexpr int game_spacing = scroll_length * scroll_pixels;

bool in_drawn_range(int x)
{
    return x > drawn_left && x < drawn_right;
}

void draw_carousel()
{
    // The games drawn, and the next one on each side, hold their pictures, so
    // a step only ever decodes the one picture it brings near.
    hold_screenshots_between(drawn_left - game_spacing, drawn_right + game_spacing);
    int index = 0;
    for (game_tag& game : game_list) {
        if (in_drawn_range(game.x)) {
            draw_game(game, index);
        }
        // Every record moves after it was drawn, drawn or not.
        if (scroll_frames != 0) {
            game.x += scroll_step;
        }
        ++index;
    }
    if (scroll_frames > 0) {
        --scroll_frames;
    }
}

// --- the no-games page ---

bool download_link_hovered()
{
    const int right = measure_text_width(download_link_text) + 138;
    return pointer_in(80, 230, right, 250);
}

void follow_download_link()
{
    flush_mouse();
    play_effect(alert_sound);
    zoom_console(0);
    settings_tag::save_launch_status(0);
    open_url(std::string(site_root) + "/");
    current_screen = update_confirm;
}

void draw_no_games_page()
{
    draw_shadow_text(no_games_text, 320.0f, 180.0f, 250, 250, 250, 0, 1);
    if (!download_link_hovered()) {
        draw_shadow_text(download_link_text, 80.0f, 230.0f, 250, 250, 10, 0, 0);
        // A click away from the link is spent here, so that it cannot follow
        // the link later when the pointer happens to pass over it.
        left_click();
        return;
    }
    draw_shadow_text(download_link_text, 80.0f, 230.0f, 250, 10, 10, 0, 0);
    if (left_click()) {
        follow_download_link();
    }
}

// --- the button bar ---

struct bar_state_tag {
    int hovered = no_button;
    bool game_select_hovered = false;
};

bool scroll_at_rest()
{
    return scroll_frames == 0;
}
bool has_previous_game()
{
    return settings.cur_game > 0;
}
bool has_next_game()
{
    return settings.cur_game < game_count - 1;
}

void start_scroll(int step)
{
    play_effect(select_sound);
    scroll_step = step;
    scroll_frames = scroll_length;
}

void find_hover(bar_state_tag& bar)
{
    // One reading of the pointer decides both the zone and the button, so a
    // move arriving in between cannot pick a button outside the zone.
    const int x = mouse_x();
    const int y = mouse_y();
    if (x >= 268 && x <= 614 && y >= 402 && y <= 460) {
        bar.hovered = (x - 268) / 71;
        hint_index = bar.hovered + 1;
    } else if (pointer_in_screenshot_zone()) {
        hint_index = 1;
    }
}

int label_left_edge(int k)
{
    return 299 + 71 * k - measure_text_width(select_button_labels[k]) / 2;
}

void draw_greyed_pass(int k)
{
    draw_shadow_text(game_select_text, 82.0f, 445.0f, 100, 100, 100, 1, 0);
    draw_shadow_text(select_button_labels[k], static_cast<float>(label_left_edge(k)), 440.0f, 100, 100, 100, 1, 0);
}

void draw_active_pass(bar_state_tag& bar, int k)
{
    if (pointer_in_game_select_zone()) {
        bar.game_select_hovered = true;
        hint_index = 6;
        draw_shadow_text(game_select_text, 82.0f, 445.0f, 250, 0, 0, 1, 0);
    } else {
        draw_shadow_text(game_select_text, 82.0f, 445.0f, 250, 250, 0, 1, 0);
    }
    const float label_x = static_cast<float>(label_left_edge(k));
    if (k == bar.hovered) {
        draw_shadow_text(select_button_labels[k], label_x, 440.0f, 250, 0, 0, 1, 0);
    } else {
        draw_shadow_text(select_button_labels[k], label_x, 440.0f, 250, 250, 0, 1, 0);
    }
}

void handle_previous_key()
{
    if (previous_asked() && scroll_at_rest() && has_previous_game()) {
        start_scroll(+scroll_pixels);
    }
}

void handle_next_key()
{
    if (next_asked() && scroll_at_rest() && has_next_game()) {
        start_scroll(-scroll_pixels);
    }
}

void handle_right_click(bar_state_tag& bar)
{
    if (!right_click()) {
        return;
    }
    if (pointer_in_screenshot_zone()) {
        bar.hovered = 0;
    }
    if (bar.hovered == 0) {
        play_effect(click_sound);
        current_screen = reset_score_confirm;
    }
}

void click_game_select_arrows()
{
    const int x = mouse_x();
    if (x >= 22 && x <= 84 && has_previous_game()) {
        start_scroll(+scroll_pixels);
    } else if (x >= 180 && x <= 242 && has_next_game()) {
        start_scroll(-scroll_pixels);
    }
}

// "Games" and "Info" hand the user over to the browser; the frame loop shows
// blank frames until the launcher has been deactivated and activated again.
void hand_over_to_browser(const std::string& url)
{
    awaiting_reactivation = 1;
    play_effect(alert_sound);
    zoom_console(0);
    open_url(url);
}

void press_button(int button)
{
    switch (button) {
    case 0:
        start_centred_game();
        break;
    case 1:
        hand_over_to_browser(site_root);
        break;
    case 2:
        hand_over_to_browser(help_page_address(cur_info_url));
        break;
    case 3:
        play_effect(click_sound);
        current_screen = delete_confirm;
        break;
    case 4:
        play_effect(click_sound);
        current_screen = main_menu;
        break;
    default:
        break;
    }
}

void handle_left_click(bar_state_tag& bar)
{
    if (!left_click()) {
        return;
    }
    if (pointer_in_screenshot_zone()) {
        bar.hovered = 0;
    } else if (bar.game_select_hovered && scroll_at_rest()) {
        click_game_select_arrows();
    }
    press_button(bar.hovered);
}

// The input of one pass; each query consumes what it reports, so a press acts
// in the first pass that sees it.
void handle_pass_input(bar_state_tag& bar)
{
    handle_previous_key();
    handle_next_key();
    if (start_asked()) {
        start_centred_game();
    }
    handle_right_click(bar);
    handle_left_click(bar);
}

// A rescan places every game on the 260-pixel grid with the centred game at
// the centre; a scroll still running from before it would carry them all off
// the grid, so it ends there.
void end_scroll_after_rescan()
{
    if (carousel_scan == scan_count) {
        return;
    }
    carousel_scan = scan_count;
    scroll_frames = 0;
}

} // namespace

void draw_game_carousel()
{
    end_scroll_after_rescan();
    if (game_count > 0) {
        draw_carousel();
    } else {
        draw_no_games_page();
    }
}

void draw_button_bar(int active)
{
    bar_state_tag bar;
    if (active != 0) {
        find_hover(bar);
    }
    for (int k = 0; k < button_count; ++k) {
        if (active == 0) {
            draw_greyed_pass(k);
            continue;
        }
        draw_active_pass(bar, k);
        handle_pass_input(bar);
    }
}
