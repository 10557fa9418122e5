// The effect lines of a page and its continual effects: the director's effect part. Each
// effect line ("effect/line/%d": "command" and string parameters under "param") runs once
// through EffectCommand, which checks the parameters against the command's table (in check
// mode only that), changes the page's settings, acts at once (one-shot sound, blocking
// shake, wait, standing-picture moves, macro call) or hands the line to the player as a
// continual effect. RunEffects then keeps one live effect per continual-effect id.
//
// The host (the director) outlives this object; effects live on its stage sprite.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/stage/sc_effect.h"

struct ScEffectEntry {
    ref_ptr<GearScEffect> effect;
    bool seen = false;
};

class GearScEffectLines {
public:
    explicit GearScEffectLines(GearScEffectHost* director) : director_(director) {}

    // 0, or E_FAIL for a missing required parameter or a scene-fade parameter text that
    // cannot be parsed. An empty or unknown command does nothing.
    HRESULT EffectCommand(IGCDBNode* line, IGCDBNode* page, bool checkOnly);
    // Every effect line of page, then the continual effects brought up to date. 0.
    HRESULT RunEffects(IGCDBNode* page);
    // The stock effect object of a continual effect's command; empty for the others. The
    // effects of a page are made by the director's own CreateEffect.
    static ref_ptr<GearScEffect> CreateEffect(IGCDBNode* node);
    // A comma list whose items may be written in double quotes; E_FAIL (reported) for an
    // unclosed quote.
    HRESULT ParseParamList(const char* text, std::vector<std::string>* out);
    // "key=value&key=value"; E_FAIL (reported) for a pair without "=".
    HRESULT ParseParamMap(const char* text, std::map<std::string, std::string>* out);
    // The nine macro arguments as the scan "%[^,]" x 8 then "%s" splits them, unbounded.
    static std::vector<std::string> SplitMacroParams(const std::string& text);
    // The advance level at which "wait" and "wait_st_move" end early.
    static int AdvanceLevel(const std::string& skip, const std::string& level);

    const std::map<std::string, ScEffectEntry>& Effects() const { return effects_; }
    // The live effect under id, or null.
    GearScEffect* FindEffect(const std::string& id) {
        auto it = effects_.find(id);
        return it == effects_.end() ? nullptr : it->second.effect.Get();
    }
    // Tells every live effect to stop and forgets them.
    void StopAll(IGCDBNode* page);

private:
    void Report(const char* utf8Format, const std::string& a, const std::string& b = "");
    void BlockingShake(IGCDBNode* line, IGCDBNode* page);
    void Wait(int time, int level);
    void Macro(const std::string& label, const std::string& param);
    HRESULT SceneFadeSettings(IGCDBNode* line, IGCDBNode* page, const std::map<std::string, std::string>& table);

    GearScEffectHost* director_;
    std::map<std::string, ScEffectEntry> effects_;
};
