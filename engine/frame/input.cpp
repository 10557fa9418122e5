#include "engine/frame/input.h"

#include "engine/registry/service.h"
#include "engine/registry/i_counter.h"
#include "platform/clock.h"
#include "platform/window.h"

namespace {

// Keys that are ever polled; the system keys and unassigned codes never are.
constexpr std::array<bool, 256> MakeReadable() {
    std::array<bool, 256> t{};
    auto range = [&t](int from, int to) {
        for (int k = from; k <= to; ++k) t[static_cast<size_t>(k)] = true;
    };
    range(1, 4);
    range(8, 9);
    range(12, 13);
    range(16, 20);
    range(27, 27);
    range(32, 41);
    range(43, 57);
    range(65, 90);
    range(96, 137);
    range(146, 146);
    range(149, 150);
    range(186, 192);  // the "-" key of every layout we map lies here
    range(219, 223);
    range(226, 226);
    return t;
}
constexpr std::array<bool, 256> kReadable = MakeReadable();

// Read from the mouse, not the key table.
bool IsPointerKey(int32_t k) {
    return k == 1 || k == 2 || k == 4 || k == GEAR_INPUT_WHEEL_UP || k == GEAR_INPUT_WHEEL_DOWN;
}

}  // namespace

bool GearInput::IsReadableKey(int vk) { return vk > 0 && vk < 256 && kReadable[static_cast<size_t>(vk)]; }

GearInput::GearInput() { SetDefaults(); }

HRESULT GearInput::ClearAll() {
    codes_.clear();
    boundKeysKnown_ = false;
    return S_OK;
}

HRESULT GearInput::RemoveCode(int32_t code) {
    codes_.erase(code);
    boundKeysKnown_ = false;
    return S_OK;
}

HRESULT GearInput::SetDefaults() {
    for (int32_t code = 0; code < 256; ++code) {
        SetRepeat(code, true);
        AddKey(code, code);
    }
    const struct {
        int32_t code;
        int32_t keys[2];
    } table[] = {
        {GEAR_INPUT_UP, {38, 104}},   {GEAR_INPUT_DOWN, {40, 98}},  {GEAR_INPUT_LEFT, {37, 100}},
        {GEAR_INPUT_RIGHT, {39, 102}}, {GEAR_INPUT_DECIDE, {13, 0}}, {GEAR_INPUT_CANCEL, {27, 0}},
    };
    for (const auto& row : table) {
        SetRepeat(row.code, true);
        for (int32_t key : row.keys)
            if (key) AddKey(row.code, key);
    }
    return S_OK;
}

HRESULT GearInput::SetRepeat(int32_t code, bool on) {
    codes_[code].repeat = on;
    return S_OK;
}

HRESULT GearInput::AddKey(int32_t code, int32_t vk) {
    codes_[code].keys.push_back(vk);
    boundKeysKnown_ = false;
    return S_OK;
}

const std::vector<int32_t>& GearInput::BoundKeys() {
    if (boundKeysKnown_) return boundKeys_;
    std::array<bool, 256> bound{};
    for (const auto& [code, e] : codes_)
        for (int32_t k : e.keys)
            if (IsReadableKey(k)) bound[static_cast<size_t>(k)] = true;
    boundKeys_.clear();
    for (int32_t k = 0; k < 256; ++k)
        if (bound[static_cast<size_t>(k)] && IsPointerKey(k)) boundKeys_.push_back(k);
    pointerKeys_ = boundKeys_.size();
    for (int32_t k = 0; k < 256; ++k)
        if (bound[static_cast<size_t>(k)] && !IsPointerKey(k)) boundKeys_.push_back(k);
    boundKeysKnown_ = true;
    return boundKeys_;
}

HRESULT GearInput::SetRepeatTiming(int32_t delayMs, int32_t intervalMs) {
    repeatDelay_ = delayMs;
    repeatInterval_ = intervalMs;
    return S_OK;
}

const GearInput::Entry* GearInput::Find(int32_t code) const {
    auto it = codes_.find(code);
    return it == codes_.end() ? nullptr : &it->second;
}

int32_t GearInput::GetState(int32_t code) {
    // Every code reads 0 then: no look-up in the table.
    if (quiet_) return 0;
    const Entry* e = Find(code);
    return ignore_ || !e ? 0 : e->state;
}

bool GearInput::IsTriggered(int32_t code) { return (GetState(code) & GEAR_INPUT_STATE_TRIGGER_BIT) != 0; }

int32_t GearInput::GetHoldTime(int32_t code) {
    const Entry* e = Find(code);
    if (ignore_ || !e || e->state == 0) return 0;
    return lastUpdate_ - e->pressTime;
}

