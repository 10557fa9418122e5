// Recording stand-ins for the effects and the effect lines: a sound-effect service whose
// channels the test plays and stops (the display is the scenario tests' fake), a player
// whose pages, locals, settings and continual effects are the test's own trees, and a
// host with named layers that records script reports and scene transitions.
#pragma once
#include <gtest/gtest.h>

#include <cstdarg>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/base/format_string.h"
#include "engine/config/cdb_node.h"
#include "engine/display/i_display.h"
#include "engine/display/i_fader_plugin.h"
#include "engine/scenario/scenario.h"
#include "engine/stage/sc_effect.h"
#include "engine/stage/sc_layer.h"
#include "stage_fixture.h"
#include "tests/scenario/fake_services.h"
#include "tests/support/recording_se.h"

inline std::string ScNodeOfString(IGCDBNode* node, const char* path) {
    IGCDBDataString* v = node ? node->FindString(path) : nullptr;
    return v && v->GetValue() ? v->GetValue() : "<absent>";
}

// Pages, locals and settings are plain trees; continual effects go where the player puts them.
class EffectPlayer : public GearScenario {
public:
    IGCDBNode* GetCurrentPage() override { return page.Get(); }
    IGCDBNode* GetPreviousPage() override { return previous.Get(); }
    IGCDBNode* GetLocalNode() override { return local.Get(); }
    IGCDBNode* GetUserConfig() override { return user.Get(); }
    int32_t GetAdvanceState() override { return advance; }
    bool IsRequestInProcess() override { return inRequest; }
    // Logs the id, then replaces any child of the page's "effect/continual" with that id by a copy
    // of line. The page tree therefore holds one node per id, as later RunEffects calls see it.
    HRESULT AddContinualEffect(const char* id, IGCDBNode* line) override {
        added.push_back(id);
        IGCDBNode* continual = page->CreateNode("effect/continual");
        continual->RemoveNode(id);
        continual->CreateNode(id)->CopyFrom(line);
        return S_OK;
    }
    // The id is logged and S_OK returned even when "effect/continual" is missing or has no such
    // child.
    HRESULT RemoveContinualEffect(const char* id) override {
        removed.push_back(id);
        if (IGCDBNode* continual = page->FindNode("effect/continual")) continual->RemoveNode(id);
        return S_OK;
    }
    // Only logs the id and leaves the page unchanged, so marking shows only in marked.
    HRESULT MarkContinualEffect(const char* id) override {
        marked.push_back(id);
        return S_OK;
    }
    // Each of the nine args is turned into a std::string, so the caller must pass nine non-null
    // pointers.
    HRESULT CallMacro(IGScDirector*, const char* label, const char* const* args) override {
        std::vector<std::string> call{label};
        for (int i = 0; i < 9; ++i) call.push_back(args[i]);
        macros.push_back(call);
        // What the macro sees as its page.
        macroPages.push_back(ref_ptr<IGCDBNode>(new GearCDBNode()));
        // The copy is taken before "macro/ran" is written, so macroPages shows the tree exactly as
        // the macro found it.
        macroPages.back()->CopyFrom(page.Get());
        // Writes into whatever tree page holds at call time, so a caller that swaps pages around
        // the call can tell from this marker which tree was current.
        page->CreateString("macro/ran")->SetValue(label);
        return S_OK;
    }

    // Every tree starts empty and is owned by the player for the whole test; tests write into them
    // directly.
    ref_ptr<IGCDBNode> page{new GearCDBNode()};
    ref_ptr<IGCDBNode> previous{new GearCDBNode()};
    ref_ptr<IGCDBNode> local{new GearCDBNode()};
    ref_ptr<IGCDBNode> user{new GearCDBNode()};
    int advance = 0;
    bool inRequest = false;
    std::vector<std::string> added, removed, marked;
    std::vector<std::vector<std::string>> macros;
    std::vector<ref_ptr<IGCDBNode>> macroPages;
};

struct RecordedTransition {
    ref_ptr<IGFaderPlugin> plugin;
    int ms;
    bool wait;
};

