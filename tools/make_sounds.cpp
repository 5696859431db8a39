// Synthesises the launcher's six sounds and encodes them as Ogg Vorbis.
//
//   make_sounds OUTPUT_FOLDER
//
// Everything is built from notes: oscillators (band-limited square, triangle,
// sine, noise) under envelopes that end at zero. The music is rendered into a
// buffer exactly one loop long, and every note, echo and drum tail that runs
// past its end continues at its start, so the piece is periodic to the sample
// and repeats without a click. Output is deterministic: the same program
// writes the same bytes.
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr double pi = 3.14159265358979323846;
constexpr float quality = 0.4f;

// ---- Buffers ---------------------------------------------------------------

struct track_tag {
    std::vector<float> left, right;
    bool wrap = false; // a loop: samples past the end continue at the start
};

track_tag make_track(double seconds, bool wrap)
{
    track_tag track;
    const size_t n = static_cast<size_t>(std::llround(seconds * rate));
    track.left.assign(n, 0.0f);
    track.right.assign(n, 0.0f);
    track.wrap = wrap;
    return track;
}

// Adds a sample at `at` placed by `pan` (-1 left .. 1 right).
void put(track_tag& track, long at, float value, float pan)
{
    const long n = static_cast<long>(track.left.size());
    if (track.wrap)
        at = ((at % n) + n) % n;
    if (at < 0 || at >= n)
        return;
    track.left[at] += value * std::min(1.0f, 1.0f - pan);
    track.right[at] += value * std::min(1.0f, 1.0f + pan);
}

// Scales the whole track so that its loudest sample is `peak`.
void normalise(track_tag& track, float peak)
{
    float loudest = 1e-9f;
    for (size_t i = 0; i < track.left.size(); ++i)
        loudest = std::max({loudest, std::fabs(track.left[i]), std::fabs(track.right[i])});
    const float scale = peak / loudest;
    for (size_t i = 0; i < track.left.size(); ++i) {
        track.left[i] *= scale;
        track.right[i] *= scale;
    }
}

// ---- Oscillators -----------------------------------------------------------

enum class wave { square, triangle, sine, saw };

