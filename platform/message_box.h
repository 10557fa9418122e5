// Message boxes. The engine hands over Shift-JIS caption and text; the installed
// sink shows them (a window backend draws a box, tests record and answer).
#pragma once
#include <deque>
#include <string>
#include <vector>

namespace plat {

enum class MessageBoxButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageBoxIcon { None, Error, Warning, Question, Information };
// Values of the classic dialog results, so that code comparing them stays plain.
enum class MessageBoxResult { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

struct MessageBoxRequest {
    std::string caption;  // Shift-JIS
    std::string text;     // Shift-JIS
    MessageBoxButtons buttons = MessageBoxButtons::Ok;
    MessageBoxIcon icon = MessageBoxIcon::None;
};

class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual MessageBoxResult Show(const MessageBoxRequest& request) = 0;
};

// Without a window: prints the box on stderr and takes the first button.
class StderrMessageSink final : public MessageSink {
public:
    MessageBoxResult Show(const MessageBoxRequest& request) override;
};

// Test twin: records every box and answers from a queue (then the first button).
class RecordingMessageSink final : public MessageSink {
public:
    MessageBoxResult Show(const MessageBoxRequest& request) override;
    std::vector<MessageBoxRequest> shown;
    std::deque<MessageBoxResult> answers;
};

MessageSink& CurrentMessageSink();
// Installs a sink (borrowed; null restores the stderr sink). Returns the previous one.
MessageSink* SetMessageSink(MessageSink* sink);

MessageBoxResult ShowMessageBox(const std::string& captionSjis, const std::string& textSjis,
                                MessageBoxButtons buttons = MessageBoxButtons::Ok,
                                MessageBoxIcon icon = MessageBoxIcon::None);

// A failure that ends the program: the box, and the same text on stderr (once, also when
// the box itself goes there), so a terminal or a session log sees why it ended.
void ShowFailureBox(const std::string& captionSjis, const std::string& textSjis);

// The session asked the program to end (SIGTERM, SIGHUP): nobody may be left to answer a
// box, and one waiting for an answer would keep the program from ending. From then on every
// box is said on stderr and closed at once, as Escape closes it. Noting it is safe in a
// signal handler; it is never taken back.
void NoteSessionEnding();
bool SessionEnding();
// The box said on stderr, answered as Escape answers it (Cancel, No, or OK alone).
MessageBoxResult SayAndDismiss(const MessageBoxRequest& request);

// Installs a recording sink for the life of the scope.
class ScopedRecordingSink {
public:
    ScopedRecordingSink() : previous_(SetMessageSink(&sink_)) {}
    ~ScopedRecordingSink() { SetMessageSink(previous_); }
    ScopedRecordingSink(const ScopedRecordingSink&) = delete;
    ScopedRecordingSink& operator=(const ScopedRecordingSink&) = delete;
    RecordingMessageSink& sink() { return sink_; }

private:
    RecordingMessageSink sink_;
    MessageSink* previous_;
};

}  // namespace plat
