// Sound effects and music.
//
// Every sound starts on a fresh channel that the audio layer prepares paused;
// the volume is set before the channel is resumed, so no part of a sound is
// heard at another volume.
#include "frontend/sounds.h"

#include "settings/settings.h"

channel_handle music_channel;
sound_handle music_sound, intro_sound, click_sound, abort_sound, alert_sound, select_sound;

// The previous music channel is let go of, not stopped: every caller has
// stopped it already, so the music always starts from its beginning.
void start_music()
{
    music_channel = cue_sound(music_sound);
    set_channel_volume(music_channel, settings.mus_vol);
    resume_channel(music_channel);
}

channel_handle start_effect(const sound_handle& sound)
{
    channel_handle channel = cue_sound(sound);
    set_channel_volume(channel, settings.snd_vol);
    resume_channel(channel);
    return channel;
}

// The effect's channel is not kept; it plays to the end of its sound.
void play_effect(const sound_handle& sound)
{
    start_effect(sound);
}

void stop_music()
{
    if (is_channel_playing(music_channel) == 1)
        stop_channel(music_channel);
}