// Smooths a waveform's step where the phase wraps, so high notes do not alias.
double poly_blep(double t, double dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double oscillator(wave kind, double phase, double dt, double duty)
{
    switch (kind) {
    case wave::square: {
        double v = phase < duty ? 1.0 : -1.0;
        v += poly_blep(phase, dt);
        v -= poly_blep(std::fmod(phase + 1.0 - duty, 1.0), dt);
        return v;
    }
    case wave::triangle:
        return 4.0 * std::fabs(phase - 0.5) - 1.0;
    case wave::saw:
        return 2.0 * phase - 1.0 - poly_blep(phase, dt);
    case wave::sine:
    default:
        return std::sin(2.0 * pi * phase);
    }
}

// A small deterministic noise source.
struct noise_tag {
    uint32_t state = 0x1234567u;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

double midi_hz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// ---- Notes -----------------------------------------------------------------

struct voice_tag {
    wave kind = wave::square;
    double duty = 0.5;
    double attack = 0.004; // seconds to full level
    double decay = 0.08;   // seconds from full level down to sustain
    double sustain = 0.7;
    double release = 0.03; // seconds to zero at the note's end
    double vibrato = 0.0;  // depth in semitones, after a short delay
    double lowpass = 0.0;  // one-pole cutoff in Hz; 0 for none
    double slide = 0.0;    // semitones of pitch change over the note
};

// Envelope level at sample i of n; exactly zero at the note's end.
double envelope(const voice_tag& v, long i, long n)
{
    const double t = double(i) / rate;
    double level = t < v.attack             ? t / v.attack
                   : t < v.attack + v.decay ? 1.0 - (1.0 - v.sustain) * (t - v.attack) / v.decay
                                            : v.sustain;
    const double left = double(n - i) / rate;
    if (left < v.release)
        level *= left / v.release;
    return level;
}

void play_note(track_tag& track, long start, long length, int note, float amp, float pan, const voice_tag& v)
{
    const double base = midi_hz(note);
    const double alpha = v.lowpass > 0 ? 1.0 - std::exp(-2.0 * pi * v.lowpass / rate) : 1.0;
    double phase = 0.0, smooth = 0.0;
    for (long i = 0; i < length; ++i) {
        const double t = double(i) / rate;
        double semis = v.slide * double(i) / double(length);
        if (v.vibrato > 0 && t > 0.12)
            semis += v.vibrato * std::sin(2.0 * pi * 5.5 * (t - 0.12));
        const double hz = base * std::pow(2.0, semis / 12.0);
        const double dt = hz / rate;
        const double raw = oscillator(v.kind, phase, dt, v.duty);
        phase = std::fmod(phase + dt, 1.0);
        smooth += alpha * (raw - smooth);
        put(track, start + i, static_cast<float>(smooth * envelope(v, i, length) * amp), pan);
    }
}

// ---- Drums -----------------------------------------------------------------

void kick(track_tag& track, long start, float amp)
{
    const long n = static_cast<long>(0.22 * rate);
    double phase = 0.0;
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double hz = 45.0 + 110.0 * std::exp(-t / 0.03);
        phase += hz / rate;
        const double env = std::min(1.0, t / 0.002) * std::exp(-t / 0.07) * (1.0 - double(i) / n);
        put(track, start + i, static_cast<float>(std::sin(2.0 * pi * phase) * env * amp), 0.0f);
    }
}

void snare(track_tag& track, long start, float amp, noise_tag& noise)
{
    const long n = static_cast<long>(0.18 * rate);
    double phase = 0.0, low = 0.0;
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        phase += 185.0 / rate;
        const double white = noise.next();
        low += 0.35 * (white - low);
        const double body = std::sin(2.0 * pi * phase) * std::exp(-t / 0.03);
        const double hiss = (white - 0.5 * low) * std::exp(-t / 0.05);
        const double env = std::min(1.0, t / 0.001) * (1.0 - double(i) / n);
        put(track, start + i, static_cast<float>((0.6 * body + 0.7 * hiss) * env * amp), 0.1f);
    }
}

void hat(track_tag& track, long start, float amp, double length, noise_tag& noise)
{
    const long n = static_cast<long>(length * rate);
    double previous = 0.0;
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double white = noise.next();
        const double high = white - previous; // a crude high-pass keeps only the sizzle
        previous = white;
        const double env = std::min(1.0, t / 0.0005) * std::exp(-t / (length * 0.3)) * (1.0 - double(i) / n);
        put(track, start + i, static_cast<float>(high * env * amp), 0.35f);
    }
}

// ---- The music loop ----------------------------------------------------------

// 160 beats a minute, 16 bars of 4/4: 1058400 samples, 24 seconds. Mono, as
// chip music is, which also keeps its decoding at start-up cheap.
constexpr double beat_samples = 60.0 / 160.0 * rate;
constexpr double step_samples = beat_samples / 4.0; // a sixteenth
constexpr int bars = 16;

long step_at(int bar, int step)
{
    return std::lround((bar * 16 + step) * step_samples);
}

struct bar_tag {
    int root;           // bass note
    int chord[3];       // arpeggio notes
    const char* melody; // lead: "note:sixteenths ..." with 0 as a rest
};

