// Short framed notices at the upper right edge of the screen ("オートセーブしました。"
// and the like): each fades in, stays its display time, then slides up and out; several
// stack downwards, oldest on top, and only the oldest leaves. The application makes one
// AvgPopupMng at start, keeps it under the root job (key 0) and publishes it; each
// notice is a child of the root job under the poster's key. Main thread only.
#pragma once
#include <string>
#include <vector>

#include "engine/base/ref_ptr.h"
#include "engine/registry/counter.h"
#include "engine/sprite/sprite.h"

class GearSpriteBg;
class GearTextSprite;

inline constexpr GUID IID_AvgPopupMng = MakeGUID("{723CAB96-675A-4DDF-AB9C-59B5FCB839CE}");

class AvgPopupWindow final : public GearSprite {
public:
    // The notice's states: the phase of its state timer.
    enum State { kNew = 0, kAppearing = 1, kShown = 2, kLeaving = 3, kGone = 4, kMoving = 5 };

    AvgPopupWindow(const std::string& text, int displayMs);
    ~AvgPopupWindow() override;

    void Step() override;
    // Slides up from where it is until 10 pixels above the top edge.
    void StartLeave();

    const std::string& Text() const { return textMarkup_; }
    // The phase and the goal of the slide, beside the sprite's own state and target.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    int GetState() const { return timer_.GetPhase(); }
    int GetTarget() const { return targetY_; }
#pragma GCC diagnostic pop
    void SetState(int state) { timer_.Set(0, state); }
    bool IsExpired() const { return expired_; }
    int Height() const { return height_; }
    int CurrentY() { return static_cast<int>(GetPosition()[1]); }
    int LeftOffset() const { return leftOffset_; }
    // Where a move or a first placement goes.
    void SetTarget(int startY, int targetY) {
        startY_ = startY;
        targetY_ = targetY;
    }

private:
    std::string textMarkup_;
    ref_ptr<GearSpriteBg> frame_;
    ref_ptr<GearTextSprite> text_;
    int displayMs_;
    int height_ = 0;
    GearTimeCounter timer_;
    int targetY_ = 0;
    int startY_ = 0;
    int leftOffset_ = 0;
    bool expired_ = false;
};

class AvgPopupMng final : public GearJob {
public:
    // The notices are jobs of their own; the manager lines them up as they come and go.
    GearFrameDue FrameDue() override { return notices_.empty() ? GearFrameDue::None() : GearFrameDue::EveryFrame(); }
    AvgPopupMng() = default;
    ~AvgPopupMng() override;

    // Through the published manager; dropped without one.
    static void PostNotice(const std::string& text, int displayMs, int rootKey);
    void AddNotice(const std::string& text, int displayMs, int rootKey);
    void Step() override;

    const std::vector<ref_ptr<AvgPopupWindow>>& Notices() const { return notices_; }

private:
    std::vector<ref_ptr<AvgPopupWindow>> notices_;  // oldest first
};
