// The backlog: copies of the pages read, newest first; a page whose text goes on in
// the next page is merged with it into one entry.
#include "engine/scenario/sc_history.h"

#include <string>

#include "engine/base/format_string.h"
#include "engine/scenario/sc_tree.h"

void ScHistory::Clear() {
    pages_.clear();
    textContinues_ = false;
}

HRESULT ScHistory::Add(IGCDBNode* page, bool textComplete) {
    if (!page) return E_FAIL;
    ref_ptr<IGCDBNode> copy = ScNewTree();
    copy->CopyFrom(page);
    if (!pages_.empty() && textContinues_) {
        // A new entry in place of the newest: the save point holds the one it replaces.
        IGCDBDataString* before = pages_.front()->FindString("text/text");
        IGCDBDataString* after = page->FindString("text/text");
        const std::string text = std::string(before ? before->GetValue() : "") + (after ? after->GetValue() : "");
        copy->CreateString("text/text")->SetValue(text.c_str());
        pages_.front() = copy;
    } else {
        pages_.push_front(copy);
    }
    textContinues_ = !textComplete;
    if (limit_ > 0)
        while (pages_.size() > static_cast<size_t>(limit_)) pages_.pop_back();
    return S_OK;
}

IGCDBNode* ScHistory::Page(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return pages_[static_cast<size_t>(index)].Peek();
}

std::vector<ref_ptr<IGCDBNode>> ScHistory::Newest(int32_t count) const {
    const size_t copies = count > 0 ? static_cast<size_t>(count) : pages_.size();
    std::vector<ref_ptr<IGCDBNode>> newest;
    for (size_t i = 0; i < pages_.size() && i < copies; ++i) newest.push_back(pages_[i]);
    return newest;
}

ref_ptr<IGCDBNode> ScHistory::ScreenTree() const {
    ref_ptr<IGCDBNode> tree = ScNewTree();
    const int32_t count = Count();
    tree->CreateLong("info/max")->SetValue(count);
    tree->CreateLong("info/num")->SetValue(count);
    for (int32_t i = 0; i < count; ++i)
        if (IGCDBNode* entry = tree->CreateNode(GearFormatString("history/%d", i).c_str()))
            entry->CopyFrom(Page(i));
    return tree;
}
