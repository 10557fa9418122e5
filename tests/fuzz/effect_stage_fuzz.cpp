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
#include "engine/display/i_display.h"
#include "engine/job/root_job.h"
#include "engine/registry/counter.h"
#include "engine/registry/new_instance.h"
#include "engine/scenario/scenario.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/stage/sc_effect_lines.h"
#include "engine/stage/sc_layer.h"
#include "engine/stage/sc_scene_fade.h"
#include "engine/stage/stand_mng.h"
#include "platform/clock.h"
#include "effect_line.h"
#include "fuzz_support.h"

namespace {

// A small screen: the stage's arithmetic is the same, the drawing costs little.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
// Frames a blocking effect may take before the game counts as hung.
constexpr int kFramesMax = 1000;

ref_ptr<IGBg> Picture(uint32_t colour) {
    ref_ptr<IGBg> picture = GearNewInstance<IGBg>(CLSID_GearBg);
    if (!picture || FAILED(picture->Create(kWidth, kHeight, false, false))) std::abort();
    picture->Fill(colour, nullptr);
    return picture;
}

// A screen of 800 x 600 whose view rectangle the screen shake moves; it draws nothing.
class ShakenDisplay final : public GearUnknownImpl<IGDisplay> {
public:
    HRESULT Init(IGWindow*, int, int, int, bool, int, int, int, int) override { return S_OK; }
    HRESULT Restore() override { return S_OK; }
    HRESULT SetScreenMode(int, int, int, bool) override { return S_OK; }
    HRESULT SetBufferSize(int, int, int) override { return S_OK; }
    HRESULT SetViewRect(const RECT* rect) override {
        if (rect) view_ = *rect;
        return S_OK;
    }
    HRESULT GetViewRect(RECT* rect) override {
        if (rect) *rect = view_;
        return S_OK;
    }
    HRESULT GetScreenMode(int* width, int* height, int* bpp, bool* fullScreen) override {
        if (width) *width = 800;
        if (height) *height = 600;
        if (bpp) *bpp = 32;
        if (fullScreen) *fullScreen = false;
        return S_OK;
    }
    HRESULT GetBufferSize(int*, int*, int*) override { return S_OK; }
    HRESULT Invalidate(const RECT*) override { return S_OK; }
    IGWindow* GetWindow() override { return nullptr; }
    HRESULT Capture(IGBg*) override { return E_FAIL; }
    HRESULT Present(bool) override { return S_OK; }
    GearRootJob* GetRootJob() override { return nullptr; }
    IGDrawTarget* GetDrawTarget() override { return nullptr; }
    IGSceneFader* GetSceneFader() override { return nullptr; }

private:
    RECT view_{0, 0, 800, 600};
};

// What lives for the whole run: the clock, the registry's services, the screen's pictures.
struct Services {
    plat::ScopedVirtualClock clock{1000};
    ref_ptr<GearCounter> counter{new GearCounter()};
    ref_ptr<GearRootJob> root{new GearRootJob()};
    ref_ptr<ShakenDisplay> display{new ShakenDisplay()};
    ref_ptr<IGBg> from, to;

    Services() {
        fuzz_support::StartRegistry();
        IGInterfaceMng* mng = GearGetInterfaceMng();
        mng->SetInstance(IID_IGCounter, counter.Get());
        mng->SetInstance(IID_GearRootJob, root.Get());
        mng->SetInstance(IID_IGDisplay, display.Get());
        root->CreateDrawTarget(SIZE{kWidth, kHeight});
        from = Picture(0xFF336699u);
        to = Picture(0xFFCC9933u);
    }
};

Services& Shared() {
    // Kept to the end of the process: the published singletons hold on to it while statics go.
    static Services& services = *new Services();
    return services;
}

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
    // As the scene fader plays it: the frozen picture, the new one, frames up to the end.
    void RunSceneTransition(IGFaderPlugin* plugin, int ms, bool) override {
        if (!plugin) return;
        ref_ptr<IGBg> screen = Picture(0);
        const RECT all{0, 0, kWidth, kHeight};
        plugin->Begin(ms, shared_.from.Get());
        plugin->Prepare(ms, shared_.from.Get(), shared_.to.Get());
        for (int part = 0; part <= 4; ++part) {
            plugin->Update(ms, int(int64_t(ms) * part / 4), shared_.to.Get());
            plugin->Draw(screen.Get(), &all, shared_.to.Get());
        }
        plugin->End();
    }
    // Each frame longer than the one before.
    void FrameStep() override {
        if (++frames_ > kFramesMax) std::abort();
        shared_.clock.clock().Advance(step_);
        step_ = std::min<uint32_t>(step_ * 8, 1u << 24);
        shared_.counter->Update();
        shared_.root->RunFrame();
    }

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
    uint32_t step_ = 16;
    int frames_ = 0;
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
