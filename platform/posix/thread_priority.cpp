#include "platform/thread_priority.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

namespace plat {

namespace {

bool RealTime() {
    int policy = 0;
    sched_param param{};
    return pthread_getschedparam(pthread_self(), &policy, &param) == 0 &&
           (policy == SCHED_RR || policy == SCHED_FIFO);
}

long PriorityLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    return static_cast<long>(limit.rlim_cur);
}

bool SetRoundRobin(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
}

// Read at each block of the feeding thread: no allocation. The second of its three numbers is
// the time spent runnable on a run queue, in nanoseconds.
int64_t WaitedUs() {
    const int fd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[96];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0) return -1;
    text[got] = '\0';
    char* end = nullptr;
    std::strtoull(text, &end, 10);
    if (end == text || *end != ' ') return -1;
    const char* at = end + 1;
    const unsigned long long waitedNs = std::strtoull(at, &end, 10);
    if (end == at) return -1;
    return static_cast<int64_t>(waitedNs / 1000);
}

}  // namespace

const SchedulerCalls& SystemScheduler() {
    static const SchedulerCalls calls{&RealTime, &PriorityLimit, &SetRoundRobin, &WaitedUs};
    return calls;
}

int KeepAheadOfOrdinaryWork(const SchedulerCalls& calls, int wanted) {
    if (calls.realTime()) return 0;
    // A limit of 0 still lets a thread with CAP_SYS_NICE have what it wants.
    const long limit = calls.priorityLimit();
    const int priority = limit > 0 && limit < wanted ? static_cast<int>(limit) : wanted;
    calls.setRoundRobin(priority);
    return priority;
}

}  // namespace plat
