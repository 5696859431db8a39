// Sound on Linux: libvorbisfile decodes, our own mixer mixes, SDL plays.
//
// What this file implements:
// - load_sound: a file ("\" or "/" separators, relative to the current folder)
//   or an embedded file, decoded whole at load time to 16 bits at the mixer's
//   rate, 44100 Hz: mono stays mono (the mixer plays it on both sides), more
//   channels are mixed down to stereo, other rates are converted by linear
//   interpolation, so every sound plays at its right pitch. A missing, broken
//   or truncated file, anything but a regular file (a pipe, a device), or
//   one that would decode to more than max_sound_seconds, gives no sound.
// - Channels: records the program holds. The mixer keeps its own reference to
//   every channel that plays, so a channel the program lets go of plays on to
//   the end of its sound (a looping one until it is stopped or audio closes).
// - Mixing: mix_audio adds the playing channels at their volumes and clamps
//   to 16 bits. SDL's audio callback calls it on the device thread. With no
//   device a pacer thread of ours calls it at the device's rate into nothing,
//   so sounds advance in real time and one-shots end as they would when heard.
// - load_sound_in_background: the file is opened at once (so the current
//   folder at the call decides which file) and decoded later by a decoder
//   thread of ours, one sound after another in load order. Whatever needs a
//   sound's samples (cue_sound, sound_frame_count) waits until it is decoded:
//   a sound still waiting its turn is decoded there and then on the caller's
//   thread, one the decoder thread is on is waited for. So a sound that is due
//   is never skipped, and never waits behind others. The decoder thread ends
//   when nothing is left to decode; when no thread can be made, each sound is
//   decoded as it loads.
// - One mutex guards every channel's fields and the mixer's list; the program
//   thread never waits on anything longer than one mixing pass, except for a
//   sound's own decoding when it is due. A channel is only ever given a sound
//   that is decoded, so the mixer never sees one being written.
#include "platform/sound.h"

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files.h"

struct sound_tag {
    std::vector<int16_t> samples; // at mix_rate: mono, or interleaved left and right
    int channels = 2;             // 1 or 2
    size_t frames = 0;
    bool looping = false;
    // False from load_sound_in_background until its decoding has ended; the
    // fields above are written only before that.
    std::atomic<bool> decoded{true};
};

struct channel_tag {
    sound_handle sound;
    size_t position = 0; // next frame to play
    float volume = 1.0f;
    bool paused = true;
    bool stopped = false;
};

namespace {

constexpr int mix_rate = 44100;
constexpr int max_sound_seconds = 600;
// The largest sound file read: max_sound_seconds of Vorbis at 640 kbit/s,
// beyond what its best quality takes for stereo music. A file is read as the
// decoder goes, never whole.
constexpr int64_t max_file_bytes = int64_t(max_sound_seconds) * 640000 / 8;
constexpr int mix_chunk_frames = 512;

// silent: neither a device nor a pacer; nothing is mixed.
enum class audio_state { closed, device, pacer, silent };

// The mixer's state, shared with the device or pacer thread under `lock`.
struct mixer_tag {
    std::mutex lock;
    std::vector<channel_handle> playing; // the mixer's own references
    std::vector<channel_handle> retired; // ended in the mixer; released on the program thread
    std::atomic<bool> manual{false};

    audio_state state = audio_state::closed;
    SDL_AudioDeviceID device = 0;
    std::thread pacer;
    std::mutex pacer_lock;
    std::condition_variable pacer_wake;
    bool pacer_stop = false;

