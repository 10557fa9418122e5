#include "platform/headless/headless_ui.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/window.h"

namespace plat {

void HeadlessOverlay::SetMenu(const ui::Menu* shown) {
    if (!shown) {
        menu.reset();
        popupOpen = false;
        return;
    }
    menu = *shown;
    ++menuSets;
}

void HeadlessOverlay::Choose(int id) {
    popupOpen = false;
    window_.Post(Message{Msg::Command, static_cast<uintptr_t>(id), 0});
}

void HeadlessOverlay::Dismiss() {
    popupOpen = false;
    window_.Post(Message{Msg::MenuClosed});
}

int HeadlessOverlay::OpenBox(const MessageBoxRequest& request) {
    boxes.push_back(request);
    open_.push_back({nextHandle_, CurrentClock().NowMs(), request.buttons});
    return nextHandle_++;
}

bool HeadlessOverlay::TakeAnswer(int box, MessageBoxResult& answer) {
    // Only the box on top takes input.
    if (open_.empty() || open_.back().handle != box) return false;
    const OpenBoxState& top = open_.back();
    if (answers.empty()) {
        answer = top.buttons == MessageBoxButtons::Ok || top.buttons == MessageBoxButtons::OkCancel
                     ? MessageBoxResult::Ok
                     : MessageBoxResult::Yes;
    } else {
        if (!TimeReached(CurrentClock().NowMs(), top.openedAt + answers.front().afterMs)) return false;
        answer = answers.front().answer;
        answers.pop_front();
    }
    open_.pop_back();
    return true;
}

void HeadlessOverlay::CloseBox(int box) {
    std::erase_if(open_, [box](const OpenBoxState& b) { return b.handle == box; });
}

}  // namespace plat
