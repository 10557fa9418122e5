/*
 * Keeps one process-wide set of feature names behind a single mutex. Every call takes the lock,
 * and GearStageRan returns a copy.
 */
#include "engine/stage/stage_record.h"

#include <mutex>

namespace {
std::mutex& RecordLock() {
    static std::mutex lock;
    return lock;
}
std::set<std::string>& Record() {
    static std::set<std::string> record;
    return record;
}
}  // namespace

void GearStageNoteRan(const char* feature) {
    // Null and empty names are skipped.
    if (!feature || !*feature) return;
    std::lock_guard<std::mutex> hold(RecordLock());
    Record().insert(feature);
}

std::set<std::string> GearStageRan() {
    std::lock_guard<std::mutex> hold(RecordLock());
    return Record();
}

void GearStageClearRan() {
    std::lock_guard<std::mutex> hold(RecordLock());
    Record().clear();
}
