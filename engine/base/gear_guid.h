// GUID keys of the engine's maps, with the engine's 32-bit hash.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/base/object.h"

class GearGUID : public GearObject {
public:
    GearGUID() { Set(GUID{}); }
    GearGUID(const GUID& guid) { Set(guid); }  // NOLINT: keys are made from GUIDs everywhere

    void Set(const GUID& guid) {
        guid_ = guid;
        hash_ = Hash(guid);
    }
    const GUID& Get() const { return guid_; }
    uint32_t GetHash() const { return hash_; }

    // Data1 + Data2·2^16 + Data3 + both halves of Data4 read big-endian, wrapping.
    static constexpr uint32_t Hash(const GUID& g) {
        auto be = [&](int i) {
            return (uint32_t{g.Data4[i]} << 24) | (uint32_t{g.Data4[i + 1]} << 16) | (uint32_t{g.Data4[i + 2]} << 8) |
                   uint32_t{g.Data4[i + 3]};
        };
        return g.Data1 + (uint32_t{g.Data2} << 16) + g.Data3 + be(0) + be(4);
    }

    // Ordered by the hash; GUIDs whose hashes collide are told apart by their bytes,
    // so two services never share an entry.
    friend bool operator<(const GearGUID& a, const GearGUID& b) {
        if (a.hash_ != b.hash_) return a.hash_ < b.hash_;
        return std::memcmp(&a.guid_, &b.guid_, sizeof(GUID)) < 0;
    }
    friend bool operator==(const GearGUID& a, const GearGUID& b) { return a.guid_ == b.guid_; }

private:
    GUID guid_;
    uint32_t hash_ = 0;
};
