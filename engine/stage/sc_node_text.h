// Reads of effect and page nodes that create nothing: an absent item, or one of another
// type, reads as 0 or the empty text.
#pragma once
#include <string>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/config/i_cdb_node.h"

inline int32_t ScNodeLong(IGCDBNode* node, const char* path) {
    IGCDBDataLong* value = node ? node->FindLong(path) : nullptr;
    return value ? value->GetValue() : 0;
}

inline std::string ScNodeString(IGCDBNode* node, const char* path) {
    IGCDBDataString* value = node ? node->FindString(path) : nullptr;
    return value && value->GetValue() ? value->GetValue() : "";
}

// "＠", which joins the speakers of a page.
inline const std::string& ScFullWidthAt() {
    static const std::string at = GearSjis("＠");
    return at;
}
