// The confirmation dialog and its three screens: the buttons' hit boxes to the
// pixel, the answers with their sounds, presses made away from the buttons,
// and what each answer does to the game folders, the centred index and the
// screen.
#include <string>

#include "frontend/confirm.h"
#include "frontend/game_removal.h"
#include "menus_fixture.h"

namespace {

using namespace menus_fixture;

// The dialog as it should look with the given button lit (0 none, 1 Cancel,
// 2 confirm).
buffer_tag dialog_drawing(const std::string& question, const std::string& label, int lit)
{
    // Draws the expected dialog with the same text calls the dialog makes, so the comparison can
    // be pixel-exact. A lit button changes only its green from 250 to 10; the confirm label sits
    // at x 240 and Cancel at x 340, both on y 250.
    return drawing_of([&] {
        draw_shadow_text(question, 320, 200, 250, 250, 250, 0, 1);
        const int confirm_g = lit == 2 ? 10 : 250;
        const int cancel_g = lit == 1 ? 10 : 250;
        draw_shadow_text(label, 240, 250, 250, confirm_g, 10, 0, 0);
        draw_shadow_text("Cancel", 340, 250, 250, cancel_g, 10, 0, 0);
    });
}

class confirm : public screen_test {
protected:
    // Runs the dialog once in a black back buffer; returns its answer.
    int run_dialog(const std::string& label)
    {
        // Clearing the drawing state first means the snapshot holds this one run's drawing and
        // nothing from an earlier run.
        reset_draw_state();
        return confirm_dialog("Question?", label);
    }
};

struct hit_case {
    const char* label;
    int x;  // relative to the label's right end when from_right is true
    int y;
    bool from_right;
    int lit;  // 0 none, 1 Cancel, 2 confirm
};

// From the cases, the confirm box spans x 240 to 240 + label width and y 250 to 270 inclusive, and
// the Cancel box starts at x 340 over the same rows. For "Delete", the case with an offset of 0
// from the right lands on 240 + w and lights it, while an offset of 1 lights nothing.
TEST_F(confirm, HitBoxesFollowTheLabelsToThePixel)
{
    const hit_case cases[] = {
        {"Delete", 240, 250, false, 2},
        {"Delete", 0, 270, true, 2},     // (240 + w, 270)
        {"Delete", 239, 260, false, 0},  // one left of the box
        {"Delete", 240, 271, false, 0},  // one below
        {"Delete", 240, 249, false, 0},  // one above
        {"Delete", 1, 260, true, 0},     // one right of the label's width
        {"Update", 0, 260, true, 2},
        {"Update", 1, 260, true, 0},
        {"Reset", 0, 250, true, 2},
        {"Reset", 1, 250, true, 0},
        {"Delete", 339, 260, false, 0},
        {"Delete", 340, 260, false, 1},
        {"Delete", 340 + 0, 270, false, 1},
        {"Delete", 340, 271, false, 0},
    };
    const int cancel_right = 340 + measure_text_width("Cancel");
    for (const hit_case& c : cases) {
        // Offsets from the right are turned into screen x using each label's own measured width.
        const int x = c.from_right ? 240 + measure_text_width(c.label) + c.x : c.x;
        point_at(x, c.y);
        run_dialog(c.label);
        const buffer_tag shown = snapshot();
        // Zero differing pixels means the whole dialog matches, including which button, if any, is
        // lit.
        EXPECT_EQ(differences(shown, dialog_drawing("Question?", c.label, c.lit)), 0)
            << c.label << " at (" << x << ", " << c.y << ") should light " << c.lit;
    }
    // Cancel's right edge comes from measuring "Cancel", so the edge is inclusive at 340 + width
    // and the next pixel to the right lies outside.
    point_at(cancel_right, 255);
    run_dialog("Delete");
    EXPECT_EQ(differences(snapshot(), dialog_drawing("Question?", "Delete", 1)), 0) << "Cancel's right edge";
    point_at(cancel_right + 1, 255);
    run_dialog("Delete");
    EXPECT_EQ(differences(snapshot(), dialog_drawing("Question?", "Delete", 0)), 0) << "right of Cancel";
}

TEST_F(confirm, OverlappingBoxesCountForTheConfirmButton)
{
    // A label wider than 100 pixels reaches into the Cancel box.
    const std::string label = "Delete Everything Now";
    // At least 110 pixels wide puts the box past x 350, so x 345 is surely inside both boxes; the
    // answer 2 shows the confirm box is tested first.
    ASSERT_GT(measure_text_width(label), 110);
    point_at(345, 260);
    click_at(345, 260);
    EXPECT_EQ(run_dialog(label), 2);
    EXPECT_EQ(heard(), click_level);
}

struct answer_case {
    const char* what;
    int x, y;
    bool by_pad;
    int answer;
    int sound;
};

TEST_F(confirm, AnswersWithTheirSounds)
{
    // Pad button 0 is the B1 press in the cases that answer by pad.
    const size_t pad = plug_pad();
    const answer_case cases[] = {
        {"left click on Delete", 250, 260, false, 2, click_level},
        {"left click on Cancel", 350, 260, false, 1, abort_level},
        {"pad B1 on Delete", 250, 260, true, 2, click_level},
        {"pad B1 on Cancel", 350, 260, true, 1, abort_level},
    };
    for (const answer_case& c : cases) {
        point_at(c.x, c.y);
        if (c.by_pad)
            set_button(pad, 0, true);
        else
            click_at(c.x, c.y);
        EXPECT_EQ(run_dialog("Delete"), c.answer) << c.what;
        EXPECT_EQ(heard(), c.sound) << c.what;
        // The button is released before the hover-only run, so that run sees the pointer over a
        // button with no press.
        set_button(pad, 0, false);
        pad_button_hits(0, 0);
        // Hovering alone answers nothing.
        EXPECT_EQ(run_dialog("Delete"), 0) << c.what;
        EXPECT_EQ(heard(), 0) << c.what;
    }
}

TEST_F(confirm, PressesAwayFromTheButtonsDoNotActLater)
{
    const size_t pad = plug_pad();
    // Both a mouse click and a held pad button are made outside either box, and neither may
    // answer.
    click_at(100, 100);
    set_button(pad, 0, true);
    EXPECT_EQ(run_dialog("Delete"), 0);
    set_button(pad, 0, false);
    // The pointer reaches the button with no new press.
    point_at(250, 260);
    // Moving onto either button afterwards still gives 0 and no sound: the earlier presses are not
    // stored and applied later.
    EXPECT_EQ(run_dialog("Delete"), 0);
    point_at(350, 260);
    EXPECT_EQ(run_dialog("Delete"), 0);
    EXPECT_EQ(heard(), 0);
}

// --- the three screens over real game folders ---

class confirm_screens : public confirm {
protected:
    // Beta, at index 1, is the centred game, with its title and folder set by hand. The screen
    // starts at delete_confirm, so a switch to game_selection is visible after an answer.
    void SetUp() override
    {
        confirm::SetUp();
        add_game("alpha", "Alpha Run", true);
        add_game("beta", "Beta Blocks", true);
        add_game("gamma", "Gamma Maze", false);
        settings.cur_game = 1;
        rebuild_game_library();
        ASSERT_EQ(game_count, 3);
        cur_title = "Beta Blocks";
        cur_folder = "beta";
        current_screen = delete_confirm;
    }

