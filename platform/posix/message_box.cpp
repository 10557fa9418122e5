#include "platform/message_box.h"

#include <cstdio>

#include "platform/debug_output.h"
#include "platform/text_encoding.h"

namespace plat {

namespace {

MessageBoxResult FirstButton(MessageBoxButtons buttons) {
    return buttons == MessageBoxButtons::Ok || buttons == MessageBoxButtons::OkCancel ? MessageBoxResult::Ok
                                                                                      : MessageBoxResult::Yes;
}

StderrMessageSink g_stderrSink;
MessageSink* g_sink = nullptr;

}  // namespace

MessageBoxResult StderrMessageSink::Show(const MessageBoxRequest& request) {
    SayOnStderr("[" + Cp932ToUtf8(request.caption) + "] " + Cp932ToUtf8(request.text) + "\n");
    return FirstButton(request.buttons);
}

MessageBoxResult RecordingMessageSink::Show(const MessageBoxRequest& request) {
    shown.push_back(request);
    if (answers.empty()) return FirstButton(request.buttons);
    MessageBoxResult answer = answers.front();
    answers.pop_front();
    return answer;
}

MessageSink& CurrentMessageSink() { return g_sink ? *g_sink : g_stderrSink; }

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
    if (&sink != &g_stderrSink) g_stderrSink.Show(request);
    sink.Show(request);
}

}  // namespace plat
