/*
 * Runs the backlog screen. HistoryScreenJob reads keys, the wheel and toolbar requests each frame
 * and moves its page index between 0, the latest entry, and num_ - 1, the oldest. It fills the
 * message window and publishes which toolbar buttons are usable under "/system/history".
 * HistoryVoiceJob hangs under the screen job and plays a page's voice groups one after another.
 * AvgShowHistory opens the screen over the stage and, with screen replay on, redraws the stage for
 * each newly shown page through a swapped-in standing-picture manager, spinning frames until the
 * job's exit flag is set; two scope guards undo the swap and the active flag even on unwinding.
 */
#include "game/shell/history_screen.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/app/i_app.h"
#include "engine/job/input_devices.h"
#include "engine/registry/service.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/stage/history_text_job.h"
#include "engine/stage/sc_node_read.h"
#include "engine/stage/stand_mng.h"
#include "game/shell/font_styles.h"

namespace {

// The key under which the message window is hung as a child of the screen job.
constexpr int kWindowKey = 10;
constexpr int kHoldMs = 1000;  // held longer, a repeat moves two pages

// True only while the key's trigger bit is set; a missing input service reads as not pressed.
bool Triggered(IGInput* input, int code) { return input && (input->GetState(code) & GEAR_INPUT_STATE_TRIGGER_BIT); }

IGCDBNode* LocalNode(IGScPlayer* player) { return player ? player->GetLocalNode() : nullptr; }

// Creates the long at path if needed under the player's local node; with no player or no local
// node nothing is written.
void SetLocalLong(IGScPlayer* player, const char* path, int value) {
    if (IGCDBNode* local = LocalNode(player))
        if (IGCDBDataLong* item = local->CreateLong(path)) item->SetValue(value);
}

// The replay's own standing-picture manager made the director's for the screen's time; the
// stage's is put back when the screen ends, and also when a quit unwinds through its loop,
// so that the stage never outlives the only manager that can take its characters down.
class ReplayStandSwap {
public:
    // The stage's manager is captured before the replay's is installed, so Restore has it to put
    // back.
    ReplayStandSwap(GearScDirector* director, IGScPlayer* player)
        : director_(director), stage_(director->GetStandMng()), replay_(new GearStandMng(player)) {
        director_->SetStandMng(replay_.Get());
    }
    ~ReplayStandSwap() { Restore(); }
    ReplayStandSwap(const ReplayStandSwap&) = delete;
    ReplayStandSwap& operator=(const ReplayStandSwap&) = delete;
    GearStandMng* Stage() { return stage_.Get(); }
    GearStandMng* Replay() { return replay_.Get(); }
    // Called explicitly and again by the destructor; releasing replay_ makes every call after the
    // first return at once. The stage's manager is unhidden because the replay loop hid it.
    void Restore() {
        if (!replay_) return;
        if (stage_) {
            stage_->SetHide(false);
            director_->SetStandMng(stage_.Get());
        }
        replay_->Detach();
        replay_.Release();
    }

private:
    GearScDirector* director_;
    ref_ptr<GearStandMng> stage_;
    ref_ptr<GearStandMng> replay_;
};

// "/system/history/active" is 1 exactly while the screen is open, a quit included: an
// interrupted game saved on the way out must not come back with the replay toolbar up.
class ActiveFlag {
public:
    explicit ActiveFlag(IGScPlayer* player) : player_(player) { SetLocalLong(player_, "/system/history/active", 1); }
    ~ActiveFlag() { SetLocalLong(player_, "/system/history/active", 0); }
    ActiveFlag(const ActiveFlag&) = delete;
    ActiveFlag& operator=(const ActiveFlag&) = delete;

private:
    IGScPlayer* player_;
};

}  // namespace

// ---- the voice queue ----

HistoryVoiceJob::HistoryVoiceJob(IGScPlayer* player) : voice_(new GearScVoiceMng(player)) {}

HistoryVoiceJob::HistoryVoiceJob(ref_ptr<GearScVoiceMng> voices) : voice_(std::move(voices)) {}

// Each "|"-separated group becomes one queue entry with the same speakers and volume, so "a|b"
// queues a, then b; null voices or speakers count as empty strings.
void HistoryVoiceJob::SetVoices(const char* voices, const char* speakers, int volume) {
    queue_.clear();
    StopVoices();
    for (const std::string& group : SplitString(voices ? voices : "", "|"))
        queue_.push_back({group, speakers ? speakers : "", volume});
}

void HistoryVoiceJob::StopVoices() {
    if (voice_) voice_->Stop(0);
}

// A group starts only when the manager is idle, so at most one group plays and the next waits for
// the one before to end.
void HistoryVoiceJob::Step() {
    if (queue_.empty() || !voice_ || voice_->IsPlaying()) return;
    const HistoryVoiceEntry entry = queue_.front();
    queue_.pop_front();
    voice_->Load(entry.files.c_str(), entry.speakers.c_str(), entry.volume);
    voice_->Play();
}

