// The engine's object model: COM-like interfaces with their own reference count,
// and plain objects derived from GearObject.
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

// Base of every engine interface. Objects are reached through the registry and typed
// references, never by asking one interface for another.
struct IUnknown {
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual ~IUnknown() = default;
};

// A COM-like object's own count: a plain integer, every object lives on the main thread.
class ref_counter {
public:
    int32_t Increment() { return ++count_; }
    int32_t Decrement() { return --count_; }
    int32_t Value() const { return count_; }

private:
    int32_t count_ = 0;
};

// Base of the engine's plain classes.
class GearObject {
public:
    virtual ~GearObject() = default;
};

// The IUnknown part of an engine class that implements interface I: count starts at 0,
// QueryInterface always fails, Release at 0 deletes the object.
template <class I>
class GearUnknownImpl : public I {
public:
    HRESULT QueryInterface(const GUID&, void**) override { return E_FAIL; }
    uint32_t AddRef() override { return static_cast<uint32_t>(refCount_.Increment()); }
    uint32_t Release() override {
        int32_t n = refCount_.Decrement();
        if (n != 0) return static_cast<uint32_t>(n);
        delete this;
        return 0;
    }
    int32_t RefCount() const { return refCount_.Value(); }

protected:
    using I::I;
    GearUnknownImpl() = default;

private:
    ref_counter refCount_;
};
