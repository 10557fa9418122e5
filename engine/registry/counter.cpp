/*
 * Keeps the frame clock, which sums millisecond steps read from the platform clock, and a
 * stopwatch that follows it. GearCounter::Update is called once a frame. GearTimeCounter reads the
 * published clock's total and adds only its changes, so it advances in frame-clock steps.
 */
#include "engine/registry/counter.h"

#include "engine/base/diagnostics.h"
#include "engine/registry/i_interface_mng.h"
#include "engine/base/ref_ptr.h"
#include "platform/clock.h"

void GearCounter::Reset(int32_t time) {
    firstTick_ = true;
    total_ = time;
    delta_ = 0;
    paused_ = false;
}

int32_t GearCounter::Update() {
    uint32_t now = plat::CurrentClock().NowMs();
    if (firstTick_) {
        delta_ = 0;
        firstTick_ = false;
    } else {
        // Unsigned difference: the tick count's wrap at 2^32 costs nothing.
        delta_ = static_cast<int32_t>(now - lastReading_);
    }
    // The reading below is still taken while paused, so the paused time is dropped rather than
    // added on resume.
    if (paused_) delta_ = 0;
    total_ = static_cast<int32_t>(static_cast<uint32_t>(total_) + static_cast<uint32_t>(delta_));
    lastReading_ = now;
    return delta_;
}

GearTimeCounter::GearTimeCounter() {
    if (IGInterfaceMng* mng = GearGetInterfaceMng()) {
        ref_ptr<IUnknown> clock;
        if (SUCCEEDED(mng->GetInstance(IID_IGCounter, clock.ReceiveUnknown())) && clock.Peek())
            base_ = static_cast<IGCounter*>(clock.Get());
    }
    if (!base_) {
        static const std::string message = GearSjis("GearTimeCounter:ベースとなるカウンターがセットされていません");
        g_gearErrorMessage.Show("%s", message.c_str());
        return;
    }
    lastBase_ = base_->GetTime();
}

int32_t GearTimeCounter::GetTime() {
    if (!base_) return 0;
    int32_t now = base_->GetTime();
    // Only the change since the last read is added. For example, base readings of 1000 and then
    // 1016 add 16.
    if (now != lastBase_) {
        if (!paused_)
            elapsed_ = static_cast<int32_t>(static_cast<uint32_t>(elapsed_) + static_cast<uint32_t>(now) -
                                            static_cast<uint32_t>(lastBase_));
        lastBase_ = now;
    }
    return elapsed_;
}

void GearTimeCounter::Set(int32_t time, int32_t phase) {
    elapsed_ = time;
    phase_ = phase;
    if (base_) lastBase_ = base_->GetTime();
}
