// Turns fuzz bytes into a save file whose header passes the checks (magic, product name,
// checksum), so the fuzzer spends its time on the lengths and blocks behind it.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/archive/i_secure_mng.h"
#include "engine/scenario/sc_save_data.h"
#include "engine/scenario/sc_save_io.h"

inline constexpr char kFuzzAppName[] = "fuzz";

// The first byte chooses: bit 0 puts keys the store knows into the header.
inline std::vector<uint8_t> MakeFuzzSave(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    const uint8_t control = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (bytes.size() < ScSaveHeader::kSize) return bytes;
    std::memcpy(bytes.data(), ScSaveHeader::kMagic, ScSaveHeader::kMagicSize);
    std::memset(bytes.data() + 20, 0, ScSaveHeader::kTextSize);
    std::memcpy(bytes.data() + 20, kFuzzAppName, sizeof(kFuzzAppName) - 1);
    if (control & 1) {
        ref_ptr<IGSecureMng> keys = GearGetSecureMng();
        if (const GUID* guid = keys.Get() ? keys->GetGUID(0) : nullptr) {
            ScSaveHeader header = ScSaveHeader::Parse(bytes.data());
            header.keys.fill(*guid);
            header.Write(bytes.data());
        }
    }
    ScPutU32(bytes.data() + ScSaveHeader::kChecksumOffset, ScSaveHeader::Checksum(bytes.data()));
    return bytes;
}
