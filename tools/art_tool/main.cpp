// art-tool: makes the sample game's pictures and sounds from their readable sources.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/art_tool/contact_sheet.h"
#include "tools/art_tool/data_archive.h"
#include "tools/art_tool/scenario_voices.h"
#include "tools/art_tool/score_synth.h"
#include "tools/art_tool/sound_sheet.h"
#include "tools/art_tool/svg_picture.h"
#include "tools/headless_tool.h"
#include "tools/picture_tool/picture_convert.h"

namespace {

constexpr char kUsage[] =
    "usage:\n"
    "  art-tool picture IN.svg OUT.pgx|OUT.png|OUT.jpg|OUT.amap [PREVIEW.png] [--scale S]\n"
    "  art-tool sheet OUT.png CAPTION=PICTURE.png...\n"
    "  art-tool sound SCORE.txt OUT.wav\n"
    "  art-tool voices OUTDIR STAMP SPEAKERS.txt DEFINES.csv SCENARIO.csv...\n"
    "  art-tool waveforms OUT.png CAPTION=SOUND.wav...\n"
    "  art-tool pack FOLDER OUT.dat\n";

// Reads the whole file as bytes. *ok tells only whether the file opened, and a file that fails to
// open yields an empty string.
std::string ReadText(const std::string& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    *ok = bool(in);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A voice name from the scenario names a file in the output folder, never a path.
bool PlainName(const std::string& name) {
    // Any ".." counts, so even a name like "a..b" is turned away along with empty names and any
    // '/' or '\'.
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos;
}

// Run guarantees argc is at least 7. argv[2] is the output folder, argv[3] the stamp file, argv[4]
// the speaker table, argv[5] the define table, and argv[6] onward the scenario files. Every voiced
// line of every scenario is written as IMA ADPCM before the stamp, so any failure returns early
// and leaves the stamp file as it was.
bool MakeVoices(int argc, char** argv, std::string* error) {
    const std::string folder = argv[2];
    bool ok = false;
    std::map<std::string, Speaker> speakers;
    const std::string speakerText = ReadText(argv[4], &ok);
    if (!ok) return *error = std::string("cannot read ") + argv[4], false;
    if (!ParseSpeakers(speakerText, &speakers, error)) return *error = std::string(argv[4]) + ": " + *error, false;
    // The define table is parsed before ok is checked; on a read failure the empty result is
    // simply dropped by the return below.
    const auto defines = DefinesOf(ReadText(argv[5], &ok));
    if (!ok) return *error = std::string("cannot read ") + argv[5], false;
    std::ostringstream made;
    for (int i = 6; i < argc; ++i) {
        const std::string scenario = ReadText(argv[i], &ok);
        if (!ok) return *error = std::string("cannot read ") + argv[i], false;
        for (const VoiceLine& line : VoiceLinesOf(scenario, defines)) {
            if (!PlainName(line.file)) return *error = std::string(argv[i]) + ": voice " + line.file + " is not a plain file name", false;
            auto it = speakers.find(line.speaker);
            if (it == speakers.end())
                return *error = std::string(argv[i]) + ": no voice for the speaker \"" + line.speaker + "\" of " + line.file, false;
            WaveSound sound;
            sound.samples = RenderBabble(it->second, line.text, sound.rate);
            if (!WriteWave(folder + "/" + line.file, sound, WaveForm::ImaAdpcm, error)) return false;
            // The stamp lists each written file in order, one per line.
            made << line.file << "\n";
        }
    }
    std::ofstream stamp(argv[3], std::ios::trunc);
    stamp << made.str();
    return bool(stamp.flush()) || (*error = std::string("cannot write ") + argv[3], false);
}

int Run(int argc, char** argv) {
    // Exit code 2 means bad usage, 1 a failed command and 0 success.
    if (argc < 3) return std::cerr << kUsage, 2;
    const std::string command = argv[1];
    std::string error;
    bool ok = false;
    double scale = 1.0;
    // The scale flag is taken only as the last two arguments of picture. For example, "picture
    // a.svg a.pgx p.png --scale 2" has argc 7, which drops to 5 so the checks below see no flag.
    if (command == "picture" && argc >= 6 && std::string(argv[argc - 2]) == "--scale") {
        char* end = nullptr;
        scale = std::strtod(argv[argc - 1], &end);
        // strtod must consume the whole word, and the negated range test also turns NaN away.
        if (*end || !(scale > 0 && scale <= 8)) return std::cerr << "art-tool: the scale is a number above 0, up to 8\n", 2;
        argc -= 2;
    }
    if (command == "picture" && (argc == 4 || argc == 5)) {
        SvgPicture picture;
        const std::string out = argv[3];
        // Only an output name longer than the bare ".amap" suffix counts as a rule map.
        const bool amap = out.size() > 5 && out.compare(out.size() - 5, 5, ".amap") == 0;
        // A rule map is made from the drawn picture, so it needs the preview as its source.
        if (amap && argc == 4) return std::cerr << "art-tool: a rule map needs a PREVIEW.png\n", 2;
        // Steps run in short-circuit order: render, then write the preview when given, then either
        // convert that preview PNG into the rule map or save the picture itself. The first failure
        // stops the rest.
        ok = RenderSvg(argv[2], &picture, &error, scale) && (argc == 4 || WritePng(argv[4], picture.pixels, &error)) &&
             (amap ? PngToAmap(argv[4], out, &error) : WriteSvgPicture(picture, out, &error));
    } else if (command == "sheet") {
        // Every argument after OUT is one entry, and none are required.
        ok = WriteContactSheet(argv[2], std::vector<std::string>(argv + 3, argv + argc), &error);
    } else if (command == "sound" && argc == 4) {
        bool read = false;
        const std::string text = ReadText(argv[2], &read);
        Score score;
        // A read failure and a parse failure both get the score's path as a prefix on the next
        // line.
        ok = read ? RenderScore(text, &score, &error) : (error = std::string("cannot read ") + argv[2], false);
        if (!ok) error = std::string(argv[2]) + ": " + error;
        // The wave is written only after a good parse, in the form the score's form line chose.
        ok = ok && WriteWave(argv[3], score.sound, score.form, &error);
    } else if (command == "voices" && argc >= 7) {
        ok = MakeVoices(argc, argv, &error);
    } else if (command == "pack" && argc == 4) {
        ok = PackFolder(argv[2], argv[3], &error);
    } else if (command == "waveforms") {
        ok = WriteSoundSheet(argv[2], std::vector<std::string>(argv + 3, argv + argc), &error);
    } else {
        return std::cerr << kUsage, 2;
    }
    if (!ok) std::cerr << "art-tool: " << error << "\n";
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return RunHeadlessTool(Run, argc, argv); }
