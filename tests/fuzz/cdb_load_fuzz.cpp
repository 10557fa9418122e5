// Loading a configuration-tree image from any bytes. A refused image leaves the node
// as it was; an accepted one saves to an image that loads back to the same bytes and
// the same listing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/config/cdb_node.h"
#include "engine/stream/mem_stream.h"
#include "fuzz_support.h"

namespace {

using fuzz_support::Contents;

std::string Listing(IGCDBNode* node) {
    ref_ptr<GearMemStream> out(new GearMemStream);
    node->Dump(out.Get(), 1);
    std::vector<uint8_t> v = Contents(out.Get());
    return std::string(v.begin(), v.end());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Binary values make their buffers through the registry.
    fuzz_support::StartRegistry();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ref_ptr<GearCDBNode> node(new GearCDBNode);
    node->CreateLong("before")->SetValue(1);
    ref_ptr<GearMemStream> in(new GearMemStream(data, static_cast<uint32_t>(size)));
    int32_t n = node->Load(in.Get());
    if (n == 0) {
        if (!node->FindLong("before") || node->FindLong("before")->GetValue() != 1) std::abort();
        return 0;
    }
    if (static_cast<size_t>(n) > size || in->Tell() != static_cast<uint32_t>(n)) std::abort();
    if (std::memcmp(data, "CDBD", 4) != 0) std::abort();

    ref_ptr<GearMemStream> out(new GearMemStream);
    int32_t written = node->Save(out.Get());
    std::vector<uint8_t> image = Contents(out.Get());
    if (written <= 0 || static_cast<size_t>(written) != image.size()) std::abort();
    ref_ptr<GearCDBNode> again(new GearCDBNode);
    out->Seek(0);
    if (again->Load(out.Get()) != written) std::abort();
    ref_ptr<GearMemStream> out2(new GearMemStream);
    again->Save(out2.Get());
    if (Contents(out2.Get()) != image || Listing(again.Get()) != Listing(node.Get())) std::abort();
    return 0;
}
