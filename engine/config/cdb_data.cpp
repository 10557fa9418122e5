/*
 * Implements the out-of-line members of the configuration tree's value types and the factory that
 * makes them by type code. Each setter reports through GearCDBNode::NoteValueChanged. The array
 * getters grow the array just as the setters do. The binary value holds its data as one IGBuffer,
 * shared by reference with callers.
 */
#include "engine/config/cdb_data.h"

#include <cstring>

#include "engine/base/i_buffer.h"
#include "engine/registry/i_interface_mng.h"

// Writing past the end grows the array with zeros up to the index: index 5 on an empty array gives
// six elements. A change is noted even when the value stays the same.
HRESULT GearCDBDataLongArray::SetValue(int32_t value, int32_t index) {
    if (index < 0) return E_FAIL;
    if (static_cast<size_t>(index) >= values_.size()) values_.resize(static_cast<size_t>(index) + 1, 0);
    values_[static_cast<size_t>(index)] = value;
    GearCDBNode::NoteValueChanged();
    return S_OK;
}

// Reading past the end also grows the array, so GetCount rises after such a read. A negative index
// gives 0 without growing.
int32_t GearCDBDataLongArray::GetValue(int32_t index) {
    if (index < 0) return 0;
    if (static_cast<size_t>(index) >= values_.size()) values_.resize(static_cast<size_t>(index) + 1, 0);
    return values_[static_cast<size_t>(index)];
}

// A null value is stored as the empty string.
HRESULT GearCDBDataStringArray::SetValue(const char* value, int32_t index) {
    if (index < 0) return E_FAIL;
    if (static_cast<size_t>(index) >= values_.size()) values_.resize(static_cast<size_t>(index) + 1);
    values_[static_cast<size_t>(index)] = value ? value : "";
    GearCDBNode::NoteValueChanged();
    return S_OK;
}

// The returned pointer stays valid only until the array or that element changes.
const char* GearCDBDataStringArray::GetValue(int32_t index) {
    if (index < 0) return "";
    if (static_cast<size_t>(index) >= values_.size()) values_.resize(static_cast<size_t>(index) + 1);
    return values_[static_cast<size_t>(index)].c_str();
}

// Takes a reference of its own before replacing the old buffer, so the caller keeps its reference;
// null clears the value.
HRESULT GearCDBDataBinary::SetBuffer(IGBuffer* buffer) {
    if (buffer) buffer->AddRef();
    buffer_.reset(buffer);
    GearCDBNode::NoteValueChanged();
    return S_OK;
}

// A size of 0 with null data is allowed and makes an empty buffer. The old buffer stays when
// making the new one fails.
HRESULT GearCDBDataBinary::SetData(const void* data, int32_t size) {
    if (size < 0 || (size > 0 && !data)) return E_FAIL;
    IGInterfaceMng* mng = GearGetInterfaceMng();
    IUnknown* made = nullptr;
    if (!mng || FAILED(mng->CreateInstance(CLSID_GearBuffer, &made)) || !made) return E_FAIL;
    std::unique_ptr<IGBuffer, GearReleaser> buffer(static_cast<IGBuffer*>(made));
    if (FAILED(buffer->Alloc(static_cast<uint32_t>(size)))) return E_FAIL;
    if (size > 0) std::memcpy(buffer->GetData(), data, static_cast<size_t>(size));
    buffer_ = std::move(buffer);
    GearCDBNode::NoteValueChanged();
    return S_OK;
}

// The caller gets a reference of its own. When there is no buffer, the result is E_FAIL with *out
// null.
HRESULT GearCDBDataBinary::GetBuffer(IGBuffer** out) {
    if (!out) return E_FAIL;
    *out = buffer_.get();
    if (!*out) return E_FAIL;
    (*out)->AddRef();
    return S_OK;
}

// Both outputs are optional; with no buffer they receive null and 0.
HRESULT GearCDBDataBinary::GetData(void** data, int32_t* size) {
    if (data) *data = buffer_ ? buffer_->GetData() : nullptr;
    if (size) *size = GetSize();
    return buffer_ ? S_OK : E_FAIL;
}

int32_t GearCDBDataBinary::GetSize() { return buffer_ ? static_cast<int32_t>(buffer_->GetSize()) : 0; }

void* GearCDBDataBinary::GetDataPtr() { return buffer_ ? buffer_->GetData() : nullptr; }

IGCDBData* GearMakeCDBData(int32_t type) {
    switch (type) {
        case GEAR_CDB_TYPE_LONG: return new GearCDBDataLong();
        case GEAR_CDB_TYPE_LONGARRAY: return new GearCDBDataLongArray();
        case GEAR_CDB_TYPE_STRING: return new GearCDBDataString();
        case GEAR_CDB_TYPE_STRINGARRAY: return new GearCDBDataStringArray();
        case GEAR_CDB_TYPE_BINARY: return new GearCDBDataBinary();
        default: return nullptr;
    }
}
