#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

std::string LockPath(const std::string& name) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/" + name + ".lock";
    return "/tmp/" + name + "-" + std::to_string(::getuid()) + ".lock";
}

// The name in the abstract socket namespace: no file stands for it, so nothing in a folder
// can take it away, and it is gone when its holder ends. It stands for the lock file's path,
// so a copy started with another runtime folder (another session, a test) is another copy.
socklen_t SocketAddress(const std::string& name, const std::string& lockPath, sockaddr_un* address) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a: the same in every build
    for (const unsigned char c : lockPath) hash = (hash ^ c) * 1099511628211ull;
    char tail[40];
    std::snprintf(tail, sizeof tail, "-%u-%016llx", static_cast<unsigned>(::getuid()),
                  static_cast<unsigned long long>(hash));
    const std::string text = name.substr(0, 64) + tail;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path + 1, text.data(), text.size());  // sun_path[0] stays 0
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size());
}

// Whether the socket bound at the address is held by one of this user's processes. Any user
// can bind an abstract name, so another user's is not taken for a running copy.
bool HeldByThisUser(const sockaddr_un& address, socklen_t size) {
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return true;
    bool ours = true;
    if (::connect(probe, reinterpret_cast<const sockaddr*>(&address), size) == 0) {
        ucred peer{};
        socklen_t length = sizeof peer;
        if (::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0) ours = peer.uid == ::getuid();
    } else {
        // A queue full of earlier probes cannot be asked; a name bound without listening is
        // not one the game holds.
        ours = errno != ECONNREFUSED;
    }
    ::close(probe);
    return ours;
}

}  // namespace

SingleInstance::~SingleInstance() {
    if (fd_ >= 0) ::close(fd_);
    if (socket_ >= 0) ::close(socket_);
}

bool SingleInstance::Acquire(const std::string& name) {
    heldElsewhere_ = false;
    if (fd_ >= 0 || socket_ >= 0) return true;

    const std::string path = LockPath(name);
    sockaddr_un address;
    const socklen_t size = SocketAddress(name, path, &address);
    const int held = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (held >= 0) {
        if (::bind(held, reinterpret_cast<const sockaddr*>(&address), size) == 0 && ::listen(held, 1) == 0) {
            socket_ = held;
        } else {
            const bool inUse = errno == EADDRINUSE;
            ::close(held);
            if (inUse && HeldByThisUser(address, size)) {
                heldElsewhere_ = true;
                return false;
            }
        }
    }

    // The lock file as well, which a copy that holds only the file still sees.
    // Never through a link: a shared temporary folder may hold someone else's.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        heldElsewhere_ = errno == EWOULDBLOCK;
        ::close(fd);
        if (heldElsewhere_ && socket_ >= 0) {
            ::close(socket_);
            socket_ = -1;
        }
        return socket_ >= 0;
    }
    if (fd >= 0) fd_ = fd;
    return fd_ >= 0 || socket_ >= 0;
}

}  // namespace plat
