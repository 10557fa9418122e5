// A director for runs of the game that only make saves and open screens: at its first
// page it runs the caller's action and ends the run; the information tree of each save
// takes its chapter title, page text and CG from the caller's values. The screens'
// tests, their scene and their benchmark share it.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/config/i_cdb_node.h"
#include "engine/scenario/sc_player.h"
#include "game/shell/run_director.h"
#include "tests/support/quiet_director.h"

class SavingDirector final : public QuietDirector {
public:
    GEAR_SC_SEQ_RESULT ShowPage() override {
        if (action) {
            auto run = std::move(action);
            action = nullptr;
            run();
        }
        return GEAR_SC_SEQ_END;
    }
    HRESULT SaveState(IGCDBNode* info) override {
        info->CreateString("game/chapter/title")->SetValue(title.c_str());
        info->CreateLong("page/plane/cg/no")->SetValue(cg);
        info->CreateString("page/text/text")->SetValue(text.c_str());
        return S_OK;
    }

    std::function<void()> action;
    std::string title, text;  // Shift-JIS
    int32_t cg = 0;
};

// The game run's hold on a saving director (borrowed: it outlives the runs).
class SavingRun final : public AvgRunDirector {
public:
    explicit SavingRun(SavingDirector* director) : director_(director) {}
    IGScDirector* Director() override { return director_; }
    HRESULT Start() override { return S_OK; }
    HRESULT Stop() override { return S_OK; }
    HRESULT SetupTextFonts() override { return S_OK; }
    ref_ptr<IGStream> TakeStateStream() override { return {}; }

private:
    SavingDirector* director_;
};