    ~mixer_tag();
};

mixer_tag mixer;

// ---- Mixing ---------------------------------------------------------------

bool channel_plays(const channel_tag& channel)
{
    const sound_tag* sound = channel.sound.get();
    return sound && !channel.paused && !channel.stopped && (sound->looping || channel.position < sound->frames);
}

// Adds up to `frames` frames of a playing channel into `sum`. A looping sound
// wraps to its first frame with no gap. False once a one-shot has ended.
bool add_channel(channel_tag& channel, int32_t* sum, int frames)
{
    const sound_tag& sound = *channel.sound;
    const int16_t* data = sound.samples.data();
    // Volume as a 16.16 gain: 1.0 leaves every sample exactly as it is.
    const int64_t gain = std::lround(channel.volume * 65536.0f);
    for (int f = 0; f < frames; ++f) {
        if (channel.position >= sound.frames) {
            if (!sound.looping)
                return false;
            channel.position = 0;
        }
        const int16_t* frame = data + sound.channels * channel.position;
        sum[2 * f] += static_cast<int32_t>((frame[0] * gain) >> 16);
        sum[2 * f + 1] += static_cast<int32_t>((frame[sound.channels - 1] * gain) >> 16);
        ++channel.position;
    }
    return sound.looping || channel.position < sound.frames;
}

int16_t clamp_sample(int32_t value)
{
    return static_cast<int16_t>(std::min<int32_t>(32767, std::max<int32_t>(-32768, value)));
}

// One pass over at most mix_chunk_frames frames; the caller holds the lock.
void mix_chunk(short* out, int frames)
{
    int32_t sum[2 * mix_chunk_frames] = {};
    auto& playing = mixer.playing;
    for (size_t i = 0; i < playing.size();) {
        if (add_channel(*playing[i], sum, frames)) {
            ++i;
            continue;
        }
        mixer.retired.push_back(std::move(playing[i]));
        playing.erase(playing.begin() + static_cast<long>(i));
    }
    for (int s = 0; s < 2 * frames; ++s)
        out[s] = clamp_sample(sum[s]);
}

// What the device and the pacer call: silence and no movement while tests mix by hand.
void background_mix(short* out, int frames)
{
    if (mixer.manual) {
        std::memset(out, 0, static_cast<size_t>(frames) * 4);
        return;
    }
    mix_audio(out, frames);
}

void device_callback(void*, Uint8* stream, int bytes)
{
    background_mix(reinterpret_cast<short*>(stream), bytes / 4);
}

// ---- The device, or the silent pacer --------------------------------------

// Mixes into nothing at the device's rate; wakes every 10 ms.
void run_pacer()
{
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    int64_t mixed = 0;
    short scratch[2 * mix_chunk_frames];
    std::unique_lock<std::mutex> wait_lock(mixer.pacer_lock);
    while (!mixer.pacer_wake.wait_for(wait_lock, std::chrono::milliseconds(10), [] { return mixer.pacer_stop; })) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - start).count();
        const int64_t due = elapsed * mix_rate / 1000000;
        // After a long stall (a suspended process) skip ahead rather than race.
        if (due - mixed > mix_rate)
            mixed = due - mix_rate;
        while (mixed < due) {
            const int frames = static_cast<int>(std::min<int64_t>(mix_chunk_frames, due - mixed));
            background_mix(scratch, frames);
            mixed += frames;
        }
    }
}

bool open_device()
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = mix_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = device_callback;
    SDL_AudioSpec have{};
    mixer.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (mixer.device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(mixer.device, 0);
    return true;
}

// False when no thread can be started (a process limit reached): the program
// then runs on without sound, and says so.
bool start_pacer()
{
    mixer.pacer_stop = false;
    try {
        mixer.pacer = std::thread(run_pacer);
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "No sound: neither a sound device nor a thread to pace the sounds (%s).\n", error.what());
        return false;
    }
    return true;
}

