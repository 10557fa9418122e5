// The keyboard and mouse-button state as the engine polls it: a key reads as down while
// it is held, and once more as "pressed since the last read" after a press that came and
// went between two reads, so a short tap is never lost.
#pragma once
#include <array>
#include <cstdint>

namespace plat {

// Virtual-key codes the backends produce (the classic numbers, kept because bindings store them).
namespace vk {
inline constexpr int kLButton = 1, kRButton = 2, kMButton = 4;
inline constexpr int kBack = 8, kTab = 9, kReturn = 13, kShift = 16, kControl = 17, kMenu = 18, kPause = 19,
                     kCapital = 20, kEscape = 27, kSpace = 32, kPrior = 33, kNext = 34, kEnd = 35, kHome = 36,
                     kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kSnapshot = 44, kInsert = 45, kDelete = 46;
inline constexpr int kNumpad0 = 96, kMultiply = 106, kAdd = 107, kSubtract = 109, kDecimal = 110, kDivide = 111;
inline constexpr int kF1 = 112, kF4 = 115, kF10 = 121, kF24 = 135;
inline constexpr int kNumLock = 144, kScroll = 145;
inline constexpr int kLShift = 160, kRShift = 161, kLControl = 162, kRControl = 163, kLMenu = 164, kRMenu = 165;
inline constexpr int kOemMinus = 189;
}  // namespace vk

class KeyStateTable {
public:
    void SetDown(int vk, bool down) {
        if (vk < 0 || vk > 255) return;
        ++changes_;
        if (down && !down_[vk]) pressed_[vk] = true;
        if (down != down_[vk]) held_ += down ? 1 : -1;
        down_[vk] = down;
        if (!down) swallowed_[vk] = false;
    }
    // The key's press went to something else (an accelerator's command): the engine reads
    // it neither as pressed nor as held until the key is released, also when the held key
    // repeats after the window had lost the keyboard meanwhile.
    void Swallow(int vk) {
        if (vk < 0 || vk > 255) return;
        ++changes_;
        pressed_[vk] = false;
        swallowed_[vk] = down_[vk];
    }
    bool IsDown(int vk) const { return vk >= 0 && vk <= 255 && down_[vk]; }
    bool AnyDown() const { return held_ > 0; }
    // Moves whenever what a Read of some key would answer may have changed: a reader that
    // saw every key it wants up, and this number unchanged since, knows they still are.
    uint64_t Changes() const { return changes_; }
    // 0x8000 while down, bit 0 when a press happened since the last read (which clears it).
    uint16_t Read(int vk) {
        if (vk < 0 || vk > 255) return 0;
        if (pressed_[vk]) ++changes_;
        if (swallowed_[vk]) {
            pressed_[vk] = false;
            return 0;
        }
        uint16_t v = static_cast<uint16_t>((down_[vk] ? 0x8000 : 0) | (pressed_[vk] ? 1 : 0));
        pressed_[vk] = false;
        return v;
    }
    // Focus went elsewhere: nothing is held any more (presses already latched stay, and
    // swallowed keys stay so until their release is seen).
    void ReleaseAll() {
        ++changes_;
        down_.fill(false);
        held_ = 0;
    }

private:
    std::array<bool, 256> down_{};
    std::array<bool, 256> pressed_{};
    std::array<bool, 256> swallowed_{};
    // The frame asks whether any key is held every time: a count, not a scan of the table.
    int held_ = 0;
    uint64_t changes_ = 0;
};

}  // namespace plat
