// The live preview's inbox: scenario rows sent to the running game from outside (a
// spreadsheet's macro, an editor, tools/preview_send). On this system it is a Unix
// socket in a folder of the user's runtime folder that only the user can enter; it
// exists while the inbox object lives and is removed with it. One connection carries
// one message: the sender writes the bytes and shuts its side down; the inbox answers
// one line, "accepted" or "refused: <why>", and closes. A refused sender is answered at
// once and held, its bytes read and dropped, until it has ended its message or read the
// answer, or a short time has passed (its answer stays readable after the close); when
// too many are held, new senders wait to be let in. A sender that stops sending before
// its message ends, or takes too long for it, is refused. A peer whose user id is not
// ours is dropped unanswered; a message beyond the size limit is refused. The game polls
// the inbox between frames, so nothing here ever blocks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

inline constexpr size_t kPreviewMessageLimit = size_t{4} << 20;

class PreviewInbox {
public:
    virtual ~PreviewInbox() = default;
    // The messages that arrived whole since the last call, in order.
    virtual std::vector<std::string> Take() = 0;
    // While the game cannot take messages (a box of its own is open), every sender
    // waiting or coming now is answered "refused: busy: ..." at once instead of waiting
    // for an answer that would come too late.
    virtual void AnswerBusy() = 0;
};

// The socket of the inbox called name (ASCII): <runtime>/<name>/preview.sock, where the
// runtime folder is $XDG_RUNTIME_DIR, else /tmp with the user id added to the name.
std::string PreviewSocketPath(const std::string& name);

class SocketPreviewInbox final : public PreviewInbox {
public:
    SocketPreviewInbox() = default;
    ~SocketPreviewInbox() override;
    SocketPreviewInbox(const SocketPreviewInbox&) = delete;
    SocketPreviewInbox& operator=(const SocketPreviewInbox&) = delete;

    // Listens at path, making its folder private to the user (refused when the folder
    // exists and is not the user's own, or others may enter it). False, with the reason
    // in Error(), when it cannot.
    bool Open(const std::string& path);
    std::vector<std::string> Take() override;
    void AnswerBusy() override;

    const std::string& Error() const { return error_; }
    // Why the last sender was refused or dropped ("" while none was).
    const std::string& LastRefusal() const { return lastRefusal_; }

private:
    struct Connection {
        int fd = -1;
        std::string bytes;
        uint32_t startMs = 0;
        uint32_t lastByteMs = 0;
        bool refused = false;  // answered; held, its bytes read and dropped, until it is done
        uint32_t refusedMs = 0;
    };
    void Accept();
    // False when the connection is done with.
    bool Read(Connection& connection, std::vector<std::string>& messages);
    void Refuse(Connection& connection, const std::string& why);
    void Close();

    int listener_ = -1;
    std::string path_;
    std::string folder_;
    std::vector<Connection> connections_;
    std::string error_;
    std::string lastRefusal_;
};

// The sender's side: one message to the inbox at path, and its answer line. False
// (with the reason in *reply) when no inbox listens there or it does not answer in time.
bool SendPreviewMessage(const std::string& path, std::string_view bytes, std::string* reply);

}  // namespace plat