void stop_background()
{
    if (mixer.state == audio_state::device) {
        SDL_CloseAudioDevice(mixer.device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        mixer.device = 0;
    } else if (mixer.state == audio_state::pacer) {
        {
            std::lock_guard<std::mutex> guard(mixer.pacer_lock);
            mixer.pacer_stop = true;
        }
        mixer.pacer_wake.notify_all();
        mixer.pacer.join();
    }
    mixer.state = audio_state::closed;
}

mixer_tag::~mixer_tag()
{
    // The program may end without close_audio: the background thread must not
    // outlive this state.
    stop_background();
}

void ensure_open()
{
    if (mixer.state == audio_state::closed)
        open_audio();
}

// Channels the mixer has finished with are released here, on the program's
// thread, so the audio thread never frees a sound.
void release_retired()
{
    std::vector<channel_handle> done;
    {
        std::lock_guard<std::mutex> guard(mixer.lock);
        done.swap(mixer.retired);
    }
}

void forget_playing(const channel_handle& channel)
{
    auto& playing = mixer.playing;
    playing.erase(std::remove(playing.begin(), playing.end(), channel), playing.end());
}

// ---- Reading and decoding -------------------------------------------------

// A whole Ogg file ends with a complete page flagged as the end of its stream;
// a truncated one does not. Pages are at most 65307 bytes long.
bool ends_with_stream_end(const unsigned char* data, size_t size)
{
    if (size < 28)
        return false;
    const size_t lowest = size > 65307 ? size - 65307 : 0;
    for (size_t at = size - 27;; --at) {
        if (std::memcmp(data + at, "OggS", 4) == 0) {
            const size_t segments = data[at + 26];
            if (at + 27 + segments <= size) {
                size_t body = 0;
                for (size_t k = 0; k < segments; ++k)
                    body += data[at + 27 + k];
                if (at + 27 + segments + body == size)
                    return (data[at + 5] & 4) != 0;
            }
        }
        if (at == lowest)
            return false;
    }
}

// The decoder reads its file through a stream (a disk file or an embedded
// one), as far as it goes.
size_t stream_read(void* out, size_t item, size_t count, void* source)
{
    if (item == 0)
        return 0;
    const stream_handle& in = *static_cast<stream_handle*>(source);
    return read_bytes(in, out, item * count) / item;
}

int stream_seek(void* source, ogg_int64_t offset, int whence)
{
    const stream_handle& in = *static_cast<stream_handle*>(source);
    const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? stream_position(in) : stream_size(in);
    const ogg_int64_t target = base + offset;
    if (base < 0 || target < 0 || target > stream_size(in))
        return -1;
    return seek_stream(in, target) == 1 ? 0 : -1;
}

long stream_tell(void* source)
{
    return static_cast<long>(stream_position(*static_cast<stream_handle*>(source)));
}

// Reads only the file's last page's worth of bytes for ends_with_stream_end.
bool stream_ends_with_stream_end(const stream_handle& in)
{
    const int64_t size = stream_size(in);
    const int64_t tail = std::min<int64_t>(size, 65307);
    if (tail < 28 || !seek_stream(in, size - tail))
        return false;
    std::vector<unsigned char> bytes(static_cast<size_t>(tail));
    const bool whole = read_bytes(in, bytes.data(), bytes.size()) == bytes.size();
    return whole && seek_stream(in, 0) == 1 && ends_with_stream_end(bytes.data(), bytes.size());
}

// Left and right weights of each channel, in Vorbis channel order.
void downmix_weights(int channels, std::vector<float>& left, std::vector<float>& right)
{
    // L left, R right, C centre (both), S silent (low-frequency effects).
    static const char* const layouts[] = {"", "C", "LR", "LCR", "LRLR", "LCRLR", "LCRLRS", "LCRLRCS", "LCRLRLRS"};
    left.assign(static_cast<size_t>(channels), 1.0f);
    right.assign(static_cast<size_t>(channels), 1.0f);
    if (channels > 8)
        return; // no defined order: every channel goes to both sides
    for (int c = 0; c < channels; ++c) {
        const char kind = layouts[channels][c];
        left[c] = kind == 'L' ? 1.0f : kind == 'C' ? 0.7071f : 0.0f;
        right[c] = kind == 'R' ? 1.0f : kind == 'C' ? 0.7071f : 0.0f;
    }
}

// Appends decoded frames of `channels` interleaved samples to `out`, which
// holds `out_channels` (1 or 2) per frame: copied as they are, one channel
// doubled, or more channels mixed down to two.
void append_frames(const int16_t* in, size_t frames, int channels, int out_channels, std::vector<int16_t>& out)
{
    if (channels == out_channels) {
        out.insert(out.end(), in, in + frames * static_cast<size_t>(channels));
        return;
    }
    if (channels == 1) {
        for (size_t f = 0; f < frames; ++f)
            out.insert(out.end(), 2, in[f]);
        return;
    }
    std::vector<float> left, right;
    downmix_weights(channels, left, right);
    float left_total = 0, right_total = 0;
    for (int c = 0; c < channels; ++c) {
        left_total += left[c];
        right_total += right[c];
    }
    for (size_t f = 0; f < frames; ++f, in += channels) {
        float l = 0, r = 0;
        for (int c = 0; c < channels; ++c) {
            l += left[c] * in[c];
            r += right[c] * in[c];
        }
        out.push_back(clamp_sample(static_cast<int32_t>(std::lround(l / left_total))));
        out.push_back(clamp_sample(static_cast<int32_t>(std::lround(r / right_total))));
    }
}

// Converts frames at `rate` to mix_rate by linear interpolation and appends
// them to `out`. `wrap`: the frame after the last is the first (a looping
// sound), so the loop stays seamless.
void append_resampled(const std::vector<int16_t>& in, int channels, long rate, bool wrap, std::vector<int16_t>& out)
{
    const size_t frames = in.size() / static_cast<size_t>(channels);
    if (frames == 0)
        return;
    const uint64_t count = std::max<uint64_t>(1, (frames * uint64_t(mix_rate) + uint64_t(rate) / 2) / uint64_t(rate));
    // Source position of each output frame in 32.32 fixed point.
    const uint64_t step = (uint64_t(rate) << 32) / mix_rate;
    out.reserve(out.size() + count * static_cast<size_t>(channels));
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = i * step;
        const size_t a = std::min<size_t>(static_cast<size_t>(at >> 32), frames - 1);
        const size_t b = a + 1 < frames ? a + 1 : wrap ? 0 : a;
        const int64_t fraction = static_cast<int64_t>((at & 0xffffffffu) >> 16); // 0 .. 65535
        for (int c = 0; c < channels; ++c) {
            const int64_t from = in[a * channels + c], to = in[b * channels + c];
            out.push_back(static_cast<int16_t>(from + (((to - from) * fraction) >> 16)));
        }
    }
}

