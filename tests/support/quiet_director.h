// A scenario director that shows nothing and answers every call at once: pages and
// commands go on, a menu ends the run, a save's information stays empty. The tests' and
// benchmarks' directors derive from it and override only what they watch.
#pragma once
#include "engine/scenario/i_sc_director.h"

class QuietDirector : public GearUnknownImpl<IGScDirector> {
public:
    HRESULT Begin(IGScPlayer* p) override {
        player = p;
        return S_OK;
    }
    HRESULT End() override { return S_OK; }
    GEAR_SC_SEQ_RESULT ShowPage() override { return GEAR_SC_SEQ_DONE; }
    HRESULT OnEnterLabel(const char*) override { return S_OK; }
    GEAR_SC_SEQ_RESULT SequenceCommand(IGCDBNode*, bool) override { return GEAR_SC_SEQ_DONE; }
    int32_t ShowMenu(IGCDBNode*) override { return GEAR_SC_SEQ_END; }
    HRESULT ShowHistory(IGCDBNode*, int32_t) override { return S_OK; }
    HRESULT SaveState(IGCDBNode*) override { return S_OK; }
    HRESULT UpdateSetting() override { return S_OK; }
    HRESULT CheckPage(IGScPlayer*, IGCDBNode*) override { return S_OK; }

    IGScPlayer* player = nullptr;  // of the run going on
};
