#include "platform/preview_inbox.h"

#include <fcntl.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/text_encoding.h"
#include "platform/window.h"

namespace plat {

namespace {

// Senders whose messages are taken at once; those beyond are answered "busy".
constexpr size_t kMaxConnections = 8;
// Answered senders held until they have their answer; beyond them, new senders wait to
// be let in (their connect waits).
constexpr size_t kMaxAnswered = 56;
// How long an answered sender is held at most: the answer waits in its socket, readable
// after we close, and one that never reads it must not keep its place (and the senders
// behind it out) for ever.
constexpr uint32_t kAnsweredHoldMs = 2000;
// A sender that sends nothing for this long is refused, so that idle connections do not
// fill the places of those that write.
constexpr uint32_t kIdleTimeoutMs = 2000;
// Reads of an answered sender's bytes in one poll, so that senders writing without end
// never hold up a frame.
constexpr int kDrainReads = 4;
constexpr uint32_t kConnectionTimeoutMs = 10000;
constexpr int kReplyWaitMs = 15000;

bool FillAddress(const std::string& path, sockaddr_un* address) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

void SendLine(int fd, const std::string& line) {
    const std::string text = line + "\n";
    // Best effort: a sender that went away needs no answer, and must not end us.
    (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Whether the sender has read all we sent it (or can read nothing more).
bool AnswerTaken(int fd) {
    int unread = 0;
    return ::ioctl(fd, SIOCOUTQ, &unread) != 0 || unread <= 0;
}

}  // namespace

std::string PreviewSocketPath(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/" + name + "/preview.sock";
    return "/tmp/" + name + "-" + std::to_string(::geteuid()) + "/preview.sock";
}

SocketPreviewInbox::~SocketPreviewInbox() { Close(); }

void SocketPreviewInbox::Close() {
    for (Connection& c : connections_) ::close(c.fd);
    connections_.clear();
    if (listener_ >= 0) {
        ::close(listener_);
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());  // only when nothing else was left in it
    }
    listener_ = -1;
}

bool SocketPreviewInbox::Open(const std::string& path) {
    Close();
    error_.clear();
    sockaddr_un address;
    if (!FillAddress(path, &address)) {
        error_ = "the socket path is too long: " + path;
        return false;
    }
    const std::string folder = FolderOf(path);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error_ = "cannot make " + folder + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) != 0) {
        error_ = folder + " is not a folder of this user's own that only the user may enter";
        return false;
    }
    // A socket left by a copy that ended without cleaning up.
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, static_cast<int>(kMaxConnections)) != 0) {
        error_ = "cannot listen at " + path + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    listener_ = fd;
    path_ = path;
    folder_ = folder;
    return true;
}

void SocketPreviewInbox::Refuse(Connection& connection, const std::string& why) {
    lastRefusal_ = why;
    SendLine(connection.fd, "refused: " + why);
    // The sender may still be writing: its bytes are read and dropped until it is done or
    // has read the answer, so that it is never cut off without one.
    ::shutdown(connection.fd, SHUT_WR);
    connection.refused = true;
    connection.refusedMs = CurrentClock().NowMs();
    connection.bytes.clear();
    connection.bytes.shrink_to_fit();
}

void SocketPreviewInbox::Accept() {
    // Past the last place, senders wait to be let in rather than be cut off.
    while (connections_.size() < kMaxConnections + kMaxAnswered) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
            lastRefusal_ = "a sender of another user (uid " + std::to_string(peer.uid) + ") was dropped";
            ::close(fd);
            continue;
        }
        Connection connection;
        connection.fd = fd;
        connection.startMs = connection.lastByteMs = CurrentClock().NowMs();
        const auto taking = std::count_if(connections_.begin(), connections_.end(), [](const Connection& c) {
            return !c.refused;
        });
        if (static_cast<size_t>(taking) >= kMaxConnections) Refuse(connection, "busy: too many senders at once");
        connections_.push_back(std::move(connection));
    }
}

bool SocketPreviewInbox::Read(Connection& connection, std::vector<std::string>& messages) {
    char buffer[65536];
    for (int reads = 0; !connection.refused || reads < kDrainReads; ++reads) {
        const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            if (connection.refused) continue;
            connection.lastByteMs = CurrentClock().NowMs();
            connection.bytes.append(buffer, static_cast<size_t>(n));
            if (connection.bytes.size() > kPreviewMessageLimit)
                Refuse(connection, "the message is larger than " + std::to_string(kPreviewMessageLimit) + " bytes");
            continue;
        }
        if (n == 0) {
            if (!connection.refused) {
                SendLine(connection.fd, "accepted");
                messages.push_back(std::move(connection.bytes));
            }
            return false;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        break;
    }
    const uint32_t now = CurrentClock().NowMs();
    if (connection.refused)
        return !AnswerTaken(connection.fd) && !TimeReached(now, connection.refusedMs + kAnsweredHoldMs);
    if (TimeReached(now, connection.startMs + kConnectionTimeoutMs) ||
        TimeReached(now, connection.lastByteMs + kIdleTimeoutMs))
        Refuse(connection, "the message did not end in time");
    return true;
}

std::vector<std::string> SocketPreviewInbox::Take() {
    std::vector<std::string> messages;
    if (listener_ < 0) return messages;
    Accept();
    std::erase_if(connections_, [&](Connection& c) {
        if (Read(c, messages)) return false;
        ::close(c.fd);
        return true;
    });
    return messages;
}

void SocketPreviewInbox::AnswerBusy() {
    if (listener_ < 0) return;
    Accept();
    std::vector<std::string> none;
    std::erase_if(connections_, [&](Connection& c) {
        if (!c.refused) Refuse(c, "busy: the game cannot take rows now");
        if (Read(c, none)) return false;  // what the sender still writes is dropped
        ::close(c.fd);
        return true;
    });
}

bool SendPreviewMessage(const std::string& path, std::string_view bytes, std::string* reply) {
    std::string answer;
    auto fail = [&](const std::string& why) {
        if (reply) *reply = why;
        return false;
    };
    sockaddr_un address;
    if (!FillAddress(path, &address)) return fail("the socket path is too long: " + path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const std::string why = "no preview is waiting at " + path + ": " + std::strerror(errno);
        ::close(fd);
        return fail(why);
    }
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // refused midway: its answer says why
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    for (;;) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, kReplyWaitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
    if (answer.empty()) return fail("the preview did not answer");
    if (reply) *reply = answer;
    return answer == "accepted";
}

std::unique_ptr<PreviewInbox> Platform::OpenPreviewInbox(const std::string& name, std::string* why) {
    auto inbox = std::make_unique<SocketPreviewInbox>();
    if (!inbox->Open(PreviewSocketPath(name))) {
        if (why) *why = Utf8ToCp932(inbox->Error());
        return nullptr;
    }
    return inbox;
}

}  // namespace plat
