// Reading a table (packed form or text) from any bytes; every cell can be read, and a
// table that loads saves and loads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/table/csv_read.h"
#include "engine/stream/mem_stream.h"

namespace {
std::string Dump(const GearCsvRead& t) {
    std::string s;
    for (int r = 0; r < t.GetRowCount(); ++r) {
        for (int c = 0; c <= t.GetColumnCount(r); ++c) {
            s += std::to_string(t.GetType(c, r)) + t.GetString(c, r) + std::to_string(t.GetInt(c, r));
            (void)t.GetFloat(c, r);
        }
        s += '\n';
    }
    return s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    ref_ptr<GearMemStream> in(new GearMemStream(data, static_cast<uint32_t>(size)));
    GearCsvRead table;
    if (!table.Load(in.Get())) {
        if (table.GetRowCount() != 0) std::abort();
        return 0;
    }
    const std::string dump = Dump(table);
    ref_ptr<GearMemStream> packed(new GearMemStream);
    if (!table.SaveBinary(packed.Get())) std::abort();
    packed->Seek(0);
    GearCsvRead back;
    if (!back.Load(packed.Get()) || back.GetRowCount() != table.GetRowCount() || Dump(back) != dump) std::abort();
    return 0;
}
