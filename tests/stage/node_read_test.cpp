// What a frame reads again and again from the trees through a memo: read anew after any
// change to any tree and for other nodes, kept otherwise.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>

#include "engine/config/cdb_node.h"
#include "engine/stage/sc_node_read.h"

namespace {

TEST(RememberedRead, ReadsAnewAfterEachChangeAndForOtherNodesAndOnlyThen) {
    ref_ptr<IGCDBNode> a(new GearCDBNode()), b(new GearCDBNode());
    a->CreateLong("x/y")->SetValue(1);
    b->CreateLong("x/y")->SetValue(2);
    ScRemembered<int32_t> memo;
    int reads = 0;
    auto read = [&](IGCDBNode* node) {
        return memo.Of(node, nullptr, [&] {
            ++reads;
            return ScLongOf(node, "x/y");
        });
    };
    const struct {
        const char* step;
        std::function<void()> change;
        IGCDBNode* node;
        int32_t value;
        int reads;
    } steps[] = {
        {"the first read", [] {}, a.Get(), 1, 1},
        {"nothing changed", [] {}, a.Get(), 1, 1},
        {"its value set", [&] { a->FindLong("x/y")->SetValue(5); }, a.Get(), 5, 2},
        {"the same value set again", [&] { a->FindLong("x/y")->SetValue(5); }, a.Get(), 5, 2},
        {"another node", [] {}, b.Get(), 2, 3},
        {"another tree's item made", [&] { a->CreateLong("z")->SetValue(7); }, b.Get(), 2, 4},
        {"its item gone", [&] { b->RemoveData("x/y"); }, b.Get(), 0, 5},
        {"its node gone", [&] { a->RemoveNode("x"); }, a.Get(), 0, 6},
        {"nothing changed since", [] {}, a.Get(), 0, 6},
    };
    for (const auto& s : steps) {
        s.change();
        EXPECT_EQ(read(s.node), s.value) << s.step;
        EXPECT_EQ(reads, s.reads) << s.step;
    }
}

// What the memo is asked besides a node's value after a change: another path of the same
// node (also in the same buffer), another second node, and a node made where a dead one lay.
TEST(RememberedRead, ReadsAnewForAnotherPathAnotherSecondNodeOrANodeWhereADeadOneLay) {
    ref_ptr<IGCDBNode> a(new GearCDBNode()), b(new GearCDBNode()), c(new GearCDBNode());
    a->CreateLong("x/y")->SetValue(1);
    a->CreateLong("x/z")->SetValue(3);
    b->CreateLong("v")->SetValue(20);
    c->CreateLong("v")->SetValue(30);
    {
        SCOPED_TRACE("two paths asked in turn");
        ScRemembered<int32_t> memo;
        char path[] = "x/y";
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(ScLongOf(memo, a.Get(), "x/y"), 1);
            EXPECT_EQ(ScLongOf(memo, a.Get(), "x/z"), 3);
            std::memcpy(path, "x/y", 4);
            EXPECT_EQ(ScLongOf(memo, a.Get(), path), 1);
            std::memcpy(path, "x/z", 4);
            EXPECT_EQ(ScLongOf(memo, a.Get(), path), 3);
        }
    }
    {
        SCOPED_TRACE("another second node");
        ScRemembered<int32_t> memo;
        auto read = [&](IGCDBNode* second) {
            return memo.Of(a.Get(), second, [&] { return ScLongOf(a.Get(), "x/y") + ScLongOf(second, "v"); });
        };
        EXPECT_EQ(read(b.Get()), 21);
        EXPECT_EQ(read(c.Get()), 31);
        EXPECT_EQ(read(nullptr), 1);
        EXPECT_EQ(read(b.Get()), 21);
    }
    {
        SCOPED_TRACE("a node made where a dead one lay");
        ScRemembered<int32_t> memo;
        alignas(GearCDBNode) unsigned char place[sizeof(GearCDBNode)];
        GearCDBNode* first = new (place) GearCDBNode();
        first->CreateLong("x/y")->SetValue(7);
        EXPECT_EQ(ScLongOf(memo, first, "x/y"), 7);
        first->~GearCDBNode();
        GearCDBNode* second = new (place) GearCDBNode();
        ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
        EXPECT_EQ(ScLongOf(memo, second, "x/y"), 0);
        second->~GearCDBNode();
    }
}

}  // namespace
