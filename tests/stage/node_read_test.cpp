// What a frame reads again and again from the trees through a memo: read anew after any
// change to any tree and for other nodes, kept otherwise.
#include <gtest/gtest.h>

#include <functional>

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

}  // namespace
