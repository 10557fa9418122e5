// The configuration tree: named nodes holding named child nodes and typed values,
// addressed by paths such as "sound/master". One structure carries settings, script
// variables, save data, image information and archive indexes.
//
// Ownership: a tree's root is made through the registry (CLSID_GearCDBNode) and held by
// its maker. A node counts a reference to each child and each value it holds; a child's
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

#include "engine/base/i_buffer.h"
#include "engine/config/i_cdb_data.h"
#include "engine/stream/i_stream.h"

inline constexpr GUID CLSID_GearCDBNode = MakeGUID("{2FC34149-3897-411F-B5A0-366E94090BBA}");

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
