// The game's backlog: one past page at a time in a message window of the game's kind,
// over a gray veil, moved by the direction keys, the wheel and the window's replay
// toolbar (which talks to the screen only through the local "/system/history" values),
// with the page's voice played again group after group. With the user's screen replay
// on, the stage behind is redrawn to the page shown, its characters drawn by a second
// standing-picture manager so the stage's own stay untouched.
//
// AvgShowHistory is the game director's ShowHistory: it runs the screen in its own frame
// loop and returns when the player leaves. Main thread only.
#pragma once
#include <deque>
#include <string>

#include "engine/base/ref_ptr.h"
#include "engine/config/i_cdb_node.h"
#include "engine/job/job.h"
#include "engine/scenario/sc_player.h"
#include "engine/stage/sc_director.h"
#include "engine/stage/sc_text_window.h"
#include "engine/stage/sc_voice_mng.h"

struct HistoryVoiceEntry {
    std::string files;
    std::string speakers;
    int volume = 0;
};

// Plays the "|"-separated groups of a voice text one after another: each group starts in
// the first frame after the one before has ended.
class HistoryVoiceJob : public GearJob {
public:
    explicit HistoryVoiceJob(IGScPlayer* player);
    // With a voice manager of the caller's (tests record with one).
    explicit HistoryVoiceJob(ref_ptr<GearScVoiceMng> voices);

    void Step() override;
    void OnDetach() override;
    // Replaces the queue at once: the voice playing stops.
    void SetVoices(const char* voices, const char* speakers, int volume);
    // Stops the voice playing; the queue stays.
    void StopVoices();

    size_t QueueLength() const { return queue_.size(); }

private:
    std::deque<HistoryVoiceEntry> queue_;
    ref_ptr<GearScVoiceMng> voice_;
};

class HistoryScreenJob : public GearJob {
public:
    // window: the screen's own message window, hung under the job.
    HistoryScreenJob(IGScPlayer* player, IGCDBNode* info, GearScTextWindow* window);
    // With a voice job of the caller's.
    HistoryScreenJob(IGScPlayer* player, IGCDBNode* info, GearScTextWindow* window, HistoryVoiceJob* voices);

    void OnAttach() override;
    void Step() override;
    void OnDetach() override;
    // Shows the entry in the window; nothing for an entry that does not exist.
    void ShowHistoryPage(int index);
    // The entry shown, or null.
    IGCDBNode* GetPage();

    bool IsExit() const { return exit_; }
    int GetIndex() const { return index_; }
    GearScTextWindow* Window() { return window_.Get(); }
    HistoryVoiceJob* VoiceJob() { return voiceJob_.Get(); }

private:
    void SetLocal(const char* path, int value);
    int Input(const char* name);
    void ClearInput(const char* name);

    IGScPlayer* player_;
    ref_ptr<IGCDBNode> info_;
    int max_ = 0;
    int index_ = 0;
    int num_ = 0;
    ref_ptr<GearScTextWindow> window_;
    bool exit_ = false;
    ref_ptr<IGCDBNode> input_;
    ref_ptr<HistoryVoiceJob> voiceJob_;
};

// The gray veil under the backlog window.
inline constexpr char kAvgHistoryVeil[] = "pic/parts/frame/his_gray.pgx";

// The game director's backlog screen over the director's stage, with window as the
// screen's message window; 0.
HRESULT AvgShowHistory(GearScDirector* director, IGCDBNode* info, GearScTextWindow* window);
