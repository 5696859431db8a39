// The confirmation screens: delete, update the game directory, reset a score.
#pragma once

void delete_confirm_screen();
void update_confirm_screen();
void reset_score_confirm_screen();
