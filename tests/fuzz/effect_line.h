// An effect tag of a row's effect cell as the player writes it into the page: "command"
// and its attributes as string items under "param".
#pragma once
#include <string>

#include "engine/config/cdb_node.h"
#include "engine/scenario/sc_script.h"

namespace fuzz_support {

inline void SetText(IGCDBNode* node, const std::string& path, const std::string& value) {
    if (IGCDBDataString* item = node ? node->CreateString(path.c_str()) : nullptr) item->SetValue(value.c_str());
}

inline ref_ptr<IGCDBNode> EffectLine(const ScEffectTag& tag) {
    ref_ptr<IGCDBNode> line(new GearCDBNode());
    SetText(line.Get(), "command", tag.name);
    IGCDBNode* param = line->CreateNode("param");
    for (const auto& [key, value] : tag.attributes) SetText(param, key, value);
    return line;
}

}  // namespace fuzz_support
