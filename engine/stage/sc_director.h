// GearScDirector: the stage through which the scenario player shows a story. It owns one
// root sprite under the application's root job (key 0) and, below it, the per-frame
// manager job, the standing-picture manager, the named plane layers ("bg" 0, "cg" 12,
// "ov" 15 and any others), the message window (100) and, while a choice is shown, the
// choice-menu window (110). For each run of the player it keeps the player, a voice
// manager, the music volume job (under the root job) and the standing-picture manager.
//
// Life cycle: Start (stage, manager job, plane layers) → Begin (player, managers,
// requests) → ShowPage / ShowMenu / ShowHistory → End → Stop. Begin without Start makes
// the stage first; every wait runs application frames (AppFrameStep), so a quit unwinds
// through them.
//
// The game's director derives from it and supplies the windows and the text fonts.
// Main thread only. Layers, windows and managers handed out are borrowed.
#pragma once
#include <string>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/base/ref_ptr.h"
#include "engine/job/job.h"
#include "engine/registry/counter.h"
#include "engine/scenario/i_sc_director.h"
#include "engine/scenario/sc_player.h"
#include "engine/sprite/sprite.h"
#include "engine/stage/sc_effect.h"
#include "engine/stage/sc_effect_lines.h"
#include "engine/stage/sc_layer.h"
#include "engine/stage/sc_layer_set.h"
#include "engine/stage/sc_menu_window.h"
#include "engine/stage/sc_music_mng.h"
#include "engine/stage/sc_text_window.h"
#include "engine/stage/sc_voice_mng.h"
#include "engine/stage/stand_mng.h"

struct IGBg;
struct IGSceneFader;

// How a page waits, re-read from the page by ReadPageWait.
struct ScPageWait {
    bool skippable = true;    // input may hurry text, moves and transitions
    int advanceCap = 6;       // the advance state is limited to this where the page measures it
    bool autoAdvance = false;  // the page computes an auto-play wait from its text
    int wait = 0;             // ms; above 0 the page goes on by itself after that much page time
    bool endsText = true;     // false for a pause inside a text
    bool waitsForInput = true;
};

// Change bits of a page against the one before.
enum GEAR_SC_PAGE_CHANGE : int {
    GEAR_SC_CHANGE_CG = 1,
    GEAR_SC_CHANGE_BG = 2,
    GEAR_SC_CHANGE_STAND = 4,
    GEAR_SC_CHANGE_WINDOW = 8,
    GEAR_SC_CHANGE_OVERLAP = 16,
};

class GearScDirector : public GearUnknownImpl<IGScDirector>, public GearScEffectHost {
public:
    class ManagerJob;

    GearScDirector();
    ~GearScDirector() override;
    GearScDirector(const GearScDirector&) = delete;
    GearScDirector& operator=(const GearScDirector&) = delete;

