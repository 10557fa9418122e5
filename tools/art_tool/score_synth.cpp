/*
 * Turns a text score into samples in two passes. RenderScore first parses every line into
 * instruments and notes, then renders each note with RenderTone and adds it into one float mix,
 * which MixToPcm turns into the stored samples. Because rendering waits until parsing ends, the
 * tempo, loop and length lines and each instrument's settings apply to the whole score as last
 * given, wherever they stand. Only the check that a note's instrument exists is made at the note's
 * own line.
 */
#include "tools/art_tool/score_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <vector>

#include "tools/art_tool/synth_voice.h"

namespace {

// A parsed note line: start and length in beats, the instrument's name, the pitch in Hz, and a
// volume multiplier that is 1 when the line gives none.
struct Note {
    double beat = 0, beats = 0;
    std::string instrument;
    double hz = 0, volume = 1;
};

bool ParseDouble(const std::string& s, double* out) {
    char* end = nullptr;
    *out = std::strtod(s.c_str(), &end);
    // The whole string must be one number, so "" and "12x" fail.
    return !s.empty() && end && *end == '\0';
}

// "A4" is 440 Hz; sharps with '#', flats with 'b'.
bool ParsePitch(const std::string& s, double* hz) {
    // A plain number is taken as Hz and must be above 0.
    if (ParseDouble(s, hz)) return *hz > 0;
    static const std::map<char, int> steps{{'C', -9}, {'D', -7}, {'E', -5}, {'F', -4}, {'G', -2}, {'A', 0}, {'B', 2}};
    if (s.size() < 2 || !steps.count(s[0])) return false;
    int semis = steps.at(s[0]);
    size_t i = 1;
    if (s[i] == '#') ++semis, ++i;
    else if (s[i] == 'b') --semis, ++i;
    double octave = 0;
    if (!ParseDouble(s.substr(i), &octave)) return false;
    *hz = 440.0 * std::pow(2.0, (semis + (octave - 4) * 12) / 12.0);
    return true;
}

// Reads the rest of an instrument line word by word into *out. Settings not named keep
// Instrument's defaults, numbers are not range-checked, and the first bad word fails with the
// reason in *why.
bool ParseInstrument(std::istringstream& words, Instrument* out, std::string* why) {
    std::string word;
    while (words >> word) {
        const size_t eq = word.find('=');
        if (eq == std::string::npos) return *why = "expected key=value, not " + word, false;
        const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        if (key == "wave") {
            static const std::map<std::string, Wave> waves{{"sine", Wave::Sine},   {"square", Wave::Square},
                                                           {"triangle", Wave::Triangle}, {"saw", Wave::Saw},
                                                           {"noise", Wave::Noise}, {"bell", Wave::Bell}};
            if (!waves.count(value)) return *why = "unknown wave " + value, false;
            out->wave = waves.at(value);
            continue;
        }
        double v = 0;
        if (!ParseDouble(value, &v)) return *why = "bad number in " + word, false;
        if (key == "attack") out->attackMs = v;
        else if (key == "decay") out->decayMs = v;
        else if (key == "sustain") out->sustain = v;
        else if (key == "release") out->releaseMs = v;
        else if (key == "volume") out->volume = v;
        else if (key == "glide") out->glide = v;
        else return *why = "unknown setting " + key, false;
    }
    return true;
}

}  // namespace

