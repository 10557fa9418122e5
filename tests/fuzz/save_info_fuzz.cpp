// Reading a save's header, information tree and thumbnail from any bytes: the reader
// ends, and what it accepts it hands out whole.
#include <cstdlib>

#include "engine/base/factory.h"
#include "engine/codec/pgx_codec.h"
#include "engine/stream/mem_stream.h"
#include "save_fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Thumbnails read as PGX here, a lossless picture the engine decodes itself.
    g_fuzzOwnClasses = [] { GearRegisterFactory(CLSID_GearJPEGLoader, new GearFactory<GearPGXLoader>()); };
    StartFuzzRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // Only read from: one player serves every input.
    ref_ptr<GearScenario> player = SharedFuzzPlayer();
    if (!player) return 0;
    const std::vector<uint8_t> bytes = MakeFuzzSave(data, size);
    ref_ptr<GearMemStream> in(new GearMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ScSaveHeader header;
    IGBg* thumbnail = nullptr;
    IGCDBNode* info = nullptr;
    const HRESULT hr = player->ReadSaveInfo(in.Get(), &header, &thumbnail, &info);
    if (in->Tell() > bytes.size()) std::abort();
    if (FAILED(hr) && (thumbnail || info)) std::abort();
    if (thumbnail) {
        if (thumbnail->GetSize()->cx <= 0) std::abort();
        thumbnail->Release();
    }
    if (info) info->Release();
    return 0;
}
