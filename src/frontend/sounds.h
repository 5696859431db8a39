// Sound effects and music.
#pragma once
#include "platform/sound.h"

extern channel_handle music_channel;
extern sound_handle music_sound, intro_sound, click_sound, abort_sound, alert_sound, select_sound;

void start_music();
void play_effect(const sound_handle& sound);
// play_effect's work, giving the effect's channel to a caller that wants to
// follow it (the launcher itself keeps none).
channel_handle start_effect(const sound_handle& sound);
void stop_music();
