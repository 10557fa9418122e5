// The effect cell of a running row from any text, run on a small stage: every tag runs as
// an effect line against the page (blocking shakes and waits run their frames), the
// continual effects it leaves (shakes, the wave distortion) live on the stage through
// frames of a virtual clock, over layers and two standing characters that also play the
// row's moves, on a drawn screen, and the page's scene transition is built and played
// frame by frame. The frames' steps grow, so long times are reached in a few frames; a
// blocking effect that still runs after many of them has hung the game.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/config/cdb_node.h"
#include "engine/scenario/scenario.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/stage/sc_effect_lines.h"
#include "engine/stage/sc_layer.h"
#include "engine/stage/sc_scene_fade.h"
#include "engine/stage/stand_mng.h"
#include "effect_line.h"
#include "fuzz_support.h"
#include "stage_services.h"

namespace {

using fuzz_support::Services;
using fuzz_support::Shared;

// The player's side: its pages and settings are plain trees, a macro call does nothing.
class StagePlayer final : public GearScenario {
public:
    IGCDBNode* GetCurrentPage() override { return page.Get(); }
    IGCDBNode* GetPreviousPage() override { return previous.Get(); }
    IGCDBNode* GetLocalNode() override { return local.Get(); }
    IGCDBNode* GetUserConfig() override { return user.Get(); }
    int32_t GetAdvanceState() override { return 0; }
    bool IsRequestInProcess() override { return false; }
    HRESULT AddContinualEffect(const char* id, IGCDBNode* line) override {
        IGCDBNode* continual = page->CreateNode("effect/continual");
        continual->RemoveNode(id);
        if (IGCDBNode* node = continual->CreateNode(id)) node->CopyFrom(line);
        return S_OK;
    }
    HRESULT RemoveContinualEffect(const char* id) override {
        if (IGCDBNode* continual = page->FindNode("effect/continual")) continual->RemoveNode(id);
        return S_OK;
    }
    HRESULT MarkContinualEffect(const char*) override { return S_OK; }
    HRESULT CallMacro(IGScDirector*, const char*, const char* const*) override { return S_OK; }

    ref_ptr<IGCDBNode> page{new GearCDBNode()};
    ref_ptr<IGCDBNode> previous{new GearCDBNode()};
    ref_ptr<IGCDBNode> local{new GearCDBNode()};
    ref_ptr<IGCDBNode> user{new GearCDBNode()};
};

// The director's part that the effects reach: a stage sprite on the root job with a
// background layer and two standing characters, transitions played on the spot.
class Stage final : public GearScEffectHost {
public:
    Stage() : shared_(Shared()) {
        shared_.counter->Reset(0);
        shared_.counter->Update();
        shared_.root->AddChild(stage_.Get(), 0);
        bg_->SetSprite(Sprite(shared_.from).Get(), 0);
        stage_->AddChild(bg_.Get(), 0);
        stage_->AddChild(stands_.Get(), 0);
        for (int slot : {0, 1}) {
            ref_ptr<IGCDBNode> stand(new GearCDBNode());
            fuzz_support::SetText(stand.Get(), "name", slot == 0 ? "a" : "b");
            stands_->SetStand(Sprite(shared_.to).Get(), slot, 0, stand.Get());
        }
        stands_->Arrange();
    }
    ~Stage() override {
        lines.StopAll(player->page.Get());
        stands_->Clear();
        shared_.root->DetachAll();
        shared_.root->RunFrame();
    }

    IGScPlayer* GetPlayer() override { return player.Get(); }
    IGScLayer* FindLayer(const char* name) override {
        const std::string n = name ? name : "";
        if (n.rfind("st", 0) == 0) return stands_->GetLayer(std::atoi(n.c_str() + 2));
        return n == "bg" ? bg_.Get() : nullptr;
    }
    GearSprite* GetStageSprite() override { return stage_.Get(); }
    GearStandMng* GetStandMng() override { return stands_.Get(); }
    int GetEffectiveAdvance() override { return 0; }
    void ReportCheck(const char*, ...) override {}
    ref_ptr<IGBg> LoadBgImage(int) override { return shared_.from; }
    ref_ptr<IGBg> LoadCgImage(int, bool, const char*) override { return shared_.to; }
    void RunSceneTransition(IGFaderPlugin* plugin, int ms, bool) override { fuzz_support::PlayTransition(plugin, ms); }
    void FrameStep() override { frames_.Step(); }

    ref_ptr<StagePlayer> player{new StagePlayer()};
    GearScEffectLines lines{this};

private:
    static ref_ptr<GearSpriteBg> Sprite(ref_ptr<IGBg> picture) {
        ref_ptr<GearSpriteBg> sprite(new GearSpriteBg());
        sprite->SetBg(picture.Get());
        return sprite;
    }

    Services& shared_;
    ref_ptr<GearSprite> stage_{new GearSprite()};
    ref_ptr<GearScLayer> bg_{new GearScLayer()};
    ref_ptr<GearStandMng> stands_{new GearStandMng(nullptr)};
    fuzz_support::GrowingFrames frames_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;  // a cell of a row; longer texts only repeat tags here
    Shared();
    g_gearErrorMessage.enabled = false;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // a cell ends at its first 0

    Stage stage;
    std::vector<ScEffectTag> tags;
    if (FAILED(stage.player->ParseEffectTags(text.c_str(), &tags))) return 0;
    IGCDBNode* page = stage.player->page.Get();
    for (const ScEffectTag& tag : tags) {
        ref_ptr<IGCDBNode> line = fuzz_support::EffectLine(tag);
        if (SUCCEEDED(stage.lines.EffectCommand(line.Get(), page, true)))
            stage.lines.EffectCommand(line.Get(), page, false);
    }
    // The page as shown: its continual effects start, its transition plays, then it runs.
    stage.lines.RunEffects(page);
    if (page->FindNode("page_setting/scene_fade")) GearScSceneFade(&stage, page, 2);
    for (int i = 0; i < 7; ++i) stage.FrameStep();
    // A later page keeps them; then they are told to stop, and the fades out play.
    if (IGCDBNode* continual = page->FindNode("effect/continual")) {
        GearCDBCursor* cursor = continual->BeginChildren();
        while (IGCDBNode* effect = continual->NextChild(cursor)) effect->CreateLong("sys/lifetime")->SetValue(1);
        continual->EndChildren(cursor);
    }
    stage.lines.RunEffects(page);
    stage.lines.StopAll(page);
    for (int i = 0; i < 3; ++i) stage.FrameStep();
    return 0;
}
