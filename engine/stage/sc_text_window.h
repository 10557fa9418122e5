// The message window, as the director drives it; the game supplies the concrete window
// (and its backlog replay a second one). The director keeps one under its stage at key
// 100 and, for each page with text:
//   SetName(name, trueName), SetText(text), StartEffect("text_effect"); then frame by
//   frame IsEffectRunning() to learn whether the text is still appearing, SetEffectDone()
//   when the player skips the typing; ShowWaitCursor(true) while it waits for the player
//   and ShowWaitCursor(false) when the page ends; ClearText() when the page mode asks
//   that the next page starts in an empty window (otherwise the next text follows on).
// The developer's page check calls SetName, SetText, IsNameInside, IsTextInside and
// ClearText, and reports a name or text that does not fit.
//
// The effect "text_effect" runs while the text is typed out: the window ends it (its
// effect name back to empty) as soon as name and text are wholly shown, and after
// SetEffectDone it shows everything on its next frame and ends it. "open" and "close" are
// the window's own business; the director does not need them to animate. Effects are
// GearScWindow's: one at a time, stepped every frame with the time since they began.
#pragma once
#include "engine/widget/sc_window.h"

class GearScTextWindow : public GearScWindow {
public:
    // The speaker's name shown (empty for narration) and the identity behind a shown
    // alias (may be empty); replaces the previous name. The sprite's own name keeps its
    // setter in the base.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
    virtual void SetName(const char* name, const char* trueName) = 0;
#pragma GCC diagnostic pop
    // Appends markup text for timed display; what was shown before stays.
    virtual void SetText(const char* text) = 0;
    // Removes the shown name and text.
    virtual void ClearText() = 0;
    // Shows or hides the click-wait mark; IsWaitCursorShown answers the last value given.
    virtual void ShowWaitCursor(bool show) = 0;
    virtual bool IsWaitCursorShown() = 0;
    // Lays the current text (name) out and answers whether it fits its area.
    virtual bool IsTextInside() = 0;
    virtual bool IsNameInside() = 0;
};