bool plausible_format(const vorbis_info* info)
{
    return info && info->channels >= 1 && info->channels <= 255 && info->rate >= 1000 && info->rate <= 768000;
}

// Decoding state: frames at the mixer's rate go straight into the sound;
// frames at another rate wait in `pending` until their run of one rate ends.
struct decoder_tag {
    OggVorbis_File file;
    int channels = 0; // 1 or 2, of the sound
    bool looping = false;
    std::vector<int16_t>* out = nullptr;
    std::vector<int16_t> pending;
    long pending_rate = 0;
    bool whole_run = true; // the pending run is the whole sound so far
    const std::atomic<bool>* cancel = nullptr; // set: give up
};

void finish_pending(decoder_tag& d)
{
    if (d.pending_rate == 0)
        return;
    append_resampled(d.pending, d.channels, d.pending_rate, d.looping && d.whole_run, *d.out);
    d.pending.clear();
    d.pending_rate = 0;
    d.whole_run = false;
}

// Decodes every frame of the opened file; false on any decoding error, on a
// chained file that turns from mono to more channels, or on a sound longer
// than max_sound_seconds.
bool decode_all(decoder_tag& d)
{
    const bool big_endian = SDL_BYTEORDER == SDL_BIG_ENDIAN;
    int16_t buffer[4096];
    double seconds = 0;
    for (;;) {
        int link = 0;
        if (d.cancel && d.cancel->load())
            return false;
        const long got = ov_read(&d.file, reinterpret_cast<char*>(buffer), sizeof buffer, big_endian, 2, 1, &link);
        if (got == 0)
            break;
        const vorbis_info* info = ov_info(&d.file, link);
        if (got < 0 || !plausible_format(info) || (info->channels > 1 && d.channels == 1))
            return false;
        const size_t frames = static_cast<size_t>(got) / 2 / static_cast<size_t>(info->channels);
        seconds += double(frames) / info->rate;
        if (seconds > max_sound_seconds)
            return false;
        if (info->rate != d.pending_rate)
            finish_pending(d);
        if (info->rate == mix_rate) {
            d.whole_run = false;
            append_frames(buffer, frames, info->channels, d.channels, *d.out);
            continue;
        }
        d.pending_rate = info->rate;
        append_frames(buffer, frames, info->channels, d.channels, d.pending);
    }
    finish_pending(d);
    return true;
}

