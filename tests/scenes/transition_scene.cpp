// One page transition, or a screen shake, in the real window for the window smoke test to
// photograph in its middle. The kind comes from SCENE_TRANSITION ("cross", "rule" for a
// cross fade through a rule map, "shadeoff", "rotate", "zoom", "panel", "block", "wipe",
// "raster", or "shake"). The old page shows blue and white columns, the new page orange
// and dark rows; each transition runs for 8 s through the page-transition choice, and
// starts again after a pause. With SCENE_HOLD set to a share between 0 and 1, the first
// transition stops at that share of its way and stays there, and the trace says so once
// that frame is drawn: a busy machine cannot move the picture on before it is taken. It
// runs frames until the process is asked to end.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/codec/gear_alpha_map.h"
#include "engine/config/cdb_node.h"
#include "engine/display/i_display.h"
#include "engine/fader/scene_fader.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/stage/sc_effect_shake.h"
#include "engine/stage/sc_scene_fade.h"
#include "engine/stream/file_stream.h"
#include "platform/debug_output.h"
#include "tests/scenes/scene_main.h"

namespace {

// The transition it is handed, its time stopped at a share of its way. Its time runs eight
// times as fast until then: the picture is looked at only once it holds, and the smoke run
// waited on the clock for the rest.
class HeldFade final : public GearUnknownImpl<IGFaderPlugin> {
public:
    HeldFade(IGFaderPlugin* fade, int ms, double share)
        : fade_(fade), ms_(ms), held_(int(ms * share)), share_(share) {}
    int32_t GetFlags() override { return fade_->GetFlags(); }
    void Begin(int, IGBg* from) override { fade_->Begin(ms_, from); }
    void Prepare(int, IGBg* from, IGBg* to) override { fade_->Prepare(ms_, from, to); }
    void Update(int, int elapsed, IGBg* picture) override {
        const int64_t shown = std::min<int64_t>(int64_t(elapsed) * kPace, held_);
        reached_ = shown >= held_;
        fade_->Update(ms_, int(shown), picture);
    }
    void End() override { fade_->End(); }
    void Draw(IGBg* target, const RECT* clip, IGBg* picture) override {
        fade_->Draw(target, clip, picture);
        if (reached_ && !said_) {
            said_ = true;
            char line[80];
            std::snprintf(line, sizeof line, "scene: the transition holds at %.2f of its way\n", share_);
            plat::DebugOutput(line);
        }
    }

private:
    static constexpr int64_t kPace = 8;
    ref_ptr<IGFaderPlugin> fade_;
    int ms_, held_;
    double share_;
    bool reached_ = false, said_ = false;
};

ref_ptr<IGBg> Picture(bool columns) {
    ref_ptr<IGBg> bg;
    GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown());
    bg->Create(800, 600, false, false);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            bg->GetLineTable()[y][x] = columns ? ((x / 50) % 2 ? 0xFFF0F0F0u : 0xFF3050C0u)
                                               : ((y / 40) % 2 ? 0xFF302020u : 0xFFE08020u);
    return bg;
}

// A rule map of rings round the centre, under pic/ in the current folder.
bool WriteRule() {
    std::filesystem::create_directories("pic");
    ref_ptr<GearAlphaMap> rule(new GearAlphaMap());
    if (FAILED(rule->Create(800, 600))) return false;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const int dx = x - 400, dy = y - 300;
            rule->GetBits()[y * 800 + x] = uint8_t((dx * dx + dy * dy) / 64 % 256);
        }
    ref_ptr<GearFileStream> out(new GearFileStream());
    return out->Open("pic/rings.amap", "wb") && SUCCEEDED(rule->Save(out.Get()));
}

// The two pages the zoom moves between: from background 1 to event picture 2 at 1.5x.
class ScenePlayer final : public GearScenario {
public:
    ScenePlayer() {
        previous->CreateLong("plane/bg/no")->SetValue(1);
        current->CreateLong("plane/cg/no")->SetValue(2);
        IGCDBDataLongArray* zoom = current->CreateLongArray("plane/cg/plane_info/zoom");
        zoom->SetValue(6144, 0);
        zoom->SetValue(6144, 1);
    }
    IGCDBNode* GetCurrentPage() override { return current.Get(); }
    IGCDBNode* GetPreviousPage() override { return previous.Get(); }
    IGCDBNode* GetUserConfig() override { return settings.Get(); }
    bool IsRequestInProcess() override { return false; }
    ref_ptr<IGCDBNode> current{new GearCDBNode()}, previous{new GearCDBNode()}, settings{new GearCDBNode()};
};

