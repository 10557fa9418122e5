// The plain records every interface speaks in: result codes, GUIDs, and the
// rectangle (right and bottom exclusive), size and point of pictures, sprites and the
// display. The platform's own geometry is converted to these at its edge.
#pragma once
#include <cstdint>
#include <cstring>

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
// Registry results.
inline constexpr HRESULT GEAR_E_FACTORY_MADE_NOTHING = static_cast<HRESULT>(0x80010002u);
inline constexpr HRESULT GEAR_E_MODULE_NOT_LOADED = static_cast<HRESULT>(0x80010100u);
inline constexpr HRESULT GEAR_S_MODULE_ALREADY_LOADED = 0x10100;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
};
static_assert(sizeof(GUID) == 16);

namespace gear_detail {
constexpr uint32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
    throw "not a hexadecimal digit";
}
constexpr uint32_t Hex(const char* s, int from, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = v * 16 + HexDigit(s[from + i]);
    return v;
}
}  // namespace gear_detail

// A GUID from its registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", at compile time.
constexpr GUID MakeGUID(const char (&s)[39]) {
    using gear_detail::Hex;
    if (s[0] != '{' || s[9] != '-' || s[14] != '-' || s[19] != '-' || s[24] != '-' || s[37] != '}')
        throw "malformed GUID";
    GUID g{Hex(s, 1, 8), static_cast<uint16_t>(Hex(s, 10, 4)), static_cast<uint16_t>(Hex(s, 15, 4)), {}};
    g.Data4[0] = static_cast<uint8_t>(Hex(s, 20, 2));
    g.Data4[1] = static_cast<uint8_t>(Hex(s, 22, 2));
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(Hex(s, 25 + 2 * i, 2));
    return g;
}

struct RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    friend bool operator==(const RECT&, const RECT&) = default;
};

struct SIZE {
    int32_t cx = 0;
    int32_t cy = 0;

    friend bool operator==(const SIZE&, const SIZE&) = default;
};

struct POINT {
    int32_t x = 0;
    int32_t y = 0;

    friend bool operator==(const POINT&, const POINT&) = default;
};

// out = a ∩ b; true when it is not empty, otherwise out becomes {0, 0, 0, 0}.
// Both inputs are read before out is written, so out may be a or b.
bool GearRectIntersect(RECT* out, const RECT* a, const RECT* b);
