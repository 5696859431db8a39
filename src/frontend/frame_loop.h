// The frame loop, the screen dispatch and deactivation.
#pragma once

enum screen_tag {
    game_selection,
    main_menu,
    delete_confirm,
    update_confirm,
    settings_pages,
    initials_entry,
    reset_score_confirm,
};

extern screen_tag current_screen;
extern int quit_requested;
extern int close_requested;
extern int awaiting_reactivation;

// Runs passes until one ends with quit_requested or close_requested set.
void run_frame_loop();
// One pass of the loop.
void frame_pass();
void handle_suspend(int restart_music);
