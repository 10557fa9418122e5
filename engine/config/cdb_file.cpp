// The tree's "CDBD" image and its text listing.
//
// Image: a 16-byte header {"CDBD", N, T, D}, N entries of 24 bytes, the name table
// (each name and a 0 byte; T counts entries and names together), then D bytes of
// values. Entries are in pre-order: a node, its values, then each child's subtree, all
// in name order, so one tree always gives the same bytes.
//
// An image comes from save files and archives, so the reader trusts nothing in it:
// every count, offset, size, parent link and name is checked against the bytes, and a
// malformed image is refused as a whole before the node is touched.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/config/cdb_data.h"
#include "engine/config/cdb_node.h"
#include "engine/base/diagnostics.h"
#include "engine/base/i_buffer.h"
#include "engine/registry/i_interface_mng.h"
#include "engine/base/format_string.h"
#include "engine/stream/mem_stream.h"

namespace {

constexpr uint32_t kMagic = 0x44424443u;  // "CDBD"
constexpr uint32_t kHeaderSize = 16;
// Each entry holds the name offset, four bytes written as zero and never read, then the parent
// index, type, data offset and data size, all as little-endian 32-bit values.
constexpr uint32_t kEntrySize = 24;
// Type code of a node entry; other codes are value types, and type 0 is a value that carries no
// bytes.
constexpr int32_t kNodeType = -1;
// Images are limited to INT32_MAX bytes because the byte counts are returned as int32_t.
constexpr uint64_t kMaxImage = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
// Saving, listing and releasing a tree recurse once per level: a crafted chain of
// nodes must not run the stack out. Real trees are a handful of levels deep.
constexpr uint32_t kMaxLoadDepth = 1000;

// Little-endian: the bytes 01 02 03 04 read as 0x04030201.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void WriteU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    WriteU32(b, v);
    out.insert(out.end(), b, b + 4);
}

void AppendBytes(std::vector<uint8_t>& out, const void* bytes, size_t n) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    out.insert(out.end(), p, p + n);
}

// parent -1 marks the root, and type kNodeType marks a node. Offsets count from the start of the
// name table and of the value section.
struct ImageEntry {
    uint32_t nameOffset = 0;
    int32_t parent = -1;
    int32_t type = kNodeType;
    uint32_t dataOffset = 0;
    uint32_t dataSize = 0;
};

// The node's values in the byte order of their current names (SetName may have renamed
// one since it was stored under its key).
std::vector<IGCDBData*> DataByName(IGCDBNode* node) {
    // stable_sort keeps values whose names compare equal in the order the cursor gave them.
    std::vector<IGCDBData*> items;
    GearCDBCursor* c = node->BeginData();
    while (IGCDBData* item = node->NextData(c)) items.push_back(item);
    node->EndData(c);
    std::stable_sort(items.begin(), items.end(), [](IGCDBData* a, IGCDBData* b) {
        return std::string_view(a->GetName()) < std::string_view(b->GetName());
    });
    return items;
}

// Collects entries, names and values in entry order.
class ImageWriter {
public:
    // The node's index is taken before its entry is added, so its values and children get that
    // index as parent. The recursion goes one level deeper for each level of the tree.
    void AddNode(IGCDBNode* node, int32_t parent) {
        int32_t index = static_cast<int32_t>(entries_.size());
        AddEntry(node->GetName(), parent, kNodeType);
        for (IGCDBData* item : DataByName(node)) AddData(item, index);
        GearCDBCursor* c;
        c = node->BeginChildren();
        while (IGCDBNode* child = node->NextChild(c)) AddNode(child, index);
        node->EndChildren(c);
    }

