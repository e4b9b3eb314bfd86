// Sound design: every effect is a few oscillators, envelopes and filtered noise mixed into a mono
// buffer. Noise comes from a fixed-seed generator, so every run gives the same samples.
#include "tools/assetgen/Sounds.h"

#include "tools/assetgen/OggWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace assetgen {

namespace {

// All times in seconds become sample counts through this rate, and writeOne() hands the same value
// to the encoder. The tick length in roundSound() is written in samples, so a new rate would
// change the tempo there.
constexpr int kRate = 22050;

enum class Wave { Sine, Square, Triangle, Saw, Pulse };

// Equal-tempered pitch with note 69 at 440 Hz; 12 more doubles the frequency, so note 81 gives 880
// Hz and note 57 gives 220 Hz.
double midi(double note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A mono buffer of fixed length. Calls to tone(), chime() and noise() add into it in any order,
// and finish() then scales the mix, so the amplitudes passed in only matter relative to each
// other.
class Track {
public:
    // Adding 0.5 before the cast rounds to the nearest sample. roundSound() needs this: its 88224
    // samples pass through a division by the rate, and plain truncation could lose one.
    explicit Track(double seconds) : s_(static_cast<size_t>(seconds * kRate + 0.5), 0.0f) {}

    double seconds() const { return static_cast<double>(s_.size()) / kRate; }
    size_t size() const { return s_.size(); }

    // A note with attack / exponential decay. freqEnd != freq glides linearly in pitch.
    void tone(double start, double dur, double freq, double amp, Wave wave, double attack = 0.005,
              double decay = 0, double freqEnd = 0, double vibrato = 0) {
        if (freqEnd <= 0) freqEnd = freq;
        // Start and duration must not be negative, since they are cast to an unsigned type.
        // Samples beyond the buffer are dropped, while the release is timed from the note's own
        // length, so the fade is heard in full only if the whole note fits.
        size_t a = static_cast<size_t>(start * kRate), n = static_cast<size_t>(dur * kRate);
        double phase = 0;
        for (size_t i = 0; i < n && a + i < s_.size(); ++i) {
            double t = static_cast<double>(i) / kRate;
            double u = static_cast<double>(i) / static_cast<double>(n);
            // The glide multiplies by equal ratios in equal times, which the ear hears as steady.
            // From 300 to 1200 Hz the halfway point is 600 Hz, not 750.
            double f = freq * std::pow(freqEnd / freq, u);
            // vibrato is the wobble rate in Hz; its depth is fixed at 1.2 percent of the
            // frequency.
            if (vibrato > 0) f *= 1.0 + 0.012 * std::sin(2 * M_PI * vibrato * t);
            // The phase is summed step by step instead of computed as f * t, so a changing
            // frequency bends the wave without a jump. Dropping the whole part keeps it in the 0
            // to 1 range that shape() works with.
            phase += f / kRate;
            phase -= std::floor(phase);
            double v = shape(wave, phase, f);
            double env = t < attack ? t / attack : 1.0;
            // decay is a time constant in seconds, counted from the end of the attack: after that
            // long the level is down to about 37 percent. Zero holds the note at full level.
            if (decay > 0) env *= std::exp(-(t - std::min(t, attack)) / decay);
            // short release so no note ends in a click
            double tail = static_cast<double>(n - i) / kRate;
            if (tail < 0.008) env *= tail / 0.008;
            s_[a + i] += static_cast<float>(v * env * amp);
        }
    }

    // A struck-metal note: inharmonic partials that die away at different speeds.
    void chime(double start, double dur, double freq, double amp) {
        // The factors 2.76 and 5.4 are not whole multiples, which makes the ring metallic. Higher
        // partials are quieter, shorter and fade sooner: with dur 1.0 the decays are 0.35, 0.18,
        // 0.1 and 0.05 seconds.
        tone(start, dur, freq, amp, Wave::Sine, 0.002, dur * 0.35);
        tone(start, dur * 0.7, freq * 2.0, amp * 0.45, Wave::Sine, 0.002, dur * 0.18);
        tone(start, dur * 0.5, freq * 2.76, amp * 0.3, Wave::Sine, 0.001, dur * 0.1);
        tone(start, dur * 0.3, freq * 5.4, amp * 0.15, Wave::Sine, 0.001, dur * 0.05);
    }

    // Filtered noise; lowpass in 0..1 (1 = bright).
    void noise(double start, double dur, double amp, double lowpass, double attack = 0.002,
               double decay = 0) {
        size_t a = static_cast<size_t>(start * kRate), n = static_cast<size_t>(dur * kRate);
        double y = 0;
        for (size_t i = 0; i < n && a + i < s_.size(); ++i) {
            double t = static_cast<double>(i) / kRate;
            double x = nextNoise();
            // A one-pole filter: y moves the fraction lowpass of the way towards each new random
            // value. At 1 the noise passes unchanged; a small value such as 0.12 leaves a soft,
            // dull rush that is also quieter.
            y += lowpass * (x - y);
            double env = t < attack ? t / attack : 1.0;
            if (decay > 0) env *= std::exp(-(t - std::min(t, attack)) / decay);
            double tail = static_cast<double>(n - i) / kRate;
            if (tail < 0.008) env *= tail / 0.008;
            s_[a + i] += static_cast<float>(y * env * amp);
        }
    }

    // Peak-normalise to the given level (silence stays silence).
    std::vector<float> finish(double peak = 0.85) {
        // The loudest sample in either direction sets the scale, and the check for zero avoids
        // dividing by it. The buffer itself is scaled before a copy is returned.
        float m = 0;
        for (float v : s_) m = std::max(m, std::fabs(v));
        if (m > 0) {
            float k = static_cast<float>(peak / m);
            for (float& v : s_) v *= k;
        }
        return s_;
    }

private:
    // Expects phase in 0 to 1; f matters only to the saw. Sine, square and saw start near zero,
    // but the triangle starts at its peak and the pulse partway up, so those two rely on the
    // attack in tone() for a soft start.
    static double shape(Wave w, double phase, double f) {
        switch (w) {
            case Wave::Sine:
                return std::sin(2 * M_PI * phase);
            case Wave::Square:
                return std::tanh(4.0 * std::sin(2 * M_PI * phase)) * 0.8;
            case Wave::Pulse:
                // The added 0.6 shifts the sine before it is squashed, so the wave stays positive
                // for about 58 percent of the cycle. That lopsidedness gives it a thinner, reedier
                // sound than the square.
                return std::tanh(2.5 * std::sin(2 * M_PI * phase) + 0.6) * 0.8;
            case Wave::Triangle:
                return 2.0 * std::fabs(2.0 * phase - 1.0) - 1.0;
            case Wave::Saw: {
                // a few harmonics only: bright but not harsh
                double v = 0;
                // Harmonics stop at half the sample rate, 11025 Hz, because higher ones would fold
                // back as false tones. At 3000 Hz three fit; at 500 Hz 22 would, but the cap is 8.
                // It is worked out per sample because f may glide.
                int harmonics = std::max(1, std::min(8, static_cast<int>(kRate / 2 / f)));
                for (int k = 1; k <= harmonics; ++k) v += std::sin(2 * M_PI * phase * k) / k;
                return v * 0.55;
            }
        }
        return 0;
    }
    double nextNoise() {
        // A linear congruential step that relies on unsigned 64-bit wraparound. The result uses
        // bits 33 to 56, as the low bits of such a generator repeat quickly, and maps them to -1
        // up to just below 1.
        seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>((seed_ >> 33) & 0xffffff) / 8388608.0 - 1.0;
    }

    std::vector<float> s_;
    // The generator belongs to the track, so a sound's noise does not depend on which sounds were
    // made before it.
    uint64_t seed_ = 0x6b657374726f7661ULL;
};

// Notes of each symbol's lamp sound, rising with the symbol's value.
const double kSymbolNote[8] = {72, 74, 76, 77, 79, 81, 84, 88};

// symbol must be 0 to 7, as it indexes the note table unchecked. Symbol 0 has root 72: its small
// sound is one chime at 84, its big one climbs 72, 76, 79, 84.
std::vector<float> lampSound(int symbol, bool big) {
    double root = kSymbolNote[symbol];
    if (!big) {
        Track t(0.35);
        t.chime(0, 0.35, midi(root + 12), 0.6);
        return t.finish(0.7);
    }
    Track t(0.8);
    const double steps[] = {0, 4, 7, 12};
    // Each later chime is shortened by its own delay, so all four end together at 0.8 seconds,
    // exactly where the buffer ends.
    for (int i = 0; i < 4; ++i) t.chime(i * 0.06, 0.8 - i * 0.06, midi(root + steps[i]), 0.5);
    t.tone(0, 0.5, midi(root - 12), 0.25, Wave::Triangle, 0.005, 0.2);
    return t.finish();
}

// index must be 0 to 7. effect() passes the effect number minus 35, so effect 39 reads entry 4 and
// plays note 86.
std::vector<float> pressSound(int index) {
    // 35..42: one blip each, rising in pitch, so 39-42 sound a rising and 38-35 a falling figure
    const double notes[8] = {76, 79, 81, 84, 86, 88, 91, 93};
    Track t(0.1);
    t.tone(0, 0.1, midi(notes[index]), 0.6, Wave::Square, 0.002, 0.035);
    t.tone(0, 0.06, midi(notes[index] + 12), 0.2, Wave::Sine, 0.001, 0.02);
    return t.finish(0.6);
}

std::vector<float> roundSound() {
    // A run of ticks in a whole number of bars, so it can loop without a seam.
    const int tickSamples = 1838, ticks = 48;
    // The length is 1838 * 48 = 88224 samples, about 4 seconds. The tick count must stay a
    // multiple of 16 for a clean loop, because the bass alternates between notes 48 and 53 every 8
    // ticks while the upper pattern repeats every 4.
    Track t(static_cast<double>(tickSamples * ticks) / kRate);
    double tick = static_cast<double>(tickSamples) / kRate;
    const double pattern[4] = {84, 79, 81, 79};
    for (int i = 0; i < ticks; ++i) {
        // Both voices last less than one tick, so nothing rings across the loop point.
        t.tone(i * tick, tick * 0.8, midi(pattern[i % 4]), 0.45, Wave::Square, 0.002, 0.025);
        if (i % 2 == 0)
            t.tone(i * tick, tick * 0.9, midi(48 + (i / 8) % 2 * 5), 0.35, Wave::Triangle, 0.004, 0.05);
    }
    return t.finish(0.6);
}

std::vector<float> coinFalls(int level) {
    const int counts[4] = {4, 9, 16, 26};
    const double lengths[4] = {0.7, 1.2, 1.8, 2.6};
    // The extra 0.2 seconds leave room for the last coin, which may start up to 0.03 late and
    // rings for 0.18.
    Track t(lengths[level] + 0.2);
    uint32_t r = 12345u + static_cast<uint32_t>(level);
    for (int i = 0; i < counts[level]; ++i) {
        r = r * 1103515245u + 12345u;
        // One random byte, scaled to 0 to 1, sets both the delay and the pitch, so a coin that
        // falls later than its even spacing also sounds higher, between 2600 and 4000 Hz. The seed
        // depends only on level, so the pattern is repeatable.
        double jitter = ((r >> 16) & 0xff) / 255.0;
        double at = lengths[level] * i / counts[level] + jitter * 0.03;
        double f = 2600 + jitter * 1400;
        t.tone(at, 0.18, f, 0.35, Wave::Sine, 0.001, 0.04);
        t.tone(at, 0.12, f * 1.49, 0.2, Wave::Sine, 0.001, 0.025);
        t.noise(at, 0.02, 0.15, 0.9, 0.001, 0.005);
    }
    return t.finish(0.75);
}

std::vector<float> fanfare(const std::vector<double>& notes, double step, double hold, double root,
                           double amp, Wave wave) {
    // The run of notes comes first, then the held chord, then 0.1 seconds of slack. Three notes at
    // 0.14 with a hold of 1.2 give 1.72 seconds, with the chord entering at 0.42.
    Track t(step * notes.size() + hold + 0.1);
    for (size_t i = 0; i < notes.size(); ++i)
        t.tone(i * step, step * 0.95, midi(notes[i]), amp, wave, 0.01, step * 0.9);
    double at = step * notes.size();
    // A major chord on root with its octave. Four voices sound at once, so each gets just over
    // half the amplitude of a run note.
    for (double n : {root, root + 4, root + 7, root + 12})
        t.tone(at, hold, midi(n), amp * 0.55, wave, 0.02, hold * 0.5, 0, 5.5);
    t.tone(at, hold, midi(root - 12), amp * 0.5, Wave::Triangle, 0.01, hold * 0.5);
    // The last sparkle starts 0.4 seconds into the chord and lasts 0.4, so hold must be at least
    // 0.7 for it to fit before the end of the buffer.
    for (int k = 0; k < 6; ++k) t.chime(at + k * 0.08, 0.4, midi(root + 24 + (k % 3) * 4), 0.12);
    return t.finish();
}

std::vector<float> winSound(int level) {
    Track t(0.35 + level * 0.3);
    const double notes[] = {79, 84, 88, 91, 96};
    int n = 2 + level;
    for (int i = 0; i < n; ++i) t.chime(i * 0.07, 0.4, midi(notes[i]), 0.45);
    // The top level adds a chord at 0.21 seconds, the moment the fourth chime enters (3 * 0.07).
    if (level == 2) {
        for (double nn : {72.0, 76.0, 79.0}) t.tone(0.21, 0.7, midi(nn), 0.2, Wave::Pulse, 0.01, 0.3);
    }
    return t.finish();
}

}  // namespace

// A name's position is the number that effect() switches on, so a name inserted in the middle
// would give all later files the wrong sound. A new entry also needs a case there.
const std::vector<std::string>& effectFileNames() {
    static const std::vector<std::string> names = {
        "apple_l.ogg",        "apple_s.ogg",     "orange_l.ogg",        "orange_s.ogg",
        "lemon_l.ogg",        "lemon_s.ogg",     "bell_l.ogg",          "bell_s.ogg",
        "wmelon_l.ogg",       "wmelon_s.ogg",    "star_l.ogg",          "star_s.ogg",
        "77_l.ogg",           "77_s.ogg",        "bar_l.ogg",           "bar_s.ogg",
        "begin.ogg",          "button.ogg",      "coinfalls_1.ogg",     "coinfalls_2.ogg",
        "coinfalls_3.ogg",    "coinfalls_4.ogg", "dasanyuanbaoyin.ogg", "dasixibaoyin.ogg",
        "eff_get1.ogg",       "eff_get2.ogg",    "eff_get3.ogg",        "eff_xmbs.ogg",
        "eff_zhsh.ogg",       "goodluck.ogg",    "invalid.ogg",         "kaihuoche.ogg",
        "round.ogg",          "start.ogg",       "three_s.ogg",         "press_apple.ogg",
        "press_orange.ogg",   "press_lemon.ogg", "press_bell.ogg",      "press_wmelon.ogg",
        "press_star.ogg",     "press_77.ogg",    "press_bar.ogg",       "xiaosanyuanbaoyin.ogg",
        "xiaosixibaoyin.ogg", "zha.ogg"};
    return names;
}

namespace {

std::vector<float> effect(int n) {
    // The first 16 names come in pairs, big before small: 6 is the big sound of symbol 3 and 7 its
    // small one.
    if (n < 16) return lampSound(n / 2, n % 2 == 0);
    if (n >= 35 && n <= 42) return pressSound(n - 35);
    switch (n) {
        case 16: {  // begin
            Track t(0.7);
            const double notes[] = {72, 76, 79, 84};
            for (int i = 0; i < 4; ++i) t.tone(i * 0.09, 0.35, midi(notes[i]), 0.4, Wave::Pulse, 0.005, 0.15);
            t.chime(0.36, 0.34, midi(96), 0.3);
            return t.finish();
        }
        case 17: {  // button
            Track t(0.07);
            t.tone(0, 0.07, 1400, 0.5, Wave::Sine, 0.001, 0.015, 900);
            t.noise(0, 0.015, 0.3, 0.7, 0.0005, 0.004);
            return t.finish(0.6);
        }
        case 18:
        case 19:
        case 20:
        case 21:
            return coinFalls(n - 18);
        case 22:
            return fanfare({67, 72, 76}, 0.14, 1.2, 72, 0.4, Wave::Saw);  // big three
        case 23:
            return fanfare({67, 72, 76, 79}, 0.13, 1.5, 76, 0.4, Wave::Saw);  // big four
        case 24:
            return winSound(0);
        case 25:
            return winSound(1);
        case 26:
            return winSound(2);
        case 27: {  // the cat: a rising and falling "meow" with a sparkle
            Track t(1.0);
            // The first glide ends at the 880 Hz where the second begins, so the two are heard as
            // one cry. A decay of 0 keeps the rising half at full level.
            t.tone(0.0, 0.25, 520, 0.5, Wave::Pulse, 0.03, 0, 880, 7);
            t.tone(0.25, 0.4, 880, 0.5, Wave::Pulse, 0.001, 0.3, 560, 7);
            for (int k = 0; k < 5; ++k) t.chime(0.5 + k * 0.08, 0.3, midi(91 + k * 2), 0.15);
            return t.finish();
        }
        case 28: {  // whoosh and sparkle
            Track t(0.9);
            t.noise(0, 0.6, 0.6, 0.12, 0.25, 0.2);
            t.tone(0, 0.6, 300, 0.2, Wave::Sine, 0.2, 0.3, 1200);
            for (int k = 0; k < 4; ++k) t.chime(0.45 + k * 0.09, 0.35, midi(88 + k * 3), 0.2);
            return t.finish();
        }
        case 29: {  // good luck: a glittering run upwards
            Track t(1.0);
            for (int k = 0; k < 10; ++k) t.chime(k * 0.05, 0.5, midi(76 + k * 2), 0.3);
            t.tone(0.5, 0.45, midi(88), 0.25, Wave::Triangle, 0.01, 0.2, 0, 6);
            return t.finish();
        }
        case 30: {  // invalid
            Track t(0.36);
            t.tone(0, 0.16, midi(50), 0.5, Wave::Square, 0.003, 0.1);
            t.tone(0.17, 0.19, midi(46), 0.5, Wave::Square, 0.003, 0.12);
            return t.finish(0.6);
        }
        case 31: {  // the train: whistle, then chugging that speeds up
            Track t(2.2);
            t.tone(0, 0.55, midi(81), 0.35, Wave::Sine, 0.05, 0, midi(80), 5);
            t.tone(0, 0.55, midi(85), 0.3, Wave::Sine, 0.05, 0, midi(84), 5);
            t.noise(0, 0.55, 0.12, 0.5, 0.05, 0.4);
            double at = 0.6, gap = 0.22;
            // Each gap is 10 percent shorter than the last (0.22, 0.198, 0.178) down to a floor of
            // 0.09. Stopping at 2.1 lets the last 0.09 second puff finish inside the 2.2 second
            // track.
            while (at < 2.1) {
                t.noise(at, 0.09, 0.7, 0.25, 0.003, 0.03);
                t.tone(at, 0.08, 90, 0.4, Wave::Sine, 0.002, 0.03);
                at += gap;
                gap = std::max(0.09, gap * 0.9);
            }
            return t.finish();
        }
        case 32:
            return roundSound();
        case 33: {  // start
            Track t(0.6);
            t.tone(0, 0.2, 300, 0.4, Wave::Saw, 0.005, 0, 900);
            for (double nn : {72.0, 76.0, 79.0, 84.0})
                t.tone(0.18, 0.4, midi(nn), 0.25, Wave::Pulse, 0.005, 0.15);
            return t.finish();
        }
        case 34: {  // three quick blips
            Track t(0.4);
            for (int k = 0; k < 3; ++k)
                t.tone(k * 0.1, 0.12, midi(84 + k * 4), 0.5, Wave::Square, 0.002, 0.04);
            return t.finish(0.7);
        }
        case 43:
            return fanfare({72, 76, 79}, 0.11, 0.7, 79, 0.4, Wave::Pulse);  // small three
        case 44:
            return fanfare({72, 76, 79, 84}, 0.1, 0.8, 84, 0.4, Wave::Pulse);  // small four
        case 45: {                                                             // bang
            Track t(0.7);
            t.noise(0, 0.6, 1.0, 0.35, 0.001, 0.12);
            t.tone(0, 0.5, 140, 0.9, Wave::Sine, 0.001, 0.15, 40);
            return t.finish(0.9);
        }
        default:
            break;
    }
    // Reached when a file name has no matching sound, so writeSounds() stops there instead of
    // writing a silent file.
    throw std::logic_error("no sound for effect " + std::to_string(n));
}

// A short loopable tune: bass, chords and a melody over a fixed number of bars. Every note ends
// inside the loop, so the end joins the start.
std::vector<float> tune(bool lively) {
    const double bpm = lively ? 132 : 112;
    const double beat = 60.0 / bpm;
    const int bars = 8;
    // Eight bars of four beats: 32 beats last about 14.5 seconds at 132 bpm and 17.1 at 112.
    Track t(bars * 4 * beat);
    // I - vi - IV - V, twice
    const double roots[8] = {60, 57, 53, 55, 60, 57, 53, 55};
    const double melodyA[32] = {76, 79, 81, 79, 76, 74, 72, 74, 72, 76, 79, 76, 77, 76, 74, 72,
                                69, 72, 74, 76, 77, 76, 74, 72, 74, 76, 77, 79, 79, 77, 76, 74};
    const double melodyB[32] = {72, 76, 79, 84, 83, 79, 76, 79, 81, 77, 72, 77, 79, 74, 71, 74,
                                72, 76, 79, 84, 84, 81, 77, 81, 79, 77, 76, 74, 76, 74, 72, 71};
    const double* mel = lively ? melodyB : melodyA;
    for (int bar = 0; bar < bars; ++bar) {
        double at = bar * 4 * beat;
        double r = roots[bar];
        // Bars 1 and 5 hold the vi chord, which takes a minor third (3 semitones instead of 4).
        // This test must follow any change to the order of roots.
        bool minor = bar % 4 == 1;
        for (int b = 0; b < 4; ++b) {
            // The bass plays two octaves below the chord and alternates root and fifth: bar 0
            // gives 36, 43, 36, 43. The chord answers on the half beat.
            t.tone(at + b * beat, beat * 0.9, midi(r - 24 + (b % 2 ? 7 : 0)), 0.35, Wave::Triangle, 0.005,
                   beat * 0.6);
            for (double iv : {0.0, minor ? 3.0 : 4.0, 7.0})
                t.tone(at + b * beat + beat * 0.5, beat * 0.45, midi(r + iv), 0.08, Wave::Pulse, 0.005,
                       beat * 0.25);
        }
        for (int k = 0; k < 4; ++k) {
            // One melody note per beat, so each bar reads the next four of the 32 entries.
            double note = mel[(bar * 4 + k) % 32];
            t.tone(at + k * beat, beat * 0.95, midi(note), 0.22, lively ? Wave::Square : Wave::Pulse, 0.01,
                   beat * 0.7);
        }
        // hi-hat
        for (int k = 0; k < 8; ++k) t.noise(at + k * beat / 2, 0.04, k % 2 ? 0.05 : 0.09, 0.95, 0.001, 0.012);
    }
    return t.finish(0.7);
}

// dir must already exist. progress is called only after the stream check has passed, with the
// length taken from the samples and the size from the encoded bytes.
void writeOne(const std::filesystem::path& dir, const std::string& name, const std::vector<float>& samples,
              int serial, const std::function<void(const std::string&, double, size_t)>& progress) {
    std::vector<unsigned char> bytes = encodeOggVorbis(samples, kRate, serial, name);
    std::ofstream f(dir / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write audio/" + name);
    progress(name, static_cast<double>(samples.size()) / kRate, bytes.size());
}

}  // namespace

int writeSounds(const std::filesystem::path& out,
                const std::function<void(const std::string&, double, size_t)>& progress) {
    std::filesystem::path dir = out / "audio";
    std::filesystem::create_directories(dir);
    const auto& names = effectFileNames();
    int count = 0;
    // Serials are fixed numbers, so they stay the same from run to run. Effects count up from
    // 0x4b530000 and the tunes start at 0x4b530100, which keeps them distinct for up to 256
    // effects.
    for (size_t n = 0; n < names.size(); ++n, ++count)
        writeOne(dir, names[n], effect(static_cast<int>(n)), 0x4b530000 + static_cast<int>(n), progress);
    writeOne(dir, "bg1.ogg", tune(false), 0x4b530100, progress);
    writeOne(dir, "BG2.ogg", tune(true), 0x4b530101, progress);
    return count + 2;
}

}  // namespace assetgen
