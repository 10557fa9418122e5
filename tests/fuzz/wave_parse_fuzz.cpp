// WAVE files of any bytes: opening and reading (looping, with seeks) stays inside the
// file, answers a bounded number of bytes and never hangs. Error boxes are recorded.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/sound/pcm_decoder.h"
#include "engine/stream/mem_stream.h"
#include "platform/message_box.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static plat::RecordingMessageSink boxes;
    plat::SetMessageSink(&boxes);
    boxes.shown.clear();
    ref_ptr<IGStream> stream(new GearMemStream(data, static_cast<uint32_t>(size)));
    ref_ptr<GearPcmDecoder> decoder(new GearPcmDecoder());
    if (FAILED(decoder->Open(stream.Get()))) {
        if (decoder->GetFormat()) std::abort();
        return 0;
    }
    decoder->GetLengthMs();
    decoder->GetBufferSize(1);
    std::vector<uint8_t> out(4096);
    decoder->SetLoop(true);
    for (int i = 0; i < 64; ++i) {
        const int n = decoder->Read(out.data(), static_cast<int>(out.size()));
        if (n < 0 || n > static_cast<int>(out.size())) std::abort();
        if (n == 0) break;
    }
    decoder->Seek(size > 0 ? data[0] * 37u : 0);
    decoder->SetLoop(false);
    while (decoder->Read(out.data(), static_cast<int>(out.size())) > 0) {
    }
    return 0;
}
