// The configuration tree: named nodes holding named child nodes and typed values,
// addressed by paths such as "sound/master". One structure carries settings, script
// variables, save data, image information and archive indexes.
//
// Ownership: a node counts a reference to each child and each value it holds; a child's
// link to its parent is not counted. Every Find/Create operation hands out a borrowed
// pointer, valid while the tree holds the object; keep your own reference to hold it
// longer. The tree has no locks: it belongs to one thread.
//
// Paths accept "/" and "\" alike and are read as Shift-JIS, so a second byte 0x5C of a
// double-byte character is never a separator. A leading separator, or two in a row,
// goes to the root of the tree. Keys compare by exact bytes; children and values are
// enumerated in the byte order of their names.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/buffer.h"
#include "engine/stream/stream.h"

inline constexpr GUID CLSID_GearCDBNode = MakeGUID("{2FC34149-3897-411F-B5A0-366E94090BBA}");

// Value type codes; they are written into tree images and never change.
inline constexpr int32_t GEAR_CDB_TYPE_LONG = 1;
inline constexpr int32_t GEAR_CDB_TYPE_LONGARRAY = 2;
inline constexpr int32_t GEAR_CDB_TYPE_STRING = 16;
inline constexpr int32_t GEAR_CDB_TYPE_STRINGARRAY = 32;
inline constexpr int32_t GEAR_CDB_TYPE_BINARY = 256;

// Key of a node or value: its bytes and their 32-bit hash.
class keyName {
public:
    keyName() = default;
    ~keyName() = default;

    // Refuses a text holding "/" or "\" outside a double-byte character: shows
    // "キー名として異常です %s" and returns E_FAIL, leaving the key as it was.
    HRESULT Set(const char* text);

    const std::string& Text() const { return text_; }
    const char* c_str() const { return text_.c_str(); }
    uint32_t Hash() const { return hash_; }

    // h = h × 97 + b − 32 over the bytes taken as signed, from 81504169, modulo 2^32.
    static uint32_t HashOf(std::string_view text);
    // Whether the text may be a key (no separator outside a double-byte character).
    static bool IsValid(std::string_view text);

    // Byte order of the texts; unsigned, so a prefix comes first.
    struct Less {
        using is_transparent = void;
        bool operator()(const keyName& a, const keyName& b) const { return a.text_ < b.text_; }
        bool operator()(const keyName& a, std::string_view b) const { return std::string_view(a.text_) < b; }
        bool operator()(std::string_view a, const keyName& b) const { return a < std::string_view(b.text_); }
    };

private:
    uint32_t hash_ = 81504169u;
    std::string text_;
};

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

// Opaque enumeration handle: Begin, Next until null, End. The node must not change
// while one is open on it.
struct GearCDBCursor;

struct IGCDBNode : IUnknown {
    virtual const char* GetName() = 0;
    // Null at a root, also once the parent has been destroyed.
    virtual IGCDBNode* GetParent() = 0;
    virtual IGCDBNode* FindNode(const char* path) = 0;
    // Creates missing nodes on the way; null for a malformed path (a lone lead byte at its end).
    virtual IGCDBNode* CreateNode(const char* path) = 0;
    virtual IGCDBNode* GetRoot() = 0;
    // Detaches the node at the path: 0 on success and when nothing is named
    // (empty, malformed, or ending at the root); E_FAIL when a node on the way is missing.
    virtual HRESULT RemoveNode(const char* path) = 0;
    // This node's content becomes a copy of the source's; 0 or E_FAIL.
    virtual HRESULT CopyFrom(IGCDBNode* source) = 0;
    virtual IGCDBData* FindData(const char* path) = 0;
    virtual HRESULT RemoveData(const char* path) = 0;
    // The value at the path when it has this type; otherwise a new one (0, "", empty)
    // replaces whatever was stored under that name. Missing nodes are created.
    virtual IGCDBDataLong* CreateLong(const char* path) = 0;
    virtual IGCDBDataString* CreateString(const char* path) = 0;
    virtual IGCDBDataBinary* CreateBinary(const char* path) = 0;
    virtual IGCDBDataLongArray* CreateLongArray(const char* path) = 0;
    virtual IGCDBDataStringArray* CreateStringArray(const char* path) = 0;
    virtual GearCDBCursor* BeginChildren() = 0;
    virtual IGCDBNode* NextChild(GearCDBCursor* cursor) = 0;
    virtual int32_t EndChildren(GearCDBCursor* cursor) = 0;
    virtual GearCDBCursor* BeginData() = 0;
    virtual IGCDBData* NextData(GearCDBCursor* cursor) = 0;
    virtual int32_t EndData(GearCDBCursor* cursor) = 0;
    // The subtree's "CDBD" image in a new buffer (*out holds a reference); its size, or 0.
    virtual int32_t SaveToBuffer(IGBuffer** out) = 0;
    // Writes the subtree's "CDBD" image at the stream's position; returns the bytes written.
    virtual int32_t Save(IGStream* out) = 0;
    // Replaces this node's values and children by an image's content; returns the
    // image's size, or 0 for a malformed or short image, which leaves the node as it was.
    virtual int32_t LoadFromBuffer(IGBuffer* in) = 0;
    virtual int32_t Load(IGStream* in) = 0;
    // Indented text listing of the subtree; depth 0 counts as 1.
    virtual void Dump(IGStream* out, int32_t depth) = 0;

