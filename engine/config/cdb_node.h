// GearCDBNode, the node of the configuration tree (IGCDBNode), and keyName, the key
// of its children and values.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/i_buffer.h"
#include "engine/config/i_cdb_node.h"
#include "engine/stream/i_stream.h"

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

    // What paths found before may have changed: an entry joined or left a map, or a node went.
    static void ForgetPaths();
    // Changes whenever a value of any tree is set to another, or paths are forgotten: what was
    // read from the trees at one count reads the same while it stays (a binary's bytes written
    // in place through its pointer aside).
    static uint64_t ChangeCount();
    static void NoteValueChanged();

private:
    GearCDBNode* Walk(std::string_view path, bool create);
    GearCDBNode* WalkRemembered(const char* path, bool create);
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
