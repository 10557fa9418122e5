/*
 * Plays one scenario sound effect as a continual effect, and lowers or restores another effect's
 * sound while a named speaker talks. Effect_Se moves through timer phases: 2 starts the file
 * silent, 3 fades in along a cosine curve, 4 holds until a stop is asked, and 5 and 6 fade out,
 * detach and return to 0. It writes its channel handle to its page node under "usr/ctrl_id", or -1
 * when idle. SEAutoFader reads that handle from its target's node on every step and eases the
 * channel over 1000 ms.
 */
#include "engine/stage/sc_effect_se.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/config/i_cdb_node.h"
#include "engine/fader/ease.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_limits.h"
#include "engine/scenario/sc_run_record.h"
#include "engine/sound/i_se_mng.h"
#include "engine/stage/sc_node_read.h"
#include "engine/stage/sc_voice_mng.h"

namespace {

// Looked up afresh on each call, so a missing manager just skips the sound calls.
GearServiceRef<IGSeMng> SeMng() { return GearFindService<IGSeMng>(IID_IGSeMng); }

}  // namespace

// Nothing is written when the current page has no node for this id.
void Effect_Se::WriteChannel(int handle) {
    IGCDBNode* page = CurrentPage();
    IGCDBNode* node = page ? page->FindNode(("effect/continual/" + id_).c_str()) : nullptr;
    if (node) node->CreateLong("usr/ctrl_id")->SetValue(handle);
}

// A reattached effect starts with no channel and no pending stop.
void Effect_Se::OnAttach() {
    handle_ = -1;
    stopRequested_ = false;
}

// Only a channel actually started is stopped.
void Effect_Se::OnDetach() {
    if (handle_ == -1) return;
    if (auto se = SeMng(); se.Get()) se->Stop(handle_);
}

void Effect_Se::SetParam(IGCDBNode* node, IGCDBNode*) {
    // A null node is the stop request. A sound that is playing or about to start fades out through
    // phases 5 and 6; an idle one detaches at once.
    if (!node) {
        if (timer_.GetPhase() != 0)
            stopRequested_ = true;
        else
            Detach();
        return;
    }
    bool keep = false;
    if (ScLongOf(node, "sys/lifetime") != 0) {
        auto se = SeMng();
        // The effect keeps playing untouched only on a live line whose command is not "se_loop" or
        // whose loop still plays. A new line, or a loop whose channel ended, reloads the clamped
        // parameters and restarts at phase 2.
        keep = command_ != "se_loop" || (se.Get() && se->IsPlaying(handle_));
    }
    if (!keep) {
        file_ = "se/" + ScStringOf(node, "param/file");
        volume_ = ScVolumeOf(ScStringOf(node, "param/vol"));
        fadeIn_ = ScDurationOf(ScStringOf(node, "param/fadein"));
        fadeOut_ = ScDurationOf(ScStringOf(node, "param/fadeout"));
        loop_ = command_ == "se_loop";
        timer_.Set(0, 2);
    }
    id_ = node->GetName() ? node->GetName() : "";
}