// Lines are counted from 1, and blank or comment-only lines are skipped. The first bad line
// returns false through fail with its number, before anything is rendered.
bool RenderScore(const std::string& text, Score* out, std::string* error) {
    std::map<std::string, Instrument> instruments;
    std::vector<Note> notes;
    double tempo = 120, loopBeat = -1, lengthBeats = -1;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        if (error) *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        line = WithoutComment(line);
        std::istringstream words(line);
        std::string command;
        if (!(words >> command)) continue;
        std::string a, b, c, d, e;
        if (command == "form") {
            words >> a;
            if (a == "pcm") out->form = WaveForm::Pcm;
            else if (a == "ima") out->form = WaveForm::ImaAdpcm;
            else if (a == "vorbis") out->form = WaveForm::Vorbis;
            else return fail("form is pcm, ima or vorbis");
        } else if (command == "tempo") {
            if (!(words >> a) || !ParseDouble(a, &tempo) || tempo <= 0) return fail("bad tempo");
        } else if (command == "instrument") {
            std::string why;
            if (!(words >> a)) return fail("an instrument needs a name");
            Instrument instrument;
            if (!ParseInstrument(words, &instrument, &why)) return fail(why);
            instruments[a] = instrument;
        } else if (command == "note") {
            Note n;
            // A note needs its instrument defined on an earlier line, and the optional fifth word
            // is its volume.
            if (!(words >> a >> b >> n.instrument >> c) || !ParseDouble(a, &n.beat) || !ParseDouble(b, &n.beats) ||
                n.beat < 0 || n.beats <= 0)
                return fail("note BEAT BEATS INSTRUMENT PITCH [VOLUME]");
            if (!instruments.count(n.instrument)) return fail("unknown instrument " + n.instrument);
            if (!ParsePitch(c, &n.hz)) return fail("bad pitch " + c);
            if (words >> d && !ParseDouble(d, &n.volume)) return fail("bad volume " + d);
            notes.push_back(n);
        } else if (command == "loop") {
            if (!(words >> a) || !ParseDouble(a, &loopBeat) || loopBeat < 0) return fail("bad loop beat");
        } else if (command == "length") {
            if (!(words >> a) || !ParseDouble(a, &lengthBeats) || lengthBeats <= 0) return fail("bad length");
        } else {
            return fail("unknown command " + command);
        }
    }
    if (notes.empty()) return fail("no notes");
    const double secondsPerBeat = 60.0 / tempo;
    const int rate = out->sound.rate;
    double endBeat = lengthBeats;
    // Without a length line, the sound ends where the last tail does: a note's end plus its
    // instrument's release in beats. At tempo 120 (0.5 s per beat), a 250 ms release adds 0.5
    // beat, so a note at beat 3 lasting 1 beat ends at 4.5.
    if (endBeat < 0)
        for (const Note& n : notes)
            endBeat = std::max(endBeat, n.beat + n.beats + instruments[n.instrument].releaseMs / 1000.0 / secondsPerBeat);
    // The sample count is rounded up: 4.5 beats at 0.5 s per beat and 44100 Hz gives 99225.
    const size_t total = size_t(std::ceil(endBeat * secondsPerBeat * rate));
    std::vector<float> mix(total, 0.0f);
    // The seed starts at 1 on each render and is passed to every tone in note order.
    uint32_t seed = 1;
    for (const Note& n : notes) {
        const size_t start = size_t(n.beat * secondsPerBeat * rate);
        const std::vector<float> tone = RenderTone(instruments[n.instrument], n.hz, n.beats * secondsPerBeat, rate, &seed);
        for (size_t i = 0; i < tone.size(); ++i) {
            // A looping piece wraps its tails round to the start, so the loop is seamless.
            size_t at = start + i;
            if (at >= total) {
                if (loopBeat < 0) break;
                const size_t loopStart = size_t(loopBeat * secondsPerBeat * rate);
                if (total <= loopStart) break;
                // A tail past the end goes back into the loop section. With total 1000, loop start
                // 200 and at 1050, it lands at 200 + 50 % 800 = 250. Without a loop, or with the
                // loop start at or past the end, the tail is cut.
                at = loopStart + (at - total) % (total - loopStart);
            }
            mix[at] += tone[i] * float(n.volume);
        }
    }
    out->sound.samples = MixToPcm(mix);
    // The loop point is stored in samples by the same conversion as the wrap above, and -1 means
    // no loop.
    out->sound.loopSample = loopBeat < 0 ? -1 : int64_t(loopBeat * secondsPerBeat * rate);
    return true;
}
