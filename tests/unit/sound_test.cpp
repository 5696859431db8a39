// Sound: the mixer's output for known inputs, decoding of the shipped sounds,
// broken files, rate and channel conversion, and the device and no-device
// paths in the background.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "folder_fixture.h"
#include "platform/embedded.h"
#include "platform/sound.h"

namespace {

// Used by sine to turn a frequency and a sample index into a phase angle in radians.
constexpr double pi = 3.14159265358979323846;

// Builds interleaved stereo samples, left at even and right at odd indexes, so three frames give
// six shorts. The size is computed in size_t before the int frame count can overflow the doubling.
std::vector<short> constant_frames(short left, short right, int frames)
{
    std::vector<short> samples(2 * static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        samples[2 * f] = left;
        samples[2 * f + 1] = right;
    }
    return samples;
}

// Frame f holds f on the left and -f on the right: shows where a channel is.
std::vector<short> ramp_frames(int frames)
{
    // The values stay exact up to 32768 frames; the tests here use at most 100.
    std::vector<short> samples(2 * static_cast<size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        samples[2 * f] = static_cast<short>(f);
        samples[2 * f + 1] = static_cast<short>(-f);
    }
    return samples;
}

// The tests below pass flags 1 for sounds that loop and 0 for one-shots; the samples vector only
// has to live through the sound_from_frames call.
sound_handle constant_sound(short left, short right, int frames, int flags = 0)
{
    const auto samples = constant_frames(left, right, frames);
    return sound_from_frames(samples.data(), frames, flags);
}

// The volume is set while the cued channel is still paused, so the very first mixed frame is
// already at that volume.
channel_handle start(const sound_handle& sound, float volume = 1.0f)
{
    const channel_handle channel = cue_sound(sound);
    set_channel_volume(channel, volume);
    resume_channel(channel);
    return channel;
}

// Filled with 12345 beforehand so that a sample mix_audio failed to write shows up in the exact
// comparisons and in all_silent.
std::vector<short> mix(int frames)
{
    std::vector<short> out(2 * static_cast<size_t>(frames), 12345);
    mix_audio(out.data(), frames);
    return out;
}

// True also for an empty vector, since all_of holds vacuously.
bool all_silent(const std::vector<short>& out)
{
    return std::all_of(out.begin(), out.end(), [](short s) { return s == 0; });
}

// Every channel starts from nothing; only mix_audio moves them.
class mixer_test : public ::testing::Test {
  protected:
    // Manual mixing keeps any device callback from moving the channels, and close_audio drops
    // whatever a previous test left playing.
    void SetUp() override
    {
        set_manual_mixing(1);
        close_audio();
    }
    // Closing before leaving manual mode keeps a channel from this test from being mixed by the
    // device once the next test starts.
    void TearDown() override
    {
        close_audio();
        set_manual_mixing(0);
    }
};

// Sound a lasts 100 frames and b 300, so frames 0 to 99 sum both (1000 + 300 = 1300 left, -2000 +
// 400 = -1600 right), frames 100 to 299 hold b alone and frames 300 to 399 are silence.
TEST_F(mixer_test, two_channels_sum_and_a_finished_one_drops_out)
{
    const auto a = start(constant_sound(1000, -2000, 100));
    const auto b = start(constant_sound(300, 400, 300));
    const auto out = mix(400);
    for (int f = 0; f < 400; ++f) {
        const short left = f < 100 ? 1300 : f < 300 ? 300 : 0;
        const short right = f < 100 ? -1600 : f < 300 ? 400 : 0;
        ASSERT_EQ(out[2 * f], left) << "frame " << f;
        ASSERT_EQ(out[2 * f + 1], right) << "frame " << f;
    }
    EXPECT_EQ(is_channel_playing(a), 0);
    EXPECT_EQ(is_channel_playing(b), 0);
}

// The cases expect the volume to be held to the range 0 to 1: 1.5 plays as 1.0 and -1.0 as
// silence, while 0.25 of 20000 gives 5000.
TEST_F(mixer_test, volume_scales_the_samples)
{
    struct case_tag {
        float volume;
        short expected_left, expected_right;
    };
    const case_tag cases[] = {
        {1.0f, 20000, -20000}, {0.5f, 10000, -10000}, {0.25f, 5000, -5000},
        {0.0f, 0, 0},          {1.5f, 20000, -20000}, {-1.0f, 0, 0},
    };
    for (const auto& c : cases) {
        // Each sound has 10 frames but only one is mixed, so without closing, the nine frames left
        // from the previous case would add to this one's sample.
        close_audio();
        start(constant_sound(20000, -20000, 10), c.volume);
        const auto out = mix(1);
        EXPECT_EQ(out[0], c.expected_left) << "volume " << c.volume;
        EXPECT_EQ(out[1], c.expected_right) << "volume " << c.volume;
    }
}

// Index 18 is the left sample of frame 9, the last of the ten mixed.
TEST_F(mixer_test, a_volume_change_applies_at_once_while_playing)
{
    const auto channel = start(constant_sound(8000, 8000, 100));
    EXPECT_EQ(mix(10)[18], 8000);
    set_channel_volume(channel, 0.5f);
    const auto out = mix(10);
    // Half of 8000 is 4000 on the first frame after the change, so no ramp to the new volume is
    // expected.
    EXPECT_EQ(out[0], 4000) << "the very next frame is at the new volume";
    set_channel_volume(channel, 0.0f);
    EXPECT_TRUE(all_silent(mix(10)));
    EXPECT_EQ(is_channel_playing(channel), 1) << "a silent channel still plays";
}

// The ramp's left sample equals its frame index, so out[2 * f] == f proves playback began at frame
// 0 even though 20 frames were mixed while the channel was paused.
TEST_F(mixer_test, a_cued_channel_is_paused_and_silent_until_resumed_from_the_start)
{
    const auto ramp = ramp_frames(50);
    const auto sound = sound_from_frames(ramp.data(), 50, 0);
    const auto channel = cue_sound(sound);
    EXPECT_EQ(is_channel_playing(channel), 0);
    EXPECT_TRUE(all_silent(mix(20)));
    resume_channel(channel);
    EXPECT_EQ(is_channel_playing(channel), 1);
    const auto out = mix(50);
    for (int f = 0; f < 50; ++f)
        ASSERT_EQ(out[2 * f], f) << "resumed from its first frame";
}

TEST_F(mixer_test, a_stopped_channel_ends_for_good)
{
    // Flags 1 makes the sound loop, so the channel could only end through stop_channel, never by
    // running out of frames.
    const auto channel = start(constant_sound(500, 500, 1000, 1));
    mix(10);
    stop_channel(channel);
    EXPECT_EQ(is_channel_playing(channel), 0);
    EXPECT_TRUE(all_silent(mix(100)));
    resume_channel(channel);
    EXPECT_EQ(is_channel_playing(channel), 0) << "resume does not undo a stop";
    EXPECT_TRUE(all_silent(mix(100)));
}

// A cued channel is paused rather than playing, so the test expects stop to leave it alone and
// resume to start it; the two last calls only have to return on a null handle and on a freshly
// allocated one.
TEST_F(mixer_test, stop_does_nothing_to_a_channel_that_does_not_play)
{
    const auto paused = cue_sound(constant_sound(700, 700, 10));
    stop_channel(paused);
    resume_channel(paused);
    EXPECT_EQ(is_channel_playing(paused), 1) << "the paused channel was not stopped";
    EXPECT_EQ(mix(1)[0], 700);
    stop_channel(nullptr);
    stop_channel(allocate_channel());
}

// The pieces add up to 1000 frames, ten passes of the 100-frame ramp, and the piece covering
// frames 37 to 286 holds the wraps at frames 100 and 200.
TEST_F(mixer_test, a_looping_sound_wraps_without_a_gap)
{
    const auto ramp = ramp_frames(100);
    const auto channel = start(sound_from_frames(ramp.data(), 100, 1));
    // Mixed in odd-sized pieces so that the wrap falls inside a piece.
    std::vector<short> out;
    for (int piece : {37, 250, 13, 700}) {
        const auto part = mix(piece);
        out.insert(out.end(), part.begin(), part.end());
    }
    for (size_t f = 0; f < out.size() / 2; ++f) {
        ASSERT_EQ(out[2 * f], static_cast<short>(f % 100)) << "frame " << f;
        ASSERT_EQ(out[2 * f + 1], static_cast<short>(-static_cast<int>(f % 100))) << "frame " << f;
    }
    EXPECT_EQ(is_channel_playing(channel), 1);
}

// After 63 frames the channel is on its last frame, so mix(2) yields that frame (100) and then
// silence, and the channel must have stopped by then.
TEST_F(mixer_test, a_one_shot_plays_exactly_its_length)
{
    const auto channel = start(constant_sound(100, 100, 64));
    mix(63);
    EXPECT_EQ(is_channel_playing(channel), 1);
    const auto out = mix(2);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(is_channel_playing(channel), 0) << "at the end of its sound";
}

// The caller's handle goes out of scope while the channel plays, and the weak pointer shows
// whether anything else still owns it.
TEST_F(mixer_test, a_let_go_channel_plays_to_its_end_and_is_then_released)
{
    std::weak_ptr<channel_tag> watch;
    {
        const auto channel = start(constant_sound(900, -900, 200));
        watch = channel;
    }
    ASSERT_FALSE(watch.expired()) << "the mixer holds a playing channel";
    const auto out = mix(300);
    // Frame 199 is the sound's last, frame 200 the first after it ends.
    EXPECT_EQ(out[2 * 199], 900);
    EXPECT_EQ(out[2 * 199 + 1], -900);
    EXPECT_EQ(out[2 * 200], 0);
    allocate_channel(); // the program thread releases what the mixer let go
    EXPECT_TRUE(watch.expired()) << "a finished channel is not kept";
}

// A 10-frame loop is still at 50 on frame 999, so a let-go looping channel keeps playing and stays
// owned until close_audio releases it.
TEST_F(mixer_test, a_let_go_looping_channel_plays_until_audio_closes)
{
    std::weak_ptr<channel_tag> watch;
    {
        const auto channel = start(constant_sound(50, 50, 10, 1));
        watch = channel;
    }
    const auto out = mix(1000);
    EXPECT_EQ(out[2 * 999], 50);
    EXPECT_FALSE(watch.expired());
    close_audio();
    EXPECT_TRUE(watch.expired());
    EXPECT_TRUE(all_silent(mix(10)));
}

// The full sum is 30000 + 30000 - 1000 = 59000, held to 32767, and -59000, held to -32768;
// clamping after each addition would instead give 32767 - 1000 = 31767.
TEST_F(mixer_test, the_mix_is_clamped_to_16_bits)
{
    start(constant_sound(30000, -30000, 10));
    start(constant_sound(30000, -30000, 10));
    start(constant_sound(-1000, 1000, 10));
    const auto out = mix(1);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
}

// Forty frames into the ramp, cueing a new sound onto the same channel returns that channel,
// pauses it and rewinds it, so the first frame after resume is ramp value 0 rather than 40.
TEST_F(mixer_test, cue_on_a_playing_channel_starts_its_new_sound_paused_from_the_beginning)
{
    const auto ramp = ramp_frames(100);
    const auto channel = start(sound_from_frames(ramp.data(), 100, 0));
    mix(40);
    EXPECT_EQ(cue_sound(sound_from_frames(ramp.data(), 100, 0), channel), channel);
    EXPECT_EQ(is_channel_playing(channel), 0);
    EXPECT_TRUE(all_silent(mix(10)));
    resume_channel(channel);
    EXPECT_EQ(mix(1)[0], 0) << "from the first frame again";
}

// Cueing no sound still yields a channel, but one that never plays; the null and empty cases must
// neither play nor add anything to the mix.
TEST_F(mixer_test, no_sound_and_no_channel_are_safe)
{
    const auto empty = cue_sound(nullptr);
    ASSERT_NE(empty, nullptr);
    resume_channel(empty);
    EXPECT_EQ(is_channel_playing(empty), 0);
    set_channel_volume(nullptr, 0.5f);
    resume_channel(nullptr);
    EXPECT_EQ(is_channel_playing(nullptr), 0);
    EXPECT_EQ(is_channel_playing(allocate_channel()), 0);
    EXPECT_TRUE(all_silent(mix(10)));
    EXPECT_EQ(sound_from_frames(nullptr, 10, 0), nullptr);
    EXPECT_EQ(sound_frame_count(nullptr), 0);
}

// ---- Decoding ---------------------------------------------------------------

// Starts the sound at full volume on a channel of its own and mixes `frames`
// frames of it.
std::vector<short> played_frames(const sound_handle& sound, int frames)
{
    // The channel is stopped afterwards so that a looping sound does not add to the mixes of later
    // checks.
    const auto channel = cue_sound(sound);
    resume_channel(channel);
    auto out = mix(frames);
    stop_channel(channel);
    return out;
}

// Mixes a whole sound at full volume on one channel: its frames, exactly.
std::vector<short> decoded_frames(const sound_handle& sound)
{
    // The sound's own frame count is mixed, so a one-shot yields every frame and nothing past its
    // end.
    return played_frames(sound, sound_frame_count(sound));
}

std::vector<unsigned char> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string temp_path(const std::string& name)
{
    // The process id in the name keeps test processes running at the same time from sharing a
    // file.
    return ::testing::TempDir() + "sound_test_" + std::to_string(getpid()) + "_" + name;
}

void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Encodes planar float channels as an Ogg Vorbis file.
std::vector<unsigned char> encode_vorbis(const std::vector<std::vector<float>>& channels, long rate)
{
    // Every finished Ogg page, header then body, is appended to bytes as it is produced, giving
    // the whole file in memory.
    std::vector<unsigned char> bytes;
    const auto keep = [&bytes](const ogg_page& page) {
        bytes.insert(bytes.end(), page.header, page.header + page.header_len);
        bytes.insert(bytes.end(), page.body, page.body + page.body_len);
    };
    vorbis_info info;
    vorbis_info_init(&info);
    // Variable bit rate at quality 0.5 of libvorbis; EXPECT rather than ASSERT, since an ASSERT
    // cannot return from a function that returns a value.
    EXPECT_EQ(vorbis_encode_init_vbr(&info, static_cast<int>(channels.size()), rate, 0.5f), 0);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);
    ogg_packet header, comments, codebooks;
    // The three Vorbis header packets go into the stream first and are flushed onto pages of their
    // own before any audio packet follows.
    vorbis_analysis_headerout(&dsp, &comment, &header, &comments, &codebooks);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &comments);
    ogg_stream_packetin(&stream, &codebooks);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page))
        keep(page);
    // All channels are taken to hold as many samples as channel 0.
    const size_t frames = channels[0].size();
    // Pieces of the sound, then an empty piece that ends the stream.
    for (size_t at = 0;; at += 1024) {
        // With 2500 frames the pieces are 1024, 1024 and 452, then 0 once at passes the end; the
        // inner min keeps frames - at from wrapping below zero.
        const size_t n = std::min<size_t>(1024, frames - std::min(at, frames));
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (size_t c = 0; c < channels.size(); ++c)
                std::copy(channels[c].begin() + static_cast<long>(at), channels[c].begin() + static_cast<long>(at + n),
                          buffer[c]);
        }
        // Writing zero frames tells the encoder the stream has ended, so its last blocks and
        // packets come out of the loop below.
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page))
                    keep(page);
            }
        }
        // The empty piece has been written and its last packets paged, so the stream is complete.
        if (n == 0)
            break;
    }
    // Flushes the final partial page, which pageout holds back until it is full.
    while (ogg_stream_flush(&stream, &page))
        keep(page);
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return bytes;
}

