// Small pieces the game's framed windows share: rectangle sizes, layer rectangles that
// read as empty when the picture lacks them, and the root job's frame loop.
#pragma once
#include <functional>
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/image/bg_info.h"
#include "engine/widget/sc_window.h"

inline int RectWidth(const RECT& r) { return r.right - r.left; }
inline int RectHeight(const RECT& r) { return r.bottom - r.top; }

// Entry 0 of the picture's layer; {0, 0, 0, 0} without the picture or the layer, so a
// window missing a part of its picture lays itself out from the origin.
RECT WindowLayerRect(IGBg* picture, const char* layer);
// The picture's whole rectangle; empty without one.
RECT WindowPictureRect(IGBg* picture);

// Runs frames of the current application while more() holds; stops at once when the
// application is quitting, so no wait outlives its program.
void RunFramesWhile(const std::function<bool()>& more);

class GearBasicButton;
class GearSpriteParts;
class GearTextSprite;

// Lays the text out at its own size, or wrapped onto more lines at width (margins
// included) when it would be wider.
void LayoutTextWithin(GearTextSprite* text, int width);

// A framed question: the text rendered with fonts (margins 5, sized to the text) and
// drawn at the "%text" place of the picture stretched through its "%zoom" layer. The
// frame is as wide as the picture or the text with the picture's side margins, and as
// tall as the text with the picture's top and bottom margins plus extraHeight.
struct QuestionFrame {
    ref_ptr<IGBg> picture;  // empty without the base picture
    int width = 0, height = 0;
    // Where a "%<name>" place of the base picture lands: it keeps its distance from the
    // frame's bottom-right corner.
    POINT Place(const char* layer) const;

    ref_ptr<IGBg> base;
    RECT whole{0, 0, 0, 0};
};
QuestionFrame BuildQuestionFrame(const char* basePicture, const std::string& text, const GearTextFontSet& fonts,
                                 int extraHeight, bool quiet = false);

// A push button (turns on at the press) drawn by face, found by the arrow keys by
// position.
ref_ptr<GearBasicButton> MakePushButton(GearSpriteParts* face);

// Starts the window's effect and runs frames until it has ended; afterEach, when given,
// after every frame.
void RunWindowEffect(GearScWindow* window, const char* name, const std::function<void()>& afterEach = {});
// A question's whole life: hung under the root job at key, hidden for one frame (it
// builds itself when attached), placed at position or centred on the 800 x 600 screen,
// shown with "open", kept while waiting() holds, closed with "close" and taken down.
// afterEach, when given, runs after every frame from the opening on.
void RunQuestionWindow(GearScWindow* window, int key, const POINT* position, const std::function<bool()>& waiting,
                       const std::function<void()>& afterEach = {});

// Keys pressed at a question are the question's, yet the page under it reads them and posts
// their requests (Escape the system menu, Space the window hide), which would act once the
// question is gone. Told after each frame of a question, this drops a request posted in a
// frame in which the game's keys or buttons were pressed; what else was posted meanwhile
// (a choice on the menu bar, whose keys and clicks are the bar's) waits for the run, as
// every request does, also when a later key's request took its place.
class QuestionKeyRequests {
public:
    void AfterFrame();

private:
    std::string before_;  // the request waiting after the last frame, "" for none
};
// A question run by RunQuestionWindow stands (nested ones too).
bool QuestionStands();

// The windows' fades, for OnEffectStep at t ms of the effect. Eases the alpha in over
// durationMs (fast, then slowing) and ends the effect after it; true once ended.
bool StepWindowFadeIn(GearScWindow* window, int t, int durationMs);
// Blocked; holds the alpha until holdMs, then eases it out (slow, then fast) until endMs
// and ends the effect.
void StepWindowFadeOut(GearScWindow* window, int t, int holdMs, int endMs);
