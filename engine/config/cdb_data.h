// The configuration tree's typed values (the IGCDBData interfaces). Nodes make them;
// callers reach them through the interfaces.
#pragma once
#include <string>
#include <vector>

#include "engine/config/cdb_node.h"

// Shared base for every value type: it stores the name, and the template argument fixes the type
// code, so GetType needs no state per object.
template <class I, int32_t Code>
class GearCDBDataImpl : public GearUnknownImpl<I> {
public:
    const char* GetName() override { return name_.c_str(); }
    // The result of keyName::Set is passed through, so a name it refuses fails here too.
    HRESULT SetName(const char* name) override { return name_.Set(name); }
    int32_t GetType() override { return Code; }

private:
    keyName name_;
};

// SetValue notes a change only when the value differs; the value starts at 0.
class GearCDBDataLong final : public GearCDBDataImpl<IGCDBDataLong, GEAR_CDB_TYPE_LONG> {
public:
    HRESULT SetValue(int32_t value) override {
        if (value_ != value) {
            value_ = value;
            GearCDBNode::NoteValueChanged();
        }
        return S_OK;
    }
    int32_t GetValue() override { return value_; }

private:
    int32_t value_ = 0;
};

class GearCDBDataString final : public GearCDBDataImpl<IGCDBDataString, GEAR_CDB_TYPE_STRING> {
public:
    // A null pointer is treated as the empty string, so SetValue(nullptr) on an empty value notes
    // no change.
    HRESULT SetValue(const char* value) override {
        const char* text = value ? value : "";
        if (value_ != text) {
            value_ = text;
            GearCDBNode::NoteValueChanged();
        }
        return S_OK;
    }
    // The pointer stays valid until the next SetValue that changes the value.
    const char* GetValue() override { return value_.c_str(); }

private:
    std::string value_;
};

class GearCDBDataLongArray final : public GearCDBDataImpl<IGCDBDataLongArray, GEAR_CDB_TYPE_LONGARRAY> {
public:
    // Room for ten elements up front; the array still grows past that on demand.
    GearCDBDataLongArray() { values_.reserve(10); }
    HRESULT SetValue(int32_t value, int32_t index) override;
    int32_t GetValue(int32_t index) override;
    int32_t GetCount() override { return static_cast<int32_t>(values_.size()); }

private:
    std::vector<int32_t> values_;
};

class GearCDBDataStringArray final : public GearCDBDataImpl<IGCDBDataStringArray, GEAR_CDB_TYPE_STRINGARRAY> {
public:
    GearCDBDataStringArray() { values_.reserve(10); }
    HRESULT SetValue(const char* value, int32_t index) override;
    const char* GetValue(int32_t index) override;
    int32_t GetCount() override { return static_cast<int32_t>(values_.size()); }

private:
    std::vector<std::string> values_;
};

class GearCDBDataBinary final : public GearCDBDataImpl<IGCDBDataBinary, GEAR_CDB_TYPE_BINARY> {
public:
    HRESULT SetBuffer(IGBuffer* buffer) override;
    HRESULT SetData(const void* data, int32_t size) override;
    HRESULT GetBuffer(IGBuffer** out) override;
    HRESULT GetData(void** data, int32_t* size) override;
    int32_t GetSize() override;
    void* GetDataPtr() override;

private:
    // Null until SetBuffer or SetData gives it a buffer; with GearReleaser, the unique_ptr owns
    // one reference to that buffer.
    std::unique_ptr<IGBuffer, GearReleaser> buffer_;
};

// A new value of the type code with its initial value, or null for an unknown code.
IGCDBData* GearMakeCDBData(int32_t type);