    // The finished image; empty when it would not fit the format's signed size.
    std::vector<uint8_t> Finish() {
        uint64_t n = entries_.size();
        uint64_t t = n * kEntrySize + names_.size();
        uint64_t total = kHeaderSize + t + data_.size();
        // Counted in 64 bits, so the total cannot wrap before this test.
        if (total > kMaxImage) return {};
        std::vector<uint8_t> image;
        image.reserve(static_cast<size_t>(total));
        AppendU32(image, kMagic);
        AppendU32(image, static_cast<uint32_t>(n));
        AppendU32(image, static_cast<uint32_t>(t));
        AppendU32(image, static_cast<uint32_t>(data_.size()));
        for (const ImageEntry& e : entries_) {
            AppendU32(image, e.nameOffset);
            AppendU32(image, 0);
            AppendU32(image, static_cast<uint32_t>(e.parent));
            AppendU32(image, static_cast<uint32_t>(e.type));
            AppendU32(image, e.dataOffset);
            AppendU32(image, e.dataSize);
        }
        AppendBytes(image, names_.data(), names_.size());
        AppendBytes(image, data_.data(), data_.size());
        return image;
    }

private:
    // Name offsets count from the start of the name table, and a null name is stored as empty. The
    // returned reference lasts only until the next entry is added, since entries_ may reallocate.
    ImageEntry& AddEntry(const char* name, int32_t parent, int32_t type) {
        ImageEntry& e = entries_.emplace_back();
        e.nameOffset = static_cast<uint32_t>(names_.size());
        e.parent = parent;
        e.type = type;
        names_ += name ? name : "";
        names_.push_back('\0');
        return e;
    }

    // A 4-byte length, then the bytes with no terminator: "ab" takes 6 bytes.
    void AddText(const char* text, size_t length) {
        AppendU32(data_, static_cast<uint32_t>(length));
        AppendBytes(data_, text, length);
    }

    // dataSize is measured from what the switch appended, so each type's layout here must match
    // what ReadValue expects. Type 0 appends nothing; a long appends 4 bytes; an array appends its
    // count and then its elements.
    void AddData(IGCDBData* item, int32_t parent) {
        int32_t type = item->GetType();
        ImageEntry& e = AddEntry(item->GetName(), parent, type);
        size_t start = data_.size();
        e.dataOffset = static_cast<uint32_t>(start);
        switch (type) {
            case 0:
                break;
            case GEAR_CDB_TYPE_LONG:
                AppendU32(data_, static_cast<uint32_t>(static_cast<IGCDBDataLong*>(item)->GetValue()));
                break;
            case GEAR_CDB_TYPE_STRING: {
                const char* s = static_cast<IGCDBDataString*>(item)->GetValue();
                AddText(s, std::strlen(s));
                break;
            }
            case GEAR_CDB_TYPE_LONGARRAY: {
                auto* a = static_cast<IGCDBDataLongArray*>(item);
                int32_t count = a->GetCount();
                AppendU32(data_, static_cast<uint32_t>(count));
                for (int32_t i = 0; i < count; ++i) AppendU32(data_, static_cast<uint32_t>(a->GetValue(i)));
                break;
            }
            case GEAR_CDB_TYPE_STRINGARRAY: {
                auto* a = static_cast<IGCDBDataStringArray*>(item);
                int32_t count = a->GetCount();
                AppendU32(data_, static_cast<uint32_t>(count));
                for (int32_t i = 0; i < count; ++i) {
                    const char* s = a->GetValue(i);
                    AddText(s, std::strlen(s));
                }
                break;
            }
            case GEAR_CDB_TYPE_BINARY: {
                auto* b = static_cast<IGCDBDataBinary*>(item);
                AddText(static_cast<const char*>(b->GetDataPtr()), static_cast<size_t>(b->GetSize()));
                break;
            }
            default: {
                // A type outside the known set raises the engine's fatal error with the type code.
                static const std::string format = GearSjis("GearCDBNode::Save 存在してはいけないデータタイプ %08x");
                g_gearFatalError.Raise(format.c_str(), static_cast<unsigned>(type));
            }
        }
        e.dataSize = static_cast<uint32_t>(data_.size() - start);
    }

    std::vector<ImageEntry> entries_;
    std::string names_;
    std::vector<uint8_t> data_;
};

// Reads from one value's bytes, never past them.
class ValueReader {
public:
    // Holds a cursor and the bytes left; U32 and Text fail rather than read past the value.
    ValueReader(const uint8_t* p, uint32_t size) : p_(p), left_(size) {}
    bool U32(uint32_t& v) {
        if (left_ < 4) return false;
        v = ReadU32(p_);
        p_ += 4;
        left_ -= 4;
        return true;
    }
    // n bytes as a text cut at its first 0 byte.
    bool Text(uint32_t n, std::string& out) {
        // Example: n = 5 over "ab\0cd" gives "ab" and still consumes all 5 bytes.
        if (left_ < n) return false;
        std::string_view s(reinterpret_cast<const char*>(p_), n);
        out.assign(s.substr(0, s.find('\0')));
        p_ += n;
        left_ -= n;
        return true;
    }
    const uint8_t* Here() const { return p_; }
    // Unchecked: the caller must already know that n <= Left().
    void Skip(uint32_t n) {
        p_ += n;
        left_ -= n;
    }
    uint32_t Left() const { return left_; }

private:
    const uint8_t* p_;
    uint32_t left_;
};

