// The confirmation screens: delete, update the game directory, reset a score.
#pragma once
#include <string>

// Draws the question with a confirm button labelled `label` and "Cancel", and
// reads a press on either. 0: no answer in this frame, 1: Cancel, 2: confirm.
int confirm_dialog(const std::string& question, const std::string& label);

void delete_confirm_screen();
void update_confirm_screen();
void reset_score_confirm_screen();
