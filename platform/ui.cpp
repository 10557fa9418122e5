#include "platform/ui.h"

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "platform/window.h"

namespace plat::ui {

Caption SplitCaption(std::string_view text) {
    Caption out;
    size_t tab = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A trail byte is never a tab or an ampersand.
        if (IsSjisLeadByte(c) && i + 1 < text.size()) {
            out.label.append(text.substr(i, 2));
            ++i;
            continue;
        }
        if (c == '\t') {
            tab = i;
            break;
        }
        if (c == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && out.mnemonic == std::string::npos) out.mnemonic = out.label.size();
            const auto next = static_cast<unsigned char>(text[i]);
            if (IsSjisLeadByte(next) && i + 1 < text.size()) {
                out.label.append(text.substr(i, 2));
                ++i;
            } else {
                out.label.push_back(text[i]);
            }
            continue;
        }
        out.label.push_back(static_cast<char>(c));
    }
    if (tab != std::string_view::npos) out.shortcut = std::string(text.substr(tab + 1));
    return out;
}

MessageBoxResult DismissResult(MessageBoxButtons buttons) {
    switch (buttons) {
    case MessageBoxButtons::Ok: return MessageBoxResult::Ok;
    case MessageBoxButtons::YesNo: return MessageBoxResult::No;
    default: return MessageBoxResult::Cancel;
    }
}

WindowMessageSink::WindowMessageSink(Window& window, std::function<bool()> ended)
    : window_(window), previous_(SetMessageSink(this)), ended_(std::move(ended)) {}

WindowMessageSink::~WindowMessageSink() {
    // Only when nobody replaced us meanwhile; otherwise the chain stays as it is.
    if (&CurrentMessageSink() == this) SetMessageSink(previous_);
}

MessageBoxResult WindowMessageSink::Show(const MessageBoxRequest& request) {
    Overlay* overlay = window_.IsOpen() && window_.IsVisible() ? window_.Ui() : nullptr;
    if (!overlay || !overlay->DrawsBoxes()) {
        if (previous_) return previous_->Show(request);
        return StderrMessageSink().Show(request);
    }
    if (SessionEnding()) return SayAndDismiss(request);
    Platform& platform = window_.platform();
    if (window_.HasCapture()) window_.ReleaseCapture();  // the box takes the pointer, as a dialog does
    const int box = overlay->OpenBox(request);
    MessageBoxResult answer = DismissResult(request.buttons);
    for (;;) {
        if (overlay->TakeAnswer(box, answer)) break;
        // The session ending, the window going or the user's choice to quit closes the box
        // as Escape would; once the session asked the program to end, nobody may read it in
        // the window: it is said on stderr.
        if (!window_.IsOpen() || platform.QuitPosted() || SessionEnding() || (ended_ && ended_())) {
            if (window_.IsOpen()) overlay->CloseBox(box);
            answer = SessionEnding() ? SayAndDismiss(request) : DismissResult(request.buttons);
            break;
        }
        overlay->PresentFrame();
        platform.WaitUntil(CurrentClock().NowMs() + kFrameMs);
    }
    // The window shows the picture without the box at once: the game presents only what
    // changes in it, which may be nothing for a long time.
    if (window_.IsOpen()) overlay->PresentFrame();
    return answer;
}

DialogSession::DialogSession(Window& window, Dialog& dialog)
    : window_(window), dialog_(dialog), overlay_(window.IsOpen() ? window.Ui() : nullptr) {
    if (overlay_ && !overlay_->DrawsDialogs()) overlay_ = nullptr;
    if (!overlay_) {
        dialog_.End(Dialog::kGone);
        return;
    }
    // The dialog takes the pointer: a button held down in the window is let go of there,
    // as its release will come to the dialog.
    if (window_.HasCapture()) window_.ReleaseCapture();
    overlay_->OpenDialog(dialog_);
    dialog_.Open();
}

DialogSession::~DialogSession() {
    if (overlay_ && window_.IsOpen()) overlay_->CloseDialog(dialog_);
}

bool DialogSession::Step() {
    if (dialog_.Ended()) return false;
    if (!window_.IsOpen() || window_.platform().QuitPosted()) {
        dialog_.End(Dialog::kGone);
        return false;
    }
    overlay_->FeedDialog(dialog_);
    return dialog_.Pump();
}

int RunDialog(Window& window, Dialog& dialog, const std::function<void()>& frame) {
    DialogSession session(window, dialog);
    while (session.Step())
        if (frame) frame();
    return dialog.Result();
}

}  // namespace plat::ui