// Fills a value from its bytes; false unless they hold exactly one value of its type.
bool ReadValue(IGCDBData* item, int32_t type, const uint8_t* bytes, uint32_t size) {
    // Values are set as they are read, so a failure partway leaves the item partly filled. The
    // loader only fills items in a tree it throws away on failure. The final Left() check rejects
    // trailing bytes for every type.
    ValueReader r(bytes, size);
    std::string text;
    switch (type) {
        case 0:
            break;
        case GEAR_CDB_TYPE_LONG: {
            uint32_t v;
            if (!r.U32(v)) return false;
            static_cast<IGCDBDataLong*>(item)->SetValue(static_cast<int32_t>(v));
            break;
        }
        case GEAR_CDB_TYPE_STRING: {
            uint32_t length;
            if (!r.U32(length) || !r.Text(length, text)) return false;
            static_cast<IGCDBDataString*>(item)->SetValue(text.c_str());
            break;
        }
        case GEAR_CDB_TYPE_LONGARRAY: {
            uint32_t count;
            // The count must match the remaining bytes exactly: a 12-byte value holds count 2 and
            // then 8 bytes. Because of this, the reads in the loop cannot fail.
            if (!r.U32(count) || count != r.Left() / 4 || r.Left() % 4 != 0) return false;
            auto* a = static_cast<IGCDBDataLongArray*>(item);
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t v = 0;
                r.U32(v);
                a->SetValue(static_cast<int32_t>(v), static_cast<int32_t>(i));
            }
            break;
        }
        case GEAR_CDB_TYPE_STRINGARRAY: {
            uint32_t count;
            // Each element takes at least its 4-byte length.
            if (!r.U32(count) || count > r.Left() / 4) return false;
            auto* a = static_cast<IGCDBDataStringArray*>(item);
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t length;
                if (!r.U32(length) || !r.Text(length, text)) return false;
                a->SetValue(text.c_str(), static_cast<int32_t>(i));
            }
            break;
        }
        case GEAR_CDB_TYPE_BINARY: {
            uint32_t length;
            // The length must cover exactly the rest of the value.
            if (!r.U32(length) || length != r.Left()) return false;
            IGInterfaceMng* mng = GearGetInterfaceMng();
            IUnknown* made = nullptr;
            if (!mng || FAILED(mng->CreateInstance(CLSID_GearBuffer, &made)) || !made) return false;
            std::unique_ptr<IGBuffer, GearReleaser> buffer(static_cast<IGBuffer*>(made));
            if (FAILED(buffer->Alloc(length)) || (length > 0 && !buffer->GetData())) return false;
            if (length > 0) std::memcpy(buffer->GetData(), r.Here(), length);
            r.Skip(length);
            // SetBuffer takes its own reference; buffer gives up its own when it goes out of
            // scope.
            static_cast<IGCDBDataBinary*>(item)->SetBuffer(buffer.get());
            break;
        }
        default:
            // Node entries and unknown codes are never read as values.
            return false;
    }
    return r.Left() == 0;
}

// The types an entry may carry; any other type refuses the whole image.
bool IsKnownType(int32_t type) {
    switch (type) {
        case kNodeType:
        case 0:
        case GEAR_CDB_TYPE_LONG:
        case GEAR_CDB_TYPE_LONGARRAY:
        case GEAR_CDB_TYPE_STRING:
        case GEAR_CDB_TYPE_STRINGARRAY:
        case GEAR_CDB_TYPE_BINARY:
            return true;
        default:
            return false;
    }
}

// name points into the image bytes, so the entries are used only while LoadImage runs.
struct LoadEntry {
    std::string_view name;
    int32_t parent;
    int32_t type;
    uint32_t dataOffset;
    uint32_t dataSize;
};

}  // namespace

// The image always covers the whole subtree under this node, which becomes the root entry with
// parent -1.
std::vector<uint8_t> GearCDBNode::BuildImage() {
    ImageWriter writer;
    writer.AddNode(this, -1);
    return writer.Finish();
}