HRESULT GearInput::SetState(int32_t code, int32_t state) {
    auto it = codes_.find(code);
    if (it != codes_.end()) it->second.state = state;
    if (state != 0) quiet_ = false;
    return S_OK;
}

void GearInput::Update(bool active) {
    auto counter = GearFindService<IGCounter>(IID_IGCounter);
    const int32_t now = counter.Get() ? counter->GetTime() : static_cast<int32_t>(plat::CurrentClock().NowMs());
    anyPressed_ = anyActivity_ = ignore_ = false;
    if (!active) lastInactive_ = now;
    lastUpdate_ = now;
    const bool readable = now - lastInactive_ >= 200;

    auto mouse = GearFindService<IGMouse>(IID_IGMouse);
    prevMousePos_ = mousePos_;
    if (mouse.Get()) mousePos_ = *mouse->GetPos();
    mouseMoved_ = !(prevMousePos_ == mousePos_);

    // Each key is read once per update, however many codes it serves.
    std::array<int8_t, 256> reading;
    reading.fill(-1);
    auto read = [&](int32_t k) -> bool {
        if (k < 0 || k > 255) return false;
        int8_t& r = reading[static_cast<size_t>(k)];
        if (r >= 0) return r != 0;
        bool down = false;
        if (!readable && !IsPointerKey(k)) {
            plat::GetAsyncKeyState(k);  // drops a press latched while we could not look
        } else if (k == 1 || k == 2 || k == 4) {
            // The pointer's presses come only from our own window, so the click that brings
            // it to the front counts, as it does on a button.
            const int button = k == 1 ? 0 : k == 2 ? 1 : 2;
            // An up event in this frame counts: a click between two updates is a press.
            down = mouse.Get() && (mouse->GetButton(button) & (0x1 | 0x2 | 0x8)) != 0;
        } else if (k == GEAR_INPUT_WHEEL_UP) {
            down = mouse.Get() && mouse->GetWheel() > 0;
        } else if (k == GEAR_INPUT_WHEEL_DOWN) {
            down = mouse.Get() && mouse->GetWheel() < 0;
        } else {
            down = (plat::GetAsyncKeyState(k) & 0x8001) != 0;
        }
        r = down ? 1 : 0;
        return down;
    };

    // Every bound key is read, whatever the codes then need: a press latched while the
    // window could not look is dropped for each of them.
    bool anyDown = false;
    const bool sameBindings = boundKeysKnown_;
    const std::vector<int32_t>& bound = BoundKeys();
    // The keys were all read since the table last changed, and none is held: each would
    // read up again and clear nothing. The pointer's alone are read then.
    const plat::KeyStateTable& table = plat::CurrentPlatform().Keys();
    const bool keysUp = sameBindings && &table == keysTable_ && table.Changes() == keysReadAt_ && !table.AnyDown();
    const size_t reads = keysUp ? pointerKeys_ : bound.size();
    for (size_t i = 0; i < reads; ++i) anyDown = read(bound[i]) || anyDown;
    keysTable_ = &table;
    keysReadAt_ = table.Changes();
    // Most frames nobody touches anything: the codes' states stay 0 without a visit to each.
    if (!anyDown && quiet_) return;
    quiet_ = true;
    for (auto& [code, e] : codes_) {
        bool down = false;
        for (int32_t k : e.keys) {
            if (!IsReadableKey(k)) continue;
            if (read(k)) down = true;
        }
        if (down) anyActivity_ = true;
        if (down && e.wasDown) {
            e.state = GEAR_INPUT_STATE_HELD;
            const uint32_t elapsed = static_cast<uint32_t>(now - e.pressTime);
            const uint32_t delay = static_cast<uint32_t>(repeatDelay_), interval = static_cast<uint32_t>(repeatInterval_);
            if (e.repeat) {
                if (e.repeatCount > 0 && elapsed > static_cast<uint32_t>(e.repeatCount) * interval + delay) {
                    e.state = GEAR_INPUT_STATE_REPEAT;
                    e.repeatCount = interval ? static_cast<int32_t>((elapsed - delay) / interval + 1) : e.repeatCount + 1;
                } else if (e.repeatCount == 0 && elapsed > delay) {
                    e.state = GEAR_INPUT_STATE_REPEAT;
                    e.repeatCount = 1;
                }
            }
        } else if (!down && e.wasDown) {
            e.state = GEAR_INPUT_STATE_RELEASED;
            e.repeatCount = 0;
            anyActivity_ = true;
        } else if (down) {
            e.state = GEAR_INPUT_STATE_PRESSED;
            e.pressTime = now;
            e.repeatCount = 0;
            anyPressed_ = true;
        } else {
            e.state = 0;
        }
        e.wasDown = down;
        if (down || e.state != 0) quiet_ = false;
    }
}
