/*
 * Parts shared by the game's question windows. They read rectangles from a picture's named layers,
 * lay out text within a width, and step the current application's frames while a test holds. They
 * also build a nine-slice frame around rendered text, make push buttons, and run a window through
 * its open, wait and close steps while counting standing questions. The rest replaces a pending
 * request when a key is pressed and steps a window's alpha fades. RunQuestionWindow builds on
 * RunWindowEffect and RunFramesWhile; the counter it keeps is what QuestionStands reads.
 */
#include "game/shell/window_parts.h"

#include <algorithm>

#include "engine/app/i_app.h"
#include "engine/image/bg.h"
#include "engine/job/input_devices.h"
#include "engine/job/root_job.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_player.h"
#include "engine/text/text_sprite.h"
#include "engine/widget/ui_button.h"
#include "game/shell/app_class.h"
#include "game/shell/font_styles.h"
#include "game/shell/game_menubar.h"

// A null picture or a failed layer lookup gives the all-zero rectangle.
RECT WindowLayerRect(IGBg* picture, const char* layer) {
    RECT r{0, 0, 0, 0};
    if (picture && FAILED(GetBgLayerRect(picture, layer, 0, &r))) r = RECT{0, 0, 0, 0};
    return r;
}

RECT WindowPictureRect(IGBg* picture) { return picture ? *picture->GetRect() : RECT{0, 0, 0, 0}; }

// The text is first laid out at its natural width. Only when that is wider than width is the width
// fixed, with the height alone sized automatically, so the text wraps onto more lines.
void LayoutTextWithin(GearTextSprite* text, int width) {
    text->SetAutoSize(true, true);
    text->Layout();
    if (text->GetSize()[0] <= width) return;
    text->SetSize(width, text->GetSize()[1]);
    text->SetAutoSize(false, true);
    text->Layout();
}

// It also stops when there is no current application, so the loop cannot spin without frames.
void RunFramesWhile(const std::function<bool()>& more) {
    while (more()) {
        IGApp* app = GearGetCurrentApp();
        if (!app) return;
        app->FrameStep();
    }
}

// Shifts a layer by how far the frame grew past the base picture. With whole.right=300, width=360
// and a layer whose left is 250, x is 310.
POINT QuestionFrame::Place(const char* layer) const {
    const RECT r = WindowLayerRect(base.Peek(), layer);
    return POINT{r.left + width - whole.right, r.top + height - whole.bottom};
}