// Returns what the stream reports as written, or 0 when out is null or the image would exceed
// kMaxImage.
int32_t GearCDBNode::Save(IGStream* out) {
    if (!out) return 0;
    std::vector<uint8_t> image = BuildImage();
    if (image.empty()) return 0;
    return static_cast<int32_t>(out->Write(image.data(), static_cast<uint32_t>(image.size())));
}

// On success the caller owns the reference in *out and gets the image size back. On failure *out
// stays null and 0 is returned.
int32_t GearCDBNode::SaveToBuffer(IGBuffer** out) {
    if (!out) return 0;
    *out = nullptr;
    std::vector<uint8_t> image = BuildImage();
    IGInterfaceMng* mng = GearGetInterfaceMng();
    IUnknown* made = nullptr;
    if (image.empty() || !mng || FAILED(mng->CreateInstance(CLSID_GearBuffer, &made)) || !made) return 0;
    std::unique_ptr<IGBuffer, GearReleaser> buffer(static_cast<IGBuffer*>(made));
    if (FAILED(buffer->Alloc(static_cast<uint32_t>(image.size()))) || !buffer->GetData()) return 0;
    std::memcpy(buffer->GetData(), image.data(), image.size());
    *out = buffer.release();
    return static_cast<int32_t>(image.size());
}