// The sample count is truncated, so 0.2 seconds at 44100 Hz gives 8820 samples, the frame count
// the embedded-file test expects.
std::vector<float> sine(double hz, long rate, double seconds, float level)
{
    std::vector<float> wave(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = level * static_cast<float>(std::sin(2.0 * pi * hz * double(i) / rate));
    return wave;
}

// Rising zero crossings a second of one side, over the middle of the sound.
double measured_hz(const std::vector<short>& out, int side)
{
    // Only the middle 80% is counted, skipping the first and last tenth of the frames.
    const size_t frames = out.size() / 2, from = frames / 10, to = frames - frames / 10;
    int crossings = 0;
    for (size_t f = from + 1; f < to; ++f)
        if (out[2 * (f - 1) + side] < 0 && out[2 * f + side] >= 0)
            ++crossings;
    // The rate assumes output at 44100 frames a second: 44100 frames span 35280 counted frames,
    // where a 441 Hz tone crosses about 352 or 353 times, giving 440.0 or 441.3 Hz.
    return crossings * 44100.0 / double(to - from);
}

int peak(const std::vector<short>& out, int side)
{
    int loudest = 0;
    for (size_t f = 0; f < out.size() / 2; ++f)
        loudest = std::max(loudest, std::abs(static_cast<int>(out[2 * f + side])));
    return loudest;
}

// Inherits manual mixing, so every decoded sound is heard only through mix.
class decoding_test : public mixer_test {};

TEST_F(decoding_test, every_shipped_sound_decodes_under_its_name)
{
    struct case_tag {
        const char* name;
        int flags;
        double shortest, longest; // seconds
    };
    const case_tag cases[] = {
        {"vx_arcade1.ogg", 1, 20.0, 40.0}, {"vx_intro.ogg", 0, 1.0, 2.0},   {"click_button.ogg", 0, 0.01, 0.3},
        {"abort_error.ogg", 0, 0.1, 1.0},  {"alert_open.ogg", 0, 0.2, 1.5}, {"game_select.ogg", 0, 0.03, 0.4},
    };
    // Relative to the current folder, with the "\" separator the launcher uses.
    char* previous = getcwd(nullptr, 0);
    const std::string config = VEXA_CONFIG_DIR;
    ASSERT_EQ(chdir((config + "/..").c_str()), 0);
    for (const auto& c : cases) {
        const auto sound = load_sound(std::string("Config\\") + c.name, c.flags);
        ASSERT_NE(sound, nullptr) << c.name;
        // Frame counts are at the 44100 Hz mixing rate, so a 44100-frame sound is one second.
        const double seconds = sound_frame_count(sound) / 44100.0;
        EXPECT_GE(seconds, c.shortest) << c.name;
        EXPECT_LE(seconds, c.longest) << c.name;
        const auto out = decoded_frames(sound);
        // Peaks above 4000 and below the 16-bit limit show that each sound is loud enough and not
        // clipped.
        EXPECT_GT(std::max(peak(out, 0), peak(out, 1)), 4000) << c.name << " is audible";
        EXPECT_LT(std::max(peak(out, 0), peak(out, 1)), 32767) << c.name << " does not clip";
    }
    // Restores the folder the test process started in, for the tests that follow.
    ASSERT_EQ(chdir(previous), 0);
    std::free(previous);
}

TEST_F(decoding_test, the_music_loop_wraps_without_a_click)
{
    // Flags 1 loads the music as a loop.
    const auto music = load_sound(std::string(VEXA_CONFIG_DIR) + "/vx_arcade1.ogg", 1);
    ASSERT_NE(music, nullptr);
    const auto out = decoded_frames(music);
    const size_t frames = out.size() / 2;
    // The step from the last frame to the first must look like a step inside
    // the music: no larger than what 99% of the steps stay under. A note cut
    // off at the wrap jumps by about its level, well above that.
    for (int side = 0; side < 2; ++side) {
        std::vector<int> steps;
        for (size_t f = 1; f < frames; ++f)
            steps.push_back(std::abs(out[2 * f + side] - out[2 * (f - 1) + side]));
        std::sort(steps.begin(), steps.end());
        // The 99th-percentile step: with 1,000,000 steps this is the one at index 990000 after
        // sorting.
        const int usual = steps[steps.size() * 99 / 100];
        // The jump from the loop's last frame back to its first, on this side.
        const int wrap = std::abs(out[side] - out[2 * (frames - 1) + side]);
        EXPECT_LE(wrap, usual) << "side " << side;
    }
    // No silence padded at either end: that would be a gap at every repeat.
    const auto level = [&out](size_t from, size_t count) {
        int loudest = 0;
        for (size_t f = from; f < from + count; ++f)
            loudest = std::max(loudest, std::abs(static_cast<int>(out[2 * f])));
        return loudest;
    };
    // The left side of the first and last 64 frames must exceed 16, so neither end is padded with
    // silence.
    EXPECT_GT(level(0, 64), 16) << "the loop starts with sound";
    EXPECT_GT(level(frames - 64, 64), 16) << "the loop ends with sound";
    // Played on through the wrap, the second pass is the first again.
    const auto channel = cue_sound(music);
    resume_channel(channel);
    // Stops five frames before the end, so across holds the last five frames of the loop and then
    // its first five.
    mix(static_cast<int>(frames) - 5);
    const auto across = mix(10);
    for (int f = 0; f < 10; ++f) {
        // For f 0 to 4 the source is frames - 5 to frames - 1; for 5 to 9 the modulo wraps it to 0
        // to 4.
        const size_t source = (frames - 5 + static_cast<size_t>(f)) % frames;
        ASSERT_EQ(across[2 * f], out[2 * source]) << "frame " << f << " across the wrap";
    }
}

struct broken_file_tag {
    const char* what;
    std::vector<unsigned char> bytes;
};

// Files that must not decode: empty, not Ogg, cut short at many places, and
// damaged, made from the intact file `good`.
std::vector<broken_file_tag> broken_files(const std::vector<unsigned char>& good)
{
    // The first three need no intact file: no bytes, 5000 bytes of one value, and only the four
    // bytes of an Ogg page's capture pattern.
    std::vector<broken_file_tag> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"not Ogg at all", std::vector<unsigned char>(5000, 0x5a)});
    cases.push_back({"only the capture pattern", {'O', 'g', 'g', 'S'}});
    // Cuts after 30 bytes, a tenth, a half, and all but the last byte of the intact file.
    std::vector<size_t> cuts = {30, good.size() / 10, good.size() / 2, good.size() - 1};
    // Cut exactly where a page begins, so that every page left is whole.
    for (size_t at = good.size() / 2; at + 4 < good.size(); ++at)
        if (std::equal(good.begin() + static_cast<long>(at), good.begin() + static_cast<long>(at) + 4, "OggS")) {
            cuts.push_back(at);
            break;
        }
    // Four fixed cuts plus the one found on a page start make five; fewer means no page begins in
    // the second half.
    EXPECT_EQ(cuts.size(), 5u) << "a page starts in the second half";
    for (size_t cut : cuts)
        cases.push_back({"truncated", std::vector<unsigned char>(good.begin(), good.begin() + static_cast<long>(cut))});
    auto flipped = good;
    // Inverts every bit of the middle byte, leaving the length unchanged.
    flipped[good.size() / 2] ^= 0xff;
    cases.push_back({"a damaged byte in the middle", flipped});
    auto headerless = good;
    // Zeroes 32 bytes from offset 28, early in the file, so that the stream's opening data is
    // damaged while the rest stays intact.
    std::fill(headerless.begin() + 28, headerless.begin() + 60, 0);
    cases.push_back({"a damaged header", headerless});
    return cases;
}

