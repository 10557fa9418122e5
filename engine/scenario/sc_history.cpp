// The backlog: copies of the pages read, newest first; a page whose text goes on in
// the next page is merged with it into one entry.
#include "engine/base/format_string.h"
#include "engine/scenario/scenario.h"

HRESULT GearScenario::SetHistoryLimit(int32_t pages, int32_t saveCopies) {
    historyLimit_ = pages;
    savePoint_.historyCopies = saveCopies;
    return ClearHistory();
}

HRESULT GearScenario::ClearHistory() {
    history_.clear();
    savePoint_.history.clear();
    textContinues_ = false;
    return S_OK;
}

HRESULT GearScenario::AddHistory(IGCDBNode* page, bool textComplete) {
    if (!page) return E_FAIL;
    if (!history_.empty() && textContinues_) {
        IGCDBNode* newest = history_.front().Get();
        IGCDBDataString* before = newest->FindString("text/text");
        std::string text = before ? before->GetValue() : "";
        newest->CopyFrom(page);
        IGCDBDataString* after = page->FindString("text/text");
        text += after ? after->GetValue() : "";
        newest->CreateString("text/text")->SetValue(text.c_str());
    } else {
        ref_ptr<IGCDBNode> copy = NewTree();
        copy->CopyFrom(page);
        history_.push_front(copy);
    }
    textContinues_ = !textComplete;
    if (historyLimit_ > 0)
        while (history_.size() > static_cast<size_t>(historyLimit_)) history_.pop_back();
    return S_OK;
}

IGCDBNode* GearScenario::GetHistoryPage(int32_t index) {
    if (index < 0 || index >= GetHistoryCount()) return nullptr;
    return history_[static_cast<size_t>(index)].Peek();
}

HRESULT GearScenario::ShowHistory() {
    ref_ptr<IGCDBNode> tree = NewTree();
    const int32_t count = GetHistoryCount();
    tree->CreateLong("info/max")->SetValue(count);
    tree->CreateLong("info/num")->SetValue(count);
    for (int32_t i = 0; i < count; ++i)
        if (IGCDBNode* entry = tree->CreateNode(GearFormatString("history/%d", i).c_str()))
            entry->CopyFrom(GetHistoryPage(i));
    DumpNodeToDebugger(tree.Get());
    if (IGScDirector* director = director_.Get()) director->ShowHistory(tree.Get(), 0);
    return S_OK;
}