    // ---- the director's operations, in the order of its table ----
    virtual HRESULT Start();
    virtual HRESULT Stop();
    virtual bool IsStarted() { return started_; }
    GearSprite* GetStageSprite() override { return stage_.Get(); }
    HRESULT Begin(IGScPlayer* player) override;
    HRESULT End() override;
    HRESULT SaveState(IGCDBNode* info) override;
    GEAR_SC_SEQ_RESULT ShowPage() override;
    HRESULT OnEnterLabel(const char* label) override;
    // 1 decided ("result/id" written by the window), 2 a request ended the run.
    int32_t ShowMenu(IGCDBNode* menu) override;
    // The script check of one page through the player's trace; 0.
    HRESULT CheckPage(IGScPlayer* player, IGCDBNode* page) override;
    // 1 for every command: the base director accepts them all.
    GEAR_SC_SEQ_RESULT SequenceCommand(IGCDBNode* page, bool checkOnly) override;
    // The engine's scrolling backlog list over the stage (history_text_job.h); 0.
    HRESULT ShowHistory(IGCDBNode* history, int32_t flag) override;
    // ComposePlanes of the page alone, without a fade; the change bits.
    virtual int DrawPlanes(IGCDBNode* page);
    virtual GearScTextWindow* GetTextWindow() { return textWindow_.Get(); }
    virtual GearScMenuWindow* GetMenuWindow() { return menuWindow_.Get(); }
    virtual IGScLayer* CreateLayer(const char* name, int priority);
    virtual HRESULT RemoveLayer(const char* name);
    // "st<n>" is the standing-picture manager's layer n (whatever the map holds); any other
    // name is looked up in the layer map.
    IGScLayer* FindLayer(const char* name) override;
    virtual int GetLayerCount() { return layers_.GetLayerCount(); }
    virtual const char* GetLayerName(int index) { return layers_.GetLayerName(index); }
    virtual IGScLayer* GetLayer(int index) { return layers_.GetLayer(index); }
    HRESULT UpdateSetting() override;
    virtual void BreakWait() { breakWait_ = true; }
    // Registers the text styles the windows draw with; every director supplies it.
    virtual void SetupTextFonts() = 0;
    virtual void ChangeZoomMode(IGCDBNode* page, IGCDBNode* previous);
    virtual HRESULT SceneFade(IGCDBNode* page, int flags);
    virtual int32_t EffectCommand(IGCDBNode* line, IGCDBNode* page, bool checkOnly);
    virtual HRESULT RunEffects(IGCDBNode* page);
    virtual ref_ptr<GearSprite> CreateBgSprite(int background, int blur);
    virtual ref_ptr<GearSprite> CreateCgSprite(int picture, bool markSeen, const char* postfix);
    // Empty when the character's layered file cannot be opened (reported in the error box).
    virtual ref_ptr<GearSprite> CreateStandSprite(const char* name, const char* cloth, int face, bool large, int option);
    virtual HRESULT CreatePlaneLayers();
    virtual HRESULT RemovePlaneLayers();
    // Request callbacks: (name, parameter, player) → 1 go on, 2 end the run.
    virtual GEAR_SC_SEQ_RESULT OnWinHide(const char* name, const char* param, IGScPlayer* player);
    virtual GEAR_SC_SEQ_RESULT OnQuit(const char* name, const char* param, IGScPlayer* player);
    virtual GEAR_SC_SEQ_RESULT OnSkipToMenu(const char* name, const char* param, IGScPlayer* player);
    virtual GEAR_SC_SEQ_RESULT OnAutoPlayBegin(const char* name, const char* param, IGScPlayer* player);
    virtual GEAR_SC_SEQ_RESULT OnAutoPlayEnd(const char* name, const char* param, IGScPlayer* player);
    virtual GEAR_SC_SEQ_RESULT OnAutoPlay(const char* name, const char* param, IGScPlayer* player);
    virtual GEAR_SC_SEQ_RESULT OnHistory(const char* name, const char* param, IGScPlayer* player);
    virtual GEAR_SC_SEQ_RESULT OnMute(const char* name, const char* param, IGScPlayer* player);

    // ---- the stage ----
    // Non-null: kept and hung under the stage at 100 (an earlier one is dropped, not
    // detached). Null: the current one is detached and dropped. 0.
    HRESULT SetTextWindow(GearScTextWindow* window);
    // Kept for ShowMenu, which hangs it only while a choice is shown; null detaches. 0.
    HRESULT SetMenuWindow(GearScMenuWindow* window);
    // Kept and hung under the stage at 0.
    HRESULT SetStandMng(GearStandMng* stand);
    HRESULT SetLayer(const char* name, IGScLayer* layer, int priority);
    IGScPlayer* GetPlayer() override { return player_.Get(); }
    GearStandMng* GetStandMng() override { return stand_.Get(); }
    GearScVoiceMng* GetVoiceMng() { return voice_.Get(); }
    GearScMusicMng* GetMusicMng() { return music_.Get(); }
    ManagerJob* GetManagerJob() { return managerJob_.Get(); }
    bool IsAnyLayerFading() { return layers_.IsAnyLayerFading(); }
    void EndLayerFades() { layers_.EndLayerFades(); }