// Long enough that most cuts fall among the audio pages, past the headers.
std::vector<unsigned char> intact_intro()
{
    // Reads the intro from the config folder; a missing file gives an empty vector, which the
    // callers' size checks reject.
    return read_bytes(std::string(VEXA_CONFIG_DIR) + "/vx_intro.ogg");
}

TEST_F(decoding_test, broken_truncated_or_missing_files_give_no_sound)
{
    const auto good = intact_intro();
    ASSERT_GT(good.size(), 10000u);
    for (const auto& c : broken_files(good)) {
        const std::string path = temp_path("broken.ogg");
        write_bytes(path, c.bytes);
        // Each damaged file must fail both as a one-shot and as a loop.
        EXPECT_EQ(load_sound(path, 0), nullptr) << c.what << ", " << c.bytes.size() << " bytes";
        EXPECT_EQ(load_sound(path, 1), nullptr) << c.what << ", looping";
        std::remove(path.c_str());
    }
    // A file that does not exist, an empty path and a folder must all give no sound.
    EXPECT_EQ(load_sound(temp_path("missing.ogg"), 0), nullptr);
    EXPECT_EQ(load_sound("", 0), nullptr);
    EXPECT_EQ(load_sound(::testing::TempDir(), 0), nullptr) << "a folder";
    // A channel given no sound never plays, and the mixer goes on.
    const auto channel = cue_sound(load_sound(temp_path("missing.ogg"), 0));
    resume_channel(channel);
    EXPECT_EQ(is_channel_playing(channel), 0);
    EXPECT_TRUE(all_silent(mix(100)));
    // The intact file still decodes: the cases above fail for their damage.
    const std::string path = temp_path("good.ogg");
    write_bytes(path, good);
    EXPECT_NE(load_sound(path, 0), nullptr);
    std::remove(path.c_str());
}

