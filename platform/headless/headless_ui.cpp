/*
 * Acts out the overlay for tests: menu, box and dialog state sits in public fields the test reads,
 * and user actions become messages posted to the window or inputs posted to a dialog. Boxes form a
 * stack answered top first from the answers queue, timed from each box's opening. Dialog steps
 * come from dialogScript, timed from the last step or the last dialog opened or closed, at most
 * one per feed.
 */
#include "platform/headless/headless_ui.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/window.h"

namespace plat {

void HeadlessOverlay::SetMenu(const ui::Menu* shown) {
    // A hidden bar is not counted in menuSets.
    if (!shown) {
        menu.reset();
        popupOpen = false;
        return;
    }
    // Copied, so the caller's menu may change or go afterwards.
    menu = *shown;
    ++menuSets;
}

void HeadlessOverlay::Choose(int id) {
    popupOpen = false;
    // Posted, not dispatched: the window handles it on a later dispatch.
    window_.Post(Message{Msg::Command, CommandArgs{id}});
}

void HeadlessOverlay::Dismiss() {
    popupOpen = false;
    window_.Post(Message{Msg::MenuClosed});
}

int HeadlessOverlay::OpenBox(const MessageBoxRequest& request) {
    boxes.push_back(request);
    // Handles start at 1 and grow by one per box.
    open_.push_back({nextHandle_, CurrentClock().NowMs(), request.buttons});
    return nextHandle_++;
}

bool HeadlessOverlay::TakeAnswer(int box, MessageBoxResult& answer) {
    // Only the box on top takes input.
    if (open_.empty() || open_.back().handle != box) return false;
    const OpenBoxState& top = open_.back();
    if (answers.empty()) {
        // Without a scripted answer, Ok and OkCancel boxes answer Ok and every other kind answers
        // Yes.
        answer = top.buttons == MessageBoxButtons::Ok || top.buttons == MessageBoxButtons::OkCancel
                     ? MessageBoxResult::Ok
                     : MessageBoxResult::Yes;
    } else {
        // E.g. a box opened at 1000 with afterMs 500 returns false before 1500 and stays open.
        if (!TimeReached(CurrentClock().NowMs(), top.openedAt + answers.front().afterMs)) return false;
        answer = answers.front().answer;
        answers.pop_front();
    }
    // The answered box is popped; a later CloseBox for it finds nothing to remove.
    open_.pop_back();
    return true;
}

void HeadlessOverlay::CloseBox(int box) {
    // Removes the box wherever it sits in the stack, not only the top.
    std::erase_if(open_, [box](const OpenBoxState& b) { return b.handle == box; });
}

void HeadlessOverlay::OpenDialog(ui::Dialog& dialog) {
    dialogs.push_back(&dialog);
    dialogCaptions.push_back(dialog.caption());
    // The next step's afterMs counts from here.
    lastDialogStepAt_ = CurrentClock().NowMs();
}

void HeadlessOverlay::CloseDialog(ui::Dialog& dialog) {
    std::erase(dialogs, &dialog);
    lastDialogStepAt_ = CurrentClock().NowMs();
}

void HeadlessOverlay::FeedDialog(ui::Dialog& dialog) {
    ++dialogFeeds;
    // The watcher sees every fed dialog, even one covered by another dialog or a box.
    if (watchDialog) watchDialog(dialog);
    // Only the dialog on top takes input, and only while no box is up over it.
    if (dialogs.empty() || dialogs.back() != &dialog || !open_.empty()) return;
    const uint32_t now = CurrentClock().NowMs();
    // One step a frame: a step may open a dialog over this one, which the next steps are for.
    if (!dialogScript.empty() && TimeReached(now, lastDialogStepAt_ + dialogScript.front().afterMs)) {
        dialog.Post(std::move(dialogScript.front().input));
        dialogScript.pop_front();
        lastDialogStepAt_ = now;
    }
}

// Defaults let a test give only the kind of input, and id and value where needed.
HeadlessOverlay::ScriptedDialogStep HeadlessOverlay::Step(ui::Dialog::Input::What what, int id, int value,
                                                          uint32_t afterMs, std::string textSjis, bool released) {
    ScriptedDialogStep step;
    step.input.what = what;
    step.input.id = id;
    step.input.value = value;
    step.input.text = std::move(textSjis);
    step.input.released = released;
    step.afterMs = afterMs;
    return step;
}

}  // namespace plat