// A minor: two halves of eight bars; the last bar turns back to the first.
const bar_tag song[bars] = {
    {45, {69, 72, 76}, "76:4 74:2 72:2 69:4 72:2 74:2"}, {41, {65, 69, 72}, "69:4 72:4 77:6 76:2"},
    {48, {67, 72, 76}, "76:4 79:4 76:2 74:2 72:4"},      {43, {67, 71, 74}, "74:6 71:2 67:4 0:4"},
    {45, {69, 72, 76}, "69:2 72:2 76:2 81:6 79:2 76:2"}, {41, {65, 69, 72}, "77:4 76:2 72:2 69:8"},
    {48, {67, 72, 76}, "67:2 72:2 76:2 79:4 76:2 72:4"}, {43, {67, 71, 74}, "74:8 71:4 74:4"},
    {41, {65, 69, 72}, "81:4 79:2 77:2 72:4 77:4"},      {43, {67, 71, 74}, "79:4 77:2 74:2 71:4 74:4"},
    {40, {64, 67, 71}, "76:6 79:2 83:4 79:4"},           {45, {69, 72, 76}, "81:8 76:4 72:4"},
    {38, {62, 65, 69}, "74:4 77:4 81:4 77:4"},           {41, {65, 69, 72}, "84:6 81:2 77:4 72:4"},
    {40, {64, 68, 71}, "71:4 68:4 71:4 76:4"},           {40, {64, 68, 71}, "76:8 74:4 71:2 68:2"},
};

void play_melody(track_tag& track, int bar, const char* text, const voice_tag& lead)
{
    int step = 0, note = 0, length = 0, used = 0;
    while (std::sscanf(text, "%d:%d%n", &note, &length, &used) == 2) {
        text += used;
        if (note > 0) {
            const long start = step_at(bar, step), end = step_at(bar, step + length);
            play_note(track, start, end - start, note, 0.2f, -0.15f, lead);
            // An echo three sixteenths later on the other side; at the loop's
            // end it rings on into the start, as it would in a repeat.
            const long delay = std::lround(3 * step_samples);
            play_note(track, start + delay, end - start, note, 0.05f, 0.6f, lead);
        }
        step += length;
    }
}

void play_bass(track_tag& track, int bar, int root)
{
    voice_tag bass;
    bass.kind = wave::triangle;
    bass.decay = 0.1;
    bass.sustain = 0.8;
    bass.release = 0.02;
    for (int eighth = 0; eighth < 8; ++eighth) {
        const int note = eighth % 2 ? root + 12 : root;
        const long start = step_at(bar, 2 * eighth), end = step_at(bar, 2 * eighth + 2);
        play_note(track, start, end - start - std::lround(0.1 * step_samples), note, 0.32f, 0.0f, bass);
    }
}

void play_arpeggio(track_tag& track, int bar, const int* chord)
{
    voice_tag arp;
    arp.duty = 0.125;
    arp.decay = 0.06;
    arp.sustain = 0.25;
    arp.release = 0.015;
    arp.lowpass = 6000.0;
    static const int order[4] = {0, 1, 2, 1};
    for (int step = 0; step < 16; ++step) {
        const int note = chord[order[step % 4]] + (step >= 8 ? 12 : 0);
        const long start = step_at(bar, step), end = step_at(bar, step + 1);
        play_note(track, start, end - start, note, 0.05f, 0.5f, arp);
    }
}

void play_drums(track_tag& track, int bar, noise_tag& noise)
{
    const bool fill = bar % 8 == 7;
    for (int step = 0; step < 16; step += 2)
        hat(track, step_at(bar, step), step % 8 == 6 ? 0.08f : 0.12f, step % 8 == 6 ? 0.18 : 0.05, noise);
    kick(track, step_at(bar, 0), 0.5f);
    kick(track, step_at(bar, 8), 0.5f);
    if (bar % 2 == 1)
        kick(track, step_at(bar, 10), 0.38f);
    snare(track, step_at(bar, 4), 0.35f, noise);
    if (!fill) {
        snare(track, step_at(bar, 12), 0.35f, noise);
        return;
    }
    // The last beat of each half rolls into the next bar.
    for (int step = 12; step < 16; ++step)
        snare(track, step_at(bar, step), 0.2f + 0.05f * (step - 12), noise);
}