    // Searches the current game_list by folder and returns null when the folder is absent; the
    // pointer refers into game_list, so it is only good until the list is rebuilt.
    const game_tag* game_named(const std::string& folder) const
    {
        for (const game_tag& game : game_list)
            if (game.folder == folder)
                return &game;
        return nullptr;
    }

    // Clicks on the button row at the given x, then draws one frame of the screen: 250 falls in
    // the confirm box and 350 in Cancel.
    void answer(void (*screen)(), int x)
    {
        click_at(x, 260);
        reset_draw_state();
        screen();
    }
};

TEST_F(confirm_screens, QuestionsNameTheCentredGame)
{
    struct question_case {
        void (*screen)();
        const char* question;
        const char* label;
    };
    const question_case cases[] = {
        {delete_confirm_screen, "Delete Beta Blocks from Arcade?", "Delete"},
        {update_confirm_screen, "Update The Game Directory?", "Update"},
        {reset_score_confirm_screen, "Reset Top Score For Beta Blocks?", "Reset"},
    };
    // A pointer far from both boxes keeps every button unlit in the expected drawings.
    point_at(600, 60);
    for (const question_case& c : cases) {
        reset_draw_state();
        c.screen();
        EXPECT_EQ(differences(snapshot(), dialog_drawing(c.question, c.label, 0)), 0) << c.question;
        EXPECT_EQ(current_screen, delete_confirm) << "no answer, no switch";
    }
    // With no game centred the title is simply empty.
    cur_title.clear();
    reset_draw_state();
    delete_confirm_screen();
    // The empty title leaves two spaces between the words around it.
    EXPECT_EQ(differences(snapshot(), dialog_drawing("Delete  from Arcade?", "Delete", 0)), 0);
}

TEST_F(confirm_screens, UpdateSetsHint8EveryFrameAndTheOthersNone)
{
    point_at(600, 60);
    hint_index = 0;
    update_confirm_screen();
    EXPECT_EQ(hint_index, 8);
    hint_index = 0;
    delete_confirm_screen();
    reset_score_confirm_screen();
    EXPECT_EQ(hint_index, 0);
}

TEST_F(confirm_screens, CancelChangesNothingButTheScreen)
{
    void (*const screens[])() = {delete_confirm_screen, update_confirm_screen, reset_score_confirm_screen};
    for (auto screen : screens) {
        // Each Cancel switches to game_selection, so the screen and centred index are reset before
        // every screen is tried.
        current_screen = delete_confirm;
        settings.cur_game = 1;
        answer(screen, 350);
        EXPECT_EQ(current_screen, game_selection);
        EXPECT_EQ(heard(), abort_level);
        EXPECT_EQ(settings.cur_game, 1);
        EXPECT_EQ(game_count, 3);
        EXPECT_NE(file_of("beta/data/hiscore.dat"), "<missing>");
        EXPECT_NE(file_of("beta/data/info.dat"), "<missing>");
    }
}

TEST_F(confirm_screens, DeleteRemovesTheFolderAndRescansFromTheFirstGame)
{
    // A file two folders deep means only a recursive removal can make the beta folder vanish.
    fixture::write_bytes(root / "beta/nested/deeper/file.bin", "x");
    answer(delete_confirm_screen, 250);
    EXPECT_EQ(current_screen, game_selection);
    EXPECT_EQ(heard(), click_level);
    EXPECT_FALSE(fixture::fs::exists(root / "beta"));
    EXPECT_EQ(game_count, 2);
    EXPECT_EQ(game_named("beta"), nullptr);
    // After the rescan the first game is centred, not the game that followed the deleted one.
    EXPECT_EQ(settings.cur_game, 0);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(confirm_screens, FailedDeletionWarnsAndKeepsTheList)
{
    // No game centred since start-up: the deletion fails on the empty name.
    cur_folder.clear();
    answer(delete_confirm_screen, 250);
    EXPECT_EQ(current_screen, game_selection);
    ASSERT_EQ(boxes.size(), 1u);
    // The empty folder name shows up as nothing between the quotes.
    EXPECT_EQ(boxes[0], "Delete Failed ... Please delete the '' game folder manually.");
    EXPECT_EQ(game_count, 3);
    EXPECT_EQ(settings.cur_game, 1);
    // The failure must not touch the other game folders, even though the empty name refers to no
    // game folder.
    EXPECT_TRUE(fixture::fs::exists(root / "alpha"));
    EXPECT_TRUE(fixture::fs::exists(root / "beta"));
}

TEST_F(confirm_screens, ResetClearsTheScoreAndKeepsTheGameCentred)
{
    ASSERT_NE(game_named("beta"), nullptr);
    ASSERT_NE(game_named("beta")->b_sc, "Top Score Unavailable");
    ASSERT_NE(file_of("beta/data/initials.dat"), "<missing>") << "the scan made the initials file";
    answer(reset_score_confirm_screen, 250);
    EXPECT_EQ(current_screen, game_selection);
    EXPECT_EQ(heard(), click_level);
    EXPECT_EQ(file_of("beta/data/hiscore.dat"), "<missing>");
    EXPECT_EQ(file_of("beta/data/initials.dat"), "<missing>");
    // Alpha's score file survives, so only the centred game's files are removed.
    EXPECT_NE(file_of("alpha/data/hiscore.dat"), "<missing>") << "only the centred game";
    ASSERT_NE(game_named("beta"), nullptr);
    EXPECT_EQ(game_named("beta")->b_sc, "Top Score Unavailable");
    EXPECT_EQ(settings.cur_game, 1);
    // The reset must leave the start folder current, whatever folder its file removal worked in.
    EXPECT_EQ(current_dir(), start_dir);
}

TEST_F(confirm_screens, UpdateRescansFromTheFirstGame)
{
    // Delta is created on disk after the fixture's scan, so only a fresh scan can bring the count
    // to 4.
    add_game("delta", "Delta Drift", false);
    answer(update_confirm_screen, 250);
    EXPECT_EQ(current_screen, game_selection);
    EXPECT_EQ(heard(), click_level);
    EXPECT_EQ(settings.cur_game, 0);
    EXPECT_EQ(game_count, 4);
    EXPECT_NE(game_named("delta"), nullptr);
    // The first game of the new scan stands at the centre.
    ASSERT_FALSE(game_list.empty());
    // An x of 320 is the screen's centre, where the first game stands after the rescan.
    EXPECT_EQ(game_list.front().x, 320);
}

}  // namespace
