/*
 * Checks GearScLayerSet, which keeps named layers sorted by name and hangs new layers on a stage
 * sprite keyed by their priority. The fixture adds a fresh stage under the frame root and hands it
 * to the set. Before the frame stops, it replaces the set with an empty one and then releases the
 * stage. The tests cover sorting, lookup and out-of-range indices, registering a layer that
 * already has a parent, removing layers, replacing a name, and ending every fade at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/stage/sc_layer_set.h"
#include "stage_fixture.h"

namespace {

class LayerSet : public StageFrame {
protected:
    void SetUp() override {
        StageFrame::SetUp();
        stage = ref_ptr<GearSprite>(new GearSprite());
        root->AddChild(stage.Get(), 0);
        layers.SetStage(stage.Get());
        Frame();
    }
    void BeforeStop() override {
        layers = GearScLayerSet();
        stage.Release();
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        // Names are read in index order, so comparing the list checks the set's sort order.
        for (int i = 0; i < layers.GetLayerCount(); ++i) names.push_back(layers.GetLayerName(i));
        return names;
    }

    ref_ptr<GearSprite> stage;
    GearScLayerSet layers;
};

TEST_F(LayerSet, NamesInByteOrderKeysByPriority) {
    IGScLayer* ov = layers.CreateLayer("ov", 15);
    IGScLayer* bg = layers.CreateLayer("bg", 0);
    IGScLayer* cg = layers.CreateLayer("cg", 12);
    IGScLayer* odd = layers.CreateLayer("%set%s%n", 3);  // compared, never formatted
    Frame();
    // The '%' byte (0x25) sorts before every lowercase letter, so the odd name comes first.
    // Priority affects only the key on the stage, not the order.
    EXPECT_EQ(Names(), (std::vector<std::string>{"%set%s%n", "bg", "cg", "ov"}));
    EXPECT_EQ(layers.GetLayer(1), bg);
    EXPECT_EQ(layers.FindLayer("%set%s%n"), odd);
    EXPECT_EQ(layers.FindLayer("s"), nullptr);
    // Four layers exist, so both -1 and 4 are out of range.
    for (int bad : {-1, 4}) {
        EXPECT_EQ(layers.GetLayer(bad), nullptr);
        EXPECT_EQ(layers.GetLayerName(bad), nullptr);
    }
    EXPECT_EQ(bg->GetParent(), stage.Get());
    EXPECT_EQ(cg->GetKey(), 12);
    EXPECT_EQ(ov->GetKey(), 15);
}

TEST_F(LayerSet, RegisteringAHungLayerKeepsItsPlaceAndRemovingDetaches) {
    ref_ptr<GearScLayer> hung(new GearScLayer());
    root->AddChild(hung.Get(), 7);
    Frame();
    // The layer already hangs under root, so it keeps that parent and key 7. The priority of 20
    // does not move it.
    layers.SetLayer("x", hung.Get(), 20);
    Frame();
    EXPECT_EQ(hung->GetParent(), root.Get());
    EXPECT_EQ(hung->GetKey(), 7);
    EXPECT_EQ(layers.FindLayer("x"), hung.Get());

    // Removing an unknown name still returns S_OK and leaves the count unchanged.
    EXPECT_EQ(layers.RemoveLayer("nothing"), S_OK);
    EXPECT_EQ(layers.GetLayerCount(), 1);
    EXPECT_EQ(layers.RemoveLayer("x"), S_OK);
    Frame();
    EXPECT_EQ(layers.GetLayerCount(), 0);
    EXPECT_FALSE(hung->HasParent());

    // A second layer under a name only replaces the record.
    IGScLayer* first = layers.CreateLayer("bg", 0);
    // The extra reference keeps the first layer alive after its record is replaced, so its parent
    // can still be checked.
    ref_ptr<IGScLayer> keep(first);
    IGScLayer* second = layers.CreateLayer("bg", 0);
    Frame();
    EXPECT_EQ(layers.FindLayer("bg"), second);
    EXPECT_EQ(first->GetParent(), stage.Get()) << "the record goes, the job stays while referenced";
}

TEST_F(LayerSet, EndLayerFadesFinishesEveryFadingLayer) {
    IGScLayer* bg = layers.CreateLayer("bg", 0);
    IGScLayer* cg = layers.CreateLayer("cg", 12);
    ref_ptr<GearSprite> a(new GearSprite()), b(new GearSprite()), c(new GearSprite());
    Frame();  // hung: joining the tree would end a fade
    bg->SetSprite(a.Get(), 0);
    cg->SetSprite(c.Get(), 0);
    EXPECT_FALSE(layers.IsAnyLayerFading());
    // A sprite given with 800 ms starts a cross-fade on cg. The earlier zero-time sprites did not
    // start one.
    cg->SetSprite(b.Get(), 800);
    Frame();
    EXPECT_TRUE(layers.IsAnyLayerFading());
    ASSERT_LT(b->GetAlpha(), 255);
    // EndLayerFades finishes every fading layer, leaving b at full alpha as cg's shown sprite.
    layers.EndLayerFades();
    EXPECT_FALSE(layers.IsAnyLayerFading());
    EXPECT_EQ(b->GetAlpha(), 255);
    EXPECT_EQ(cg->GetParent(), stage.Get());
    EXPECT_EQ(static_cast<GearScLayer*>(cg)->CurrentSprite(), b.Get());
}

}  // namespace