track_tag make_music()
{
    track_tag track = make_track(bars * 16 * step_samples / rate, true);
    voice_tag lead;
    lead.duty = 0.5;
    lead.decay = 0.15;
    lead.sustain = 0.6;
    lead.release = 0.04;
    lead.vibrato = 0.12;
    lead.lowpass = 4500.0;
    noise_tag noise;
    for (int bar = 0; bar < bars; ++bar) {
        play_bass(track, bar, song[bar].root);
        play_arpeggio(track, bar, song[bar].chord);
        play_melody(track, bar, song[bar].melody, lead);
        play_drums(track, bar, noise);
    }
    normalise(track, 0.8f);
    return track;
}

// ---- The effects -------------------------------------------------------------

// A rising arpeggio and a bright chord that rings out.
track_tag make_intro()
{
    track_tag track = make_track(1.6, false);
    voice_tag bell;
    bell.duty = 0.25;
    bell.decay = 0.3;
    bell.sustain = 0.35;
    bell.release = 0.25;
    bell.lowpass = 7000.0;
    bell.vibrato = 0.08;
    const int run[5] = {60, 64, 67, 72, 76};
    for (int k = 0; k < 5; ++k) {
        const long start = std::lround(k * 0.08 * rate);
        play_note(track, start, std::lround(0.16 * rate), run[k], 0.22f, -0.3f + 0.15f * k, bell);
    }
    const long chord_start = std::lround(0.42 * rate), chord_length = std::lround(1.15 * rate);
    const int chord[4] = {72, 76, 79, 86};
    voice_tag pad = bell;
    pad.kind = wave::triangle;
    pad.decay = 0.6;
    pad.sustain = 0.4;
    pad.release = 0.6;
    for (int k = 0; k < 4; ++k)
        play_note(track, chord_start, chord_length, chord[k], 0.18f, -0.3f + 0.2f * k, pad);
    voice_tag bass = pad;
    bass.vibrato = 0.0;
    play_note(track, chord_start, chord_length, 48, 0.35f, 0.0f, bass);
    normalise(track, 0.75f);
    return track;
}

// A short, dry tick: a noise transient over a quickly decaying high tone.
track_tag make_click()
{
    track_tag track = make_track(0.045, false);
    noise_tag noise;
    const long n = static_cast<long>(track.left.size());
    for (long i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        const double tone = std::sin(2.0 * pi * 1800.0 * t) * std::exp(-t / 0.008);
        const double tick = noise.next() * std::exp(-t / 0.0015);
        const double fade = std::min(1.0, t / 0.0005) * (1.0 - double(i) / n);
        put(track, i, static_cast<float>((0.7 * tone + 0.5 * tick) * fade), 0.0f);
    }
    normalise(track, 0.7f);
    return track;
}

// Two falling, buzzing tones: something was called off.
track_tag make_abort()
{
    track_tag track = make_track(0.38, false);
    voice_tag buzz;
    buzz.kind = wave::saw;
    buzz.decay = 0.05;
    buzz.sustain = 0.8;
    buzz.release = 0.03;
    buzz.lowpass = 2500.0;
    buzz.slide = -1.0;
    play_note(track, 0, std::lround(0.16 * rate), 55, 0.3f, 0.0f, buzz);
    play_note(track, 0, std::lround(0.16 * rate), 55 - 12, 0.2f, 0.0f, buzz);
    const long second = std::lround(0.19 * rate);
    play_note(track, second, std::lround(0.19 * rate), 50, 0.3f, 0.0f, buzz);
    play_note(track, second, std::lround(0.19 * rate), 50 - 12, 0.2f, 0.0f, buzz);
    normalise(track, 0.7f);
    return track;
}

// A whoosh that sweeps up and across, over a rising tone: handing over.
track_tag make_alert()
{
    track_tag track = make_track(0.75, false);
    noise_tag noise;
    const long n = static_cast<long>(track.left.size());
    double low = 0.0, band = 0.0, phase = 0.0;
    for (long i = 0; i < n; ++i) {
        const double x = double(i) / n;
        // A state-variable band-pass whose centre climbs from 300 Hz to 5 kHz.
        const double centre = 300.0 * std::pow(5000.0 / 300.0, x);
        const double f = 2.0 * std::sin(pi * centre / rate);
        const double high = noise.next() - low - 0.5 * band;
        band += f * high;
        low += f * band;
        phase += (400.0 + 1200.0 * x * x) / rate;
        const double env = std::sin(pi * x) * std::sin(pi * x);
        const double value = (0.9 * band + 0.25 * std::sin(2.0 * pi * phase)) * env;
        put(track, i, static_cast<float>(value), static_cast<float>(-0.8 + 1.6 * x));
    }
    normalise(track, 0.7f);
    return track;
}

