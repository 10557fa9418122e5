/*
 * Loads and plays the voice files of one scenario line. SplitString cuts the file and speaker
 * lists at the full-width separator; Load opens one PCM stream per file at its combined volume and
 * keeps the opened ones in streams_, which Play, IsPlaying and Stop then walk. Load and the
 * destructor both stop what was held before.
 */
#include "engine/stage/sc_voice_mng.h"

#include <algorithm>

#include "engine/base/diagnostics.h"
#include "engine/config/i_cdb_node.h"
#include "engine/parse/text_scanner.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_player.h"
#include "engine/scenario/sc_run_record.h"
#include "engine/stage/sc_node_read.h"

namespace {

// A user volume step (-10..0) as a level: -50·v².
int StepLevel(int step) {
    // Steps are clamped first, so -3 gives -450, -12 counts as -10 and gives -5000, and any
    // positive step gives 0.
    step = std::clamp(step, -10, 0);
    return -50 * step * step;
}

}  // namespace

std::vector<std::string> SplitString(const char* text, const char* separator) {
    std::vector<std::string> pieces;
    std::string piece;
    // With no separator the whole text is one piece. The scanner matches the separator only where
    // a character starts, so "a＠b＠" gives "a", "b" and "".
    if (!separator || !*separator) return {text ? text : ""};
    GearTextScanner scan(text ? text : "");
    while (!scan.IsEnd()) {
        if (scan.Match(separator, true)) {
            pieces.push_back(std::move(piece));
            piece.clear();
            continue;
        }
        piece += scan.PeekCharString();
        scan.Next();
    }
    pieces.push_back(std::move(piece));
    return pieces;
}

GearScVoiceMng::~GearScVoiceMng() { Stop(0); }

std::string GearScVoiceMng::RenamedVariant(const std::string& path) {
    // Walked by characters: a trail byte may look like '\\'.
    size_t dot = std::string::npos;
    GearTextScanner scan(path.c_str());
    while (!scan.IsEnd()) {
        const int c = scan.PeekChar();
        if (c == '.') dot = scan.Position();
        else if (c == '/' || c == '\\') dot = std::string::npos;
        scan.Next();
    }
    // The "b" goes before the last dot of the last path component: "voice/a.ogg" gives
    // "voice/ab.ogg", "dir.x/file" gives "dir.x/fileb".
    if (dot == std::string::npos) return path + "b";
    return path.substr(0, dot) + "b" + path.substr(dot);
}

int GearScVoiceMng::SpeakerLevel(const std::string& speaker) {
    IGCDBNode* user = owner_ ? owner_->GetUserConfig() : nullptr;
    if (!user) return 0;
    IGCDBDataLong* own = user->FindLong(("sound/name/" + speaker).c_str());
    // A speaker with no entry of its own takes the shared entry through CreateLong; its key is
    // built once.
    if (!own) {
        static const std::string others = "sound/name/" + GearSjis("その他");
        own = user->CreateLong(others.c_str());
    }
    return StepLevel(own ? own->GetValue() : 0);
}

void GearScVoiceMng::Load(const char* files, const char* speakers, int volume) {
    Stop(0);
    auto device = GearFindService<IGPcmDevice>(IID_IGPcmDevice);
    if (!device.Get()) return;
    const std::vector<std::string> names = SplitString(files, ScFullWidthAt().c_str());
    const std::vector<std::string> who = SplitString(speakers, ScFullWidthAt().c_str());
    if (names.size() > 1) GearScNoteRan("voice.joined");
    IGCDBNode* user = owner_ ? owner_->GetUserConfig() : nullptr;
    const bool renamed = ScLongOf(owner_ ? owner_->GetLocalNode() : nullptr, "namemod/enable") != 0;
    for (size_t i = 0; i < names.size(); ++i) {
        // Each file's level is the user's voice step combined with the page volume, then with its
        // speaker's level; files beyond the speaker list get no speaker level.
        int level = GearCombineVolume(StepLevel(ScLongOf(user, "sound/voice")), volume);
        if (i < who.size()) level = GearCombineVolume(SpeakerLevel(who[i]), level);
        ref_ptr<IGPcmStream> stream;
        if (FAILED(device->CreatePcmStream(reinterpret_cast<IGPcmStream**>(stream.Receive()))) || !stream.Get())
            continue;
        const std::string path = "voice/" + names[i];
        // With renaming on, the variant is tried first and the plain file only when the variant
        // fails to open.
        bool opened = renamed && SUCCEEDED(stream->OpenFile(RenamedVariant(path).c_str(), nullptr));
        if (!opened) opened = SUCCEEDED(stream->OpenFile(path.c_str(), nullptr));
        // A skipped file leaves no gap, so a stream's place in streams_ can differ from its file's
        // place in the list.
        if (!opened) continue;
        stream->SetVolume(level);
        streams_.push_back(stream);
    }
}

void GearScVoiceMng::Play() {
    for (auto& stream : streams_) stream->Play(false);
}

bool GearScVoiceMng::IsPlaying() {
    for (auto& stream : streams_)
        if (stream->IsPlaying()) return true;
    return false;
}

void GearScVoiceMng::Stop(int fadeMs) {
    for (auto& stream : streams_) {
        // The fade is set before Stop so the stop uses it; afterwards every stream is dropped from
        // the list.
        stream->SetFadeOut(fadeMs);
        stream->Stop();
    }
    streams_.clear();
}
