/*
 * Times a scope on the platform clock, then writes its label and elapsed microseconds to the debug
 * trace, once.
 */
#include "engine/fader/pcount.h"

#include "engine/base/diagnostics.h"
#include "platform/clock.h"

GearPCount::GearPCount(const char* label) : start_(plat::CurrentClock().NowUs()), label_(label ? label : "") {}

GearPCount::~GearPCount() { Print(); }

int64_t GearPCount::ElapsedMicroseconds() const {
    return static_cast<int64_t>(plat::CurrentClock().NowUs() - start_);
}

void GearPCount::Print() {
    // Keeps the destructor from printing again after an explicit Print.
    if (printed_) return;
    printed_ = true;
    g_gearDebugTrace.Print("%s %d", label_.c_str(), static_cast<int>(ElapsedMicroseconds()));
}
