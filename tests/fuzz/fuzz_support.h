// What the fuzz targets share: the registry with every class, which the targets that
// make engine objects start from their init entry, and a stream's whole contents.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/classes/class_table.h"
#include "engine/registry/interface_mng.h"
#include "engine/stream/i_stream.h"

namespace fuzz_support {

inline void StartRegistry() {
    GearSetClassRegistrar(GearRegisterFactories);
    GearCreateInterfaceMng();
}

// Every byte of s; the position is left at the end.
inline std::vector<uint8_t> Contents(IGStream* s) {
    std::vector<uint8_t> v(s->GetSize());
    s->Seek(0);
    if (!v.empty()) s->Read(v.data(), static_cast<uint32_t>(v.size()));
    return v;
}

}  // namespace fuzz_support