void Effect_Se::Step() {
    auto se = SeMng();
    auto setVolume = [&](int level) {
        if (se.Get()) se->SetChannelVolume(handle_, level);
    };
    const double pi = kFaderPi;
    switch (timer_.GetPhase()) {
        case 0:
            WriteChannel(-1);
            break;
        case 2:
            if (loop_) GearScNoteRan("se.loop");
            if (se.Get()) se->PlayFile(file_.c_str(), loop_, &handle_);
            // Playback starts silent, so the fade-in rises from silence.
            setVolume(kSilent);
            timer_.Set(0, 3);
            WriteChannel(handle_);
            break;
        case 3: {
            if (stopRequested_) {
                timer_.Set(0, 5);
                break;
            }
            const int t = timer_.GetTime();
            if (t < fadeIn_) {
                const double c = std::cos(pi / 2.0 * t / fadeIn_);
                // With c = cos(pi/2 * t/fadeIn) the level mixes from kSilent at t=0 to volume_ at
                // the end. Halfway, c is about 0.707, giving about 0.293 of volume_ plus 0.707 of
                // kSilent. A fadeIn of 0 never reaches this line for t >= 0.
                level_ = (volume_ == kSilent || t < 0) ? kSilent : int(volume_ * (1.0 - c) + kSilent * c);
            } else {
                level_ = volume_;
                timer_.Set(0, 4);
            }
            setVolume(level_);
            break;
        }
        case 4:
            if (stopRequested_) timer_.Set(0, 5);
            break;
        case 5:
            timer_.Set(0, 6);
            break;
        case 6: {
            const int t = timer_.GetTime();
            if (t < fadeOut_) {
                const double c = std::cos(pi / 2.0 * t / fadeOut_);
                // The fade-out starts from level_, the level reached so far, so a stop in the
                // middle of the fade-in fades down from there.
                setVolume(level_ == kSilent ? kSilent : t < 0 ? level_ : int(level_ * c + kSilent * (1.0 - c)));
            } else {
                level_ = kSilent;
                setVolume(level_);
                timer_.Set(0, 0);
                Detach();
                WriteChannel(-1);
            }
            break;
        }
        default:
            break;
    }
}

// A null node detaches at once, with no fade. A new line (lifetime 0) resets the start volume
// stored on the node. Any full-width-separated name in the page's "text/true_name" that equals
// trueName_ counts as a match.
void SEAutoFader::SetParam(IGCDBNode* node, IGCDBNode* page) {
    if (!node) {
        Detach();
        return;
    }
    trueName_ = ScStringOf(node, "param/true_name");
    targetId_ = ScStringOf(node, "param/target_id");
    startVolume_ = ScLongOf(node, "usr/start_vol");
    if (ScLongOf(node, "sys/lifetime") == 0) {
        startVolume_ = 0;
        node->CreateLong("usr/start_vol")->SetValue(0);
        current_ = 0;
    }
    bool matched = false;
    for (const std::string& name : SplitString(ScStringOf(page, "text/true_name").c_str(), ScFullWidthAt().c_str()))
        if (name == trueName_) matched = true;
    const int phase = timer_.GetPhase();
    // A match while in phase 0 asks for phase 1; no match while in phase 1 asks for phase 0. A
    // pending_ of 2 means no request.
    if (matched && phase == 0) {
        GearScNoteRan("se.duck");
        pending_ = 1;
    } else if (!matched && phase == 1) {
        pending_ = 0;
    }
}

void SEAutoFader::Step() {
    IGCDBNode* page = CurrentPage();
    if (!page) return;
    IGCDBNode* target = page->FindNode(("effect/continual/" + targetId_).c_str());
    handle_ = target ? ScLongOf(target, "usr/ctrl_id") : -1;
    auto se = GearFindService<IGSeMng>(IID_IGSeMng);
    if (!se.Get() || !se->IsPlaying(handle_)) return;
    const int t = timer_.GetTime();
    const double pi = kFaderPi;
    // e rises from 0 to 1 over 1000 ms; at t=500, cos(pi/2) is 0, so e is 0.5.
    const double e = (std::cos(pi - pi * std::min(t, 1000) / 1000.0) + 1.0) / 2.0;
    int level = 0;
    if (timer_.GetPhase() == 0)
        level = (current_ == startVolume_ || t < 0) ? current_ : t >= 1000 ? startVolume_ : int((1.0 - e) * current_ + e * startVolume_);
    else if (timer_.GetPhase() == 1)
        level = (current_ == Effect_Se::kSilent || t >= 1000) ? Effect_Se::kSilent : t < 0 ? current_ : int((1.0 - e) * current_ - e * 7000.0);
    se->SetChannelVolume(handle_, level);
    // A requested phase starts from the level just set, so each ease begins where the volume
    // stands.
    if (pending_ != 2) {
        timer_.Set(0, pending_);
        pending_ = 2;
        current_ = level;
    }
}

// Only a channel still playing gets the volume call.
void SEAutoFader::OnDetach() {
    if (!director_) return;
    auto se = GearFindService<IGSeMng>(IID_IGSeMng);
    if (se.Get() && se->IsPlaying(handle_)) se->SetChannelVolume(handle_, 0);
}