// Returns the image size given by the header, or 0 with this node unchanged; bytes past that size
// are ignored. The checks go in passes: each entry alone, then parent types, then building the
// tree aside. Only after all of them does anything replace this node's contents.
int32_t GearCDBNode::LoadImage(const uint8_t* bytes, size_t size) {
    if (!bytes || size < kHeaderSize || ReadU32(bytes) != kMagic) return 0;
    uint64_t n = ReadU32(bytes + 4);
    uint64_t t = ReadU32(bytes + 8);
    uint64_t d = ReadU32(bytes + 12);
    // t and d are 32-bit fields summed in 64 bits, so the total cannot wrap.
    uint64_t total = kHeaderSize + t + d;
    // The entry table must fit inside T: n = 2 needs t >= 48, which leaves t - 48 bytes for names.
    if (n * kEntrySize > t || total > size || total > kMaxImage) return 0;

    const uint8_t* table = bytes + kHeaderSize;
    const char* names = reinterpret_cast<const char*>(table + n * kEntrySize);
    uint64_t namesSize = t - n * kEntrySize;
    const uint8_t* data = bytes + kHeaderSize + t;

    // The size checks above bound n by the bytes given, so this allocation cannot exceed what the
    // image holds.
    std::vector<LoadEntry> entries(static_cast<size_t>(n));
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint8_t* p = table + i * kEntrySize;
        LoadEntry& e = entries[i];
        uint32_t nameOffset = ReadU32(p);
        e.parent = static_cast<int32_t>(ReadU32(p + 8));
        e.type = static_cast<int32_t>(ReadU32(p + 12));
        e.dataOffset = ReadU32(p + 16);
        e.dataSize = ReadU32(p + 20);
        // A name must start inside the name table and end with a 0 byte there, so every view stays
        // in bounds.
        if (nameOffset >= namesSize) return 0;
        const void* end = std::memchr(names + nameOffset, 0, static_cast<size_t>(namesSize - nameOffset));
        if (!end) return 0;
        e.name = std::string_view(names + nameOffset, static_cast<size_t>(static_cast<const char*>(end) - (names + nameOffset)));
        if (!IsKnownType(e.type)) return 0;
        // A node entry with parent -1 is a root. Its name is never used, because the content goes
        // into this node under this node's own name. Several roots all map onto the same fresh
        // node.
        bool root = e.type == kNodeType && e.parent == -1;
        if (!root) {
            // A name is one key, never a path: it cannot reach outside its node.
            if (!keyName::IsValid(e.name)) return 0;
            // Every other entry needs a parent index inside the table, other than its own; longer
            // cycles are caught while the tree is built.
            if (e.parent < 0 || static_cast<uint64_t>(e.parent) >= n || static_cast<size_t>(e.parent) == i) return 0;
        }
        // Node entries carry no value bytes, so their offsets are not checked.
        if (e.type != kNodeType && uint64_t{e.dataOffset} + e.dataSize > d) return 0;
    }
    // Only nodes may hold children or values.
    for (const LoadEntry& e : entries)
        if (e.parent >= 0 && entries[static_cast<size_t>(e.parent)].type != kNodeType) return 0;

    // Built aside and taken over only when the whole image has been read.
    GearCDBNode fresh;
    // nodes maps each entry index to the node it became, depth counts levels below the root,
    // onChain marks entries met on an upward walk, and chain is the current walk.
    std::vector<GearCDBNode*> nodes(entries.size(), nullptr);
    std::vector<uint32_t> depth(entries.size(), 0);
    std::vector<bool> onChain(entries.size(), false);
    std::vector<size_t> chain;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].type != kNodeType || nodes[i]) continue;
        // Parents may come later in the table: make the missing ancestors first.
        chain.clear();
        size_t j = i;
        // Example: entry 0 is the root, entry 1 is node b with parent 2, and entry 2 is node a
        // with parent 0. At i = 1 the walk pushes 1 and 2 and stops at the root, which is already
        // made. The chain is then built in reverse: a at depth 1, then b under it at depth 2.
        while (!nodes[j]) {
            if (entries[j].parent < 0) {
                nodes[j] = &fresh;
                break;
            }
            // onChain is never cleared. Every entry on a finished walk has been given its node,
            // and a walk stops at a made node before it tests the mark. So meeting a marked entry
            // that has no node means this walk has come back to itself.
            if (onChain[j]) return 0;  // a cycle
            onChain[j] = true;
            chain.push_back(j);
            j = static_cast<size_t>(entries[j].parent);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            size_t up = static_cast<size_t>(entries[*it].parent);
            depth[*it] = depth[up] + 1;
            // Depth 1001 is refused before the node for that level is made.
            if (depth[*it] > kMaxLoadDepth) return 0;
            GearCDBNode* parent = nodes[up];
            // The empty name stands for the parent itself, as in a path.
            if (entries[*it].name.empty()) {
                nodes[*it] = parent;
                depth[*it] = depth[up];
                continue;
            }
            // Two node entries with the same name under one parent share one node, and their
            // children and values merge.
            GearCDBNode* child = parent->FindChildKey(entries[*it].name);
            nodes[*it] = child ? child : parent->AddChildKey(entries[*it].name);
        }
    }
    // Every node entry has its node by now, and every value's parent was checked to be a node, so
    // holder is never null.
    for (size_t i = 0; i < entries.size(); ++i) {
        const LoadEntry& e = entries[i];
        if (e.type == kNodeType) continue;
        GearCDBNode* holder = nodes[static_cast<size_t>(e.parent)];
        // Type 0 entries make no value and must carry no bytes.
        if (e.type == 0) {
            if (e.dataSize != 0) return 0;
            continue;
        }
        IGCDBData* item = holder->CreateDataKey(e.name, e.type);
        // If CreateDataKey refuses the name, or the bytes do not form exactly one value, the whole
        // image is refused and the entry's name is traced.
        if (!item || !ReadValue(item, e.type, data + e.dataOffset, e.dataSize)) {
            static const std::string format = GearSjis("データエラー発生 :at %s");
            g_gearSilentTrace.Print(format.c_str(), std::string(e.name).c_str());
            return 0;
        }
    }

    // Reached only when every entry has been read. The swaps give fresh's content to this node and
    // this node's old content to fresh.
    ForgetPaths();
    data_.swap(fresh.data_);
    children_.swap(fresh.children_);
    // The moved children still name the local fresh as their parent; without this they would point
    // at a node that is destroyed on return.
    for (auto& [key, child] : children_) child->parent_ = this;
    // fresh now holds the old content; its end releases it.
    return static_cast<int32_t>(total);
}

// The whole buffer is offered; LoadImage uses only the size given in its header.
int32_t GearCDBNode::LoadFromBuffer(IGBuffer* in) {
    if (!in) return 0;
    return LoadImage(static_cast<const uint8_t*>(in->GetData()), in->GetSize());
}

// Consumes the image from the stream. On failure the stream is left past whatever was read, and
// this node is unchanged.
int32_t GearCDBNode::Load(IGStream* in) {
    if (!in) return 0;
    std::vector<uint8_t> image(kHeaderSize);
    if (in->Read(image.data(), kHeaderSize) != kHeaderSize || ReadU32(image.data()) != kMagic) return 0;
    uint64_t n = ReadU32(image.data() + 4);
    uint64_t t = ReadU32(image.data() + 8);
    uint64_t d = ReadU32(image.data() + 12);
    // The same size checks as in LoadImage, made before reading further.
    if (n * kEntrySize > t || kHeaderSize + t + d > kMaxImage) return 0;
    // The sizes are not trusted: memory grows with the bytes actually read.
    uint64_t want = t + d;
    // Reads 64 KiB at a time, so a header that claims up to 2 GB over a short stream fails after
    // reading only what the stream held.
    uint8_t chunk[65536];
    while (want > 0) {
        uint32_t step = static_cast<uint32_t>(want < sizeof(chunk) ? want : sizeof(chunk));
        uint32_t got = in->Read(chunk, step);
        // A stream that reports more bytes than were asked for is refused before they are
        // appended.
        if (got > step) return 0;
        image.insert(image.end(), chunk, chunk + got);
        if (got < step) return 0;
        want -= got;
    }
    // LoadImage checks the header again along with everything else.
    return LoadImage(image.data(), image.size());
}