// Room for the whole sound up front: the decoded frames are written once.
void reserve_output(decoder_tag& d, const vorbis_info* info)
{
    const ogg_int64_t total = ov_pcm_total(&d.file, -1);
    if (total <= 0)
        return;
    const double frames = double(total) * mix_rate / info->rate + 1;
    if (frames <= double(max_sound_seconds) * mix_rate)
        d.out->reserve(static_cast<size_t>(frames) * static_cast<size_t>(d.channels));
}

// Decodes the file into `sound`, whose looping is already set; false, and
// the sound left without frames, when the file does not decode.
bool decode_ogg_into(stream_handle in, sound_tag& sound, const std::atomic<bool>* cancel = nullptr)
{
    if (stream_size(in) > max_file_bytes || !stream_ends_with_stream_end(in))
        return false;
    const ov_callbacks callbacks{stream_read, stream_seek, nullptr, stream_tell};
    decoder_tag d;
    if (ov_open_callbacks(&in, &d.file, nullptr, 0, callbacks) != 0)
        return false;
    const vorbis_info* info = ov_info(&d.file, -1);
    bool decoded = plausible_format(info);
    if (decoded) {
        d.channels = std::min(info->channels, 2);
        d.looping = sound.looping;
        d.out = &sound.samples;
        d.cancel = cancel;
        reserve_output(d, info);
        decoded = decode_all(d);
    }
    ov_clear(&d.file);
    if (!decoded) {
        std::vector<int16_t>().swap(sound.samples);
        return false;
    }
    sound.channels = d.channels;
    sound.frames = sound.samples.size() / static_cast<size_t>(d.channels);
    return sound.frames > 0;
}

sound_handle decode_ogg(stream_handle in, bool looping)
{
    auto sound = std::make_shared<sound_tag>();
    sound->looping = looping;
    return decode_ogg_into(std::move(in), *sound) ? sound : nullptr;
}

// ---- Decoding in the background -------------------------------------------

struct decode_job_tag {
    sound_handle sound;
    stream_handle in;
};

// Sounds waiting for the decoder thread, in load order, under `lock`.
struct decode_queue_tag {
    std::mutex lock;
    std::condition_variable finished; // a sound's decoding has ended
    std::deque<decode_job_tag> jobs;
    std::thread worker;
    bool worker_running = false;
    bool held = false;           // tests: the worker takes no new sound
    bool refuse_threads = false; // tests: no thread can be made
    bool told_no_thread = false;
    std::atomic<bool> stop{false}; // the program is ending

    ~decode_queue_tag();
};

decode_queue_tag decode_queue;

// Decodes outside the lock; a file that does not decode leaves the sound
// without frames, so it plays as silence.
void run_job(decode_job_tag& job)
{
    decode_ogg_into(job.in, *job.sound, &decode_queue.stop);
    close_stream(job.in);
    job.in = nullptr;
}

