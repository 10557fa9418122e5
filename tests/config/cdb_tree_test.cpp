/*
 * Tests a tree of configuration nodes and typed values that is reached by slash or backslash
 * paths, where a two-byte character whose second byte is 0x5C stays part of a name. Each fixture
 * test gets a fresh root node from the interface manager and walks it through children, values,
 * cursors and a global change counter. The Held and Hold helpers keep the test's own references,
 * which outlive what the tree lets go of. Message boxes raised on invalid key names are captured
 * and compared after conversion from CP932 text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/config/cdb_node.h"
#include "engine/classes/class_table.h"
#include "engine/registry/interface_mng.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "tests/support/registry_scope.h"

namespace {

// Owning smart pointer for reference-counted objects; when it is dropped, GearReleaser is called
// on the object instead of delete.
template <class T>
using Held = std::unique_ptr<T, GearReleaser>;

// Takes an extra reference to a pointer the tree only lends, so the test keeps the object alive on
// its own; a null pointer gives an empty Held.
template <class T>
Held<T> Hold(T* object) {
    if (object) object->AddRef();
    return Held<T>(object);
}

// A two-byte name used to check that a 0x5C trail byte is never read as a path separator.
const std::string kHyou = "\x95\x5C";  // 表: its second byte is a backslash

// Fixture whose root starts empty for every test; the helpers list names in the order the node's
// cursors yield them.
class CdbTree : public gear_test::RegistryTest {
protected:
    void SetUp() override {
        IUnknown* made = nullptr;
        // CreateInstance hands over one reference, which root adopts without adding another.
        ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearCDBNode, &made), S_OK);
        root.reset(static_cast<IGCDBNode*>(made));
    }

    // Walks the child cursor until NextChild returns null, then expects EndChildren to report 0.
    std::vector<std::string> ChildNames(IGCDBNode* node) {
        std::vector<std::string> names;
        GearCDBCursor* c = node->BeginChildren();
        while (IGCDBNode* child = node->NextChild(c)) names.push_back(child->GetName());
        EXPECT_EQ(node->EndChildren(c), 0);
        return names;
    }
    // Same cursor protocol as ChildNames, but over the node's values.
    std::vector<std::string> DataNames(IGCDBNode* node) {
        std::vector<std::string> names;
        GearCDBCursor* c = node->BeginData();
        while (IGCDBData* item = node->NextData(c)) names.push_back(item->GetName());
        EXPECT_EQ(node->EndData(c), 0);
        return names;
    }

    Held<IGCDBNode> root;
};

// The expected hashes follow h = h*97 + byte - 32 modulo 2^32 from 81504169. For "a": 81504169*97
// + 97 - 32 = 7905904458, and subtracting 4294967296 gives 3610937162. The same steps through "ab"
// give 2368553804 and then 2116452367 for "abc".
TEST(KeyName, HashAndValidity) {
    EXPECT_EQ(keyName::HashOf(""), 81504169u);
    EXPECT_EQ(keyName::HashOf("a"), 3610937162u);
    EXPECT_EQ(keyName::HashOf("abc"), 2116452367u);
    // Bytes count as signed: 0x95 adds -107, not 149.
    EXPECT_EQ(keyName::HashOf("\x95"), 81504169u * 97u - 107u - 32u);

    // The empty name is valid, and so is a 0x5C trail byte inside a two-byte character. A slash,
    // or a backslash that is a character of its own, makes the name invalid.
    EXPECT_TRUE(keyName::IsValid(""));
    EXPECT_TRUE(keyName::IsValid(kHyou));
    EXPECT_TRUE(keyName::IsValid("x" + kHyou + "y"));
    EXPECT_FALSE(keyName::IsValid("a/b"));
    EXPECT_FALSE(keyName::IsValid("a\\"));
    EXPECT_FALSE(keyName::IsValid(kHyou + "\\"));

    // A keyName set from text reports the same hash that HashOf computes.
    keyName k;
    ASSERT_EQ(k.Set("abc"), S_OK);
    EXPECT_EQ(k.Hash(), 2116452367u);
    EXPECT_EQ(k.Text(), "abc");
}

// The root made by the registry has the name "", has no parent and is its own root.
TEST_F(CdbTree, RegistryMakesAnEmptyRoot) {
    EXPECT_NE(dynamic_cast<GearCDBNode*>(root.get()), nullptr);
    EXPECT_STREQ(root->GetName(), "");
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(root->GetRoot(), root.get());
    EXPECT_TRUE(ChildNames(root.get()).empty());
    EXPECT_TRUE(DataNames(root.get()).empty());
}

TEST_F(CdbTree, PathsReachTheSameNodes) {
    // CreateNode makes every missing node along the path and returns the last one; asking again
    // returns the same node.
    IGCDBNode* c = root->CreateNode("a/b/c");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->GetName(), "c");
    IGCDBNode* b = root->FindNode("a/b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(c->GetParent(), b);
    EXPECT_EQ(root->CreateNode("a/b/c"), c);
    IGCDBNode* y = root->CreateNode("y");

    struct Case {
        IGCDBNode* from;
        std::string path;
        IGCDBNode* expected;
    };
    // Each case starts from the given node. A leading separator, or an empty segment from a
    // doubled one, restarts at the root, and a trailing separator is ignored. For example, from b
    // "c//y" goes to c, then to the root, then to y.
    const Case cases[] = {
        {root.get(), "", root.get()},
        {c, "", c},
        {c, "/", root.get()},
        {c, "\\", root.get()},
        {root.get(), "a/b", b},
        {root.get(), "a/b/", b},
        {root.get(), "a\\b", b},
        {root.get(), "a\\b\\c\\", c},
        {root.get(), "/a/b", b},
        {b, "c", c},
        {b, "/a/b/c", c},
        {b, "c//y", y},           // a doubled separator goes to the root
        {c, "//a//a/b", b},
        {root.get(), "A/b", nullptr},  // case-sensitive
        {root.get(), "a/missing", nullptr},
        {root.get(), "a/.", nullptr},  // no special names
        {root.get(), "a/..", nullptr},
        {root.get(), "a\x81", nullptr},  // a lone lead byte at the end is malformed
    };
    // Streams the path text, so a failing case names itself.
    for (const Case& k : cases) EXPECT_EQ(k.from->FindNode(k.path.c_str()), k.expected) << k.path;
    // Finding created nothing.
    EXPECT_EQ(ChildNames(root.get()), (std::vector<std::string>{"a", "y"}));
    EXPECT_EQ(ChildNames(b), (std::vector<std::string>{"c"}));
}

// Paths longer than any name the game uses walk the same way, with and without a closing
// separator, to nodes and to values.
TEST_F(CdbTree, LongPaths) {
    // Forty segments "node0/" to "node39/", each followed by a separator.
    std::string path;
    for (int i = 0; i < 40; ++i) path += "node" + std::to_string(i) + "/";
    IGCDBNode* deep = root->CreateNode(path.c_str());
    ASSERT_NE(deep, nullptr);
    // The same path without its closing separator.
    const std::string open = path.substr(0, path.size() - 1);
    EXPECT_EQ(root->FindNode(open.c_str()), deep);
    EXPECT_EQ(root->FindNode((open + "\x81").c_str()), nullptr);
    // A value path is the node path followed by the value's name.
    root->CreateLong((path + "value").c_str())->SetValue(7);
    EXPECT_EQ(deep->FindLong("value")->GetValue(), 7);
    EXPECT_EQ(root->FindLong((open + "\\value").c_str())->GetValue(), 7);
}

TEST_F(CdbTree, TrailByte5CIsPartOfTheName) {
    // The whole two-byte character becomes one node name, with x beneath it.
    IGCDBNode* x = root->CreateNode((kHyou + "/x").c_str());
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(ChildNames(root.get()), std::vector<std::string>{kHyou});
    IGCDBNode* hyou = x->GetParent();
    EXPECT_EQ(hyou->GetName(), kHyou);
    EXPECT_EQ(root->FindNode(kHyou.c_str()), hyou);  // ends in 0x5C, still no separator
    EXPECT_EQ(root->FindNode((kHyou + "\\").c_str()), hyou);
    EXPECT_EQ(root->FindNode((kHyou + "\\x").c_str()), x);
    // With 0x5C inside the character, "a", the character and "b" form one name that no node has.
    EXPECT_EQ(root->FindNode(("a" + kHyou + "b").c_str()), nullptr);

    // Node and value may share the two-byte name; the path still splits only at the real slash.
    root->CreateLong((kHyou + "/" + kHyou).c_str())->SetValue(3);
    EXPECT_EQ(DataNames(hyou), std::vector<std::string>{kHyou});
    ASSERT_NE(root->FindLong((kHyou + "\\" + kHyou).c_str()), nullptr);
}

TEST_F(CdbTree, MalformedPathCreatesNothingBeyondIt) {
    // A path ending in a lone lead byte is refused before any node is made, so not even "x"
    // appears.
    EXPECT_EQ(root->CreateNode("x\x81"), nullptr);
    EXPECT_EQ(root->FindNode("x\x81"), nullptr);
    EXPECT_TRUE(ChildNames(root.get()).empty());
    // Removing through a malformed path reports success and changes nothing.
    EXPECT_EQ(root->RemoveNode("x\x81"), S_OK);
}

TEST_F(CdbTree, CreateReusesSameTypeAndReplacesOtherTypes) {
    IGCDBDataLong* v = root->CreateLong("v");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetValue(), 0);
    EXPECT_STREQ(v->GetName(), "v");
    EXPECT_EQ(v->GetType(), GEAR_CDB_TYPE_LONG);
    v->SetValue(5);
    // Creating an existing value of the same type returns it unchanged, keeping 5.
    EXPECT_EQ(root->CreateLong("v"), v);
    EXPECT_EQ(v->GetValue(), 5);
    EXPECT_EQ(root->FindLong("v"), v);
    EXPECT_EQ(root->FindString("v"), nullptr);

    // Holds the long value so its reference count can be checked after it is replaced.
    Held<IGCDBDataLong> kept = Hold(v);
    // A value of another type under the same name replaces the long and starts empty.
    IGCDBDataString* s = root->CreateString("v");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->GetValue(), "");
    EXPECT_EQ(root->FindData("v"), s);
    EXPECT_EQ(root->FindLong("v"), nullptr);
    EXPECT_EQ(root->FindString("v"), s);
    // Only kept still references the old long value, so the count is 1.
    EXPECT_EQ(static_cast<GearUnknownImpl<IGCDBDataLong>*>(kept.get())->RefCount(), 1);  // the node let go

    // Every type starts empty and is reached through its path.
    EXPECT_EQ(root->CreateLongArray("p/q/la")->GetCount(), 0);
    EXPECT_EQ(root->CreateStringArray("p/q/sa")->GetCount(), 0);
    EXPECT_EQ(root->CreateBinary("p/q/bin")->GetSize(), 0);
    EXPECT_EQ(root->FindData("p\\q\\la")->GetType(), GEAR_CDB_TYPE_LONGARRAY);
    EXPECT_EQ(root->FindData("/p/q/sa")->GetType(), GEAR_CDB_TYPE_STRINGARRAY);
    EXPECT_EQ(root->FindNode("p/q")->FindData("bin")->GetType(), GEAR_CDB_TYPE_BINARY);
    EXPECT_EQ(root->FindData("p/q/missing"), nullptr);
    EXPECT_EQ(root->FindData("nowhere/v"), nullptr);
}

// Nodes and values live in separate name sets, so "x" can be both.
TEST_F(CdbTree, NodesAndValuesHaveSeparateNames) {
    IGCDBNode* x = root->CreateNode("x");
    IGCDBDataLong* xl = root->CreateLong("x");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(xl, nullptr);
    EXPECT_EQ(root->FindNode("x"), x);
    EXPECT_EQ(root->FindData("x"), xl);

    // A path ending in a separator names the value "" of that node.
    IGCDBDataLong* empty = root->CreateLong("a/b/");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty->GetName(), "");
    EXPECT_EQ(root->FindNode("a/b")->FindData(""), empty);
    EXPECT_EQ(root->FindData("a/b/"), empty);
    EXPECT_EQ(root->FindData("a/b"), nullptr);

    // The leading slash starts the path at the root even though CreateLong is called on a.
    root->FindNode("a")->CreateLong("/top")->SetValue(9);  // a leading separator starts at the root
    EXPECT_EQ(root->FindLong("top")->GetValue(), 9);
}

TEST_F(CdbTree, RemoveDataAndNodes) {
    root->CreateLong("a/b/v");
    root->CreateLong("w");
    // RemoveData returns S_OK when the node or the value is missing.
    EXPECT_EQ(root->RemoveData("a/missing"), S_OK);
    EXPECT_EQ(root->RemoveData("a/b/none"), S_OK);
    EXPECT_EQ(root->RemoveData("a\\b\\v"), S_OK);
    EXPECT_EQ(root->FindData("a/b/v"), nullptr);
    EXPECT_EQ(root->RemoveData("w"), S_OK);
    EXPECT_EQ(root->FindData("w"), nullptr);

    IGCDBNode* b = root->FindNode("a/b");
    Held<IGCDBNode> kept = Hold(b);
    // RemoveNode returns E_FAIL for a missing node, but paths that resolve to the root return S_OK
    // and remove nothing.
    EXPECT_EQ(root->RemoveNode("a/missing"), E_FAIL);
    EXPECT_EQ(root->RemoveNode(""), S_OK);
    EXPECT_EQ(root->RemoveNode("/"), S_OK);
    EXPECT_EQ(root->RemoveNode("a//"), S_OK);  // ends at the root: nothing
    EXPECT_EQ(root->FindNode("a/b"), b);
    EXPECT_EQ(b->GetRoot(), root.get());

    // The path from a is absolute, so it removes a/b itself.
    EXPECT_EQ(root->FindNode("a")->RemoveNode("/a/b/"), S_OK);
    EXPECT_EQ(root->FindNode("a/b"), nullptr);
    // b survives only through kept; detaching it clears its parent, so it becomes its own root.
    EXPECT_EQ(b->GetParent(), nullptr);  // kept elsewhere, now a root of its own
    EXPECT_EQ(b->GetRoot(), b);
}

TEST_F(CdbTree, DirectChildOperations) {
    auto* node = static_cast<GearCDBNode*>(root.get());
    // CreateChild takes one name, not a path, and returns null if that child already exists,
    // unlike CreateNode.
    GearCDBNode* k = node->CreateChild("k");
    ASSERT_NE(k, nullptr);
    k->CreateLong("v")->SetValue(1);
    EXPECT_EQ(node->CreateChild("k"), nullptr);
    EXPECT_EQ(node->FindChild("k"), k);
    EXPECT_EQ(k->FindLong("v")->GetValue(), 1);
    EXPECT_EQ(node->FindChild("K"), nullptr);

    // Captures the message boxes shown while it is in scope, so they can be counted and read.
    plat::ScopedRecordingSink boxes;
    EXPECT_EQ(node->CreateChild("a/b"), nullptr);
    EXPECT_EQ(node->FindChild("a\\b"), nullptr);
    // Three invalid names give three boxes; the caption and text are CP932 and end with the
    // refused name.
    EXPECT_EQ(node->RemoveChild("k/"), 0);
    ASSERT_EQ(boxes.sink().shown.size(), 3u);
    EXPECT_EQ(plat::Cp932ToUtf8(boxes.sink().shown[0].caption), "エラー");
    EXPECT_EQ(plat::Cp932ToUtf8(boxes.sink().shown[0].text), "キー名として異常です a/b");
    EXPECT_EQ(ChildNames(root.get()), std::vector<std::string>{"k"});

    // RemoveChild returns 0 both for a missing child and for one that is removed.
    EXPECT_EQ(node->RemoveChild("nobody"), 0);
    EXPECT_EQ(node->RemoveChild("k"), 0);
    EXPECT_EQ(node->FindChild("k"), nullptr);
}

// SetName changes only the name the value reports; lookups still use the key it was created under.
TEST_F(CdbTree, SetNameRenamesWhatTheValueReportsOnly) {
    IGCDBDataLong* v = root->CreateLong("v");
    EXPECT_EQ(v->SetName("w"), S_OK);
    EXPECT_STREQ(v->GetName(), "w");
    EXPECT_EQ(root->FindData("v"), v);
    EXPECT_EQ(root->FindData("w"), nullptr);

    plat::ScopedRecordingSink boxes;
    // An invalid new name returns E_FAIL, shows one box and leaves the old name in place.
    EXPECT_EQ(v->SetName("a/b"), E_FAIL);
    ASSERT_EQ(boxes.sink().shown.size(), 1u);
    EXPECT_EQ(plat::Cp932ToUtf8(boxes.sink().shown[0].text), "キー名として異常です a/b");
    EXPECT_STREQ(v->GetName(), "w");  // a refused name is not taken
}

TEST_F(CdbTree, ArraysGrowOnReadAndWrite) {
    IGCDBDataLongArray* la = root->CreateLongArray("la");
    // Reading index 3 grows the array to 4 zeroed entries; writing index 5 then grows it to 6.
    EXPECT_EQ(la->GetValue(3), 0);
    EXPECT_EQ(la->GetCount(), 4);
    EXPECT_EQ(la->SetValue(7, 5), S_OK);
    EXPECT_EQ(la->GetCount(), 6);
    EXPECT_EQ(la->GetValue(4), 0);
    EXPECT_EQ(la->GetValue(5), 7);
    EXPECT_EQ(la->SetValue(-2, 0), S_OK);
    EXPECT_EQ(la->GetValue(0), -2);
    // A negative index fails on write and reads as 0, leaving the count unchanged.
    EXPECT_EQ(la->SetValue(1, -1), E_FAIL);
    EXPECT_EQ(la->GetValue(-1), 0);
    EXPECT_EQ(la->GetCount(), 6);

    IGCDBDataStringArray* sa = root->CreateStringArray("sa");
    // String arrays grow the same way; missing entries read as "".
    EXPECT_STREQ(sa->GetValue(2), "");
    EXPECT_EQ(sa->GetCount(), 3);
    EXPECT_EQ(sa->SetValue("x", 4), S_OK);
    EXPECT_EQ(sa->GetCount(), 5);
    EXPECT_STREQ(sa->GetValue(3), "");
    EXPECT_STREQ(sa->GetValue(4), "x");
    // Writing null stores an empty string.
    sa->SetValue(nullptr, 4);
    EXPECT_STREQ(sa->GetValue(4), "");
    EXPECT_EQ(sa->SetValue("y", -1), E_FAIL);
    EXPECT_STREQ(sa->GetValue(-1), "");
    EXPECT_EQ(sa->GetCount(), 5);
}

TEST_F(CdbTree, BinaryHoldsASharedBuffer) {
    IGCDBDataBinary* bin = root->CreateBinary("bin");
    // The output pointers start non-null, so the test can see E_FAIL clear them.
    IGBuffer* out = reinterpret_cast<IGBuffer*>(1);
    EXPECT_EQ(bin->GetBuffer(&out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    void* data = reinterpret_cast<void*>(1);
    int32_t size = 7;
    EXPECT_EQ(bin->GetData(&data, &size), E_FAIL);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(bin->GetSize(), 0);
    EXPECT_EQ(bin->GetDataPtr(), nullptr);

    const uint8_t bytes[] = {1, 2, 3, 0xFF};
    // SetData copies the bytes, so the stored pointer differs from the source array.
    ASSERT_EQ(bin->SetData(bytes, 4), S_OK);
    ASSERT_EQ(bin->GetSize(), 4);
    EXPECT_EQ(std::memcmp(bin->GetDataPtr(), bytes, 4), 0);
    EXPECT_NE(bin->GetDataPtr(), static_cast<const void*>(bytes));

    IUnknown* made = nullptr;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearBuffer, &made), S_OK);
    Held<IGBuffer> shared(static_cast<IGBuffer*>(made));
    shared->Alloc(2);
    // SetBuffer keeps the given buffer itself rather than a copy.
    ASSERT_EQ(bin->SetBuffer(shared.get()), S_OK);
    EXPECT_EQ(bin->GetDataPtr(), shared->GetData());  // shared, not copied
    ASSERT_EQ(bin->GetBuffer(&out), S_OK);
    EXPECT_EQ(out, shared.get());
    // After Release, 2 references remain: shared and the binary value.
    EXPECT_EQ(out->Release(), 2u);  // GetBuffer added one, the item holds one
    ASSERT_EQ(bin->GetData(&data, &size), S_OK);
    EXPECT_EQ(data, shared->GetData());
    EXPECT_EQ(size, 2);

    // Dropping the buffer leaves shared as its only holder, so AddRef returns 2 and Release
    // restores 1.
    bin->SetBuffer(nullptr);
    EXPECT_EQ(bin->GetDataPtr(), nullptr);
    EXPECT_EQ(shared->AddRef(), 2u);
    shared->Release();
}

TEST_F(CdbTree, EnumerationFollowsNameBytes) {
    // Each name is used once as a node and once as a value.
    for (const char* name : {"b", "a", "B", "ab", "\x95\x5C", "z"}) {
        root->CreateNode(name);
        root->CreateLong(name);
    }
    // Names sort by unsigned bytes with a shorter prefix first: 'B' comes before 'a', "a" before
    // "ab", and 0x95 after 'z'.
    const std::vector<std::string> expected = {"B", "a", "ab", "b", "z", "\x95\x5C"};
    EXPECT_EQ(ChildNames(root.get()), expected);
    EXPECT_EQ(DataNames(root.get()), expected);

    GearCDBCursor* c = root->BeginChildren();
    // A child cursor yields no values from NextData, and a null cursor yields no child.
    EXPECT_EQ(root->NextData(c), nullptr);  // a child cursor yields no values
    root->EndChildren(c);
    EXPECT_EQ(root->NextChild(nullptr), nullptr);
}

TEST_F(CdbTree, ParentGoneLeavesChildARoot) {
    // Declared outside the block so it outlives the tree that made it.
    Held<IGCDBNode> child;
    {
        IUnknown* made = nullptr;
        ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearCDBNode, &made), S_OK);
        Held<IGCDBNode> other(static_cast<IGCDBNode*>(made));
        // Hold adds a reference, so child stays alive after other releases the tree.
        child = Hold(other->CreateNode("c/d"));
        EXPECT_EQ(child->GetRoot(), other.get());
    }
    // Once its tree is gone, d keeps its name but has no parent and is its own root.
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->GetRoot(), child.get());
    EXPECT_STREQ(child->GetName(), "d");
}

// The same path text asked again, as settings are every frame, names what the tree holds
// now after each kind of change, never what it held.
TEST_F(CdbTree, PathAskedAgainFollowsEveryChange) {
    static const char* const kValue = "sound/master";
    static const char* const kNode = "sound/voice";
    // Each call looks the path up again, so it sees the tree as it is now; -999 means no long
    // value is there.
    const auto value = [&] { return root->FindData(kValue); };
    const auto longValue = [&] {
        IGCDBDataLong* v = root->FindLong(kValue);
        return v ? v->GetValue() : -999;
    };
    // Not there yet, then made through another text: found.
    EXPECT_EQ(value(), nullptr);
    EXPECT_EQ(root->FindNode(kNode), nullptr);
    // Backslash and slash forms of a path reach the same value.
    root->CreateLong("sound\\master")->SetValue(-3);
    IGCDBNode* voice = root->CreateNode("sound/voice/");
    ASSERT_EQ(longValue(), -3);
    ASSERT_EQ(root->FindNode(kNode), voice);

    // Set through another path text: seen at once.
    root->CreateLong("sound/master")->SetValue(-7);
    EXPECT_EQ(longValue(), -7);

    // Gone, then made anew.
    root->RemoveData(kValue);
    EXPECT_EQ(value(), nullptr);
    root->CreateLong(kValue)->SetValue(-1);
    EXPECT_EQ(longValue(), -1);

    // Replaced by a value of another type under the same name.
    root->CreateString("sound/master")->SetValue("off");
    EXPECT_EQ(root->FindLong(kValue), nullptr);
    ASSERT_NE(root->FindString(kValue), nullptr);
    EXPECT_STREQ(root->FindString(kValue)->GetValue(), "off");
    EXPECT_EQ(root->CreateLong(kValue)->GetValue(), 0);
    EXPECT_EQ(longValue(), 0);

    // Its node removed: the value and the node below it are gone with it.
    root->CreateLong(kValue)->SetValue(-2);
    root->RemoveNode("sound");
    EXPECT_EQ(value(), nullptr);
    EXPECT_EQ(root->FindNode(kNode), nullptr);
    IGCDBNode* again = root->CreateNode(kNode);
    EXPECT_EQ(root->FindNode(kNode), again);

    // The content replaced by a loaded image or a copy.
    IUnknown* made = nullptr;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearCDBNode, &made), S_OK);
    Held<IGCDBNode> other(static_cast<IGCDBNode*>(made));
    other->CreateLong(kValue)->SetValue(-9);
    ASSERT_EQ(root->CopyFrom(other.get()), S_OK);
    EXPECT_EQ(longValue(), -9);
    EXPECT_EQ(root->FindNode(kNode), nullptr);
    other->CreateLong(kValue)->SetValue(-4);
    IGBuffer* image = nullptr;
    // SaveToBuffer hands back a buffer that heldImage adopts; loading it replaces the content
    // again.
    ASSERT_GT(other->SaveToBuffer(&image), 0);
    Held<IGBuffer> heldImage(image);
    EXPECT_GT(root->LoadFromBuffer(image), 0);
    EXPECT_EQ(longValue(), -4);

    // The same text from another node names what is under that node.
    IGCDBNode* sub = root->CreateNode("sub");
    EXPECT_EQ(sub->FindData(kValue), nullptr);
    sub->CreateLong(kValue)->SetValue(-5);
    EXPECT_EQ(static_cast<IGCDBDataLong*>(sub->FindData(kValue))->GetValue(), -5);
    EXPECT_EQ(longValue(), -4);

    // The same buffer holding another text.
    char path[] = "sound/master";
    EXPECT_EQ(root->FindData(path), value());
    // Overwriting the first four bytes leaves "sub/d/master", which names nothing.
    std::memcpy(path, "sub/", 4);
    EXPECT_EQ(root->FindData(path), nullptr);
    // Fits the 13-byte buffer, with its terminator, in 10 bytes.
    std::strcpy(path, "sub/sound");
    EXPECT_EQ(root->FindNode(path), sub->FindNode("sound"));
}

// Paths asked in turn as a frame asks its settings, fewer, about as many and many more
// than are remembered, some meeting where they are kept: each answer is what the tree
// holds, also after values go, come back and change between the rounds.
TEST_F(CdbTree, PathsAskedInTurnEachFindTheirOwn) {
    // Three path counts, each under its own top node, so the rounds do not share entries.
    for (int paths : {40, 250, 600}) {
        SCOPED_TRACE(paths);
        const std::string set = "n" + std::to_string(paths);
        // For example, with 40 paths, i = 9 gives "n40/2/key9".
        auto name = [&](int i) { return set + "/" + std::to_string(i % 7) + "/key" + std::to_string(i); };
        std::vector<int> want(size_t(paths), -1);  // -1: not there
        // Only even indices start out present, holding their own index.
        for (int i = 0; i < paths; i += 2) {
            root->CreateLong(name(i).c_str())->SetValue(i);
            want[size_t(i)] = i;
        }
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(round);
            // Every path is asked twice per round before anything changes.
            for (int pass = 0; pass < 2; ++pass)
                for (int i = 0; i < paths; ++i) {
                    IGCDBDataLong* v = root->FindLong(name(i).c_str());
                    ASSERT_EQ(v ? v->GetValue() : -1, want[size_t(i)]) << name(i);
                }
            // Each round visits every fifth index from round. A present index divisible by 3 is
            // removed, and any other is set to 1000*round+i. In round 0, i = 0 is removed and i =
            // 5 is created with 5.
            for (int i = round; i < paths; i += 5) {
                if (want[size_t(i)] >= 0 && i % 3 == 0) {
                    root->RemoveData(name(i).c_str());
                    want[size_t(i)] = -1;
                } else {
                    root->CreateLong(name(i).c_str())->SetValue(1000 * round + i);
                    want[size_t(i)] = 1000 * round + i;
                }
            }
        }
    }
}

// What was read from the trees at one change count reads the same while it stays: every
// value set to another, every entry made or removed, moves it; reading and writing the same
// value again do not.
TEST_F(CdbTree, ChangeCountMovesWithEveryChangeAndOnlyThen) {
    IGCDBDataLong* level = root->CreateLong("sound/bgm");
    level->SetValue(-3);
    root->CreateString("control/mouse_hide")->SetValue("2sec");
    // The cases run in order and share state: "a value of another type" acts on sound/se made just
    // before, and "a node removed" removes config made just before.
    struct Case {
        const char* what;
        std::function<void()> act;
        bool changes;
    };
    const Case cases[] = {
        {"reading", [&] { root->FindLong("sound/bgm")->GetValue(); root->FindNode("sound"); }, false},
        {"a value found again", [&] { root->CreateLong("sound/bgm"); }, false},
        {"the same number", [&] { level->SetValue(-3); }, false},
        {"the same text", [&] { root->CreateString("control/mouse_hide")->SetValue("2sec"); }, false},
        {"another number", [&] { level->SetValue(-4); }, true},
        {"another text", [&] { root->CreateString("control/mouse_hide")->SetValue("5sec"); }, true},
        {"a new value", [&] { root->CreateLong("sound/se"); }, true},
        {"a value of another type", [&] { root->CreateString("sound/se"); }, true},
        {"a value removed", [&] { root->RemoveData("sound/se"); }, true},
        {"a node made", [&] { root->CreateNode("config/v2.0"); }, true},
        {"a node removed", [&] { root->RemoveNode("config"); }, true},
        {"an array element", [&] { root->CreateLongArray("list")->SetValue(0, 2); }, true},
        {"a text array element", [&] { root->CreateStringArray("names")->SetValue("a", 0); }, true},
        {"binary bytes", [&] { root->CreateBinary("blob")->SetData("ab", 2); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter is read through GearCDBNode rather than root, so the same count covers the
        // trees this test makes.
        const uint64_t before = GearCDBNode::ChangeCount();
        c.act();
        EXPECT_EQ(GearCDBNode::ChangeCount() != before, c.changes);
    }
    // A tree taking another's content.
    IUnknown* made = nullptr;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearCDBNode, &made), S_OK);
    Held<IGCDBNode> other(static_cast<IGCDBNode*>(made));
    other->CreateLong("sound/bgm")->SetValue(-9);
    // Taking another tree's content counts as a change even though nothing else is set.
    const uint64_t before = GearCDBNode::ChangeCount();
    ASSERT_EQ(root->CopyFrom(other.get()), S_OK);
    EXPECT_NE(GearCDBNode::ChangeCount(), before);
    EXPECT_EQ(root->FindLong("sound/bgm")->GetValue(), -9);
}

}  // namespace
