// A standing-picture file from any bytes, and every costume and face it describes put
// together as the stand manager asks for them (merged, and as patches per face frame).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/image/bg_mng.h"
#include "engine/registry/interface_mng.h"
#include "engine/stage/stx_file.h"
#include "engine/stream/mem_stream.h"
#include "fuzz_support.h"

namespace {

std::vector<std::string> DataNames(IGCDBNode* node) {
    std::vector<std::string> names;
    if (!node) return names;
    GearCDBCursor* cursor = node->BeginData();
    while (IGCDBData* item = node->NextData(cursor))
        if (item->GetName()) names.push_back(item->GetName());
    node->EndData(cursor);
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::StartRegistry();
    g_gearErrorMessage.enabled = false;
    ref_ptr<IGBgMng> images;
    if (FAILED(GearGetInterfaceMng()->CreateInstance(CLSID_GearBgMng, images.ReceiveUnknown())) || !images) std::abort();
    GearGetInterfaceMng()->SetInstance(IID_IGBgMng, images.Get());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ref_ptr<GearMemStream> in(new GearMemStream(data, static_cast<uint32_t>(size)));
    ref_ptr<GearStxFile> file(new GearStxFile());
    if (FAILED(file->OpenStream(in.Get()))) {
        if (file->HasInfo()) std::abort();  // a failure leaves no description
        return 0;
    }
    IGCDBNode* info = file->GetInfo();
    // Bounded: a file may name a great many faces, and each costs its pictures.
    int sets = 0;
    for (const std::string& face : DataNames(info->FindNode("StxInfo/face"))) {
        IGCDBDataLong* base = info->FindLong(("StxInfo/face/" + face).c_str());
        if (!base) continue;
        const std::string cloths = "StxInfo/base/" + std::to_string(base->GetValue()) + "/cloth";
        for (const std::string& cloth : DataNames(info->FindNode(cloths.c_str()))) {
            if (++sets > 2) return 0;
            for (bool flatten : {false, true}) {
                StxLayerSet set;
                if (FAILED(file->GetData(cloth.c_str(), std::atoi(face.c_str()), &set, flatten))) continue;
                if (flatten && !set.faces.empty() && set.base) std::abort();  // merged into the body
            }
        }
    }
    return 0;
}