// Stops what is playing when the job is taken down; the queue is left as it is.
void HistoryVoiceJob::OnDetach() { StopVoices(); }

// ---- the screen's input and window ----

HistoryScreenJob::HistoryScreenJob(IGScPlayer* player, IGCDBNode* info, GearScTextWindow* window)
    : HistoryScreenJob(player, info, window, ref_ptr<HistoryVoiceJob>(new HistoryVoiceJob(player)).Get()) {}

HistoryScreenJob::HistoryScreenJob(IGScPlayer* player, IGCDBNode* info, GearScTextWindow* window, HistoryVoiceJob* voices)
    : player_(player), info_(info), window_(window), voiceJob_(voices) {
    // index_ becomes min(num_ - 1, 1): five entries give 1, one entry gives 0 (the latest), none
    // give -1.
    max_ = ScLongOf(info, "info/max");
    num_ = ScLongOf(info, "info/num");
    // With two or more pages the screen opens on the one before the latest.
    index_ = std::min(num_ - 1, 1);
    // The toolbar starts with only "prev" (an older page) enabled; ShowHistoryPage then sets the
    // voice flag from the page shown.
    SetLocal("/system/history/enable/voice", 0);
    SetLocal("/system/history/enable/next", 0);
    SetLocal("/system/history/enable/prev", 1);
    if (window_) {
        window_->ShowWaitCursor(false);
        AddChild(window_.Get(), kWindowKey);
    }
    ShowHistoryPage(index_);
}

void HistoryScreenJob::SetLocal(const char* path, int value) { SetLocalLong(player_, path, value); }

int HistoryScreenJob::Input(const char* name) { return ScLongOf(input_.Get(), name); }

// Writing 0 keeps a handled request from being seen again next frame; the value is created if
// absent.
void HistoryScreenJob::ClearInput(const char* name) {
    if (input_) input_->CreateLong(name)->SetValue(0);
}

IGCDBNode* HistoryScreenJob::GetPage() { return GearHistoryEntry(info_.Get(), index_); }

// With auto replay on and a voice on the page, the queue is replaced, so paging cuts off the
// previous page's voice. The voice flag follows whether the page has a voice even when auto replay
// is off.
void HistoryScreenJob::ShowHistoryPage(int index) {
    IGCDBNode* page = GearHistoryEntry(info_.Get(), index);
    if (!page) return;
    const std::string name = ScStringOf(page, "text/name"), trueName = ScStringOf(page, "text/true_name");
    const std::string text = ScStringOf(page, "text/text"), voice = ScStringOf(page, "text/voice");
    const int volume = ScLongOf(page, "page_setting/voice_setting/volume");
    if (window_) {
        window_->ClearText();
        window_->SetName(name.c_str(), trueName.c_str());
        window_->SetText(text.c_str());
    }
    if (GearUserSwitchOn(player_, "control/voice_auto_replay") && !voice.empty()) {
        voiceJob_->StopVoices();
        voiceJob_->SetVoices(voice.c_str(), trueName.c_str(), volume);
    }
    SetLocal("/system/history/enable/voice", voice.empty() ? 0 : 1);
}

// Hanging the voice job under the screen job makes it step along with the screen.
void HistoryScreenJob::OnAttach() { AddChild(voiceJob_.Get(), 0); }

void HistoryScreenJob::OnDetach() {
    // Detaching runs the voice job's OnDetach, which stops any voice still playing; the HasParent
    // check skips a voice job that is not attached.
    if (voiceJob_->HasParent()) voiceJob_->Detach();
}

