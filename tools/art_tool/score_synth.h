// A small synthesiser for the sample game's clicks, chimes, effects and music, driven by a
// text score. Lines (words separated by spaces; '#' at the start or after a space begins a
// comment):
//   form pcm|ima|vorbis          how the file is stored (default pcm)
//   tempo BPM                    beats per minute (default 120)
//   instrument NAME wave=sine|square|triangle|saw|noise|bell attack=MS decay=MS sustain=0..1
//              release=MS volume=0..1 [glide=SEMITONES]
//   note BEAT BEATS INSTRUMENT PITCH [VOLUME]    PITCH: C4, F#3, Bb5 or a number of Hz
//   loop BEAT                    the music starts again here after its end (a cue "loop")
//   length BEATS                 the sound's length (default: the last note's end)
#pragma once
#include <string>

#include "tools/art_tool/wave_file.h"

struct Score {
    WaveSound sound;
    WaveForm form = WaveForm::Pcm;
};

// Parses and renders; false with the line and a reason in *error.
bool RenderScore(const std::string& text, Score* out, std::string* error);
