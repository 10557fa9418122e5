// The sound sources behind the scores and the voices: enveloped tones and a babble of
// syllables, all from fixed seeds so that every build makes the same samples.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class Wave { Sine, Square, Triangle, Saw, Noise, Bell };

struct Instrument {
    Wave wave = Wave::Sine;
    double attackMs = 5, decayMs = 80, sustain = 0.6, releaseMs = 120, volume = 0.5;
    double glide = 0;  // semitones the pitch slides over the note
};

// One note: the held part lasts seconds, then the release.
std::vector<float> RenderTone(const Instrument& instrument, double hz, double seconds, int rate, uint32_t* seed);

// Floats (about -1..1) to 16-bit samples with a soft limit.
std::vector<int16_t> MixToPcm(const std::vector<float>& mix);

// A line without its comment: '#' at the start or after a space (not the sharp of F#4).
std::string WithoutComment(const std::string& line);

// How a speaker sounds.
struct Speaker {
    double pitchHz = 220;      // the voice's middle pitch
    double syllableMs = 120;   // one syllable per character of text
    double brightness = 1.0;   // raises the formants (a smaller, brighter voice above 1)
    double breath = 0.05;      // noise mixed into the voice
};

// A babble of syllables timed to the text (UTF-8): one syllable for each character, a short
// rest for a comma-like mark and a longer one for a full stop; the syllables follow the
// characters' codes, so the same line always sounds the same.
std::vector<int16_t> RenderBabble(const Speaker& speaker, const std::string& text, int rate);
// The babble's length in samples without making it.
size_t BabbleLength(const Speaker& speaker, const std::string& text, int rate);
