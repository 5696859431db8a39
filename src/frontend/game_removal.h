// Deleting a game's folder and clearing its top score.
#pragma once

void delete_game_folder();
void clear_top_score();
