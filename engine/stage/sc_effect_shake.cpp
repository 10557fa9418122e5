/*
 * Runs two effects and the distortion effector behind one of them. Effect_ShakeLayer reads its
 * time and axis settings, remembers the rest positions of its target layers, and each frame
 * offsets either the display's view rectangle or those layers by a sine or edge wave scaled by an
 * eased decay; OnDetach puts everything back. Effect_Yugami creates a GearEffectDistortion under
 * the root job and moves its alpha through phases 1 to 4. The distortion plug-in builds its mesh
 * on its first step, moves the free vertices on circling paths every step, and draws each cell by
 * QuadBlt from the moved points onto the fixed grid.
 */
#include "engine/stage/sc_effect_shake.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/base/random.h"
#include "engine/config/i_cdb_node.h"
#include "engine/display/i_display.h"
#include "engine/fader/ease.h"
#include "engine/job/root_job.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_player.h"
#include "engine/scenario/sc_run_record.h"
#include "engine/scenario/sc_limits.h"
#include "engine/stage/sc_layer.h"
#include "engine/stage/sc_node_read.h"

namespace {

// "%d,%d,%d": the numbers up to the first one missing, each saturated to 32 bits; the
// missing ones 0.
void ScanThree(const std::string& text, int* a, int* b, int* c) {
    // Every output is zeroed first, so an early return leaves the later numbers at 0: "500,200"
    // gives 500, 200, 0.
    int* const out[3] = {a, b, c};
    for (int* v : out) *v = 0;
    const char* p = text.c_str();
    for (size_t i = 0; i < 3; ++i) {
        // The separator must come right after the previous number; a space or any other character
        // ends the scan there.
        if (i > 0 && *p++ != ',') return;
        char* end = nullptr;
        const long long n = std::strtoll(p, &end, 10);
        // No digits at this position means no number here, so this value and the rest stay 0.
        if (end == p) return;
        *out[i] = int(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
        p = end;
    }
}

// One axis of "x" or "y": amplitude in pixels, period and phase in ms.
void ScanAxis(const std::string& text, int* amplitude, int* period, int* phase) {
    // All three numbers are clamped to the scenario limits, so later arithmetic on them stays
    // within int.
    ScanThree(text, amplitude, period, phase);
    *amplitude = std::clamp(*amplitude, -kScPixelsMax, kScPixelsMax);
    *period = std::clamp(*period, -kScDurationMax, kScDurationMax);
    *phase = std::clamp(*phase, -kScDurationMax, kScDurationMax);
}

}  // namespace

std::vector<std::string> Effect_ShakeLayer::Names() const {
    if (target_ == "sc") return {target_};
    if (target_ != "st") return {target_};
    // "st" expands to the ten layers st0 through st9; every other target, "sc" included, is a
    // single name.
    std::vector<std::string> names;
    for (char d = '0'; d <= '9'; ++d) names.push_back(std::string("st") + d);
    return names;
}

void Effect_ShakeLayer::SetParam(IGCDBNode* node, IGCDBNode* page) {
    if (!node) {
        Detach();
        return;
    }
    // "param/time" reads as total, decay and decay curve type.
    ScanThree(ScStringOf(node, "param/time"), &total_, &decay_, &decayType_);
    // Longer than any wait may last; below 0 they keep their meaning.
    total_ = std::min(total_, kScDurationMax);
    decay_ = std::min(decay_, kScDurationMax);
    // A nonzero decay caps the total, so "3000,1000" becomes total 1000. A total of 0 stays 0,
    // since 0 is smaller than the decay.
    if (decay_ != 0) total_ = std::min(total_, decay_);
    // The settings are loaded again and the clock restarted only when sys/lifetime reads 0, or
    // when the shake has no time and has not stepped yet. Otherwise a later call changes nothing
    // except the page flag below.
    if (ScLongOf(node, "sys/lifetime") == 0 || (total_ == 0 && timer_.GetPhase() == 0)) {
        // Only a "shake" command loads the target and the axes; other commands keep the earlier
        // values but still remember rest positions and restart the clock.
        if (ScStringOf(node, "command") == "shake") {
            target_ = ScStringOf(node, "param/target");
            ScanAxis(ScStringOf(node, "param/x"), &amplitude_[0], &period_[0], &phase_[0]);
            ScanAxis(ScStringOf(node, "param/y"), &amplitude_[1], &period_[1], &phase_[1]);
            edge_ = ScIntOf(ScStringOf(node, "param/edge"));
            // A shake with neither an id nor a time lasts 1000 ms, so it ends without being
            // stopped.
            if (ScStringOf(node, "param/id").empty() && total_ == 0) total_ = 1000;
        }
        if (target_ != "sc" && director_)
            for (const std::string& name : Names()) {
                IGScLayer* layer = director_->FindLayer(name.c_str());
                // A layer that already has a remembered rest keeps it, so a restart during a shake
                // does not take the shaken position as the rest.
                if (!layer || remembered_.count(name)) continue;
                const float* p = layer->GetPosition();
                // The rest keeps the layer's x and z but stores y as 0.
                remembered_[name] = Rest{p[0], 0.0f, p[2]};
            }
        // Phase 0 makes the next Step record the run and restart the clock before any movement.
        timer_.Set(0, 0);
    }
    if (page && target_ != "sc" && HasParent()) page->CreateLong("page_setting/scene_fade/dynamic")->SetValue(1);
}

float Effect_ShakeLayer::AxisOffset(int amplitude, int period, int phase, int edge, float s, int t) {
    if (period == 0) return 0.0f;
    const float a = float(amplitude) * s;
    // For example, amplitude 10, period 400 and t 100 give sin(pi/2), so the offset is 10.
    if (edge == 0) return a * std::sin(float(t + phase) * 6.28318f / float(period));
    const int q = period / 4;
    // A period too short for a quarter has no wave to follow: that axis rests.
    if (q == 0) return 0.0f;
    // v gets smaller as edge grows, which makes each quarter almost a straight ramp. Edge 1 gives
    // v ≈ 0.314. Dividing by sin(v) makes every quarter end exactly at a.
    const float v = 1.570795f / (float(edge) * 5.0f);
    const float x = std::sin(v);
    const int u = t + phase;
    // Period 400 gives q 100, so u 250 falls in quarter 2 at f 0.5. A negative u gives a negative
    // k, which the default case turns into 0.
    const int k = (u / q) % 4;
    const float f = float(u % q) / float(q);
    switch (k) {
        case 0: return a * std::sin(f * v) / x;
        case 1: return a * std::sin((1.0f - f) * v) / x;
        case 2: return -(a * std::sin(f * v) / x);
        case 3: return -(a * std::sin((1.0f - f) * v) / x);
        default: return 0.0f;
    }
}

void Effect_ShakeLayer::Step() {
    if (timer_.GetPhase() == 0) {
        GearScNoteRan(target_ == "sc" ? "shake.screen" : target_ == "bg" ? "shake.bg" : "shake.layer");
        if (decay_ != 0) GearScNoteRan("shake.decay");
        // The first Step only records what ran and restarts the clock at phase 1; movement starts
        // on the next frame.
        timer_.Set(0, 1);
        return;
    }
    const int t = timer_.GetTime();
    // s eases from 1 to 0 over decay_ ms along curve decayType_; with no decay the amplitude stays
    // full.
    const float s = decay_ != 0 ? EaseValue(decayType_, decay_, t, 1.0f, 0.0f) : 1.0f;
    float dx = AxisOffset(amplitude_[0], period_[0], phase_[0], edge_, s, t);
    float dy = AxisOffset(amplitude_[1], period_[1], phase_[1], edge_, s, t);
    IGScPlayer* player = director_ ? director_->GetPlayer() : nullptr;
    // While the player has a request in process the offsets are zero, so the target is drawn at
    // rest.
    if (player && player->IsRequestInProcess()) dx = dy = 0.0f;
    if (target_ == "sc") {
        if (auto display = GearFindService<IGDisplay>(IID_IGDisplay); display.Get()) {
            int w = 0, h = 0;
            display->GetScreenMode(&w, &h, nullptr, nullptr);
            // The whole view rectangle moves by the offset and keeps the screen's size.
            const RECT view{int(dx), int(dy), w + int(dx), h + int(dy)};
            display->SetViewRect(&view);
        }
    } else if (director_) {
        for (const std::string& name : Names()) {
            IGScLayer* layer = director_->FindLayer(name.c_str());
            if (!layer) continue;
            auto it = remembered_.find(name);
            // A layer with no remembered rest is shaken around (0, 0).
            const Rest rest = it != remembered_.end() ? it->second : Rest{};
            layer->SetPosition(int(rest.x + dx), int(rest.y + dy), 0);
        }
    }
    // A total of 0 never ends by time; the shake then runs until it is detached.
    if (total_ != 0 && t > total_) Detach();
}

void Effect_ShakeLayer::OnDetach() {
    if (target_ == "sc") {
        if (auto display = GearFindService<IGDisplay>(IID_IGDisplay); display.Get()) {
            int w = 0, h = 0;
            display->GetScreenMode(&w, &h, nullptr, nullptr);
            const RECT view{0, 0, w, h};
            display->SetViewRect(&view);
        }
        return;
    }
    if (!director_) return;
    for (const std::string& name : Names()) {
        IGScLayer* layer = director_->FindLayer(name.c_str());
        if (!layer) continue;
        auto it = remembered_.find(name);
        const Rest rest = it != remembered_.end() ? it->second : Rest{};
        layer->SetPosition(int(rest.x), int(rest.y), 0);
        // The rest is forgotten once it is restored, so the next shake reads the layer's position
        // again.
        if (it != remembered_.end()) remembered_.erase(it);
    }
}

GearEffectDistortion::GearEffectDistortion(int cellWidth, int cellHeight, float radiusRate, float speedRate)
    : plugin_(new DistortionPlugin(cellWidth, cellHeight, radiusRate, speedRate)) {
    // The effector gets the plug-in that this object holds by reference.
    SetPlugin(plugin_.Get());
}

void GearEffectDistortion::DistortionPlugin::Attach(GearSpriteEffector* effector) {
    effector_ = effector;
    if (effector_) effector_->SetEnabled(true);
    // Restarting the clock here makes Move's time count from attachment.
    timer_.Set(0, 0);
}

void GearEffectDistortion::DistortionPlugin::Stop() {
    if (effector_) effector_->SetEnabled(false);
}

void GearEffectDistortion::DistortionPlugin::Build(int w, int h) {
    vertices_.clear();
    // A cell of 0 or less would never end the mesh: one cell of the whole picture instead.
    const int cw = cellWidth_ > 0 ? cellWidth_ : std::max(w, 1);
    const int ch = cellHeight_ > 0 ? cellHeight_ : std::max(h, 1);
    // The real cell size is stored back, so Move's reach uses it too.
    cellWidth_ = cw;
    cellHeight_ = ch;
    // There is one more vertex than cells along each axis, rounded up. Width 810 with cell 100
    // gives 9 cells and 10 columns, and min() clamps the last one to 810.
    columns_ = (w + cw - 1) / cw + 1;
    rows_ = (h + ch - 1) / ch + 1;
    vertices_.reserve(size_t(columns_) * size_t(rows_));
    for (int i = 0; i < rows_; ++i)
        for (int j = 0; j < columns_; ++j) {
            DistortionVertex v;
            v.pinX = j == 0 || j == columns_ - 1;
            v.pinY = i == 0 || i == rows_ - 1;
            v.restX = v.x = std::min(w, j * cw);
            v.restY = v.y = std::min(h, i * ch);
            // Each vertex gets its own random phase and speeds, taken from GearRand() % 100 - 50
            // and scaled by the rates, so its circling is independent of the others.
            v.phase = float(double((GearRand() % 100) - 50) / 10.0 * radiusRate_);
            v.angleSpeed = float(double((GearRand() % 100) - 50) * 0.00020943934 / 10 * radiusRate_);
            v.radiusSpeed = float(double((GearRand() % 100) - 50) * 0.000020943935 / 10 * speedRate_);
            vertices_.push_back(v);
        }
}

void GearEffectDistortion::DistortionPlugin::Move(int t) {
    // The radius swings between 0 and twice a quarter cell: cell 100 gives reach 25, so a radius
    // of 0 to 50 px.
    const float reach = float(cellWidth_ / 4);
    for (DistortionVertex& v : vertices_) {
        v.radius = (std::sin(float(t) * v.radiusSpeed) + 1.0f) * reach;
        const float a = float(t) * v.angleSpeed + v.phase;
        // Pinned border vertices keep their rest coordinate on that axis, so the picture's edges
        // stay in place.
        if (!v.pinX) v.x = int(v.radius * std::sin(a) + float(v.restX));
        if (!v.pinY) v.y = int(v.radius * std::cos(a) + float(v.restY));
    }
}

bool GearEffectDistortion::DistortionPlugin::Step(IGBg* image) {
    // The mesh is built only once, from the size of the image on the first step.
    if (vertices_.empty()) {
        int w = 0, h = 0;
        if (image) image->GetWidthHeight(&w, &h);
        Build(w, h);
    }
    Move(timer_.GetTime());
    return true;
}

void GearEffectDistortion::DistortionPlugin::Draw(IGBg* dest, const RECT* clip, IGBg* picture) {
    if (!dest || !picture) return;
    auto at = [this](int i, int j) -> const DistortionVertex& { return vertices_[size_t(i) * size_t(columns_) + size_t(j)]; };
    for (int i = 0; i + 1 < rows_; ++i)
        for (int j = 0; j + 1 < columns_; ++j) {
            const DistortionVertex* c[4] = {&at(i, j), &at(i, j + 1), &at(i + 1, j), &at(i + 1, j + 1)};
            POINT source[4], target[4];
            for (int k = 0; k < 4; ++k) {
                source[k] = POINT{c[k]->x, c[k]->y};
                target[k] = POINT{c[k]->restX, c[k]->restY};
            }
            // Each cell samples the picture at its moved corners and paints it onto the fixed grid
            // cell.
            dest->QuadBlt(picture, source, target, 255, clip, false, GEAR_BLT_NORMAL);
        }
    const int a = effector_ ? effector_->GetAlpha() : 255;
    // Below full alpha the unmoved picture is painted over with 255 - a, so alpha 0 shows the
    // plain picture.
    if (a != 255) dest->Blt(picture, 0, 0, 255 - a, nullptr, nullptr, clip, GEAR_BLT_NORMAL);
}

void Effect_Yugami::SetParam(IGCDBNode* node, IGCDBNode*) {
    if (!node) {
        // A stop during the full phase or fade-in starts the fade-out with its clock at 0; a
        // second stop while it is still fading does nothing; a stop after alpha has reached 0
        // detaches.
        if (timer_.GetPhase() == 4)
            Detach();
        else if (timer_.GetPhase() != 3)
            timer_.Set(0, 3);
        return;
    }
    cellWidth_ = ScWaveCellOf(ScStringOf(node, "param/lx"));
    cellHeight_ = ScWaveCellOf(ScStringOf(node, "param/ly"));
    radiusRate_ = ScIntOf(ScStringOf(node, "param/rad_rate"));
    speedRate_ = ScIntOf(ScStringOf(node, "param/spd_rate"));
    fadeIn_ = ScDurationOf(ScStringOf(node, "param/fadein_time"));
    fadeOut_ = ScDurationOf(ScStringOf(node, "param/fadeout_time"));
    // The settings are read on every call, but only a fresh effect (phase 0) creates the effector;
    // later calls change only the fade times that Step uses.
    if (timer_.GetPhase() > 0) return;
    effector_ = ref_ptr<GearEffectDistortion>(
        new GearEffectDistortion(cellWidth_, cellHeight_, float(radiusRate_ / 100.0), float(speedRate_ / 100.0)));
    if (auto root = GearFindService<GearRootJob>(IID_GearRootJob); root.Get()) root->AddChild(effector_.Get(), kEffectorKey);
    timer_.Set(0, 1);
    // The effector starts invisible; phase 1 raises its alpha.
    effector_->SetAlpha(0);
}

void Effect_Yugami::Step() {
    if (!effector_.Get()) return;
    const int t = timer_.GetTime();
    switch (timer_.GetPhase()) {
        case 1:
            // fadeIn 500 at t 250 gives 127. A fadeIn of 0 gives 255 at once without dividing.
            effector_->SetAlpha(uint8_t(t < 0 ? 0 : t < fadeIn_ ? 255 * t / fadeIn_ : 255));
            if (t > fadeIn_) timer_.Set(0, 2);
            break;
        case 2:
            effector_->SetAlpha(255);
            break;
        case 3:
            // fadeOut 1000 at t 250 gives int(255 × 0.75) = 191.
            effector_->SetAlpha(uint8_t(t < 0 ? 255 : t < fadeOut_ ? int(255.0 * (1.0 - double(t) / fadeOut_)) : 0));
            if (t > fadeOut_) timer_.Set(0, 4);
            break;
        case 4:
            // The effect is resident and holds alpha 0 here until a stop call detaches it.
            effector_->SetAlpha(0);
            break;
        default:
            break;
    }
}
