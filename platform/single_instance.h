// One copy of the program at a time: a Unix socket bound to a name of the user's in the
// abstract namespace, which no file manager or cleanup can remove, and a lock file in the
// user's runtime folder ($XDG_RUNTIME_DIR, else the system's temporary folder with the
// user's id in the name) held with an advisory lock, both for as long as the object lives.
// The system drops both when the process ends however it ends, so a crashed copy never
// blocks the next.
#pragma once
#include <string>

namespace plat {

class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock of that name (ASCII); false when another copy holds it, or when neither
    // the socket nor the lock file can be made (then the caller cannot tell, and should start).
    bool Acquire(const std::string& name);
    // Whether the last Acquire failed because another copy holds the lock.
    bool HeldElsewhere() const { return heldElsewhere_; }

private:
    int fd_ = -1;
    int socket_ = -1;
    bool heldElsewhere_ = false;
};

}  // namespace plat