    IGCDBDataLong* FindLong(const char* path) {
        IGCDBData* d = FindData(path);
        return d && d->GetType() == GEAR_CDB_TYPE_LONG ? static_cast<IGCDBDataLong*>(d) : nullptr;
    }
    IGCDBDataString* FindString(const char* path) {
        IGCDBData* d = FindData(path);
        return d && d->GetType() == GEAR_CDB_TYPE_STRING ? static_cast<IGCDBDataString*>(d) : nullptr;
    }
};

// Releases a counted reference; the holders below AddRef when they take one.
struct GearReleaser {
    void operator()(IUnknown* object) const {
        if (object) object->Release();
    }
};

class GearCDBNode final : public GearUnknownImpl<IGCDBNode> {
public:
    // A new root named "".
    GearCDBNode() = default;
    ~GearCDBNode() override;
    GearCDBNode(const GearCDBNode&) = delete;
    GearCDBNode& operator=(const GearCDBNode&) = delete;

    const char* GetName() override { return name_.c_str(); }
    IGCDBNode* GetParent() override { return parent_; }
    IGCDBNode* FindNode(const char* path) override;
    IGCDBNode* CreateNode(const char* path) override;
    IGCDBNode* GetRoot() override;
    HRESULT RemoveNode(const char* path) override;
    HRESULT CopyFrom(IGCDBNode* source) override;
    IGCDBData* FindData(const char* path) override;
    HRESULT RemoveData(const char* path) override;
    IGCDBDataLong* CreateLong(const char* path) override;
    IGCDBDataString* CreateString(const char* path) override;
    IGCDBDataBinary* CreateBinary(const char* path) override;
    IGCDBDataLongArray* CreateLongArray(const char* path) override;
    IGCDBDataStringArray* CreateStringArray(const char* path) override;
    GearCDBCursor* BeginChildren() override;
    IGCDBNode* NextChild(GearCDBCursor* cursor) override;
    int32_t EndChildren(GearCDBCursor* cursor) override;
    GearCDBCursor* BeginData() override;
    IGCDBData* NextData(GearCDBCursor* cursor) override;
    int32_t EndData(GearCDBCursor* cursor) override;
    int32_t SaveToBuffer(IGBuffer** out) override;
    int32_t Save(IGStream* out) override;
    int32_t LoadFromBuffer(IGBuffer* in) override;
    int32_t Load(IGStream* in) override;
    void Dump(IGStream* out, int32_t depth) override;

    // Direct children by exact name. A name that is not a valid key shows the key-name
    // message and gives null (or, for RemoveChild, does nothing).
    GearCDBNode* FindChild(const char* name);
    // Null, and nothing changes, when a child of that name exists.
    GearCDBNode* CreateChild(const char* name);
    // The child loses its parent link before the reference is dropped.
    int32_t RemoveChild(const char* name);

    template <class T>
    using Counted = std::unique_ptr<T, GearReleaser>;
    using ChildMap = std::map<keyName, Counted<GearCDBNode>, keyName::Less>;
    using DataMap = std::map<keyName, Counted<IGCDBData>, keyName::Less>;

private:
    GearCDBNode* Walk(std::string_view path, bool create);
    GearCDBNode* FindChildKey(std::string_view key);
    // The key must be valid and not yet present.
    GearCDBNode* AddChildKey(std::string_view key);
    void RemoveChildKey(std::string_view key);
    IGCDBData* FindDataKey(std::string_view key);
    // The value of that type under the key, reused or newly made in place of what was there.
    IGCDBData* CreateDataKey(std::string_view key, int32_t type);
    IGCDBData* CreateDataAt(const char* path, int32_t type);

    // The image of this subtree; empty when it cannot be written (over 2 GiB).
    std::vector<uint8_t> BuildImage();
    // Reads the image at the start of the bytes; its size, or 0 when malformed.
    int32_t LoadImage(const uint8_t* bytes, size_t size);

    keyName name_;
    GearCDBNode* parent_ = nullptr;
    DataMap data_;
    ChildMap children_;
};
