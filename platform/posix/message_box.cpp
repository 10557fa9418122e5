/*
 * Routes message boxes to a sink that can be swapped: until one is set, requests go to a sink that
 * prints caption and text, turned from CP932 into UTF-8, on stderr and answers with the first
 * button. A recording sink keeps each request and gives back queued answers. A flag notes that the
 * session is ending, which changes where failure boxes are shown.
 */
#include "platform/message_box.h"

#include <atomic>
#include <cstdio>

#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "platform/ui.h"

namespace plat {

namespace {

// Ok and OkCancel answer Ok; any other set of buttons answers Yes.
MessageBoxResult FirstButton(MessageBoxButtons buttons) {
    return buttons == MessageBoxButtons::Ok || buttons == MessageBoxButtons::OkCancel ? MessageBoxResult::Ok
                                                                                      : MessageBoxResult::Yes;
}

StderrMessageSink g_stderrSink;
// Null while the stderr sink is the current one.
MessageSink* g_sink = nullptr;
std::atomic<bool> g_sessionEnding{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void Say(const MessageBoxRequest& request) {
    SayOnStderr("[" + Cp932ToUtf8(request.caption) + "] " + Cp932ToUtf8(request.text) + "\n");
}

}  // namespace

MessageBoxResult StderrMessageSink::Show(const MessageBoxRequest& request) {
    Say(request);
    return FirstButton(request.buttons);
}

void NoteSessionEnding() { g_sessionEnding = true; }

bool SessionEnding() { return g_sessionEnding; }

MessageBoxResult SayAndDismiss(const MessageBoxRequest& request) {
    Say(request);
    return ui::DismissResult(request.buttons);
}

// Queued answers are given in order; once the queue is empty, the first button answers.
MessageBoxResult RecordingMessageSink::Show(const MessageBoxRequest& request) {
    shown.push_back(request);
    if (answers.empty()) return FirstButton(request.buttons);
    MessageBoxResult answer = answers.front();
    answers.pop_front();
    return answer;
}

MessageSink& CurrentMessageSink() { return g_sink ? *g_sink : g_stderrSink; }

// Returns the sink it replaces, null when the stderr sink was current.
MessageSink* SetMessageSink(MessageSink* sink) {
    MessageSink* previous = g_sink;
    g_sink = sink;
    return previous;
}

MessageBoxResult ShowMessageBox(const std::string& captionSjis, const std::string& textSjis,
                                MessageBoxButtons buttons, MessageBoxIcon icon) {
    return CurrentMessageSink().Show({captionSjis, textSjis, buttons, icon});
}

void ShowFailureBox(const std::string& captionSjis, const std::string& textSjis) {
    MessageSink& sink = CurrentMessageSink();
    const MessageBoxRequest request{captionSjis, textSjis, MessageBoxButtons::Ok};
    // Once the session ends, every sink says it there.
    if (&sink != &g_stderrSink && !SessionEnding()) g_stderrSink.Show(request);
    // With the stderr sink current, the box is shown only here, once.
    sink.Show(request);
}

}  // namespace plat