void HistoryScreenJob::Step() {
    // The input node is found or created on the first Step that has a local node; without one
    // input_ stays null and the lookup is retried next frame.
    if (!input_) {
        IGCDBNode* local = LocalNode(player_);
        IGCDBNode* node = local ? local->FindNode("/system/history/input") : nullptr;
        if (local && !node) node = local->CreateNode("/system/history/input");
        input_ = ref_ptr<IGCDBNode>(node);
    }
    const int old = index_;
    auto inputRef = GearFindService<IGInput>(IID_IGInput);
    if (IGInput* input = inputRef.Get()) {
        auto stepOf = [&](int code) { return input->GetHoldTime(code) > kHoldMs ? 2 : 1; };
        // Down, right and wheel down move toward the latest page and only the first triggered key
        // in the list counts: at index 3 a down held 1.5 s gives max(0, 3 - 2) = 1.
        for (int code : {int(GEAR_INPUT_DOWN), int(GEAR_INPUT_RIGHT), int(GEAR_INPUT_SC_SCROLL_DOWN)}) {
            if (!Triggered(input, code)) continue;
            // Scrolling down from the page before the latest closes the backlog.
            if (code == GEAR_INPUT_SC_SCROLL_DOWN && index_ <= 1) {
                ClearInput("stop");
                exit_ = true;
            } else {
                index_ = std::max(0, index_ - stepOf(code));
            }
            break;
        }
        // Up, left and wheel up move toward the oldest: with five entries at index 3 a held up
        // gives min(4, 5) = 4.
        for (int code : {int(GEAR_INPUT_UP), int(GEAR_INPUT_LEFT), int(GEAR_INPUT_SC_SCROLL_UP)}) {
            if (!Triggered(input, code)) continue;
            index_ = std::min(num_ - 1, index_ + stepOf(code));
            break;
        }
    }
    if (Input("prev") == 1) {
        index_ = std::min(num_ - 1, index_ + 1);
        ClearInput("prev");
    }
    if (Input("next") == 1) {
        index_ = std::max(0, index_ - 1);
        ClearInput("next");
    }
    // Flags and window change only when the index did: "next" is enabled except on the latest
    // page, "prev" except on the oldest.
    if (index_ != old) {
        SetLocal("/system/history/enable/next", index_ != 0 ? 1 : 0);
        SetLocal("/system/history/enable/prev", num_ != index_ + 1 ? 1 : 0);
        ShowHistoryPage(index_);
    }
    // Cancel or the toolbar's "stop" ends the screen; "stop" is cleared because the input node
    // stays under the local node and a leftover 1 would end the next opening at once.
    if ((inputRef.Get() && (inputRef->GetState(GEAR_INPUT_SC_CANCEL) & 0x1)) || Input("stop") == 1) {
        ClearInput("stop");
        exit_ = true;
    }
    // "play" queues the current page's voice again whether or not auto replay is on.
    if (Input("play") == 1) {
        ClearInput("play");
        if (IGCDBNode* page = GetPage()) {
            voiceJob_->StopVoices();
            voiceJob_->SetVoices(ScStringOf(page, "text/voice").c_str(), ScStringOf(page, "text/true_name").c_str(),
                                 ScLongOf(page, "page_setting/voice_setting/volume"));
        }
    }
}

// ---- the director's loop ----

HRESULT AvgShowHistory(GearScDirector* director, IGCDBNode* info, GearScTextWindow* window) {
    IGScPlayer* player = director->GetPlayer();
    GearScHistoryStage stage(director);
    stage.HideWindows();
    // Held in an optional so the flag can be cleared at a chosen point before the closing
    // cross-fade, while its destructor still covers an unwinding quit.
    std::optional<ActiveFlag> active(std::in_place, player);

    ref_ptr<HistoryScreenJob> job(new HistoryScreenJob(player, info, window));
    ref_ptr<GearSpriteBg> veil(new GearSpriteBg());
    // Without the gray picture the veil is used with no background set.
    if (ref_ptr<IGBg> gray = LoadGamePicture(kAvgHistoryVeil); gray.Get()) veil->SetBg(gray.Get());
    stage.Open(job.Get(), veil.Get(), 300);

    // The replay draws its characters with a manager of its own; the stage's wait hidden.
    ReplayStandSwap stands(director, player);
    GearStandMng* replayStand = stands.Replay();

    const bool replay = GearUserSwitchOn(player, "control/screen_replay");
    IGCDBNode* lastPage = job->GetPage();
    bool first = true;
    // With replay on the stage is frozen and its own characters hidden, so only the replay
    // manager's characters show.
    if (replay) {
        GearScHistoryStage::FreezeStage();
        if (GearStandMng* stageStand = stands.Stage()) stageStand->SetHide(true);
    }
    for (;;) {
        IGCDBNode* page = job->GetPage();
        if (replay && page) {
            // The player writes the page's scenario line as "exec_ptr/lineno".
            const int line = ScLongOf(page, "exec_ptr/lineno");
            replayStand->ResetMode();
            replayStand->SetMode("history");
            // The stage is redrawn only on the first pass or when the scenario line or ComparePage
            // shows a different page; the lambdas let Redraw stop early once the screen exits and
            // arrange the replay characters.
            if (first || !lastPage || ScLongOf(lastPage, "exec_ptr/lineno") != line ||
                director->ComparePage(page, lastPage) != 0) {
                first = false;
                stage.Redraw(page, 200, false, [&] { return job->IsExit(); }, [&] { replayStand->Arrange(); });
            }
            lastPage = page;
        }
        if (job->IsExit()) break;
        AppFrameStep();
    }

    // Close, restore the stage, give back the stand manager and clear the active flag before the
    // cross-fade; after these calls the destructors of stands and active do nothing more.
    stage.Close(job.Get(), veil.Get());
    stage.RestoreStage();
    stands.Restore();
    active.reset();
    GearScHistoryStage::CrossFade(300);
    // Every path shown returns S_OK.
    return S_OK;
}
