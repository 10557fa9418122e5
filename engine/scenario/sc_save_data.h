// The records of a saved game (".sav"): the 620-byte header at the start of every save
// file and what a search of the save folder hands out. A file is the header, the
// information tree ("CDBD" form, plain), a 4-byte length and a thumbnail picture, then
// the data tree ("CDBD" form, LZSS-packed, passed through four key-store transforms
// whose GUIDs the header lists). Integers are little-endian, unsigned 32-bit.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "engine/base/win_types.h"

struct ScSaveHeader {
    static constexpr uint32_t kSize = 620;
    static constexpr uint32_t kMagicSize = 20;
    static constexpr uint32_t kTextSize = 256;
    // The checksum covers the magic, the name and the title: bytes 0 to 531.
    static constexpr uint32_t kChecksumOffset = 532;
    static constexpr uint32_t kKeyCount = 4;
    // The most a save's information tree, thumbnail or data tree (unpacked) may take: far
    // more than a game writes. A header claiming more is damage, where a huge or sparse
    // file was read whole into memory for every slot shown.
    static constexpr uint32_t kBlockMax = 64u << 20;
    static constexpr char kMagic[] = "SAVEDATA_Ver_2.00 \r\n";
    static_assert(sizeof(kMagic) - 1 == kMagicSize);

    // The raw fields: magic, "app/name" and title are zero-filled, not terminated when full.
    std::array<char, kMagicSize> magic{};
    std::array<char, kTextSize> name{};
    std::array<char, kTextSize> title{};
    uint32_t checksum = 0;
    uint32_t dataSize = 0;    // the data tree's "CDBD" image before packing
    uint32_t packedSize = 0;  // the data block as stored
    std::array<GUID, kKeyCount> keys{};  // in the order they were applied
    uint32_t infoSize = 0;
    uint32_t thumbnailWidth = 0;   // 0 without a thumbnail
    uint32_t thumbnailHeight = 0;

    void Write(uint8_t* bytes) const;
    static ScSaveHeader Parse(const uint8_t* bytes);
    // The sum of i × byte[i] over bytes 0 to 531, the bytes taken unsigned, modulo 2^32.
    static uint32_t Checksum(const uint8_t* bytes);

    // A field up to its first zero byte.
    static std::string FieldText(const char* field, uint32_t size);
    std::string Name() const { return FieldText(name.data(), kTextSize); }
    std::string Title() const { return FieldText(title.data(), kTextSize); }
};

// One save file found by a search of the save folder.
struct ScSaveFindData {
    char path[2048] = {};  // save folder + file name, zero-terminated
    uint32_t writeTimeLow = 0;   // last write, in 100 ns steps since 1601 (low half first)
    uint32_t writeTimeHigh = 0;
};
