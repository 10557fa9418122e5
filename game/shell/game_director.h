// AvgDirector: the game's scenario director. The engine's stage with the game's message
// and choice windows, the game's requests (system menu, save and load, settings, volume, return to
// the title, quick save and load), the message window's fonts and styles, an autosave
// before every choice, the chapter title, the save information and the game's own "$"
// commands. One is made for every game run and every developer-tool run.
//
// When a run ends to open the gallery, the director keeps the interrupted game as a
// save in memory (the state stream), which the run takes to come back to it.
#pragma once
#include <memory>

#include "engine/stage/sc_director.h"
#include "engine/stream/i_stream.h"
#include "game/shell/menu_window.h"
#include "game/shell/message_window.h"
#include "game/shell/run_director.h"

class AvgDirector : public GearScDirector {
public:
    AvgDirector();
    ~AvgDirector() override;

    HRESULT Begin(IGScPlayer* player) override;
    HRESULT End() override;
    HRESULT SaveState(IGCDBNode* info) override;
    HRESULT OnEnterLabel(const char* label) override;
    int32_t ShowMenu(IGCDBNode* menu) override;
    GEAR_SC_SEQ_RESULT SequenceCommand(IGCDBNode* page, bool checkOnly) override;
    HRESULT UpdateSetting() override;
    void SetupTextFonts() override;
    HRESULT CreatePlaneLayers() override;
    HRESULT RemovePlaneLayers() override;
    // The game's backlog: one past page at a time in a message window of its own.
    HRESULT ShowHistory(IGCDBNode* history, int32_t flag) override;
    // The request "system": the system menu (at the mouse for the parameter "free").
    virtual GEAR_SC_SEQ_RESULT OnSystem(const char* name, const char* param, IGScPlayer* player);

    AVG_TextWindow* MessageWindow() { return messageWindow_.Get(); }
    AVG_MenuWindow* ChoiceWindow() { return menuWindow_.Get(); }
    // The interrupted game kept when the run ended for the gallery, or empty; taken once.
    ref_ptr<IGStream> TakeStateStream();

private:
    ref_ptr<AVG_TextWindow> messageWindow_;
    ref_ptr<AVG_MenuWindow> menuWindow_;
    ref_ptr<IGStream> stateStream_;
};

// A game run's hold on a fresh AvgDirector.
class AvgGameRunDirector final : public AvgRunDirector {
public:
    AvgGameRunDirector();
    IGScDirector* Director() override { return director_.Get(); }
    HRESULT Start() override { return director_->Start(); }
    HRESULT Stop() override { return director_->Stop(); }
    HRESULT SetupTextFonts() override;
    ref_ptr<IGStream> TakeStateStream() override { return director_->TakeStateStream(); }

    AvgDirector* Get() { return director_.Get(); }

private:
    ref_ptr<AvgDirector> director_;
};
