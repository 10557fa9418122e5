/*
 * Keeps a process-wide list of borrowed codecs, newest first; FindAudioCodec scans it in order and
 * answers the first that accepts the format.
 */
#include "platform/audio_codec.h"

#include <algorithm>

namespace plat {

namespace {
std::vector<AudioCodec*>& Codecs() {
    static std::vector<AudioCodec*> codecs;
    return codecs;
}
}  // namespace

void RegisterAudioCodec(AudioCodec* codec) {
    if (!codec) return;
    // Erasing first keeps each codec listed once, and registering it again moves it to the front.
    UnregisterAudioCodec(codec);
    Codecs().insert(Codecs().begin(), codec);
}

void UnregisterAudioCodec(AudioCodec* codec) { std::erase(Codecs(), codec); }

AudioCodec* FindAudioCodec(const WaveFormat& format, const uint8_t* head, size_t headBytes) {
    for (AudioCodec* codec : Codecs())
        if (codec->Accepts(format, head, headBytes)) return codec;
    return nullptr;
}

}  // namespace plat
