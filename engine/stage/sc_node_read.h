// Reads of page, table and settings trees that never create anything: an absent item, or
// one of another type, reads as 0 or the empty text, as the stage expects of pages.
#pragma once
#include <string>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/config/cdb_node.h"
#include "engine/config/i_cdb_node.h"

inline int32_t ScLongOf(IGCDBNode* node, const char* path) {
    IGCDBDataLong* value = node ? node->FindLong(path) : nullptr;
    return value ? value->GetValue() : 0;
}

inline std::string ScStringOf(IGCDBNode* node, const char* path) {
    IGCDBDataString* value = node ? node->FindString(path) : nullptr;
    return value && value->GetValue() ? value->GetValue() : "";
}

// What a frame reads from the trees again and again (a setting, a page's flag): read anew
// only when some tree changed since the last read (GearCDBNode::ChangeCount) or other nodes
// or another path are asked; else the value read then. A node that dies counts as a change,
// so one made later at its address is not taken for it.
template <class T>
class ScRemembered {
public:
    template <class Read>
    T Of(const IGCDBNode* a, const IGCDBNode* b, Read read) {
        return Of(a, b, "", read);
    }
    // The path is compared by its text: a buffer may hold another path at the next call.
    template <class Read>
    T Of(const IGCDBNode* a, const IGCDBNode* b, const char* path, Read read) {
        const uint64_t count = GearCDBNode::ChangeCount();
        if (count != count_ || a != a_ || b != b_ || path_ != path) {
            value_ = read();
            // Taken after: a read that made something counts as a change.
            count_ = GearCDBNode::ChangeCount();
            a_ = a, b_ = b;
            path_ = path;
        }
        return value_;
    }

private:
    uint64_t count_ = 0;  // the counts start above 0: nothing read yet
    const IGCDBNode* a_ = nullptr;
    const IGCDBNode* b_ = nullptr;
    std::string path_;
    T value_{};
};

// ScLongOf through the memo.
inline int32_t ScLongOf(ScRemembered<int32_t>& memo, IGCDBNode* node, const char* path) {
    return memo.Of(node, nullptr, path, [node, path] { return ScLongOf(node, path); });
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

// "＠", which joins the speakers of a page.
inline const std::string& ScFullWidthAt() {
    static const std::string at = GearSjis("＠");
    return at;
}
