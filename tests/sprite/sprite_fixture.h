// Shared helpers of the sprite tests: a registry per test, small pictures and their
// information trees.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "engine/config/cdb_data.h"
#include "engine/config/cdb_node.h"
#include "engine/image/bg.h"
#include "engine/registry/interface_mng.h"

class SpriteTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GearCreateInterfaceMng(), S_OK); }
    void TearDown() override { GearReleaseInterfaceMng(); }

    static ref_ptr<IGBg> MakeBg(int w, int h, bool alpha, uint32_t fill = 0) {
        ref_ptr<IGBg> bg;
        EXPECT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown()), S_OK);
        EXPECT_EQ(bg->Create(w, h, alpha, false), S_OK);
        bg->Fill(fill, nullptr);
        return bg;
    }
    // Gives the picture an information tree built by fill().
    template <class F>
    static void SetInfo(IGBg* bg, F fill) {
        ref_ptr<IGCDBNode> tree;
        ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearCDBNode, tree.ReceiveUnknown()), S_OK);
        fill(tree.Get());
        ref_ptr<IGBuffer> image;
        tree->SaveToBuffer(reinterpret_cast<IGBuffer**>(image.Receive()));
        bg->AddInfoBuffer("info", image.Get());
    }
    static uint32_t At(IGBg* bg, int x, int y) { return bg->GetLineTableConst()[y][x] & 0xFFFFFFu; }
};