// Takes the queued sound at `at` and decodes it on this thread; `hold` holds
// the lock before and after, not while decoding.
void decode_queued(std::unique_lock<std::mutex>& hold, std::deque<decode_job_tag>::iterator at)
{
    decode_job_tag job = std::move(*at);
    decode_queue.jobs.erase(at);
    hold.unlock();
    run_job(job);
    hold.lock();
    job.sound->decoded.store(true);
    decode_queue.finished.notify_all();
}

void run_decoder()
{
    std::unique_lock<std::mutex> hold(decode_queue.lock);
    while (!decode_queue.jobs.empty() && !decode_queue.held && !decode_queue.stop)
        decode_queued(hold, decode_queue.jobs.begin());
    decode_queue.worker_running = false;
    decode_queue.finished.notify_all();
}

// Starts the decoder thread unless one runs; the caller holds the lock. A
// thread that cannot be made (the process or user limit reached) is no
// failure: false, and the sounds are decoded by whoever needs them.
bool start_decoder()
{
    if (decode_queue.worker_running)
        return true;
    // A worker that found nothing more to do has ended or is about to.
    if (decode_queue.worker.joinable())
        decode_queue.worker.join();
    try {
        if (decode_queue.refuse_threads)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        decode_queue.worker = std::thread(run_decoder);
    } catch (const std::system_error& error) {
        if (!decode_queue.told_no_thread)
            std::fprintf(stderr, "Sounds are decoded as they load: no thread for it (%s).\n", error.what());
        decode_queue.told_no_thread = true;
        return false;
    }
    decode_queue.worker_running = true;
    return true;
}

decode_queue_tag::~decode_queue_tag()
{
    // The program may end without waiting for the decoder: it gives up its
    // sound and ends before this state goes.
    stop = true;
    if (worker.joinable())
        worker.join();
}

// Returns when the sound is decoded: one still queued is decoded here, on the
// caller's thread; one the decoder thread is on is waited for.
void wait_until_decoded(const sound_handle& sound)
{
    if (!sound || sound->decoded.load())
        return;
    std::unique_lock<std::mutex> hold(decode_queue.lock);
    auto& jobs = decode_queue.jobs;
    const auto queued =
        std::find_if(jobs.begin(), jobs.end(), [&](const decode_job_tag& j) { return j.sound == sound; });
    if (queued == jobs.end()) {
        decode_queue.finished.wait(hold, [&] { return sound->decoded.load(); });
        return;
    }
    decode_queued(hold, queued);
}

} // namespace

// ---- Sounds ---------------------------------------------------------------

sound_handle load_sound(const std::string& path, int flags)
{
    ensure_open();
    // A regular file (read without blocking on a pipe or a device) or an
    // embedded file.
    stream_handle in = open_read(path);
    if (!in)
        return nullptr;
    sound_handle sound = decode_ogg(in, (flags & 1) != 0);
    close_stream(in);
    return sound;
}

// The sound output opens when a sound is first started, not here: a sound
// loaded ahead does not need it, and opening it costs the start-up time.
sound_handle load_sound_in_background(const std::string& path, int flags)
{
    stream_handle in = open_read(path);
    if (!in)
        return nullptr;
    auto sound = std::make_shared<sound_tag>();
    sound->looping = (flags & 1) != 0;
    sound->decoded = false;
    std::unique_lock<std::mutex> hold(decode_queue.lock);
    decode_queue.jobs.push_back({sound, std::move(in)});
    const bool in_background = decode_queue.held || start_decoder();
    hold.unlock();
    if (!in_background)
        wait_until_decoded(sound);
    return sound;
}

int sound_is_decoded(const sound_handle& sound)
{
    return !sound || sound->decoded.load() ? 1 : 0;
}

void hold_sound_decoding(int on)
{
    std::lock_guard<std::mutex> guard(decode_queue.lock);
    decode_queue.held = on != 0;
    if (!decode_queue.held && !decode_queue.jobs.empty())
        start_decoder();
}

void refuse_sound_threads(int on)
{
    std::lock_guard<std::mutex> guard(decode_queue.lock);
    decode_queue.refuse_threads = on != 0;
}