class SceneHost final : public GearScEffectHost {
public:
    IGScPlayer* GetPlayer() override { return player.Get(); }
    IGScLayer* FindLayer(const char*) override { return nullptr; }
    GearSprite* GetStageSprite() override { return nullptr; }
    GearStandMng* GetStandMng() override { return nullptr; }
    int GetEffectiveAdvance() override { return 0; }
    void ReportCheck(const char*, ...) override {}
    ref_ptr<IGBg> LoadBgImage(int) override { return oldPicture; }
    ref_ptr<IGBg> LoadCgImage(int, bool, const char*) override { return newPicture; }
    void RunSceneTransition(IGFaderPlugin* plugin, int ms, bool wait) override {
        if (hold < 0 || !plugin) return GearScEffectHost::RunSceneTransition(plugin, ms, wait);
        // A day: the held share stays on the screen for as long as it is looked at.
        ref_ptr<IGFaderPlugin> held(new HeldFade(plugin, ms, hold));
        GearScEffectHost::RunSceneTransition(held.Get(), 24 * 3600 * 1000, wait);
    }
    ref_ptr<IGBg> oldPicture, newPicture;
    double hold = -1;
    ref_ptr<ScenePlayer> player{new ScenePlayer()};
};

class TransitionSceneApp final : public GearApp {
public:
    HRESULT Main() override {
        const char* chosen = std::getenv("SCENE_TRANSITION");
        const std::string kind = chosen ? chosen : "cross";
        if (kind == "rule" && !WriteRule()) return E_FAIL;
        SceneHost host;
        if (const char* hold = std::getenv("SCENE_HOLD")) host.hold = std::clamp(std::atof(hold), 0.0, 1.0);
        host.oldPicture = Picture(true);
        host.newPicture = Picture(false);
        ref_ptr<GearSpriteBg> shown(new GearSpriteBg());
        GetRootJob()->AddChild(shown.Get(), 0);
        shown->SetAnchorMode(0);
        shown->SetBg(host.oldPicture.Get());

        if (kind == "shake") {
            // A wave so long that the screen stays near its full 40 px offset to the left.
            ref_ptr<IGCDBNode> node(new GearCDBNode());
            node->CreateString("command")->SetValue("shake");
            node->CreateString("param/id")->SetValue("sc");
            node->CreateString("param/target")->SetValue("sc");
            node->CreateString("param/x")->SetValue("40,400000,100000");
            ref_ptr<Effect_ShakeLayer> shake(new Effect_ShakeLayer());
            shake->Init("shake", &host);
            shake->SetParam(node.Get(), nullptr);
            GetRootJob()->AddChild(shake.Get(), 1);
            for (;;) FrameStep();
        }

        ref_ptr<IGCDBNode> page(new GearCDBNode());
        const std::string type = kind == "rule" ? "cross" : kind;
        page->CreateString("page_setting/scene_fade/type")->SetValue(type.c_str());
        page->CreateLong("page_setting/scene_fade/time")->SetValue(8000);
        page->CreateLong("page_setting/scene_fade/nonwait")->SetValue(0);
        if (kind == "rule") {
            page->CreateString("page_setting/scene_fade/param/file")->SetValue("rings.amap");
            page->CreateString("page_setting/scene_fade/param/range")->SetValue("64");
        }
        if (kind == "block") {
            page->CreateString("page_setting/scene_fade/param/size")->SetValue("40");
            page->CreateString("page_setting/scene_fade/param/dir")->SetValue("right");
            // Each block a quarter of the time: a few columns on their way at once, beside
            // the old page and the new one standing whole.
            page->CreateString("page_setting/scene_fade/param/time_ratio")->SetValue("0.25");
        }
        if (kind == "wipe") {
            // A soft edge a quarter of the screen wide, so that both pages show whole beside it.
            page->CreateString("page_setting/scene_fade/param/dir")->SetValue("right");
            page->CreateString("page_setting/scene_fade/param/width")->SetValue("200");
        }
        for (bool toNew = true;; toNew = !toNew) {
            for (int i = 0; i < 30; ++i) FrameStep();
            FreezeScreen();
            shown->SetBg(toNew ? host.newPicture.Get() : host.oldPicture.Get());
            GearScSceneFade(&host, page.Get(), 1);
        }
    }
};

}  // namespace

int main() { return RunScene<TransitionSceneApp>("transition scene"); }
