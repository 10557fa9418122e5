// AVG_TextWindow: the game's message window. A frame at the bottom of the screen with
// the page text, the speaker's name on a plate above it, four buttons on the frame
// (system menu, auto-play, skip, backlog) that post their requests, the click-wait mark
// at the end of the text, a stop toolbar while auto-play runs and a four-button toolbar
// while the backlog replays voices. The speaker (or, in the second frame design, the
// viewpoint) picks the text styles; the player's settings give the window's alpha and,
// through the styles the director registers, its font.
//
// Everything is placed by the layer rectangles of "pic/parts/frame/textframe.pgx"; a
// layer missing there places its part at the top-left corner with no size. Scenario
// text reaches the texts only through AppendScenarioText. Main thread only.
#pragma once
#include <array>
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/stage/sc_node_read.h"
#include "engine/stage/sc_text_window.h"
#include "engine/text/text_sprite.h"
#include "game/shell/message_window_parts.h"

class AvgDirector;

class AVG_TextWindow final : public GearScTextWindow {
public:
    static constexpr int kCharIntervalMs = 50;
    static constexpr int kCharFadeMs = 250;

    explicit AVG_TextWindow(AvgDirector* director);
    ~AVG_TextWindow() override;

    void SetName(const char* name, const char* trueName) override;
    void SetText(const char* text) override;
    void ClearText() override;
    void ShowWaitCursor(bool show) override;
    bool IsWaitCursorShown() override { return waitCursorShown_; }
    bool IsTextInside() override;
    bool IsNameInside() override;
    void OnEffectStep(int elapsedMs) override;
    // Otherwise it follows the player's state and its buttons: its toolbars and mark move
    // on their own.
    GearFrameDue FrameDue() override { return IsEffectRunning() ? GearFrameDue::EveryFrame() : GearFrameDue::None(); }

    // Both texts take the styles the speaker table gives this true name.
    void ChooseSpeakerFonts(const std::string& key);
    // Re-reads the window alpha and the font settings; a changed font draws the shown
    // page again at once.
    void ApplyFontSetting();
    void ApplyWindowAlpha();

    // The page text shown since the last clear, as the scenario gave it.
    std::string ShownText() const { return textCleared_ ? std::string() : lastText_; }
    // For the backlog screen and tests.
    GearTextSprite* PageText() { return text_.Get(); }
    GearTextSprite* NameText() { return name_.Get(); }
    AVG_NameWindow* NamePlate() { return namePlate_.Get(); }
    GearSpriteBg* FrameSprite() { return frame_.Get(); }
    int FrameType() const { return frameType_; }
    AVG_TextWindowMenuBtn* Button(int index) { return buttons_[index].Get(); }
    AVG_TextwinToolbar* AutoPlayToolbar() { return autoToolbar_.Get(); }
    AVG_TextwinToolbar* ReplayToolbar() { return replayToolbar_.Get(); }
    AvgWaitCursor* WaitCursor() { return waitCursor_.Get(); }

private:
    IGCDBNode* Viewpoint();
    void StepToolbars();
    void PostPressedButton();

    [[maybe_unused]] AvgDirector* director_;
    ref_ptr<GearTextSprite> name_;
    ref_ptr<GearTextSprite> text_;
    ref_ptr<AVG_NameWindow> namePlate_;
    ref_ptr<GearSpriteBg> frame_;
    int frameType_ = 0;
    // The settings and flags each frame looks at.
    struct Reads {
        ScRemembered<int32_t> frameType, windowHide, autoPlay, replaying, prev, next, voice;
    } reads_;
    ref_ptr<IGCDBNode> viewpoint_;
    std::array<ref_ptr<AVG_TextWindowMenuBtn>, 4> buttons_;
    ref_ptr<AVG_TextwinToolbar> autoToolbar_;
    ref_ptr<AVG_TextwinToolbar> replayToolbar_;
    ref_ptr<AvgWaitCursor> waitCursor_;
    bool waitCursorShown_ = false;
    ref_ptr<GearSpriteBg> base_;
    std::string fontName_;
    int sizeAdjustment_ = 0;
    // The text shown since the last clear (kept through ClearText until the next text
    // comes), the last true name and name; whether each was cleared since it was given.
    std::string lastText_, lastTrueName_, lastName_;
    bool textCleared_ = false;
    bool nameCleared_ = false;
};
