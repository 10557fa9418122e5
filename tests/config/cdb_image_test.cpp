/*
 * Tests the config tree's binary image by saving, loading, dumping and copying IGCDBNode trees.
 * ImageMaker builds images independently of the engine, as a 16-byte header ('CDBD', entry count
 * N, table size T = 24 × N plus the names, data size D) followed by the entries, the names and the
 * data. Tests compare the engine's Save output with ImageMaker images byte for byte, and load
 * hand-made or spoiled images, which must be either fully accepted, when Load returns the image
 * size, or refused with 0 and no change to the tree. The CdbImage fixture gives each test a fresh
 * root from the interface manager and wraps streams and buffers in Held, while the last test keeps
 * fuzz seed files equal to the writer's output.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/cdb_node.h"
#include "engine/classes/class_table.h"
#include "engine/registry/interface_mng.h"
#include "engine/stream/mem_stream.h"
#include "platform/message_box.h"
#include "tests/support/registry_scope.h"
#include "tests/support/stream_bytes.h"
#include "tests/support/build_paths.h"

namespace {

// A unique_ptr that disposes of its object through GearReleaser; NewStream and LoadBytes call
// AddRef on a new stream before wrapping it.
template <class T>
using Held = std::unique_ptr<T, GearReleaser>;

using Bytes = std::vector<uint8_t>;

// Appends v little-endian, low byte first.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Overwrites four bytes in place, little-endian; the caller keeps at + 4 within the buffer.
void Patch32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Entry field offsets, for patching an image.
constexpr size_t kName = 0, kParent = 8, kType = 12, kOffset = 16, kSize = 20;
// 16 header bytes, then 24 per entry; for example the parent field of entry 2 is at 16 + 48 + 8 =
// 72.
size_t EntryAt(size_t index, size_t field) { return 16 + 24 * index + field; }

// Lays out an image independently of the engine's writer: entries in the order added,
// names and values in that order too.
class ImageMaker {
public:
    // Nodes carry type -1 and no data, so their offset and size stay 0.
    int Node(const std::string& name, int32_t parent) { return Add(name, parent, -1, {}); }
    int Value(const std::string& name, int32_t parent, int32_t type, const Bytes& value) {
        return Add(name, parent, type, value);
    }
    // A long value is 4 bytes.
    static Bytes Long(int32_t v) {
        Bytes b;
        Put32(b, static_cast<uint32_t>(v));
        return b;
    }
    // A 4-byte length, then the bytes with no terminator: "hi" becomes 6 bytes.
    static Bytes Text(const std::string& s) {
        Bytes b;
        Put32(b, static_cast<uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return b;
    }

    // T covers the entries plus the names; for three entries with names "\0x\0a\0" it is 72 + 5 =
    // 77.
    Bytes Build() const {
        Bytes out;
        uint32_t t = static_cast<uint32_t>(24 * entries_.size() + names_.size());
        out.insert(out.end(), {'C', 'D', 'B', 'D'});
        Put32(out, static_cast<uint32_t>(entries_.size()));
        Put32(out, t);
        Put32(out, static_cast<uint32_t>(data_.size()));
        for (const Entry& e : entries_) {
            Put32(out, e.name);
            Put32(out, 0);
            Put32(out, static_cast<uint32_t>(e.parent));
            Put32(out, static_cast<uint32_t>(e.type));
            Put32(out, e.offset);
            Put32(out, e.size);
        }
        out.insert(out.end(), names_.begin(), names_.end());
        out.insert(out.end(), data_.begin(), data_.end());
        return out;
    }

private:
    struct Entry {
        uint32_t name;
        int32_t parent;
        int32_t type;
        uint32_t offset;
        uint32_t size;
    };
    int Add(const std::string& name, int32_t parent, int32_t type, const Bytes& value) {
        // The name offset is where this name starts in names_, and each name ends with a 0 byte.
        Entry e{static_cast<uint32_t>(names_.size()), parent, type, 0, 0};
        names_ += name;
        names_.push_back('\0');
        if (type != -1) {
            e.offset = static_cast<uint32_t>(data_.size());
            e.size = static_cast<uint32_t>(value.size());
            data_.insert(data_.end(), value.begin(), value.end());
        }
        entries_.push_back(e);
        // The returned index is the value later passed as a parent.
        return static_cast<int>(entries_.size() - 1);
    }
    std::vector<Entry> entries_;
    std::string names_;
    Bytes data_;
};

class CdbImage : public gear_test::RegistryTest {
protected:
    // Each test starts from a fresh, empty root.
    void SetUp() override { root = NewRoot(); }

    static Held<IGCDBNode> NewRoot() {
        IUnknown* made = nullptr;
        // The instance comes back as IUnknown and is held as the node interface.
        EXPECT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearCDBNode, &made), S_OK);
        return Held<IGCDBNode>(static_cast<IGCDBNode*>(made));
    }
    static Held<GearMemStream> NewStream() {
        auto* s = new GearMemStream();
        s->AddRef();
        return Held<GearMemStream>(s);
    }
    static Bytes SaveBytes(IGCDBNode* node) {
        auto s = NewStream();
        int32_t n = node->Save(s.get());
        Bytes b = gear_test::ReadWhole(s.get());
        // Save's return value must equal the number of bytes it wrote.
        EXPECT_EQ(static_cast<size_t>(n), b.size());
        return b;
    }
    static int32_t LoadBytes(IGCDBNode* node, const Bytes& bytes) {
        // The stream reads the test's bytes; the tests expect Load to return the image size on
        // success and 0 on refusal.
        GearMemStream* s = new GearMemStream(bytes.data(), static_cast<uint32_t>(bytes.size()));
        s->AddRef();
        Held<GearMemStream> held(s);
        return node->Load(s);
    }
    static std::string DumpText(IGCDBNode* node, int32_t depth) {
        auto s = NewStream();
        node->Dump(s.get(), depth);
        return gear_test::ReadWholeText(s.get());
    }

    // One of each value type, Shift-JIS names and a later-created node among them.
    void FillEveryType(IGCDBNode* node) {
        // The slash in these names makes intermediate nodes, so "sound/master" puts the value
        // master in node sound.
        node->CreateLong("sound/master")->SetValue(-123456);
        node->CreateString("sound/name")->SetValue("\x95\x5C\x8E\xA6");
        // A string that is never set.
        node->CreateString("empty");
        // Setting index 2 gives the array three entries, as the round trip checks.
        node->CreateLongArray("arr/longs")->SetValue(7, 2);
        node->CreateLongArray("arr/none");
        IGCDBDataStringArray* sa = node->CreateStringArray("arr/texts");
        sa->SetValue("one", 0);
        // Index 1 is left unset between the two strings.
        sa->SetValue("\x95\x5C", 2);
        const uint8_t raw[] = {0, 1, 0xFE, 0xFF};
        node->CreateBinary("\x95\x5C/bin")->SetData(raw, 4);
        // A binary with no data set.
        node->CreateBinary("\x95\x5C/nobuffer");
        node->CreateLong("a/b/")->SetValue(1);  // the value named ""
        node->CreateNode("leaf/deeper");
    }

    Held<IGCDBNode> root;
};

TEST_F(CdbImage, EmptyRootImage) {
    // N = 1, T = 24 + 1 name byte = 25, D = 0; the single entry has name 0, parent -1, type -1,
    // offset 0 and size 0, and the root's name is one 0 byte.
    Bytes expected;
    expected.insert(expected.end(), {'C', 'D', 'B', 'D'});
    Put32(expected, 1);
    Put32(expected, 25);
    Put32(expected, 0);
    for (uint32_t v : {0u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 0u}) Put32(expected, v);
    expected.push_back(0);
    EXPECT_EQ(SaveBytes(root.get()), expected);
    // 16 + 24 + 1.
    EXPECT_EQ(expected.size(), 41u);
}

TEST_F(CdbImage, NodeWithOneLongImage) {
    root->CreateLong("x/a")->SetValue(5);
    ImageMaker m;
    int r = m.Node("", -1);
    int x = m.Node("x", r);
    m.Value("a", x, 1, ImageMaker::Long(5));
    Bytes expected = m.Build();
    EXPECT_EQ(SaveBytes(root.get()), expected);
    // N = 3, T = 3 × 24 + 5 bytes of names, D = 4.
    EXPECT_EQ(expected.size(), 16u + 77u + 4u);

    auto other = NewRoot();
    // Load returns the bytes it consumed, 97.
    EXPECT_EQ(LoadBytes(other.get(), expected), 97);
    EXPECT_EQ(other->FindLong("x/a")->GetValue(), 5);
}

TEST_F(CdbImage, EntriesFollowNameOrder) {
    // Made in another order, written in name order: node, its values, then children.
    root->CreateNode("b");
    root->CreateLong("z");
    root->CreateLong("b/v");
    root->CreateNode("a");
    root->CreateLong("y");
    // Expected order: the root, its values y and z in name order, then child a, then child b
    // followed by its value v.
    ImageMaker m;
    int r = m.Node("", -1);
    m.Value("y", r, 1, ImageMaker::Long(0));
    m.Value("z", r, 1, ImageMaker::Long(0));
    m.Node("a", r);
    int b = m.Node("b", r);
    m.Value("v", b, 1, ImageMaker::Long(0));
    EXPECT_EQ(SaveBytes(root.get()), m.Build());
}

TEST_F(CdbImage, EveryTypeRoundTrips) {
    FillEveryType(root.get());
    Bytes image = SaveBytes(root.get());
    // Depth 1 is the root's level in the dump text.
    std::string dump = DumpText(root.get(), 1);

    auto viaStream = NewRoot();
    EXPECT_EQ(LoadBytes(viaStream.get(), image), static_cast<int32_t>(image.size()));
    EXPECT_EQ(DumpText(viaStream.get(), 1), dump);
    // Saving again must reproduce the image byte for byte.
    EXPECT_EQ(SaveBytes(viaStream.get()), image);
    EXPECT_EQ(viaStream->FindLong("sound/master")->GetValue(), -123456);
    auto* bin = static_cast<IGCDBDataBinary*>(viaStream->FindData("\x95\x5C/bin"));
    ASSERT_EQ(bin->GetSize(), 4);
    EXPECT_EQ(static_cast<uint8_t*>(bin->GetDataPtr())[2], 0xFE);
    // No buffer was written as length 0; it comes back as a buffer of 0 bytes.
    IGBuffer* buffer = nullptr;
    auto* none = static_cast<IGCDBDataBinary*>(viaStream->FindData("\x95\x5C/nobuffer"));
    ASSERT_EQ(none->GetBuffer(&buffer), S_OK);
    EXPECT_EQ(buffer->GetSize(), 0u);
    buffer->Release();
    // SetValue at index 2 made three entries.
    EXPECT_EQ(static_cast<IGCDBDataLongArray*>(viaStream->FindData("arr/longs"))->GetCount(), 3);
    EXPECT_NE(viaStream->FindNode("leaf/deeper"), nullptr);

    IGBuffer* saved = nullptr;
    // SaveToBuffer returns the same size and a buffer holding the same bytes.
    EXPECT_EQ(root->SaveToBuffer(&saved), static_cast<int32_t>(image.size()));
    ASSERT_NE(saved, nullptr);
    Held<IGBuffer> savedHeld(saved);
    ASSERT_EQ(saved->GetSize(), image.size());
    EXPECT_EQ(std::memcmp(saved->GetData(), image.data(), image.size()), 0);
    auto viaBuffer = NewRoot();
    EXPECT_EQ(viaBuffer->LoadFromBuffer(saved), static_cast<int32_t>(image.size()));
    EXPECT_EQ(DumpText(viaBuffer.get(), 1), dump);
}

TEST_F(CdbImage, SavedSubtreeHangsBelowTheLoadingNode) {
    root->CreateLong("outer/inner/v")->SetValue(3);
    IGCDBNode* inner = root->FindNode("outer/inner");
    auto stream = NewStream();
    const char prefix[] = "xyz";
    // Three bytes written first, so Save starts at position 3.
    stream->Write(prefix, 3);  // the image starts at the stream's position
    int32_t n = inner->Save(stream.get());
    EXPECT_EQ(stream->Tell(), 3u + static_cast<uint32_t>(n));
    Bytes all = gear_test::ReadWhole(stream.get());
    EXPECT_EQ(all[3], 'C');
    // 16 + 3 + 8 is the low byte of entry 0's parent field, 0xFF from -1.
    EXPECT_EQ(all[16 + 3 + kParent], 0xFF);  // the saved node is the image's root

    auto other = NewRoot();
    IGCDBNode* target = other->CreateNode("t/u");
    stream->Seek(3);
    // Loading from position 3 returns the image size and leaves the stream at the image's end.
    EXPECT_EQ(target->Load(stream.get()), n);
    EXPECT_EQ(stream->Tell(), 3u + static_cast<uint32_t>(n));
    // The target keeps its own name, not "inner", the saved node's name.
    EXPECT_STREQ(target->GetName(), "u");
    EXPECT_EQ(other->FindLong("t/u/v")->GetValue(), 3);
}

TEST_F(CdbImage, LoadReplacesTheContent) {
    root->CreateLong("old/v");
    root->CreateLong("w");
    IGCDBNode* old = root->FindNode("old");
    // An extra reference keeps the old child alive so the test can check it after the load.
    old->AddRef();
    Held<IGCDBNode> kept(old);
    ImageMaker m;
    // The image root's name is not applied; the root stays named "".
    int r = m.Node("ignored", -1);
    m.Value("n", r, 1, ImageMaker::Long(2));
    Bytes image = m.Build();
    EXPECT_EQ(LoadBytes(root.get(), image), static_cast<int32_t>(image.size()));
    EXPECT_EQ(root->FindNode("old"), nullptr);
    EXPECT_EQ(root->FindData("w"), nullptr);
    EXPECT_EQ(root->FindLong("n")->GetValue(), 2);
    EXPECT_STREQ(root->GetName(), "");
    // The replaced child is detached from the tree.
    EXPECT_EQ(old->GetParent(), nullptr);
}

TEST_F(CdbImage, ParentsMayComeLaterInTheTable) {
    ImageMaker m;
    m.Node("", -1);                           // 0
    // Entries may name parents by indexes that come later in the table.
    m.Value("v", 3, 1, ImageMaker::Long(8));  // 1: in b, which comes later
    m.Node("c", 3);                           // 2: under b
    m.Node("b", 4);                           // 3: under a
    m.Node("a", 0);                           // 4
    Bytes image = m.Build();
    EXPECT_EQ(LoadBytes(root.get(), image), static_cast<int32_t>(image.size()));
    EXPECT_NE(root->FindNode("a/b/c"), nullptr);
    EXPECT_EQ(root->FindLong("a/b/v")->GetValue(), 8);

    // Two entries with one name under one node make one node.
    ImageMaker twice;
    int r = twice.Node("", -1);
    int s1 = twice.Node("s", r);
    // Two entries named s under one parent merge, so the values of both land in the same node.
    int s2 = twice.Node("s", r);
    twice.Value("p", s1, 1, ImageMaker::Long(1));
    twice.Value("q", s2, 1, ImageMaker::Long(2));
    image = twice.Build();
    EXPECT_EQ(LoadBytes(root.get(), image), static_cast<int32_t>(image.size()));
    EXPECT_EQ(root->FindLong("s/p")->GetValue(), 1);
    EXPECT_EQ(root->FindLong("s/q")->GetValue(), 2);
}

TEST_F(CdbImage, SmallestValues) {
    root->CreateString("s");
    root->CreateLongArray("a");
    Bytes image = SaveBytes(root.get());
    // Both values are 4 bytes: a length 0 and a count 0.
    EXPECT_EQ(image[12], 8);
    // Three entries, names "\0s\0a\0" of 5 bytes, and 8 data bytes.
    EXPECT_EQ(image.size(), 16u + 3 * 24 + 5 + 8);
}

// A valid image to spoil: root {n {v = 7}, s = "hi", arr = [1, 2]}.
struct Spoiled {
    const char* what;
    std::function<void(Bytes&)> spoil;
};

// Names are 11 bytes; the data holds v at 0 (4 bytes), s at 4 (6 bytes) and arr at 10 (12 bytes:
// count 2, then 1 and 2), so D = 22 and the data starts at 16 + 120 + 11 = 147.
Bytes BaseImage() {
    ImageMaker m;
    int r = m.Node("", -1);                          // 0
    int n = m.Node("n", r);                          // 1
    m.Value("v", n, 1, ImageMaker::Long(7));         // 2
    m.Value("s", r, 16, ImageMaker::Text("hi"));     // 3
    Bytes arr;
    Put32(arr, 2);
    Put32(arr, 1);
    Put32(arr, 2);
    m.Value("arr", r, 2, arr);                       // 4
    return m.Build();
}

TEST_F(CdbImage, MalformedImagesAreRefusedAndChangeNothing) {
    // The names start at 136; "arr" occupies 7 to 9, and its terminator is at 10.
    constexpr size_t namesAt = 16 + 24 * 5;  // names: "\0n\0v\0s\0arr\0"
    const Spoiled cases[] = {
        {"short header", [](Bytes& b) { b.resize(15); }},
        {"wrong magic", [](Bytes& b) { b[3] = 'X'; }},
        {"entries beyond T", [](Bytes& b) { Patch32(b, 4, 6); }},
        {"huge entry count", [](Bytes& b) { Patch32(b, 4, 0x20000000); }},
        {"T beyond the bytes", [](Bytes& b) { Patch32(b, 8, 0x7FFFFFF0); }},
        {"D beyond the bytes", [](Bytes& b) { Patch32(b, 12, 1000); }},
        {"data area cut short", [](Bytes& b) { b.pop_back(); }},
        {"name offset outside", [](Bytes& b) { Patch32(b, EntryAt(1, kName), 100); }},
        {"name without its 0 byte",
         [](Bytes& b) {
             // Offset 8 points inside "arr", and overwriting byte 10 leaves no 0 byte before the
             // end of the names area.
             Patch32(b, EntryAt(4, kName), 8);  // "arr", whose 0 byte we drop
             b[namesAt + 10] = 'x';
         }},
        {"parent out of range", [](Bytes& b) { Patch32(b, EntryAt(2, kParent), 5); }},
        {"negative parent of a value", [](Bytes& b) { Patch32(b, EntryAt(2, kParent), 0xFFFFFFFF); }},
        {"node is its own parent", [](Bytes& b) { Patch32(b, EntryAt(1, kParent), 1); }},
        {"value held by a value", [](Bytes& b) { Patch32(b, EntryAt(3, kParent), 2); }},
        {"node under a value", [](Bytes& b) { Patch32(b, EntryAt(1, kParent), 4); }},
        {"parent cycle",
         [](Bytes& b) {
             Patch32(b, EntryAt(0, kParent), 1);  // 0 under 1, 1 under 0: no root
         }},
        {"unknown type code", [](Bytes& b) { Patch32(b, EntryAt(2, kType), 3); }},
        {"data offset outside", [](Bytes& b) { Patch32(b, EntryAt(2, kOffset), 0xFFFFFFFC); }},
        {"data size outside", [](Bytes& b) { Patch32(b, EntryAt(4, kSize), 13); }},
        {"long of 5 bytes", [](Bytes& b) { Patch32(b, EntryAt(2, kSize), 5); }},
        {"long of 3 bytes", [](Bytes& b) { Patch32(b, EntryAt(2, kSize), 3); }},
        {"string longer than its value", [](Bytes& b) { Patch32(b, 16 + 24 * 5 + 11 + 4, 3); }},
        {"array count beyond its value", [](Bytes& b) { Patch32(b, 16 + 24 * 5 + 11 + 10, 0xFFFFFFFF); }},
        {"type 0 with a size", [](Bytes& b) { Patch32(b, EntryAt(2, kType), 0); }},
        {"name holding a slash", [](Bytes& b) { b[namesAt + 1] = '/'; }},
        {"name holding a backslash", [](Bytes& b) { b[namesAt + 5] = '\\'; }},
    };
    const Bytes base = BaseImage();
    {
        auto check = NewRoot();
        ASSERT_EQ(LoadBytes(check.get(), base), static_cast<int32_t>(base.size()));
        ASSERT_EQ(check->FindLong("n/v")->GetValue(), 7);
        ASSERT_STREQ(check->FindString("s")->GetValue(), "hi");
    }
    // Records message boxes; a refused image must show none.
    plat::ScopedRecordingSink boxes;
    for (const Spoiled& c : cases) {
        Bytes image = base;
        c.spoil(image);
        auto node = NewRoot();
        // This content must survive every refused load, through the stream and through the buffer
        // alike.
        node->CreateLong("keep")->SetValue(42);
        node->CreateNode("old/child");
        EXPECT_EQ(LoadBytes(node.get(), image), 0) << c.what;
        IUnknown* made = nullptr;
        ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearBuffer, &made), S_OK);
        Held<IGBuffer> buffer(static_cast<IGBuffer*>(made));
        // The same bytes go through the buffer path, which must refuse them too.
        buffer->Alloc(static_cast<uint32_t>(image.size()));
        if (!image.empty()) std::memcpy(buffer->GetData(), image.data(), image.size());
        EXPECT_EQ(node->LoadFromBuffer(buffer.get()), 0) << c.what;
        ASSERT_NE(node->FindLong("keep"), nullptr) << c.what;
        EXPECT_EQ(node->FindLong("keep")->GetValue(), 42) << c.what;
        EXPECT_NE(node->FindNode("old/child"), nullptr) << c.what;
        // Nothing from the spoiled image may appear.
        EXPECT_EQ(node->FindData("n/v"), nullptr) << c.what;
    }
    EXPECT_TRUE(boxes.sink().shown.empty());
}

TEST_F(CdbImage, DeepChainsAreRefusedPastAThousandLevels) {
    for (int levels : {1000, 1001}) {
        ImageMaker m;
        int parent = m.Node("", -1);
        // A chain of nodes named d below the root: 1000 levels load, 1001 are refused with 0.
        for (int i = 0; i < levels; ++i) parent = m.Node("d", parent);
        Bytes image = m.Build();
        auto node = NewRoot();
        EXPECT_EQ(LoadBytes(node.get(), image), levels == 1000 ? static_cast<int32_t>(image.size()) : 0) << levels;
    }
}

TEST_F(CdbImage, ShiftJisNamesWithTrailBackslashLoad) {
    ImageMaker m;
    int r = m.Node("", -1);
    // The second byte is 0x5C, the byte refused as a backslash in the spoiled cases, yet here
    // after 0x95 the name must load.
    int n = m.Node("\x95\x5C", r);
    m.Value("\x95\x5C", n, 1, ImageMaker::Long(4));
    Bytes image = m.Build();
    EXPECT_EQ(LoadBytes(root.get(), image), static_cast<int32_t>(image.size()));
    EXPECT_EQ(root->FindLong("\x95\x5C/\x95\x5C")->GetValue(), 4);
}

TEST_F(CdbImage, NodeNamedEmptyIsItsParent) {
    // As in a path, the empty name yields the parent itself, at any level.
    ImageMaker m;
    int r = m.Node("", -1);
    int e = m.Node("", r);
    m.Value("v", e, 1, ImageMaker::Long(6));
    int a = m.Node("a", e);
    int ae = m.Node("", a);
    m.Node("b", ae);
    m.Value("w", ae, 1, ImageMaker::Long(7));
    Bytes image = m.Build();
    EXPECT_EQ(LoadBytes(root.get(), image), static_cast<int32_t>(image.size()));
    EXPECT_EQ(root->FindLong("v")->GetValue(), 6);
    EXPECT_EQ(root->FindLong("a/w")->GetValue(), 7);
    EXPECT_NE(root->FindNode("a/b"), nullptr);
    // The empty name makes no child of that name at any level.
    EXPECT_EQ(static_cast<GearCDBNode*>(root.get())->FindChild(""), nullptr);
    EXPECT_EQ(static_cast<GearCDBNode*>(root->FindNode("a"))->FindChild(""), nullptr);
}

TEST_F(CdbImage, RenamedValuesAreSavedAndDumpedByTheirCurrentNames) {
    root->CreateLong("a")->SetValue(1);
    root->CreateLong("m")->SetValue(2);
    // The value keeps its content and takes the new name.
    ASSERT_EQ(root->FindData("a")->SetName("z"), S_OK);
    // The dump lists m before z, ordered by the current names.
    EXPECT_EQ(DumpText(root.get(), 1), "+/\n      - m=2\n      - z=1\n");

    auto expected = NewRoot();
    expected->CreateLong("m")->SetValue(2);
    expected->CreateLong("z")->SetValue(1);
    // Saved bytes equal those of a tree made with these names from the start.
    EXPECT_EQ(SaveBytes(root.get()), SaveBytes(expected.get()));
}

TEST_F(CdbImage, CopyFromTakesTheSourceContent) {
    FillEveryType(root.get());
    auto other = NewRoot();
    IGCDBNode* target = other->CreateNode("here");
    target->CreateLong("gone");
    // The target keeps its name and parent, and its prior content is dropped.
    EXPECT_EQ(target->CopyFrom(root.get()), S_OK);
    EXPECT_STREQ(target->GetName(), "here");
    EXPECT_EQ(target->GetParent(), other.get());
    EXPECT_EQ(target->FindData("gone"), nullptr);
    // Saved with their own names: "here\0" is 5 bytes and the root's name 1 byte, so 4 more.
    EXPECT_EQ(SaveBytes(target).size(), SaveBytes(root.get()).size() + 4);  // "here" is written too
    // The first dump line holds the node's own name and is dropped before comparing.
    auto body = [](const std::string& dump) { return dump.substr(dump.find('\n')); };
    EXPECT_EQ(body(DumpText(target, 1)), body(DumpText(root.get(), 1)));  // only the names differ

    // From a node of its own subtree: the image is taken before the content goes.
    EXPECT_EQ(root->CopyFrom(root->FindNode("sound")), S_OK);
    EXPECT_EQ(root->FindLong("master")->GetValue(), -123456);
    // The copied values land in root itself, and the node they came from is gone.
    EXPECT_EQ(root->FindNode("sound"), nullptr);

    // A null source is refused.
    EXPECT_EQ(root->CopyFrom(nullptr), E_FAIL);
}

TEST_F(CdbImage, DumpListsTheTree) {
    root->CreateLong("b")->SetValue(1);
    root->CreateString("c/s")->SetValue("t");
    // A node line is "+/" with its path, and a value line is "- name=value"; each level indents by
    // 6 spaces and strings are quoted.
    EXPECT_EQ(DumpText(root.get(), 1), "+/\n      - b=1\n      +/c\n            - s=\"t\"\n");
    // Depth 0 prints the same as depth 1.
    EXPECT_EQ(DumpText(root.get(), 0), DumpText(root.get(), 1));

    auto other = NewRoot();
    IGCDBNode* n = other->CreateNode("n");
    // Setting index 1 leaves index 0 at 0, dumped as "0,-3".
    n->CreateLongArray("la")->SetValue(-3, 1);
    n->CreateLongArray("le");
    IGCDBDataStringArray* sa = n->CreateStringArray("sa");
    sa->SetValue("x", 0);
    sa->SetValue("y", 1);
    const uint8_t raw[] = {0x0A, 0xFF};
    n->CreateBinary("bin")->SetData(raw, 2);
    n->CreateBinary("nob");
    n->CreateLong("Z")->SetValue(-5);
    n->CreateNode("sub");
    // At depth 2 the node line is indented 6 spaces and its entries 12.
    const std::string i2 = "            ";
    // Values come in byte order, so "Z" precedes "bin"; binary prints hex bytes each followed by a
    // space; empty arrays and the binary with no data print nothing after '='; child nodes follow
    // the values.
    EXPECT_EQ(DumpText(n, 2),
              "      +/n\n" +
              i2 + "- Z=-5\n" +
              i2 + "- bin=0a ff \n" +
              i2 + "- la=0,-3\n" +
              i2 + "- le=\n" +
              i2 + "- nob=\n" +
              i2 + "- sa=\"x\",\"y\"\n" +
              i2 + "+/sub\n");
}

// Seeds of the image loader's fuzz target, made by this writer. With
// GEAR_WRITE_FUZZ_SEEDS set they are (re)written; otherwise they must still match.
TEST_F(CdbImage, FuzzSeedsMatchTheWriter) {
    std::vector<std::pair<std::string, Bytes>> seeds;
    // The seeds build on one root: one_long adds x/a to the empty tree, and every_type adds
    // FillEveryType on top of that.
    seeds.emplace_back("empty.cdb", SaveBytes(root.get()));
    root->CreateLong("x/a")->SetValue(5);
    seeds.emplace_back("one_long.cdb", SaveBytes(root.get()));
    FillEveryType(root.get());
    seeds.emplace_back("every_type.cdb", SaveBytes(root.get()));
    seeds.emplace_back("base.cdb", BaseImage());

    const std::filesystem::path dir = std::filesystem::path(gear_test::TestDataDir()) / "fuzz" / "cdb_load";
    const bool write = std::getenv("GEAR_WRITE_FUZZ_SEEDS") != nullptr;
    // In write mode each seed is written and the comparison skipped.
    if (write) std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : seeds) {
        const auto path = dir / name;
        if (write) {
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        // Without the file the test stops and tells how to create it.
        ASSERT_TRUE(in) << path << " is missing: run with GEAR_WRITE_FUZZ_SEEDS=1";
        Bytes on((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(on, bytes) << name;
    }
}

}  // namespace
