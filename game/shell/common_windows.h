// The game's message box and yes/no question: framed windows hung straight under the
// root job with a high key, so they are drawn over everything and nothing below them is
// hit-tested. Each is shown by one blocking call that runs frames until it has closed.
// The message box closes after its time-out or at any key or button and lets posted
// scenario requests run while it waits; the question answers no to Escape and the right
// button, and no wins when both buttons are on.
#pragma once
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/registry/counter.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/text/text_sprite.h"
#include "engine/widget/sc_window.h"
#include "engine/widget/ui_button.h"

struct POINT;

class AvgCommonMsgBox : public GearScWindow {
public:
    AvgCommonMsgBox();
    ~AvgCommonMsgBox() override;

    // Shows text (markup, Shift-JIS) centred 40 pixels above the screen's middle under the
    // root job at rootKey and returns when it has closed. Mode 0 (no button) is the only
    // mode; a time-out of 0 waits for input alone. Requests posted meanwhile run; one that
    // ends the run closes the box at once and leaves "return" pending for the wait below.
    static void Show(const char* text, int mode, int timeoutMs, int rootKey);

    // Long texts wrap at 700 pixels.
    void SetText(const char* text);
    // Frames the text: the small frame when the text is smaller than the large frame's
    // fixed border. The box takes the frame's size.
    void SetButtons(int mode);
    void SetTimeout(int ms) { timeoutMs_ = ms; }
    // Its time is up, or any input went down in this frame.
    bool IsFinished();

    void OnAttach() override;
    void OnEffectStep(int elapsedMs) override;

    // The picture that framed it ("cmn_window" or "cmn_window2"), for tests.
    const std::string& FrameName() const { return frameName_; }
    const std::string& Text() const { return textMarkup_; }
    GearTextSprite* TextSprite() { return text_.Get(); }

private:
    ref_ptr<GearSpriteBg> frame_;
    ref_ptr<GearTextSprite> text_;
    int timeoutMs_ = 0;
    GearTimeCounter timer_;
    std::string frameName_;
    std::string textMarkup_;
};

class AvgCommonYesNo : public GearScWindow {
public:
    // initialFocus: 0 the no button, 1 the yes button, -1 none.
    AvgCommonYesNo(const char* text, int initialFocus);
    ~AvgCommonYesNo() override;

    // Shows the question (markup, Shift-JIS) under the root job at rootKey, centred or
    // at position, and returns true when the player chose yes.
    static bool Ask(const char* text, int initialFocus, int rootKey, const POINT* position);

    void OnAttach() override;
    void OnEffectStep(int elapsedMs) override;

    // -1 while undecided, 1 yes, 0 no.
    int Answer() const { return answer_; }
    const std::string& Text() const { return text_; }
    GearBasicButton* YesButton() { return yes_.Get(); }
    GearBasicButton* NoButton() { return no_.Get(); }

private:
    ref_ptr<GearSpriteBg> frame_;
    ref_ptr<GearBasicButton> yes_;
    ref_ptr<GearBasicButton> no_;
    std::string text_;
    int initialFocus_ = -1;
    int answer_ = -1;
    GUID mainStyle_;
    GUID rubyStyle_;
};