// A quick two-step blip for one step of the carousel.
track_tag make_select()
{
    track_tag track = make_track(0.1, false);
    voice_tag blip;
    blip.duty = 0.25;
    blip.decay = 0.03;
    blip.sustain = 0.5;
    blip.release = 0.01;
    blip.lowpass = 5000.0;
    play_note(track, 0, std::lround(0.04 * rate), 76, 0.4f, 0.0f, blip);
    play_note(track, std::lround(0.04 * rate), std::lround(0.06 * rate), 83, 0.4f, 0.0f, blip);
    normalise(track, 0.6f);
    return track;
}

// ---- Encoding ----------------------------------------------------------------

bool write_pages(std::FILE* out, ogg_stream_state& stream, bool flush)
{
    ogg_page page;
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        if (std::fwrite(page.header, 1, page.header_len, out) != size_t(page.header_len) ||
            std::fwrite(page.body, 1, page.body_len, out) != size_t(page.body_len))
            return false;
    }
    return true;
}

// Drains every finished block of the encoder into pages.
bool drain(vorbis_dsp_state& dsp, vorbis_block& block, ogg_stream_state& stream, std::FILE* out)
{
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
        vorbis_analysis(&block, nullptr);
        vorbis_bitrate_addblock(&block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
            ogg_stream_packetin(&stream, &packet);
            if (!write_pages(out, stream, false))
                return false;
        }
    }
    return true;
}

bool encode(const track_tag& track, int channels, const std::string& path)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    vorbis_info info;
    vorbis_info_init(&info);
    bool ok = vorbis_encode_init_vbr(&info, channels, rate, quality) == 0;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "make_sounds");
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    if (ok) {
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        ogg_stream_init(&stream, 0x56584131); // a fixed serial number keeps builds reproducible
        ogg_packet header, comments, codebooks;
        vorbis_analysis_headerout(&dsp, &comment, &header, &comments, &codebooks);
        ogg_stream_packetin(&stream, &header);
        ogg_stream_packetin(&stream, &comments);
        ogg_stream_packetin(&stream, &codebooks);
        ok = write_pages(out, stream, true);
        const size_t total = track.left.size(), chunk = 4096;
        for (size_t at = 0; ok && at < total; at += chunk) {
            const size_t n = std::min(chunk, total - at);
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) {
                if (channels == 1) {
                    buffer[0][i] = 0.5f * (track.left[at + i] + track.right[at + i]);
                } else {
                    buffer[0][i] = track.left[at + i];
                    buffer[1][i] = track.right[at + i];
                }
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(n));
            ok = drain(dsp, block, stream, out);
        }
        vorbis_analysis_wrote(&dsp, 0);
        ok = ok && drain(dsp, block, stream, out) && write_pages(out, stream, true);
        ogg_stream_clear(&stream);
        vorbis_block_clear(&block);
        vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    ok = std::fclose(out) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "make_sounds: cannot write %s\n", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sounds OUTPUT_FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    bool ok = encode(make_music(), 1, folder + "vx_arcade1.ogg");
    ok = encode(make_intro(), 2, folder + "vx_intro.ogg") && ok;
    ok = encode(make_click(), 1, folder + "click_button.ogg") && ok;
    ok = encode(make_abort(), 1, folder + "abort_error.ogg") && ok;
    ok = encode(make_alert(), 2, folder + "alert_open.ogg") && ok;
    ok = encode(make_select(), 1, folder + "game_select.ogg") && ok;
    return ok ? 0 : 1;
}
