// Keeping a thread that feeds the sound hardware ahead of ordinary work, so that a machine
// busy on every processor does not keep it waiting until the sound runs dry.
#pragma once
#include <cstdint>

namespace plat {

// The system calls it takes; tests hand in a twin that records what was asked.
struct SchedulerCalls {
    // The calling thread already runs at a real-time priority (round-robin or first-in).
    bool (*realTime)();
    // The most RLIMIT_RTPRIO lets the thread ask for; -1 when it sets no bound.
    long (*priorityLimit)();
    // Asks for round-robin scheduling at the priority; false when refused.
    bool (*setRoundRobin)(int priority);
    // How long the calling thread has waited, in all, for a processor it may run on while it
    // could run, in microseconds (-1 when the system does not say).
    int64_t (*waitedUs)();
};

const SchedulerCalls& SystemScheduler();

// Asks for round-robin real-time priority `wanted`, or the most a lower limit of an audio
// group allows; a thread already at real-time priority keeps what it has, and one refused
// keeps its ordinary priority. Answers the priority asked for, 0 when nothing was asked.
int KeepAheadOfOrdinaryWork(const SchedulerCalls& calls, int wanted);

}  // namespace plat