class RecordingHost : public GearScEffectHost {
public:
    IGScPlayer* GetPlayer() override { return player; }
    IGScLayer* FindLayer(const char* name) override {
        auto it = layers.find(name);
        return it == layers.end() ? nullptr : it->second.Get();
    }
    GearSprite* GetStageSprite() override { return stage; }
    GearStandMng* GetStandMng() override { return stand; }
    int GetEffectiveAdvance() override { return advance; }
    // Formats the arguments into one string, so tests compare reports as plain strings in the
    // order they came.
    void ReportCheck(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        reports.push_back(GearFormatStringV(format, args));
        va_end(args);
    }
    // The key logged is also the lookup key, so background 4 logs and returns pictures["bg4"].
    // operator[] yields an empty ref_ptr for an unregistered key.
    ref_ptr<IGBg> LoadBgImage(int background) override {
        loads.push_back("bg" + std::to_string(background));
        return pictures[loads.back()];
    }
    // The log keeps the variant and the lookup drops it. Picture 2 with markSeen and postfix "_a"
    // logs "cg2 seen_a" but returns pictures["cg2"].
    ref_ptr<IGBg> LoadCgImage(int picture, bool markSeen, const char* postfix) override {
        loads.push_back("cg" + std::to_string(picture) + (markSeen ? " seen" : "") + (postfix && *postfix ? postfix : ""));
        return pictures["cg" + std::to_string(picture)];
    }
    void RunSceneTransition(IGFaderPlugin* plugin, int ms, bool wait) override {
        transitions.push_back({ref_ptr<IGFaderPlugin>(plugin), ms, wait});
    }
    // Counts the step, then runs onFrame, which EffectTest points at Frame(). Engine wait loops
    // thus move the stage clock, and a test can change state in the middle of a wait.
    void FrameStep() override {
        ++frames;
        if (onFrame) onFrame();
    }
    // An empty ref_ptr from makeEffect falls through to the base host's stock effects; a non-empty
    // one is used as is.
    ref_ptr<GearScEffect> CreateEffect(IGCDBNode* node) override {
        if (makeEffect)
            if (ref_ptr<GearScEffect> own = makeEffect(node); own.Get()) return own;
        return GearScEffectHost::CreateEffect(node);
    }

    IGScPlayer* player = nullptr;
    GearSprite* stage = nullptr;
    GearStandMng* stand = nullptr;
    int advance = 0;
    std::map<std::string, ref_ptr<IGScLayer>> layers;
    std::map<std::string, ref_ptr<IGBg>> pictures;
    std::vector<std::string> reports, loads;
    std::vector<RecordedTransition> transitions;
    int frames = 0;
    std::function<void()> onFrame;
    std::function<ref_ptr<GearScEffect>(IGCDBNode*)> makeEffect;  // a director's own effects
};

class EffectTest : public StageFrame {
protected:
    // Registers the recording sound service and fake display, puts the stage under root, and wires
    // host to the player and stage. Setting onFrame here ties every FrameStep to one fixture
    // frame.
    void SetUp() override {
        StageFrame::SetUp();
        mng->SetInstance(IID_IGSeMng, se.Get());
        mng->SetInstance(IID_IGDisplay, display.Get());
        root->AddChild(stage.Get(), 0);
        host.player = player.Get();
        host.stage = stage.Get();
        host.onFrame = [this] { Frame(); };
    }
    // Clears the two registrations that SetUp made.
    void BeforeStop() override {
        mng->SetInstance(IID_IGSeMng, nullptr);
        mng->SetInstance(IID_IGDisplay, nullptr);
    }
    // A node under the page's "effect/continual/id" (or any path) with string params.
    IGCDBNode* Node(const std::string& path, const char* command, std::map<std::string, std::string> params,
                    int lifetime = 0) {
        IGCDBNode* node = player->page->CreateNode(path.c_str());
        node->CreateString("command")->SetValue(command);
        // "param" is created even with no params, so an effect always finds the node, empty or
        // not.
        node->CreateNode("param");
        for (const auto& [k, v] : params) node->CreateString(("param/" + k).c_str())->SetValue(v.c_str());
        // Tests leave lifetime 0 for a node's first page and raise it to 1 to stand for a later
        // page.
        node->CreateLong("sys/lifetime")->SetValue(lifetime);
        return node;
    }
    IGCDBNode* Continual(const std::string& id, const char* command, std::map<std::string, std::string> params,
                         int lifetime = 0) {
        return Node("effect/continual/" + id, command, std::move(params), lifetime);
    }
    // The layer goes under the stage and into host.layers under name, which makes it the only way
    // FindLayer can return it.
    IGScLayer* Layer(const std::string& name, int x, int y) {
        ref_ptr<IGScLayer> layer(new GearScLayer());
        layer->SetPosition(x, y, 3);
        stage->AddChild(layer.Get(), 5);
        host.layers[name] = layer;
        return layer.Get();
    }

    ref_ptr<RecordingSe> se{new RecordingSe()};
    ref_ptr<sctest::FakeDisplay> display{new sctest::FakeDisplay()};
    ref_ptr<EffectPlayer> player{new EffectPlayer()};
    ref_ptr<GearSprite> stage{new GearSprite()};
    // Held by value; effects and GearScEffectLines get its address, so it lasts as long as the
    // fixture.
    RecordingHost host;
};
