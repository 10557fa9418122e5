/*
 * Generates the tool's audio as float mixes that MixToPcm soft-limits into 16-bit samples.
 * RenderTone shapes one oscillator note with an attack, decay, sustain and release envelope.
 * RenderBabble turns UTF-8 text into one syllable per code point: a buzz filtered through two
 * resonators tuned from the vowel table. BabbleLength and RenderBabble share MarkOf and Duration,
 * so the buffer size and the timing agree. All randomness comes from Noise's caller-held seed,
 * which RenderBabble starts at 7, so equal inputs give equal output.
 */
#include "tools/art_tool/synth_voice.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// A linear congruential step; the new state's top 24 bits, read as signed, are scaled by 2^23 into
// [-1, 1): a state of 0x80000000 gives -2^23 / 2^23 = -1.
float Noise(uint32_t* seed) {
    *seed = *seed * 1664525u + 1013904223u;
    return float(int32_t(*seed) >> 8) / float(1 << 23);
}

double Oscillator(Wave wave, double phase, uint32_t* seed) {
    // One cycle per whole unit of phase; Triangle runs -1, +1, -1 over a cycle. Bell's upper
    // partials use the unwrapped phase, since their ratios are not whole numbers and wrapping
    // would make them jump every cycle.
    const double p = phase - std::floor(phase);
    switch (wave) {
        case Wave::Sine: return std::sin(2 * kPi * p);
        case Wave::Square: return p < 0.5 ? 0.6 : -0.6;
        case Wave::Triangle: return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
        case Wave::Saw: return 2 * p - 1;
        case Wave::Noise: return Noise(seed);
        case Wave::Bell:
            // Inharmonic partials give the metallic ring of a bell.
            return 0.6 * std::sin(2 * kPi * p) + 0.25 * std::sin(2 * kPi * phase * 2.76) +
                   0.15 * std::sin(2 * kPi * phase * 5.4);
    }
    return 0;
}

// Decoded UTF-8 code points; a broken byte counts as one character.
std::vector<uint32_t> CodePoints(const std::string& text) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const uint8_t c = uint8_t(text[i]);
        // The length comes from the lead byte's high bits (110, 1110, 11110), and the mask keeps
        // its payload bits: E3 81 82 builds 0x3, then 0xC1, then 0x3042. A sequence cut off by the
        // end keeps the bits read so far.
        const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        uint32_t cp = n == 1 ? c : c & (0x3f >> (n - 1));
        for (int k = 1; k < n && i + size_t(k) < text.size(); ++k) cp = (cp << 6) | (uint8_t(text[i + size_t(k)]) & 0x3f);
        out.push_back(cp);
        i += size_t(n);
    }
    return out;
}

enum class Mark { Syllable, Short, Long, Silent };

Mark MarkOf(uint32_t cp) {
    switch (cp) {
        case 0x3001: case 0xff0c: case ',': case 0x30fb: return Mark::Short;           // 、，・
        case 0x3002: case 0xff01: case 0xff1f: case '.': case '!': case '?': case 0x2026: return Mark::Long;  // 。！？…
        case ' ': case 0x3000: case 0x300c: case 0x300d: case 0x300e: case 0x300f: case 0xff08: case 0xff09:
            return Mark::Silent;
        default: return Mark::Syllable;
    }
}

double Duration(Mark mark, const Speaker& speaker) {
    switch (mark) {
        case Mark::Syllable: return speaker.syllableMs;
        case Mark::Short: return speaker.syllableMs * 1.5;
        case Mark::Long: return speaker.syllableMs * 3;
        case Mark::Silent: return 0;
    }
    return 0;
}

// A two-pole resonator: the formants that make a vowel.
struct Resonator {
    double a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;
    void Tune(double hz, double bandwidth, int rate) {
        // Poles at radius r and angle 2*pi*hz/rate; a wider bandwidth lowers r. Example: 90 Hz
        // bandwidth at 22050 Hz gives r of about 0.987 and a gain of about 0.013.
        const double r = std::exp(-kPi * bandwidth / rate);
        a1 = 2 * r * std::cos(2 * kPi * hz / rate);
        a2 = -r * r;
        gain = 1 - r;
    }
    double Run(double x) {
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1, y1 = y;
        return y;
    }
};

// Formants of five vowels (a, i, u, e, o), Hz.
constexpr double kFormants[5][2] = {{800, 1200}, {300, 2300}, {350, 1300}, {500, 1900}, {500, 850}};

}  // namespace

std::string WithoutComment(const std::string& line) {
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) return line.substr(0, i);
    return line;
}

