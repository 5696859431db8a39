// The main menu in-process: the highlight band and the hints it sets, each
// row's action with its sound, and clicks that name no row.
#include <string>

#include "menus_fixture.h"

namespace {

using namespace menus_fixture;

// The menu as it should look with row `lit` highlighted (-1 none).
buffer_tag menu_drawing(int lit)
{
    // Heading at y 160 and rows at y 200 + 30 * k, so row 3 sits at 290; only the lit row gets the
    // red-leaning colour (250, 10, 10), the rest (250, 250, 10).
    return drawing_of([lit] {
        heading("Main Menu", 160);
        for (int k = 0; k < 5; ++k)
            centred_text(main_menu_labels[k], 200 + 30 * k, k == lit);
    });
}

class main_menu_test : public screen_test {
protected:
    void run_menu()
    {
        // Both resets matter: the expected drawing starts from the opening draw state, and a
        // zeroed hint shows that any other value was set during this frame.
        reset_draw_state();
        hint_index = 0;
        main_menu_screen();
    }
};

struct hover_case {
    int x, y;
    int row;   // -1 none
    int hint;  // what the hint bar is given
};

TEST_F(main_menu_test, BandHighlightsRowsAndSetsTheirHints)
{
    // The band spans x 216 to 426 inclusive, with rows 30 high from y 200. Inside it the hint is 7
    // + (y - 200) / 30, so y 349 gives 7 + 4 = 11 and y 479 gives 7 + 9 = 16. Only the first five
    // bands light a row; outside the band the hint is 0.
    const hover_case cases[] = {
        {216, 200, 0, 7},   {215, 200, -1, 0},  {427, 200, -1, 0},  {426, 200, 0, 7},
        {300, 199, -1, 0},  {300, 229, 0, 7},   {300, 230, 1, 8},   {300, 260, 2, 9},
        {300, 290, 3, 10},  {300, 349, 4, 11},  {300, 350, -1, 12}, {300, 380, -1, 13},
        {426, 479, -1, 16}, {10, 215, -1, 0},
    };
    for (const hover_case& c : cases) {
        point_at(c.x, c.y);
        run_menu();
        EXPECT_EQ(hint_index, c.hint) << "(" << c.x << ", " << c.y << ")";
        // Whole-buffer comparison: a single stray pixel, such as a wrong row lit, fails the case.
        EXPECT_EQ(differences(snapshot(), menu_drawing(c.row)), 0) << "(" << c.x << ", " << c.y << ")";
        EXPECT_EQ(current_screen, main_menu);
    }
}

// Hint 0 is drawn as well, so a hint bar that drew nothing would not pass as the band alone.
TEST_F(main_menu_test, HintsTwelveAndAboveShowTheBandWithoutText)
{
    for (int index = 12; index <= 16; ++index) {
        reset_draw_state();
        draw_hint_bar(index);
        const buffer_tag with_index = snapshot();
        reset_draw_state();
        draw_hint_bar(0);
        EXPECT_NE(differences(with_index, snapshot()), 0) << "hint 0 has its text";
        reset_draw_state();
        // The band alone is a 640 by 20 fill at y 112 in blend mode 3, alpha 0.6 and colour (50,
        // 5, 100). Alpha goes back to 1.0 so the final state matches the bar's.
        set_blend_mode(3);
        set_draw_alpha(0.6f);
        set_draw_colour(50, 5, 100);
        fill_rect(0, 112, 640, 20);
        set_draw_alpha(1.0f);
        EXPECT_EQ(differences(with_index, snapshot()), 0) << "index " << index << ": the band alone";
    }
}

struct action_case {
    int row;
    screen_tag screen;
    int sound;
    int quit;
    int awaiting;
};

TEST_F(main_menu_test, EachRowActsWithItsSound)
{
    // Row 1 stays on the menu with the alert effect, sets awaiting_reactivation and opens a page;
    // row 4 quits with the click effect.
    const action_case cases[] = {
        {0, game_selection, click_level, 0, 0}, {1, main_menu, alert_level, 0, 1},
        {2, settings_pages, click_level, 0, 0}, {3, settings_pages, click_level, 0, 0},
        {4, main_menu, click_level, 1, 0},
    };
    for (const action_case& c : cases) {
        current_screen = main_menu;
        quit_requested = 0;
        awaiting_reactivation = 0;
        urls.clear();
        // Stale page and title, set before each click.
        settings_page = pad_test_page;
        settings_title = "old";
        settings_title_y = 1;
        // Five pixels into the row, e.g. row 2 at y 265.
        click_at(320, 205 + 30 * c.row);
        run_menu();
        EXPECT_EQ(current_screen, c.screen) << "row " << c.row;
        // Each effect has its own constant level, so the first mixed sample names the one that
        // played; heard also drains it before the next case.
        EXPECT_EQ(heard(), c.sound) << "row " << c.row;
        EXPECT_EQ(quit_requested, c.quit) << "row " << c.row;
        EXPECT_EQ(awaiting_reactivation, c.awaiting) << "row " << c.row;
        if (c.row == 1) {
            ASSERT_EQ(urls.size(), 1u);
            EXPECT_EQ(urls[0], std::string(site_root) + "/info_vxarcade.htm");
        } else {
            EXPECT_TRUE(urls.empty()) << "row " << c.row;
        }
    }
}

TEST_F(main_menu_test, SettingsRowsChooseThePageAndItsHeading)
{
    struct page_case {
        int row;
        settings_page_tag page;
        const char* title;
        int title_y;
    };
    const page_case cases[] = {
        {2, display_page, "Customize Display Settings", 150},
        {3, sound_pad_menu, "Sound and Game Pad Settings", 180},
    };
    for (const page_case& c : cases) {
        current_screen = main_menu;
        // The last line of each row, e.g. row 2 at y 289; y 290 would already be row 3.
        click_at(400, 200 + 30 * c.row + 29);
        run_menu();
        EXPECT_EQ(current_screen, settings_pages);
        EXPECT_EQ(settings_page, c.page);
        EXPECT_EQ(settings_title, c.title);
        EXPECT_EQ(settings_title_y, c.title_y);
    }
}

TEST_F(main_menu_test, HelpRowZoomsTheConsoleOutBeforeOpeningThePage)
{
    int frames = 0;
    // 99 stays if no frame runs, so a zoom that never draws fails the check below.
    size_t urls_at_last_frame = 99;
    // The hooks from SetUp are copied so that captured page openings still reach urls alongside
    // the frame counter.
    test_hooks_tag hooks = *test_hooks();
    hooks.on_frame = [&] {
        ++frames;
        urls_at_last_frame = urls.size();
    };
    install_test_hooks(hooks);
    // y 240 falls in row 1 (230 to 259).
    click_at(300, 240);
    run_menu();
    EXPECT_GT(frames, 40) << "the zoom-out runs its own frames";
    EXPECT_EQ(urls_at_last_frame, 0u) << "the page is opened after the last zoom frame";
    EXPECT_EQ(urls.size(), 1u);
}

TEST_F(main_menu_test, ClicksThatNameNoRowDoNothing)
{
    // Just outside the band on each side, above the first row, below the last row, and well to the
    // left.
    const int spots[][2] = {{215, 205}, {427, 235}, {300, 199}, {300, 350}, {300, 470}, {10, 300}};
    for (const auto& spot : spots) {
        click_at(spot[0], spot[1]);
        run_menu();
        EXPECT_EQ(current_screen, main_menu) << spot[0] << ", " << spot[1];
        EXPECT_EQ(quit_requested, 0);
        EXPECT_EQ(heard(), 0);
        // The press was taken: moving onto a row afterwards does nothing.
        point_at(320, 205);
        // The button is already up here, so this frame sees only movement over row 0.
        run_menu();
        EXPECT_EQ(current_screen, main_menu);
    }
}

TEST_F(main_menu_test, PadButton1ClicksLikeTheLeftButton)
{
    // plug_pad counts again, so pad index 0 is this device; button 0 is the one the menu treats as
    // button 1.
    const size_t pad = plug_pad();
    point_at(320, 205);
    set_button(pad, 0, true);
    run_menu();
    EXPECT_EQ(current_screen, game_selection);
    EXPECT_EQ(heard(), click_level);
}

}  // namespace