// Replaces this node's contents with a copy of source; E_FAIL leaves them as they were. Success
// needs the whole image read back, with a size equal to what was written.
HRESULT GearCDBNode::CopyFrom(IGCDBNode* source) {
    if (!source) return E_FAIL;
    // Our own trees hand over their image directly, without a stream between.
    if (auto* node = dynamic_cast<GearCDBNode*>(source)) {
        const std::vector<uint8_t> image = node->BuildImage();
        return !image.empty() && LoadImage(image.data(), image.size()) == static_cast<int32_t>(image.size()) ? S_OK
                                                                                                           : E_FAIL;
    }
    // held owns the reference taken here.
    auto* stream = new GearMemStream();
    stream->AddRef();
    std::unique_ptr<IGStream, GearReleaser> held(stream);
    int32_t written = source->Save(stream);
    // Moves back to the start so that Load reads what Save wrote.
    stream->Seek(0);
    int32_t read = Load(stream);
    return written != 0 && written == read ? S_OK : E_FAIL;
}

// depth is this node's level, at least 1. Each level past the first indents 6 spaces, and values
// sit one level deeper than their node: at depth 2 a node prints "      +/name" and a long value
// prints "            - x=5". This node's whole text is written before its children's, which gives
// pre-order.
void GearCDBNode::Dump(IGStream* out, int32_t depth) {
    if (!out) return;
    if (depth < 1) depth = 1;
    static constexpr std::string_view kIndent = "      ";
    std::string text;
    for (int32_t i = 1; i < depth; ++i) text += kIndent;
    text += "+/";
    text += name_.Text();
    text += '\n';
    for (IGCDBData* item : DataByName(this)) {
        for (int32_t i = 0; i < depth; ++i) text += kIndent;
        text += "- ";
        text += item->GetName();
        text += '=';
        switch (item->GetType()) {
            case GEAR_CDB_TYPE_LONG:
                text += GearFormatString("%d", static_cast<IGCDBDataLong*>(item)->GetValue());
                break;
            case GEAR_CDB_TYPE_STRING:
                text += '"';
                text += static_cast<IGCDBDataString*>(item)->GetValue();
                text += '"';
                break;
            case GEAR_CDB_TYPE_LONGARRAY: {
                auto* a = static_cast<IGCDBDataLongArray*>(item);
                for (int32_t i = 0, count = a->GetCount(); i < count; ++i) {
                    if (i > 0) text += ',';
                    text += GearFormatString("%d", a->GetValue(i));
                }
                break;
            }
            case GEAR_CDB_TYPE_STRINGARRAY: {
                auto* a = static_cast<IGCDBDataStringArray*>(item);
                for (int32_t i = 0, count = a->GetCount(); i < count; ++i) {
                    if (i > 0) text += ',';
                    text += '"';
                    text += a->GetValue(i);
                    text += '"';
                }
                break;
            }
            // Each byte becomes two lowercase hex digits and a space: the bytes 0x0A and 0xFF
            // print "0a ff ".
            case GEAR_CDB_TYPE_BINARY: {
                auto* b = static_cast<IGCDBDataBinary*>(item);
                const auto* p = static_cast<const uint8_t*>(b->GetDataPtr());
                static constexpr char kHex[] = "0123456789abcdef";
                for (int32_t i = 0, size = p ? b->GetSize() : 0; i < size; ++i) {
                    text += kHex[p[i] >> 4];
                    text += kHex[p[i] & 15];
                    text += ' ';
                }
                break;
            }
            // Type 0 and any other code print NULL.
            default:
                text += "NULL";
        }
        text += '\n';
    }
    out->Write(text.data(), static_cast<uint32_t>(text.size()));
    for (auto& [key, child] : children_) child->Dump(out, depth + 1);
}