// The text is rendered first so its size can set the frame's size.
QuestionFrame BuildQuestionFrame(const char* basePicture, const std::string& text, const GearTextFontSet& fonts,
                                 int extraHeight, bool quiet) {
    QuestionFrame frame;
    ref_ptr<GearTextSprite> sprite(new GearTextSprite());
    sprite->SetFont(fonts);
    sprite->SetMargin(5, 5, 5, 5);
    sprite->SetAutoSize(true, true);
    sprite->AddMarkup(text.c_str());
    sprite->Layout();
    ref_ptr<IGBg> rendered;
    sprite->RenderToBg(reinterpret_cast<IGBg**>(rendered.Receive()));
    const RECT textArea = WindowPictureRect(rendered.Get());
    const int tw = RectWidth(textArea), th = RectHeight(textArea);

    frame.base = LoadGamePicture(basePicture, quiet);
    frame.whole = WindowPictureRect(frame.base.Get());
    const RECT t = WindowLayerRect(frame.base.Get(), "%text");
    const RECT z = WindowLayerRect(frame.base.Get(), "%zoom");
    const int sideMargins = RectWidth(frame.whole) - RectWidth(t);
    // Example: a 300-wide base whose %text is 260 wide leaves 40 for the sides, so text 320 wide
    // widens the frame to 360. The frame is never narrower than the base.
    frame.width = std::max(RectWidth(frame.whole), tw + sideMargins);
    frame.height = th + RectHeight(frame.whole) - RectHeight(t) + extraHeight;
    // Without a base picture the sizes are still returned, but no picture is made.
    if (!frame.base.Get()) return frame;
    // %zoom marks the stretched middle: its left and top distances and its distances to the right
    // and bottom edges stay fixed.
    CreateNineSliceBg(frame.base.Get(), nullptr, frame.width, frame.height, z.left, z.top,
                      RectWidth(frame.whole) - z.right, RectHeight(frame.whole) - z.bottom, true, true,
                      reinterpret_cast<IGBg**>(frame.picture.Receive()));
    if (frame.picture.Get() && rendered.Get())
        frame.picture->Blt(rendered.Get(), t.left, t.top, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
    return frame;
}

ref_ptr<GearBasicButton> MakePushButton(GearSpriteParts* face) {
    ref_ptr<GearBasicButton> button(new GearBasicButton(face, GEAR_BUTTON_PUSH, false));
    const GearUINavigation byPosition{-1, -1, -1, -1, 0};
    button->SetNavigation(&byPosition);
    return button;
}

void RunWindowEffect(GearScWindow* window, const char* name, const std::function<void()>& afterEach) {
    window->StartEffect(name);
    // afterEach runs on each pass before the effect is checked.
    RunFramesWhile([&] {
        if (afterEach) afterEach();
        return window->IsEffectRunning();
    });
}

namespace {
// The count of question windows now running, nested ones included.
int g_questionsStanding = 0;
}  // namespace

bool QuestionStands() { return g_questionsStanding > 0; }

void RunQuestionWindow(GearScWindow* window, int key, const POINT* position, const std::function<bool()>& waiting,
                       const std::function<void()>& afterEach) {
    // The guard lowers the count on every way out of the function.
    struct Standing {
        Standing() { ++g_questionsStanding; }
        ~Standing() { --g_questionsStanding; }
    } standing;
    if (auto root = GearFindService<GearRootJob>(IID_GearRootJob); root.Get()) root->AddChild(window, key);
    window->SetVisible(false);
    // The window stays hidden for one frame step before its size is read for placing.
    if (IGApp* app = GearGetCurrentApp()) app->FrameStep();
    if (position) window->SetPosition(position->x, position->y, 0);
    else window->SetPosition((800 - window->GetSize()[0]) / 2, (600 - window->GetSize()[1]) / 2, 0);
    window->SetVisible(true);
    RunWindowEffect(window, "open", afterEach);
    RunFramesWhile([&] {
        if (afterEach) afterEach();
        return waiting();
    });
    RunWindowEffect(window, "close", afterEach);
    window->Detach();
}

// A new, non-empty pending request that differs from the one seen last frame, arriving while a key
// is pressed, is dropped. If the menu bar's last request is the one that was waiting before, it is
// posted again. That return skips updating before_, so the older request stays the one remembered.
void QuestionKeyRequests::AfterFrame() {
    IGScPlayer* player = GetScPlayer();
    const char* pending = player ? player->GetPendingRequest() : nullptr;
    const std::string now = pending ? pending : "";
    auto input = GearFindService<IGInput>(IID_IGInput);
    if (!now.empty() && now != before_ && input.Get() && input->AnyPressed()) {
        player->ClearPendingRequest();
        // The key's request replaced the one waiting: a choice on the bar waits again.
        const AVGMenubar* bar = GetGameMenubar();
        if (bar && !before_.empty() && bar->LastRequest().name == before_)
            player->PostRequest(before_.c_str(), bar->LastRequest().parameter.c_str());
        return;
    }
    before_ = now;
}

// k runs from -1 at t=0 to 0 at t=durationMs, so alpha eases from 0 to 255. At half the duration,
// k=-0.5 gives 191. At the end the alpha is set to exactly 255, the effect is reset and the answer
// is true.
bool StepWindowFadeIn(GearScWindow* window, int t, int durationMs) {
    if (t >= durationMs) {
        window->SetAlpha(255);
        window->ResetEffect();
        return true;
    }
    const float k = static_cast<float>(t - durationMs) / static_cast<float>(durationMs);
    window->SetAlpha(static_cast<uint8_t>(static_cast<int>(255.0f * (1.0f - k * k))));
    return false;
}

// The window is blocked on every step. Before holdMs the alpha is left as it is. Between holdMs
// and endMs it eases from 255 to 0: with a hold of 200 and an end of 600, t=400 gives k=-0.5 and
// an alpha of 63.
void StepWindowFadeOut(GearScWindow* window, int t, int holdMs, int endMs) {
    window->SetBlocked(true);
    if (t >= endMs) {
        window->SetAlpha(0);
        window->ResetEffect();
    } else if (t >= holdMs) {
        const float k = static_cast<float>(t - endMs) / static_cast<float>(endMs - holdMs);
        window->SetAlpha(static_cast<uint8_t>(static_cast<int>(255.0f * k * k)));
    }
}
