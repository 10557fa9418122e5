// The cells of a running row from any text: the effect cell's tags and the command
// cell's arguments parse or fail cleanly, and every tag then runs as an effect line
// (checked, applied to a page, and as a continual effect) without a stage.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "engine/stage/sc_effect_lines.h"
#include "effect_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    // Kept to the end of the process: the published singletons hold on to it while statics go.
    static GearInterfaceMng& registry = *new GearInterfaceMng();
    (void)registry;
    g_gearErrorMessage.enabled = false;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // a cell ends at its first 0

    static ref_ptr<GearScenario> player(new GearScenario());
    ScCommandLine command;
    if (SUCCEEDED(player->ParseCommandLine(("$" + text).c_str(), &command))) {
        for (const std::string& param : command.params) {
            std::vector<std::string> items;
            SplitCommaList(&items, param.c_str());
            if (items.empty()) std::abort();  // one piece at least, even for ""
            if (GearScEffectLines::SplitMacroParams(param).size() != 9) std::abort();  // always nine
        }
    }

    std::vector<ScEffectTag> tags;
    if (FAILED(player->ParseEffectTags(text.c_str(), &tags))) return 0;
    GearScEffectLines lines(nullptr);
    ref_ptr<IGCDBNode> page(new GearCDBNode());
    for (const ScEffectTag& tag : tags) {
        if (tag.name.empty()) std::abort();
        ref_ptr<IGCDBNode> line = fuzz_support::EffectLine(tag);
        lines.EffectCommand(line.Get(), page.Get(), true);
        lines.EffectCommand(line.Get(), page.Get(), false);
        std::vector<std::string> list;
        std::map<std::string, std::string> map;
        for (const auto& [key, value] : tag.attributes) {
            lines.ParseParamList(value.c_str(), &list);
            lines.ParseParamMap(value.c_str(), &map);
        }
        if (ref_ptr<GearScEffect> effect = GearScEffectLines::CreateEffect(line.Get()); effect.Get()) {
            effect->Init(tag.name.c_str(), nullptr);
            effect->SetParam(line.Get(), page.Get());
            effect->SetParam(nullptr, page.Get());
        }
    }
    return 0;
}
