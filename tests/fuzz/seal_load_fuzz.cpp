// Loading a sealed block from any bytes; what loads must save and load back the same.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/stream/mem_stream.h"
#include "engine/stream/seal_stream.h"
#include "fuzz_support.h"

using fuzz_support::Contents;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ref_ptr<GearMemStream> in(new GearMemStream(data, static_cast<uint32_t>(size)));
    ref_ptr<GearSealStream> s(new GearSealStream);
    bool loaded = s->Load(in.Get());
    // Whether or not it works, the load must not move past the input's end.
    if (in->Tell() > size) std::abort();
    if (!loaded) {
        // A failed load leaves the block at its minimum size.
        if (s->GetSize() != GearSealStream::kMinimumSize) std::abort();
        return 0;
    }
    // Taken before saving, to compare with what the saved bytes load back as.
    std::vector<uint8_t> content = Contents(s.Get());
    ref_ptr<GearMemStream> out(new GearMemStream);
    s->Save(out.Get());
    out->Seek(0);
    ref_ptr<GearSealStream> again(new GearSealStream);
    if (!again->Load(out.Get()) || Contents(again.Get()) != content) std::abort();
    return 0;
}