TEST_F(decoding_test, any_rate_and_channel_count_plays_at_its_pitch)
{
    struct case_tag {
        long rate;
        int channels;
    };
    // Rates below, at and above 44100 Hz, and one, two and six channels; every channel carries the
    // same tone.
    const case_tag cases[] = {{22050, 1}, {44100, 1}, {48000, 2}, {32000, 2}, {11025, 1}, {96000, 2}, {44100, 6}};
    for (const auto& c : cases) {
        // A one-second 441 Hz sine at half level.
        std::vector<std::vector<float>> planes(static_cast<size_t>(c.channels), sine(441.0, c.rate, 1.0, 0.5f));
        const std::string path = temp_path("tone.ogg");
        write_bytes(path, encode_vorbis(planes, c.rate));
        const auto sound = load_sound(path, 0);
        std::remove(path.c_str());
        ASSERT_NE(sound, nullptr) << c.rate << " Hz, " << c.channels << " channels";
        // Whatever the source rate, one second must become 44100 frames, give or take two.
        EXPECT_NEAR(sound_frame_count(sound), 44100, 2) << c.rate << " Hz: one second stays one second";
        const auto out = decoded_frames(sound);
        for (int side = 0; side < 2; ++side) {
            EXPECT_NEAR(measured_hz(out, side), 441.0, 3.0) << c.rate << " Hz, " << c.channels << " channels";
            // Half level is about 16384 in 16-bit samples, so the conversion and any fold-down
            // must keep the level within 2500 of that.
            EXPECT_NEAR(peak(out, side), 16384, 2500) << c.rate << " Hz keeps its level";
        }
    }
}