std::vector<float> RenderTone(const Instrument& in, double hz, double seconds, int rate, uint32_t* seed) {
    // Both counts are truncated: with the defaults at 22050 Hz, a 0.5 s note has 11025 held
    // samples and 2646 release samples.
    const size_t held = size_t(seconds * rate), tail = size_t(in.releaseMs / 1000 * rate);
    std::vector<float> out(held + tail);
    const double attack = std::max(1.0, in.attackMs / 1000 * rate), decay = std::max(1.0, in.decayMs / 1000 * rate);
    double phase = 0, level = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        if (i < held) {
            level = i < attack ? i / attack
                  : i < attack + decay ? 1 - (1 - in.sustain) * (i - attack) / decay
                                       : in.sustain;
        }
        // A linear fade from 1 at the first tail sample to 1/tail at the last, applied to whatever
        // level the envelope reached; the max only guards the division.
        const double release = i < held ? 1.0 : 1.0 - double(i - held) / double(std::max<size_t>(tail, 1));
        // The slide spans the whole output, release included: a glide of 12 ends one octave up.
        const double pitch = hz * std::pow(2.0, in.glide * double(i) / double(out.size()) / 12.0);
        phase += pitch / rate;
        out[i] = float(Oscillator(in.wave, phase, seed) * level * release * in.volume);
    }
    return out;
}

std::vector<int16_t> MixToPcm(const std::vector<float>& mix) {
    std::vector<int16_t> out(mix.size());
    // tanh bends loud values toward ±30000 instead of clipping: 0.5 gives 13864 and 1.0 gives
    // 22848.
    for (size_t i = 0; i < mix.size(); ++i) out[i] = int16_t(std::lround(std::tanh(double(mix[i])) * 30000));
    return out;
}

size_t BabbleLength(const Speaker& speaker, const std::string& text, int rate) {
    double ms = 60;  // a breath before and after
    for (uint32_t cp : CodePoints(text)) ms += Duration(MarkOf(cp), speaker);
    // Summed in milliseconds and converted once: at 120 ms, "あい。" takes 60 + 120 + 120 + 360 = 660
    // ms, or 14553 samples at 22050 Hz.
    return size_t(ms / 1000 * rate);
}

std::vector<int16_t> RenderBabble(const Speaker& speaker, const std::string& text, int rate) {
    std::vector<float> mix(BabbleLength(speaker, text, rate), 0.0f);
    const std::vector<uint32_t> chars = CodePoints(text);
    uint32_t seed = 7;
    // Starting 30 ms in leaves the other half of BabbleLength's 60 ms breath after the last
    // syllable.
    size_t at = size_t(0.03 * rate);
    double phase = 0;
    size_t count = 0;
    for (size_t k = 0; k < chars.size(); ++k) {
        const Mark mark = MarkOf(chars[k]);
        const size_t length = size_t(Duration(mark, speaker) / 1000 * rate);
        if (mark != Mark::Syllable) {
            at += length;
            continue;
        }
        // The vowel is the code point modulo 5, so a character always gets the same vowel: あ
        // (0x3042) gives 4, the o row.
        const double* f = kFormants[chars[k] % 5];
        Resonator r1, r2;
        r1.Tune(f[0] * speaker.brightness, 90, rate);
        r2.Tune(f[1] * speaker.brightness, 120, rate);
        // The line's tune: a slow rise and fall, the end of a sentence falling.
        const bool last = k + 1 == chars.size() || MarkOf(chars[k + 1]) == Mark::Long;
        // count advances only on syllables. The code point adds 0 to 0.06, and a syllable at the
        // text's end or before a full-stop mark drops by 0.12.
        const double contour = 1.0 + 0.08 * std::sin(double(count++) * 1.3) + (chars[k] % 7) * 0.01 - (last ? 0.12 : 0);
        const size_t consonant = length / 6;
        for (size_t i = 0; i < length && at + i < mix.size(); ++i) {
            const double t = double(i) / double(length);
            // The envelope reaches zero at t of about 0.87 and stays there, leaving a short gap
            // before the next syllable.
            const double envelope = std::sin(kPi * std::min(1.0, t * 1.15));
            const double hz = speaker.pitchHz * contour * (1 + 0.02 * std::sin(2 * kPi * 5.5 * double(i) / rate));
            phase += hz / rate;
            double source = 2 * (phase - std::floor(phase)) - 1;      // a buzz rich in partials
            source += speaker.breath * Noise(&seed);
            if (i < consonant) source = Noise(&seed) * 0.6;            // a short hiss before the vowel
            const double voiced = r1.Run(source) * 3.0 + r2.Run(source) * 2.0;
            mix[at + i] += float(voiced * envelope * 0.3);
        }
        at += length;
    }
    return MixToPcm(mix);
}
