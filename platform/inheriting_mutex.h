// A mutex whose holder is raised to the priority of the most urgent thread waiting for it,
// for as long as it holds it: a real-time thread that waits on an ordinary one is then not
// kept waiting by the ordinary work that preempted the holder.
#pragma once
#include <pthread.h>

namespace plat {

class InheritingMutex {
public:
    InheritingMutex() {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
        pthread_mutexattr_getprotocol(&attributes, &protocol_);
        pthread_mutex_init(&mutex_, &attributes);
        pthread_mutexattr_destroy(&attributes);
    }
    ~InheritingMutex() { pthread_mutex_destroy(&mutex_); }
    InheritingMutex(const InheritingMutex&) = delete;
    InheritingMutex& operator=(const InheritingMutex&) = delete;

    void lock() { pthread_mutex_lock(&mutex_); }
    void unlock() { pthread_mutex_unlock(&mutex_); }

    // The protocol it was made with (PTHREAD_PRIO_INHERIT where the system has it).
    int Protocol() const { return protocol_; }

private:
    pthread_mutex_t mutex_;
    int protocol_ = PTHREAD_PRIO_NONE;
};

}  // namespace plat