TEST_F(decoding_test, more_than_two_channels_fold_down_to_their_sides)
{
    // Six channels in Vorbis order: front left, centre, front right, rear
    // left, rear right, low-frequency effects. A tone only front left and
    // rear left is heard on the left alone.
    std::vector<std::vector<float>> planes(6, std::vector<float>(22050, 0.0f));
    // Half a second at 44100 Hz fills exactly the 22050 samples of each zeroed channel.
    planes[0] = sine(441.0, 44100, 0.5, 0.8f);
    planes[3] = planes[0];
    const std::string path = temp_path("surround.ogg");
    write_bytes(path, encode_vorbis(planes, 44100));
    const auto sound = load_sound(path, 0);
    std::remove(path.c_str());
    ASSERT_NE(sound, nullptr);
    const auto out = decoded_frames(sound);
    // The left peak is expected above 8000 and the right below 600, with the tone at 0.8 of full
    // scale.
    EXPECT_GT(peak(out, 0), 8000);
    EXPECT_LT(peak(out, 1), 600) << "nothing leaks to the right";
}

TEST_F(decoding_test, embedded_files_load_by_name)
{
    // Static, so the bytes stay alive for the rest of the process while registered under the name.
    static const auto bytes = encode_vorbis({sine(441.0, 44100, 0.2, 0.5f)}, 44100);
    register_embedded_file("::sound_test_tone.ogg", bytes.data(), bytes.size());
    const auto sound = load_sound("::sound_test_tone.ogg", 0);
    ASSERT_NE(sound, nullptr);
    // 0.2 seconds at 44100 Hz is 8820 frames.
    EXPECT_NEAR(sound_frame_count(sound), 8820, 2);
}

