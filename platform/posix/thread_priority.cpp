#include "platform/thread_priority.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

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

// Counted once: the count reads a file of its own.
long Processors() {
    static const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    return processors;
}

double LoadPerProcessor() {
    double load = 0;
    if (getloadavg(&load, 1) != 1 || Processors() <= 0) return 0;
    return load / static_cast<double>(Processors());
}

// Read at each block of a feeding thread without real-time priority: no allocation.
double RunnablePerProcessor() {
    const long processors = Processors();
    const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    if (got <= 0 || processors <= 0) return 0;
    text[got] = '\0';
    // "0.52 0.58 0.59 3/517 12345": the fourth field's first number, the caller among them.
    const char* at = text;
    for (int field = 0; field < 3 && at; ++field) {
        at = std::strchr(at, ' ');
        if (at) ++at;
    }
    if (!at) return 0;
    char* end = nullptr;
    const long runnable = std::strtol(at, &end, 10);
    if (end == at || *end != '/' || runnable < 1) return 0;
    return static_cast<double>(runnable - 1) / static_cast<double>(processors);
}

}  // namespace

const SchedulerCalls& SystemScheduler() {
    static const SchedulerCalls calls{&RealTime, &PriorityLimit, &SetRoundRobin, &LoadPerProcessor,
                                      &RunnablePerProcessor};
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
