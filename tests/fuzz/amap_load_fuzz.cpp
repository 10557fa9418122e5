// Loading an alpha map from any bytes: nothing may crash or read outside the input; a
// failed load keeps the old map; what loads saves and loads back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/codec/gear_alpha_map.h"
#include "engine/stream/mem_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ref_ptr<GearMemStream> in(new GearMemStream(data, static_cast<uint32_t>(size)));
    ref_ptr<GearAlphaMap> map(new GearAlphaMap());
    map->Create(1, 1);
    map->GetBits()[0] = 7;
    if (FAILED(map->Load(in.Get()))) {
        if (map->GetSize()->cx != 1 || map->GetBits()[0] != 7) std::abort();
        return 0;
    }
    const size_t bytes = size_t(map->GetPitch()) * size_t(map->GetSize()->cy);
    ref_ptr<GearMemStream> out(new GearMemStream());
    if (FAILED(map->Save(out.Get()))) std::abort();
    out->Seek(0);
    ref_ptr<GearAlphaMap> again(new GearAlphaMap());
    if (FAILED(again->Load(out.Get())) || std::memcmp(again->GetBits(), map->GetBits(), bytes) != 0) std::abort();
    return 0;
}
