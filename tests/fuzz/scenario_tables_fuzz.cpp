// The game's data tables from any text: the first byte picks which table the rest is,
// the others are missing. Reading ends with a tree or a reported column error, and the
// project's file list comes from whatever the tree holds.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/diagnostics.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/sc_tables.h"
#include "engine/stream/mem_stream.h"
#include "engine/table/csv_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    static GearInterfaceMng& registry = *new GearInterfaceMng();
    (void)registry;
    g_gearErrorMessage.enabled = false;
    static const char* const kNames[] = {"_cg",       "_bg",     "_stand",   "_music",  "_event",
                                         "_variable", "_define", "_project", "_chapter"};
    const std::string name = kNames[data[0] % 9];
    ScTables tables;
    const HRESULT loaded = tables.Load([&](const char* wanted, GearCsvRead& table) {
        if (name != wanted) return false;
        ref_ptr<GearMemStream> in(new GearMemStream(data + 1, static_cast<uint32_t>(size - 1)));
        return table.Load(in.Get());
    });
    if (!tables.Tree()) std::abort();  // a tree, even when a table's columns are wrong
    if (SUCCEEDED(loaded)) {
        (void)tables.ProjectFiles(false);
        (void)tables.ProjectFiles(true);
    }
    return 0;
}
