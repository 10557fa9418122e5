// Loading a PGX picture from any bytes: nothing may crash or read outside the input; a
// failed load keeps the position and hands out nothing; what loads saves and loads back
// the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/codec/pgx_codec.h"
#include "engine/stream/mem_stream.h"
#include "fuzz_support.h"

namespace {
ref_ptr<IGBg> LoadFrom(IGStream* in, HRESULT* result) {
    GearPGXLoader loader;
    IGBg* raw = nullptr;
    *result = loader.Load(in, &raw, false);
    ref_ptr<IGBg> image(raw);
    if (raw) raw->Release();
    return image;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::StartRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ref_ptr<GearMemStream> in(new GearMemStream(data, static_cast<uint32_t>(size)));
    HRESULT result = E_FAIL;
    ref_ptr<IGBg> image = LoadFrom(in.Get(), &result);
    if (FAILED(result)) {
        if (image.Get() || in->Tell() != 0) std::abort();
        return 0;
    }
    if (!image.Get() || in->Tell() > size) std::abort();
    int w = 0, h = 0;
    image->GetWidthHeight(&w, &h);
    const size_t bytes = size_t(w) * size_t(h) * 4;
    ref_ptr<GearMemStream> out(new GearMemStream());
    GearPGXSaver saver;
    if (saver.Save(out.Get(), image.Get()) != 1) std::abort();
    out->Seek(0);
    ref_ptr<IGBg> again = LoadFrom(out.Get(), &result);
    if (FAILED(result) || std::memcmp(again->GetBitsConst(), image->GetBitsConst(), bytes) != 0 ||
        again->HasAlpha() != image->HasAlpha())
        std::abort();
    return 0;
}