// ---- Decoding in the background -----------------------------------------------

// The shipped sounds in the launcher's load order, by full path.
struct shipped_sound_tag {
    std::string path;
    int flags;
};

// The music is index 0 and loops, the intro index 1, and the effects follow from index 2.
std::vector<shipped_sound_tag> shipped_sounds()
{
    const std::string config = std::string(VEXA_CONFIG_DIR) + "/";
    return {{config + "vx_arcade1.ogg", 1},  {config + "vx_intro.ogg", 0},   {config + "click_button.ogg", 0},
            {config + "abort_error.ogg", 0}, {config + "alert_open.ogg", 0}, {config + "game_select.ogg", 0}};
}

// Mixing by hand; the decoder lets go of every hold and has nothing left over
// for the next test.
class background_decoding_test : public mixer_test {
  protected:
    // Lets go of both switches and waits out the decoder before the base class closes audio, so no
    // decoding runs on into the next test.
    void TearDown() override
    {
        refuse_sound_threads(0);
        hold_sound_decoding(0);
        finish_sound_decoding();
        mixer_test::TearDown();
    }
    // Polls the states without waiting on any sound; false after `seconds`.
    static bool all_decoded_within(const std::vector<sound_handle>& sounds, double seconds)
    {
        // Polls every 2 milliseconds until each sound reports decoded.
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!std::all_of(sounds.begin(), sounds.end(), [](const sound_handle& s) { return sound_is_decoded(s); })) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

TEST_F(background_decoding_test, a_sound_due_before_its_turn_is_decoded_then_and_plays_whole)
{
    const auto files = shipped_sounds();
    // While held, each load returns a sound at once but no decoding runs, so every sound stays
    // undecoded until it is needed.
    hold_sound_decoding(1);
    std::vector<sound_handle> sounds;
    for (const auto& file : files)
        sounds.push_back(load_sound_in_background(file.path, file.flags));
    for (size_t i = 0; i < sounds.size(); ++i) {
        ASSERT_NE(sounds[i], nullptr) << files[i].path;
        EXPECT_EQ(sound_is_decoded(sounds[i]), 0) << files[i].path << " waits its turn";
    }
    // Each effect in turn, last loaded first, as a user's clicks would need
    // them: played from its first frame to its last, as the sound decoded at
    // load time plays, and without waiting for the sounds queued before it.
    for (size_t i = files.size() - 1; i >= 2; --i) {
        // The same file loaded and decoded at once gives the frames the background sound must
        // match exactly.
        const auto at_load = decoded_frames(load_sound(files[i].path, files[i].flags));
        EXPECT_EQ(played_frames(sounds[i], static_cast<int>(at_load.size() / 2)), at_load) << files[i].path;
        EXPECT_EQ(sound_is_decoded(sounds[0]), 0) << "the music, queued first, is not waited for";
    }
    // Releasing the hold lets the background decode the music and the intro, which are then
    // compared whole.
    hold_sound_decoding(0);
    ASSERT_TRUE(all_decoded_within(sounds, 60.0)) << "the rest are decoded in the background";
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(decoded_frames(sounds[i]), decoded_frames(load_sound(files[i].path, files[i].flags)))
            << files[i].path;
}

TEST_F(background_decoding_test, the_music_started_at_once_waits_for_its_decoding_and_starts_at_its_volume)
{
    const std::string music = shipped_sounds()[0].path;
    // The whole music decoded at load time, used below as the expected samples.
    const auto whole = decoded_frames(load_sound(music, 1));
    ASSERT_FALSE(whole.empty());
    // Cued the moment it is loaded, while the decoder thread works on it:
    // paused until resumed, and from its first frame at the volume set while
    // it was paused.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto sound = load_sound_in_background(music, 1);
        const auto channel = cue_sound(sound);
        // Cueing is expected to wait until the sound is decoded.
        EXPECT_EQ(sound_is_decoded(sound), 1) << "a cued sound is decoded";
        EXPECT_EQ(is_channel_playing(channel), 0);
        set_channel_volume(channel, 0.5f);
        resume_channel(channel);
        const auto out = mix(4096);
        for (size_t s = 0; s < out.size(); ++s)
            ASSERT_EQ(out[s], static_cast<short>((whole[s] * 32768) >> 16)) << "sample " << s;
        EXPECT_EQ(is_channel_playing(channel), 1) << "the music goes on";
        stop_channel(channel);
    }
}

