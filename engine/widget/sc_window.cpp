/*
 * Runs a window's named effect frame by frame. StartEffect sets the name, Step starts the effect
 * timer on the first running frame and calls OnEffectStep on every frame, and ResetEffect ends the
 * effect.
 */
#include "engine/widget/sc_window.h"

#include "engine/base/diagnostics.h"
#include "engine/font/font_maker.h"

GearScWindow::GearScWindow() { SetFlags(GEAR_JOB_DRAW | GEAR_JOB_INPUT | GEAR_JOB_NO_FOCUS); }

HRESULT GearScWindow::StartEffect(const char* name) {
    // A running effect is reported but still replaced.
    if (IsEffectRunning()) g_gearErrorMessage.Show("%s", GearSjis("エフェクトの終了を待つ必要があります").c_str());
    effectName_ = name ? name : "";
    effectDone_ = false;
    return S_OK;
}

void GearScWindow::Step() {
    if (!IsEffectRunning())
        effectTimer_.Set(0, 0);
    else if (effectTimer_.GetPhase() == 0)
        effectTimer_.Set(0, 1);  // the effect's first frame
    // Called even when no effect runs, with the idle timer's time.
    OnEffectStep(effectTimer_.GetTime());
}

// The base ends any effect on its first frame.
void GearScWindow::OnEffectStep(int) { ResetEffect(); }

void GearScWindow::ResetEffect() {
    effectDone_ = false;
    effectName_.clear();
    effectTimer_.Set(0, 0);
}

namespace {
// Converted once: every text sprite starts from a font set.
const std::string& DefaultFace() {
    static const std::string face = GearSjis("ＭＳ Ｐ明朝");
    return face;
}
}  // namespace

GearTextFontSet::GearTextFontSet()
    : mainStyle(GUID_GearFontStyleDefault),
      secondStyle(GUID_GearFontStyleSmall),
      mainFace(DefaultFace()),
      secondFace(DefaultFace()) {}
