// The typed values of the configuration tree: a name and a long, a string, an array of
// either, or a byte block. Nodes make them and hold them (counted); callers get borrowed
// pointers through IGCDBNode, valid while the tree holds the value.
#pragma once
#include <cstdint>

#include "engine/base/i_buffer.h"
#include "engine/base/object.h"

// Value type codes; they are written into tree images and never change.
inline constexpr int32_t GEAR_CDB_TYPE_LONG = 1;
inline constexpr int32_t GEAR_CDB_TYPE_LONGARRAY = 2;
inline constexpr int32_t GEAR_CDB_TYPE_STRING = 16;
inline constexpr int32_t GEAR_CDB_TYPE_STRINGARRAY = 32;
inline constexpr int32_t GEAR_CDB_TYPE_BINARY = 256;

struct IGCDBData : IUnknown {
    virtual const char* GetName() = 0;
    // Only the name the value reports (and that Save writes); the node still finds it
    // under the key it was stored with.
    virtual HRESULT SetName(const char* name) = 0;
    virtual int32_t GetType() = 0;
};

struct IGCDBDataLong : IGCDBData {
    virtual HRESULT SetValue(int32_t value) = 0;
    virtual int32_t GetValue() = 0;
};

struct IGCDBDataString : IGCDBData {
    // Copies the text; null counts as "".
    virtual HRESULT SetValue(const char* value) = 0;
    virtual const char* GetValue() = 0;
};

// Reading or writing at index ≥ GetCount() first grows the array to index + 1 with 0.
// A negative index reads 0 and writes nothing (E_FAIL).
struct IGCDBDataLongArray : IGCDBData {
    virtual HRESULT SetValue(int32_t value, int32_t index) = 0;
    virtual int32_t GetValue(int32_t index) = 0;
    virtual int32_t GetCount() = 0;
};

// As the long array, growing with "".
struct IGCDBDataStringArray : IGCDBData {
    virtual HRESULT SetValue(const char* value, int32_t index) = 0;
    virtual const char* GetValue(int32_t index) = 0;
    virtual int32_t GetCount() = 0;
};

// A byte block held in a shared IGBuffer (possibly none).
struct IGCDBDataBinary : IGCDBData {
    // Shares the buffer (counted); null leaves the value without one.
    virtual HRESULT SetBuffer(IGBuffer* buffer) = 0;
    // Copies the bytes into a new GearBuffer made through the registry.
    virtual HRESULT SetData(const void* data, int32_t size) = 0;
    // The buffer with a reference added; E_FAIL and null without one.
    virtual HRESULT GetBuffer(IGBuffer** out) = 0;
    // The buffer's bytes and size; E_FAIL, null and 0 without one.
    virtual HRESULT GetData(void** data, int32_t* size) = 0;
    virtual int32_t GetSize() = 0;
    virtual void* GetDataPtr() = 0;
};