void finish_sound_decoding()
{
    std::unique_lock<std::mutex> hold(decode_queue.lock);
    for (;;) {
        if (!decode_queue.jobs.empty())
            decode_queued(hold, decode_queue.jobs.begin());
        else if (decode_queue.worker_running)
            decode_queue.finished.wait(hold);
        else
            return;
    }
}

sound_handle sound_from_frames(const short* samples, int frames, int flags)
{
    if (!samples || frames <= 0)
        return nullptr;
    auto sound = std::make_shared<sound_tag>();
    sound->samples.assign(samples, samples + 2 * static_cast<size_t>(frames));
    sound->frames = static_cast<size_t>(frames);
    sound->looping = (flags & 1) != 0;
    return sound;
}

int sound_frame_count(const sound_handle& sound)
{
    wait_until_decoded(sound);
    return sound ? static_cast<int>(sound->frames) : 0;
}

// ---- Channels -------------------------------------------------------------

// A channel is only a record until a sound on it is cued: the sound output
// need not be open for it.
channel_handle allocate_channel()
{
    release_retired();
    return std::make_shared<channel_tag>();
}

channel_handle cue_sound(const sound_handle& sound, const channel_handle& channel)
{
    ensure_open();
    release_retired();
    // Before the mixer's lock: the mixer goes on while a due sound decodes.
    wait_until_decoded(sound);
    channel_handle target = channel ? channel : std::make_shared<channel_tag>();
    std::lock_guard<std::mutex> guard(mixer.lock);
    forget_playing(target);
    target->sound = sound;
    target->position = 0;
    target->paused = true;
    target->stopped = false;
    return target;
}

void set_channel_volume(const channel_handle& channel, float volume)
{
    if (!channel)
        return;
    // NaN falls to silence.
    const float level = volume >= 0.0f ? std::min(volume, 1.0f) : 0.0f;
    std::lock_guard<std::mutex> guard(mixer.lock);
    channel->volume = level;
}

void resume_channel(const channel_handle& channel)
{
    if (!channel)
        return;
    ensure_open();
    std::lock_guard<std::mutex> guard(mixer.lock);
    if (!channel->paused || channel->stopped)
        return;
    channel->paused = false;
    // Without sound nothing would ever take a one-shot off the mixer's list.
    if (channel_plays(*channel) && mixer.state != audio_state::silent)
        mixer.playing.push_back(channel);
}

int is_channel_playing(const channel_handle& channel)
{
    if (!channel)
        return 0;
    std::lock_guard<std::mutex> guard(mixer.lock);
    return channel_plays(*channel) ? 1 : 0;
}

void stop_channel(const channel_handle& channel)
{
    if (!channel)
        return;
    std::lock_guard<std::mutex> guard(mixer.lock);
    if (!channel_plays(*channel))
        return;
    channel->stopped = true;
    forget_playing(channel);
}

// ---- Mixer and device -----------------------------------------------------

void mix_audio(short* out, int frames)
{
    std::lock_guard<std::mutex> guard(mixer.lock);
    for (int done = 0; done < frames;) {
        const int chunk = std::min(mix_chunk_frames, frames - done);
        mix_chunk(out + 2 * done, chunk);
        done += chunk;
    }
}

void set_manual_mixing(int on)
{
    mixer.manual = on != 0;
}

void open_audio()
{
    if (mixer.state != audio_state::closed)
        return;
    if (open_device()) {
        mixer.state = audio_state::device;
        return;
    }
    mixer.state = start_pacer() ? audio_state::pacer : audio_state::silent;
}

void close_audio()
{
    stop_background();
    std::vector<channel_handle> dropped;
    {
        std::lock_guard<std::mutex> guard(mixer.lock);
        for (auto& channel : mixer.playing)
            channel->stopped = true;
        dropped.swap(mixer.playing);
        dropped.insert(dropped.end(), mixer.retired.begin(), mixer.retired.end());
        mixer.retired.clear();
    }
}
