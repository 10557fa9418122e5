// Reads of page, table and settings trees that never create anything: an absent item, or
// one of another type, reads as 0 or the empty text, as the stage expects of pages.
#pragma once
#include <string>
#include <vector>

#include "engine/config/i_cdb_node.h"

inline int32_t ScLongOf(IGCDBNode* node, const char* path) {
    IGCDBDataLong* value = node ? node->FindLong(path) : nullptr;
    return value ? value->GetValue() : 0;
}

inline std::string ScStringOf(IGCDBNode* node, const char* path) {
    IGCDBDataString* value = node ? node->FindString(path) : nullptr;
    return value && value->GetValue() ? value->GetValue() : "";
}

inline IGCDBNode* ScNodeOf(IGCDBNode* node, const char* path) { return node ? node->FindNode(path) : nullptr; }

// The text cut at commas into at most limit fields; the last takes the rest of the text.
inline std::vector<std::string> ScSplitFields(const std::string& text, size_t limit) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (fields.size() + 1 < limit) {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos) break;
        fields.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    fields.push_back(text.substr(start));
    return fields;
}
