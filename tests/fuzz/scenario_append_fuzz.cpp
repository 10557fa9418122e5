// Loading a scenario file from any bytes: the load ends, and every label it enters
// points at a loaded file and at a row inside it.
#include <cstdint>
#include <cstdlib>

#include "engine/base/diagnostics.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "engine/stream/mem_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // Kept to the end of the process: the published singletons hold on to it while statics go.
    static GearInterfaceMng& registry = *new GearInterfaceMng();
    (void)registry;
    g_gearErrorMessage.enabled = false;
    ref_ptr<GearScenario> player(new GearScenario());
    ref_ptr<GearMemStream> in(new GearMemStream(data, static_cast<uint32_t>(size)));
    player->AppendFile(in.Get(), "fuzz");
    ref_ptr<GearMemStream> again(new GearMemStream(data, static_cast<uint32_t>(size)));
    player->AppendFile(again.Get(), "again");
    for (const auto& [name, label] : player->Labels()) {
        auto file = player->Files().find(label.fileNumber);
        if (name != label.fullName || file == player->Files().end()) std::abort();
        const bool implicit = name.rfind("__label_", 0) == 0 && label.kind == SC_LABEL_BIG;
        if (label.row < 1 || (label.row >= file->second->table->GetRowCount() && !implicit)) std::abort();
    }
    for (const auto& [number, file] : player->Files())
        player->ReplaceDefines(file->table->GetString(file->Column(SC_COL_SEQ), 1).c_str());
    return 0;
}