    // ---- page display ----
    void ReadPageWait(IGCDBNode* page);
    const ScPageWait& PageWait() const { return pageWait_; }
    // The smaller of the advance cap and the player's advance state.
    int GetEffectiveAdvance() override;
    // The auto-play wait of a text, in ms.
    int GetAutoWait(const char* text);
    void FadeTextWindow(bool hide, int ms);
    // Gives the message window a loaded page's speaker, and its text when the page kept it.
    void RestoreTextWindow(IGCDBNode* page);
    // Notes on a page that leaves its text standing what the message window holds then.
    void KeepWindowTexts(IGCDBNode* page);
    int ComparePage(IGCDBNode* page, IGCDBNode* previous);
    void PlayPageMusic(IGCDBNode* page, IGCDBNode* previous);
    void ReportCheck(const char* format, ...) override GEAR_PRINTF(2, 3);

    // ---- planes ----
    // Builds the page's planes on the layers where they differ from previous (null: all);
    // the overlap plane is rebuilt every time. The change bits.
    int ComposePlanes(IGCDBNode* page, IGCDBNode* previous, int fadeMs);
    static HRESULT ReadPlaneInfo(IGCDBNode* node, ScPlaneInfo* out);
    // Empty when the table does not know the number or the picture does not load.
    ref_ptr<IGBg> LoadBgImage(int background) override;
    ref_ptr<IGBg> LoadCgImage(int picture, bool markSeen, const char* postfix) override;

    static constexpr int kStageKey = 0;
    static constexpr int kTextWindowKey = 100;
    static constexpr int kMenuWindowKey = 110;
    static constexpr int kRaisedWindowKey = 10001;
    static constexpr int kZoomWindowKey = 10002;
    static constexpr int kLetterboxKey = 82;
    // A backlog screen under the root while it opens and closes (below the fader).
    static constexpr int kHistoryKey = 900;

protected:
    friend class GearScHistoryStage;
    // The wait of ShowPage after the text went to the window.
    GEAR_SC_SEQ_RESULT WaitPage(const std::string& text, bool* raised);
    void RaiseTextWindow(bool raise);
    void SetOverlap(IGCDBNode* page, int zoomMode, int fadeMs);
    static void Frame();
    static IGSceneFader* SceneFader();
    static bool FaderBusy();
    // A plain cross fade over ms, waited for or left running.
    static void RunCrossFade(int ms, bool wait);
    // Plane comparisons of a page with the one before (none: everything changed).
    static ScPlaneInfo PlaneOf(IGCDBNode* page, const char* path);
    static bool CgChanged(IGCDBNode* page, IGCDBNode* previous);
    static bool BgChanged(IGCDBNode* page, IGCDBNode* previous);
    // The page's zoom mode; -1 for no page.
    static int ZoomOf(IGCDBNode* page);

    bool breakWait_ = false;
    ref_ptr<GearScVoiceMng> voice_;
    ref_ptr<GearScMusicMng> music_;
    ref_ptr<GearStandMng> stand_;
    bool started_ = false;
    GearTimeCounter pageTimer_;
    ref_ptr<GearSprite> stage_;
    ref_ptr<IGScPlayer> player_;
    GearScLayerSet layers_;
    ref_ptr<GearScTextWindow> textWindow_;
    // The texts given to the message window since it was last cleared, one a page.
    std::vector<std::string> windowTexts_;
    ref_ptr<GearScMenuWindow> menuWindow_;
    ref_ptr<ManagerJob> managerJob_;
    GearScEffectLines effects_{this};
    ScPageWait pageWait_;
};

// Turns the scenario's input codes into requests and lowers the music under voices.
class GearScDirector::ManagerJob : public GearJob {
public:
    explicit ManagerJob(GearScDirector* director) : director_(director) {}
    void Step() override;
    // Otherwise it follows input: the music ducks under a voice, and comes back after it.
    GearFrameDue FrameDue() override;

    // The duck's phase: 0 idle, 2 lowering, 1 lowered, 3 restoring.
    int DuckPhase() const { return duck_.GetPhase(); }

    static constexpr int kDuckMs = 700;
    static constexpr int kDuckDepth = 1000;

private:
    void PostInputRequests(IGScPlayer* player);
    void Duck(IGScPlayer* player);

    GearScDirector* director_;  // not counted: the director owns the job
    GearTimeCounter duck_;
    int saved_ = 0;
    GearTimeCounter wheel_;
};
