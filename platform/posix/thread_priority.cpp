#include "platform/thread_priority.h"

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

double LoadPerProcessor() {
    double load = 0;
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    if (getloadavg(&load, 1) != 1 || processors <= 0) return 0;
    return load / static_cast<double>(processors);
}

}  // namespace

const SchedulerCalls& SystemScheduler() {
    static const SchedulerCalls calls{&RealTime, &PriorityLimit, &SetRoundRobin, &LoadPerProcessor};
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