// Four copies of the long music are queued under the hold, so their decoding takes long enough to
// be seen in progress.
TEST_F(background_decoding_test, sounds_are_decoded_in_load_order)
{
    // Copies of the music, so that each takes a while.
    const std::string music = shipped_sounds()[0].path;
    hold_sound_decoding(1);
    std::vector<sound_handle> sounds;
    for (int i = 0; i < 4; ++i)
        sounds.push_back(load_sound_in_background(music, 1));
    hold_sound_decoding(0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        // What is decoded at any moment is the sounds loaded first.
        std::vector<int> states;
        for (const auto& sound : sounds)
            states.push_back(sound_is_decoded(sound));
        // Read back to front the states must not fall, so front to back they never rise: {1, 1, 0,
        // 0} passes, {0, 1, 0, 0} fails.
        ASSERT_TRUE(std::is_sorted(states.rbegin(), states.rend())) << "decoded out of their order";
        // Because the states are in order, a decoded last sound means all four are done.
        if (states.front() == 1 && states.back() == 1)
            break;
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the background decodes them all";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(background_decoding_test, a_broken_file_plays_as_silence_and_a_missing_one_gives_no_sound)
{
    const auto good = intact_intro();
    ASSERT_GT(good.size(), 10000u);
    const std::string path = temp_path("broken_later.ogg");
    for (const auto& c : broken_files(good)) {
        write_bytes(path, c.bytes);
        const auto sound = load_sound_in_background(path, 0);
        std::remove(path.c_str());
        // The broken file exists, so the background load returns a sound; its damage appears only
        // as zero frames.
        ASSERT_NE(sound, nullptr) << c.what << ": the file opened";
        EXPECT_EQ(sound_frame_count(sound), 0) << c.what << ", " << c.bytes.size() << " bytes";
        const auto channel = cue_sound(sound);
        resume_channel(channel);
        EXPECT_EQ(is_channel_playing(channel), 0) << c.what;
        EXPECT_TRUE(all_silent(mix(100))) << c.what;
    }
    // A missing file or a folder gives no sound, just as the immediate load does.
    EXPECT_EQ(load_sound_in_background(temp_path("missing.ogg"), 0), nullptr);
    EXPECT_EQ(load_sound_in_background(::testing::TempDir(), 0), nullptr) << "a folder";
    // The file is the one there at the load: another put in its place, or
    // its removal, before its decoding changes nothing.
    write_bytes(path, good);
    // Held, so the file is renamed over and then removed before its decoding can begin.
    hold_sound_decoding(1);
    const auto sound = load_sound_in_background(path, 0);
    const std::string other = temp_path("other.ogg");
    write_bytes(other, {});
    ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
    std::remove(path.c_str());
    hold_sound_decoding(0);
    // The frames must still be the intro's, shipped_sounds()[1], which the good bytes came from.
    EXPECT_EQ(decoded_frames(sound), decoded_frames(load_sound(shipped_sounds()[1].path, 0)));
}

TEST_F(background_decoding_test, with_no_thread_to_be_had_each_sound_decodes_as_it_loads)
{
    // Waits out any decoder left running, so that refusing threads leaves no thread available.
    finish_sound_decoding();
    refuse_sound_threads(1);
    for (const auto& file : shipped_sounds()) {
        const auto sound = load_sound_in_background(file.path, file.flags);
        // With no thread to be had, each load is expected to decode the sound before it returns.
        EXPECT_EQ(sound_is_decoded(sound), 1) << file.path;
        EXPECT_EQ(decoded_frames(sound), decoded_frames(load_sound(file.path, file.flags))) << file.path;
    }
    // Sounds held back while no thread could be made are decoded when due.
    hold_sound_decoding(1);
    const auto click = load_sound_in_background(shipped_sounds()[2].path, 0);
    hold_sound_decoding(0);
    EXPECT_EQ(sound_is_decoded(click), 0) << "no thread took it";
    const auto at_load = decoded_frames(load_sound(shipped_sounds()[2].path, 0));
    // Played through cue, it must be decoded when due and match the load-time decode frame for
    // frame.
    EXPECT_EQ(played_frames(click, static_cast<int>(at_load.size() / 2)), at_load);
}

// ---- In the background --------------------------------------------------------

// Opens audio with an SDL driver chosen for the test and restores the
// environment afterwards.
class background_test : public ::testing::Test {
  protected:
    // Manual mixing is off, so a device callback or a pacing thread must move the channels; the
    // driver variable is saved to restore later.
    void SetUp() override
    {
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        saved_driver = driver ? driver : "";
        set_manual_mixing(0);
        close_audio();
    }
    void TearDown() override
    {
        close_audio();
        // An empty saved value means the variable was unset before the test.
        if (saved_driver.empty())
            unsetenv("SDL_AUDIODRIVER");
        else
            setenv("SDL_AUDIODRIVER", saved_driver.c_str(), 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // Polls until the channel stops playing; false after `seconds`.
    static bool ends_within(const channel_handle& channel, double seconds)
    {
        // Polls every 5 milliseconds while the channel still plays.
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (is_channel_playing(channel)) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    std::string saved_driver;
};

TEST_F(background_test, with_no_device_sounds_advance_in_real_time_and_let_go_channels_end)
{
    // A driver name that SDL cannot open, so open_audio finds no device.
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    open_audio();
    std::weak_ptr<channel_tag> watch;
    const auto start_time = std::chrono::steady_clock::now();
    {
        // 44100 / 2 is 22050 frames, half a second at the mixing rate.
        const auto channel = cue_sound(constant_sound(100, 100, 44100 / 2));
        resume_channel(channel);
        EXPECT_EQ(is_channel_playing(channel), 1);
        watch = channel;
    }
    // The local handle is gone, so lock only succeeds if the mixer still owns the channel.
    const auto channel = watch.lock();
    ASSERT_TRUE(ends_within(channel, 20.0)) << "a half-second sound ends while nobody hears it";
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_time).count();
    // Ending no sooner than 0.4 seconds shows the frames are paced rather than dropped at once.
    EXPECT_GE(took, 0.4) << "at the device's pace, not at once";
}

// Under a process limit that leaves no room for a thread (ulimit -u), and
// with no device, the program runs on without sound and says so once; a sound
// let go of is not held for ever by a mixer that never mixes.
TEST_F(background_test, with_no_device_and_no_thread_the_program_runs_on_silently)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run as a user of its own, whose process count the limit can fill";
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    bool held = false;
    const std::string said = fixture::standard_error_of([&] {
        held = fixture::run_in_child(
            [] {
                // A user id that nothing else runs as: the limit counts every
                // process and thread of the user.
                const rlimit one = {1, 1};
                // setgid comes first, since once setuid leaves root the process can no longer
                // change its group; a limit of one process leaves no room for another thread.
                return setgid(42713) == 0 && setuid(42713) == 0 && setrlimit(RLIMIT_NPROC, &one) == 0;
            },
            [] {
                // A throw would leave this child running the rest of the tests.
                try {
                    open_audio();
                } catch (const std::exception& error) {
                    ADD_FAILURE() << "open_audio threw: " << error.what();
                    return false;
                }
                std::weak_ptr<channel_tag> watch;
                {
                    // A one-shot is let go and a looping sound is stopped, then audio is opened
                    // again and closed, with no mixing ever taking place.
                    const auto channel = cue_sound(constant_sound(100, 100, 441));
                    resume_channel(channel);
                    watch = channel;
                }
                const channel_handle music = cue_sound(constant_sound(100, 100, 441, 1));
                resume_channel(music);
                stop_channel(music);
                open_audio();
                close_audio();
                // The let-go channel must be released even though no mixer ever ran to finish it.
                EXPECT_TRUE(watch.expired()) << "the let-go channel is still held";
                return watch.expired();
            });
    });
    EXPECT_TRUE(held) << "the program ends where it could not start the pacing thread";
    // Exactly one line on standard error, naming both failures and the system's reason.
    EXPECT_EQ(said, "No sound: neither a sound device nor a thread to pace the sounds (Resource temporarily "
                    "unavailable).\n");
}

TEST_F(background_test, the_device_callback_plays_the_mix)
{
    const std::string file = temp_path("disk_audio.raw");
    // SDL's disk driver writes the device's output to the named file instead of a sound card.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    open_audio();
    const auto channel = cue_sound(constant_sound(1234, -1234, 4410));
    resume_channel(channel);
    // The device callback must play all 4410 frames, a tenth of a second, through to the end.
    ASSERT_TRUE(ends_within(channel, 20.0));
    close_audio();
    const auto bytes = read_bytes(file);
    std::remove(file.c_str());
    // Each pair of bytes is read back as one 16-bit sample; an odd trailing byte is dropped.
    std::vector<short> out(bytes.size() / 2);
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(out.size() * 2),
              reinterpret_cast<unsigned char*>(out.data()));
    int heard = 0;
    // Steps one interleaved frame at a time, counting frames that exactly match the sound's left
    // and right samples.
    for (size_t f = 0; f + 1 < out.size(); f += 2)
        heard += out[f] == 1234 && out[f + 1] == -1234;
    EXPECT_EQ(heard, 4410) << "every frame of the sound went to the device";
}

} // namespace
