// The pieces the game's message window is built from: the name plate above it, the four
// buttons on its frame, the small toolbars that slide in while auto-play runs or the
// backlog replays voices, and the turning mark that waits for a click at the end of the
// text. Each is a sprite of the job tree, stepped once a frame, and reads the scenario
// player's trees through the application. Main thread only.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"
#include "engine/image/i_bg.h"
#include "engine/registry/counter.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/stage/sc_node_read.h"
#include "engine/text/text_sprite.h"
#include "engine/widget/sc_window.h"
#include "engine/widget/ui_button.h"

// The name plate: its frame fades in over 400 ms ("open") and out over 100 ms ("close").
class AVG_NameWindow final : public GearScWindow {
public:
    static constexpr int kOpenMs = 400;
    static constexpr int kCloseMs = 100;

    AVG_NameWindow();
    ~AVG_NameWindow() override;

    // The plate shows that cell of the picture and takes its size.
    void SetFrame(IGBg* picture, int cell);
    // The name text, drawn above the frame at (x, y) inside the plate.
    void AttachText(ref_ptr<GearTextSprite> text, int x, int y);
    void Open();
    void Close();
    bool IsOpen() const { return open_; }
    // Only the frame follows these: the plate and its text keep their own visibility,
    // and the alpha is the frame's while the plate is open.
    void SetVisible(bool visible) override;
    void SetAlpha(uint8_t alpha) override;
    void OnEffectStep(int elapsedMs) override;
    GearFrameDue FrameDue() override { return IsEffectRunning() ? GearFrameDue::EveryFrame() : GearFrameDue::None(); }

    GearSpriteBg* Frame() { return frame_.Get(); }

private:
    void ClipToFrame();

    bool open_ = false;
    ref_ptr<GearSpriteBg> frame_;
    ref_ptr<GearTextSprite> text_;
    int textX_ = 0, textY_ = 0;
    uint8_t frameAlpha_ = 200;
};

// A push button on a picture's first "%parts" rectangle with the six state cells the
// message window's buttons and toolbars share.
class AvgPushButton : public GearBasicButton {
public:
    explicit AvgPushButton(IGBg* picture);
    // It follows the pointer and the keys.
    GearFrameDue FrameDue() override {
        return GearIsExactly<AvgPushButton>(this) ? GearFrameDue::None() : GearFrameDue::EveryFrame();
    }
};

// One of the four buttons on the window frame: 0 system menu, 1 auto-play, 2 skip,
// 3 backlog. It disables itself while the backlog replays voices or the player skips to
// the next choice, and by its own rule (auto-play running, unread text with read-only
// skipping, no page to go back to).
class AVG_TextWindowMenuBtn final : public AvgPushButton {
public:
    AVG_TextWindowMenuBtn(int index, IGBg* picture);
    ~AVG_TextWindowMenuBtn() override;

    // On the button's face, not on the button.
    void SetVisible(bool visible) override;
    void SetAlpha(uint8_t alpha) override;
    void UpdateAppearance() override;
    // It follows the pointer, the keys and the player's state.
    GearFrameDue FrameDue() override { return GearFrameDue::None(); }

    int Index() const { return index_; }

private:
    int index_;
    ref_ptr<IGCDBDataLong> autoPlay_;
    ref_ptr<IGCDBDataLong> replaying_;
    ScRemembered<bool> skippable_;  // the skip button: skipping all, or a page already read
};

// A toolbar of up to four buttons over a background picture whose "%btn" entries place
// and name them. Shown it queues the names of pressed buttons, oldest first; shown with
// animation it slides in from the right over 160 ms and out over 120 ms.
class AVG_TextwinToolbar final : public GearSprite {
public:
    enum State { kShown = 0, kHidden = 1 };
    static constexpr int kShowMs = 160;
    static constexpr int kHideMs = 120;

    AVG_TextwinToolbar(IGBg* picture, int count);
    ~AVG_TextwinToolbar() override;

    void Show(bool animate);
    void Hide();
    // The phase of the show or hide, beside the sprite's own state.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    int GetState() const { return timer_.GetPhase(); }
#pragma GCC diagnostic pop
    // The oldest pressed name, removed; "" when none is left.
    std::string PopPressed();
    void SetButtonEnabled(unsigned index, bool enabled);
    void Step() override;
    // Sliding in or out: every frame.
    GearFrameDue FrameDue() override;

    GearSpriteBg* Background() { return background_.Get(); }
    GearBasicButton* Button(size_t index) { return buttons_[index].Get(); }
    const std::vector<std::string>& ButtonNames() const { return names_; }

private:
    void Slide(int t, int length, bool showing);

    ref_ptr<GearSpriteBg> background_;
    std::vector<ref_ptr<GearBasicButton>> buttons_;
    std::vector<std::string> names_;
    std::deque<std::string> pressed_;
    GearTimeCounter timer_;
    int startX_ = 0, endX_ = 0;
    bool animate_ = false;
};

// The click-wait mark: a picture that keeps turning about its vertical axis, each
// half-turn between 200 and 1400 ms long, with an additive glow that swells and fades
// within it.
class AvgWaitCursor final : public GearSprite {
public:
    AvgWaitCursor();
    ~AvgWaitCursor() override;
    void Step() override;
    // Shown, it turns steadily: a frame for each picture the screen takes; its next
    // half-turn begins at a time of its own.
    GearFrameDue FrameDue() override;

    // Length of the current half-turn in ms; -1 until the next step works it out.
    int HalfTurnMs() const { return halfTurn_; }
    GearSpriteBg* Face() { return face_.Get(); }
    GearSpriteBg* Glow() { return glow_.Get(); }

private:
    ref_ptr<GearSpriteBg> face_, glow_;
    GearTimeCounter turn_;
    GearTimeCounter clock_;
    int halfTurn_ = -1;
    int pattern_ = 0;  // the face both sprites show
};
