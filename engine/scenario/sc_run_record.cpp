/*
 * Keeps a process-wide set of feature names that have run, behind one mutex. Noting adds a name
 * and ignores null or empty ones, the query returns a copy taken under the lock, and clearing
 * empties it.
 */
#include "engine/scenario/sc_run_record.h"

#include <mutex>

namespace {
// The function-local statics are built on first use, so a note made before any other code runs
// still finds the lock and the set.
std::mutex& RecordLock() {
    static std::mutex lock;
    return lock;
}
std::set<std::string>& Record() {
    static std::set<std::string> record;
    return record;
}
}  // namespace

void GearScNoteRan(const char* feature) {
    if (!feature || !*feature) return;
    std::lock_guard<std::mutex> hold(RecordLock());
    Record().insert(feature);
}

std::set<std::string> GearScRan() {
    std::lock_guard<std::mutex> hold(RecordLock());
    return Record();
}

void GearScClearRan() {
    std::lock_guard<std::mutex> hold(RecordLock());
    Record().clear();
}
