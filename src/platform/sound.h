// Sound: Ogg Vorbis sounds mixed on any number of channels in the background.
// Channel operations are safe against the mixer. With no sound device every
// operation still works and nothing is heard.
#pragma once
#include <memory>
#include <string>

struct sound_tag;
using sound_handle = std::shared_ptr<sound_tag>;
struct channel_tag;
// A channel the program lets go of plays on to the end of its sound (a looping
// one until it is stopped or the program ends).
using channel_handle = std::shared_ptr<channel_tag>;

// flags 1 looping, 0 one-shot. nullptr when the file is missing or does not decode.
sound_handle load_sound(const std::string& path, int flags);
// As load_sound, but only the file is opened now; it is decoded in the
// background, in load order. Everything that needs the sound's samples waits
// for them (a sound not yet begun is decoded at once by the caller), so the
// sound plays whole when it is due. nullptr when the file cannot be opened; a
// file that does not decode gives a sound that plays as silence.
sound_handle load_sound_in_background(const std::string& path, int flags);
// 1 once the sound's decoding has ended (also for nullptr); never waits.
int sound_is_decoded(const sound_handle& sound);
// Returns when every sound loaded so far is decoded, decoding on the caller's
// thread what has not begun.
void finish_sound_decoding();
channel_handle allocate_channel();
// With no channel: a new channel, the sound prepared on it from its beginning,
// paused. A null sound gives a channel that never plays.
channel_handle cue_sound(const sound_handle& sound, const channel_handle& channel = nullptr);
// 0.0 silent .. 1.0 the sound's own level; applies at once.
void set_channel_volume(const channel_handle& channel, float volume);
void resume_channel(const channel_handle& channel);
// 1 while playing: not paused, not stopped, not at the end of its sound.
int is_channel_playing(const channel_handle& channel);
void stop_channel(const channel_handle& channel);

// Mixes `frames` stereo frames of 16-bit samples at 44100 Hz into `out`, as
// the audio callback does. Tests call it directly with no device open.
void mix_audio(short* out, int frames);
// Opens the audio device (or none) and starts background mixing. The first
// sound operation opens it when nobody has. With no device a silent pacer
// mixes into nothing at the device's rate, so sounds still end on time.
void open_audio();
// Closes the device and ends every channel.
void close_audio();

// A sound from `frames` stereo frames of 16-bit samples at 44100 Hz; flags as
// load_sound. nullptr for no frames.
sound_handle sound_from_frames(const short* samples, int frames, int flags);
// Length of a sound in frames at 44100 Hz, once it is decoded; 0 for no sound.
int sound_frame_count(const sound_handle& sound);
// Tests: 1 keeps the background decoder from beginning another sound (sounds
// loaded meanwhile wait their turn), 0 lets it go on.
void hold_sound_decoding(int on);
// Tests: 1 makes every attempt to start the decoder thread fail, as it does
// when the process may make no more threads.
void refuse_sound_threads(int on);
// 1: the device (or the pacer) plays silence and moves no channel, so only
// mix_audio does; tests use it to check the mixer's output exactly. 0: normal.
void set_manual_mixing(int on);
