// Variables, requests, the backlog, the pending load stream and the observer job.
#include <algorithm>
#include <array>
#include <functional>
#include <map>

#include "engine/job/input_devices.h"
#include "engine/job/root_job.h"
#include "engine/job/ui_navigation.h"
#include "engine/sound/i_music_mng.h"
#include "engine/sound/i_se_mng.h"
#include "engine/sound/pcm_interfaces.h"
#include "platform/debug_output.h"
#include "scenario_fixture.h"
#include "tests/support/quiet_input.h"

namespace sctest {
namespace {

// Initializes the player with an empty system tree kept in system_, which the observer-job tests
// write and read for the auto-play and skip-to-menu values.
class ScenarioState : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        system_ = ref_ptr<IGCDBNode>(new GearCDBNode());
        ASSERT_EQ(player_->Initialize(system_.Get(), false), S_OK);
    }
    ref_ptr<IGCDBNode> system_;
};

// DefineFlag's second argument picks the local node when true and the global one when false, and
// the same name may stand in both. A name starting with $ is looked up in the global node first
// and any other name in the local one first, with SetFlag writing where GetFlag reads.
TEST_F(ScenarioState, VariablesLocalAndGlobal) {
    player_->DefineFlag("v", true, 1, true);
    player_->DefineFlag("v", false, 2, true);
    player_->DefineFlag("$v", true, 3, true);
    player_->DefineFlag("$v", false, 4, true);
    EXPECT_EQ(player_->GetFlag("v"), 1);   // local first
    EXPECT_EQ(player_->GetFlag("$v"), 4);  // global first
    EXPECT_EQ(player_->SetFlag("v", 10), S_OK);
    EXPECT_EQ(player_->SetFlag("$v", 40), S_OK);
    EXPECT_EQ(player_->GetLocalNode()->FindLong("flags/v")->GetValue(), 10);
    EXPECT_EQ(player_->GetGlobalNode()->FindLong("flags/v")->GetValue(), 2);
    EXPECT_EQ(player_->GetGlobalNode()->FindLong("flags/$v")->GetValue(), 40);
    EXPECT_EQ(player_->GetLocalNode()->FindLong("flags/$v")->GetValue(), 3);

    // Without overwrite the game keeps its value, but the next game starts from the new default.
    player_->DefineFlag("v", true, 7, false);
    EXPECT_EQ(player_->GetFlag("v"), 10);
    EXPECT_EQ(player_->GetLocalDefaults()->FindLong("flags/v")->GetValue(), 7);
    // For a global flag, redefining without overwrite keeps the 5 already stored.
    player_->DefineFlag("g", false, 5, true);
    player_->DefineFlag("g", false, 6, false);
    EXPECT_EQ(player_->GetFlag("g"), 5);
    // ResetLocals brings local flags back to their latest defaults (v was 10, its default 7).
    // Afterwards %cmp_flag% reads 0 without any message box.
    EXPECT_EQ(player_->ResetLocals(), S_OK);
    EXPECT_EQ(player_->GetFlag("v"), 7);
    EXPECT_EQ(player_->GetFlag("%cmp_flag%"), 0);
    EXPECT_TRUE(TakeBoxes().empty());
}

// An undefined name gives 0 on reading and E_FAIL on writing, and each raises one message box that
// names the variable.
TEST_F(ScenarioState, UndefinedVariables) {
    EXPECT_EQ(player_->GetFlag("ghost"), 0);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"定義されていない変数が参照されました(ghost)"});
    EXPECT_EQ(player_->SetFlag("ghost", 3), E_FAIL);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"定義されていない変数が参照されました(ghost)"});
    EXPECT_FALSE(player_->IsFlagDefined("ghost"));
    // A value of another type is no variable, until defining replaces it.
    player_->GetLocalNode()->CreateString("flags/text")->SetValue("1");
    EXPECT_FALSE(player_->IsFlagDefined("text"));
    // Though overwrite is false, the string is replaced, so the flag reads 9.
    player_->DefineFlag("text", true, 9, false);
    EXPECT_EQ(player_->GetFlag("text"), 9);

    player_->DefineFlag("n", true, 12, true);
    // GetValue reads a signed number or a flag's value and gives 0 for an unknown name or empty
    // text, all without a message box, as the check after the loop shows.
    const std::pair<const char*, int32_t> values[] = {{"-12", -12}, {"n", 12}, {"ghost", 0}, {"+5", 5}, {"", 0}};
    for (const auto& [text, value] : values) EXPECT_EQ(player_->GetValue(text), value) << text;
    EXPECT_TRUE(TakeBoxes().empty());
    // EvalOperand takes the leading number of "7x" as 7 and, unlike GetValue, raises the message
    // box for an unknown name.
    EXPECT_EQ(player_->EvalOperand("-3"), -3);
    EXPECT_EQ(player_->EvalOperand("7x"), 7);
    EXPECT_EQ(player_->EvalOperand("n"), 12);
    EXPECT_EQ(player_->EvalOperand("ghost"), 0);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"定義されていない変数が参照されました(ghost)"});
}

// Records what each request's callback was asked.
struct RequestLog {
    std::vector<std::string> calls;
    // The callback records "name:param", runs during if given, then returns answer, so during acts
    // while the request runs. It captures this, so the log must outlive every call of it.
    ref_ptr<IGScRequestCallback> Callback(GEAR_SC_SEQ_RESULT answer, std::function<void()> during = {}) {
        return ref_ptr<IGScRequestCallback>(
            new GearScRequestCallback([this, answer, during](const char* name, const char* param, IGScPlayer*) {
                calls.push_back(std::string(name) + ":" + param);
                if (during) during();
                return answer;
            }));
    }
};

// One request waits at a time: posting load after save replaces it. Outside a run and at runLevel_
// 2, ProcessRequest answers DONE and keeps the request. At level 1 it runs the request, returns
// the callback's answer and empties the slot.
TEST_F(ScenarioState, OnePendingRequestAndItsProcessing) {
    RequestLog log;
    player_->RegisterRequest("save", log.Callback(GEAR_SC_SEQ_DONE).Get());
    player_->RegisterRequest("load", log.Callback(GEAR_SC_SEQ_END).Get());

    player_->PostRequest("save", "1");
    player_->PostRequest("load", nullptr);
    // Outside a run nothing is processed and the request keeps waiting.
    EXPECT_EQ(player_->ProcessRequest(), GEAR_SC_SEQ_DONE);
    EXPECT_STREQ(player_->GetPendingRequest(), "load");
    player_->runLevel_ = 2;
    EXPECT_EQ(player_->ProcessRequest(), GEAR_SC_SEQ_DONE);
    player_->runLevel_ = 1;
    EXPECT_EQ(player_->ProcessRequest(), GEAR_SC_SEQ_END);
    // The null param reached the callback as an empty string.
    EXPECT_EQ(log.calls, std::vector<std::string>{"load:"});
    EXPECT_EQ(player_->GetPendingRequest(), nullptr);
    EXPECT_EQ(player_->ProcessRequest(), GEAR_SC_SEQ_DONE);

    // Disabled, or locked: the earlier request stays.
    player_->PostRequest("save", "a");
    player_->SetRequestEnable(false);
    player_->PostRequest("load", "b");
    player_->SetRequestEnable(true);
    EXPECT_EQ(player_->SetRequestLock("load", true), S_OK);
    EXPECT_TRUE(player_->IsRequestLocked("load"));
    player_->PostRequest("load", "c");
    EXPECT_STREQ(player_->GetPendingRequest(), "save");
    // Registering again unlocks.
    player_->RegisterRequest("load", log.Callback(GEAR_SC_SEQ_END).Get());
    EXPECT_FALSE(player_->IsRequestLocked("load"));
    // Locking fails for an unregistered name, and registering that name with a null callback does
    // not disturb the pending save.
    EXPECT_EQ(player_->SetRequestLock("nobody", true), E_FAIL);
    EXPECT_FALSE(player_->IsRequestLocked("nobody"));
    player_->RegisterRequest("nobody", nullptr);
    EXPECT_EQ(player_->ProcessRequest(), GEAR_SC_SEQ_DONE);
    EXPECT_EQ(log.calls.back(), "save:a");

    // A name nobody registered is consumed and answers 0.
    player_->PostRequest("unknown", "x");
    EXPECT_EQ(player_->ProcessRequest(), GEAR_SC_SEQ_ERROR);
    EXPECT_EQ(player_->GetPendingRequest(), nullptr);
    player_->PostRequest("load", "x");
    // ClearPendingRequest drops the waiting request without running it.
    player_->ClearPendingRequest();
    EXPECT_EQ(player_->GetPendingRequest(), nullptr);
}

// Inside a callback IsRequestInProcess is true, a request posted there does not show as pending,
// and a nested ProcessRequest answers DONE without running it. Once the outer call returns,
// history is pending and the next call runs it.
TEST_F(ScenarioState, ARequestPostedWhileOneRunsWaitsForTheNext) {
    RequestLog log;
    GEAR_SC_SEQ_RESULT nested = GEAR_SC_SEQ_ERROR;
    bool inProcess = false;
    player_->RegisterRequest("system", log.Callback(GEAR_SC_SEQ_DONE, [&] {
        inProcess = player_->IsRequestInProcess();
        player_->PostRequest("history", "");
        EXPECT_EQ(player_->GetPendingRequest(), nullptr);
        nested = player_->ProcessRequest();
    }).Get());
    player_->RegisterRequest("history", log.Callback(GEAR_SC_SEQ_DONE).Get());
    player_->runLevel_ = 1;
    player_->PostRequest("system", "free");
    EXPECT_EQ(player_->ProcessRequest(), GEAR_SC_SEQ_DONE);
    EXPECT_TRUE(inProcess);
    EXPECT_EQ(nested, GEAR_SC_SEQ_DONE);
    EXPECT_FALSE(player_->IsRequestInProcess());
    EXPECT_STREQ(player_->GetPendingRequest(), "history");
    player_->ProcessRequest();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"system:free", "history:"}));
}

// The window checks wait for this line before they click on the page a screen has left: a
// line said while the request still runs would let them click into its closing fade.
TEST_F(ScenarioState, TheTraceSaysARequestEndedOnlyOnceItHasLeft) {
    // Debug output is turned on so the trace can be captured, and put back to its earlier state
    // afterwards.
    const bool traced = plat::DebugOutputEnabled();
    plat::SetDebugOutputEnabled(true);
    std::string during;
    RequestLog log;
    // The callback ends the first capture, keeping in during what was traced up to the request's
    // run. It then starts a second capture that takes the rest of ProcessRequest's output.
    player_->RegisterRequest("history", log.Callback(GEAR_SC_SEQ_DONE, [&] {
        during = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
    }).Get());
    player_->runLevel_ = 1;
    player_->PostRequest("history", "");
    testing::internal::CaptureStderr();
    player_->ProcessRequest();
    const std::string after = testing::internal::GetCapturedStderr();
    plat::SetDebugOutputEnabled(traced);
    EXPECT_EQ(log.calls, std::vector<std::string>{"history:"});
    EXPECT_EQ(during.find("ended"), std::string::npos) << during;
    EXPECT_NE(after.find("request: history ended\n"), std::string::npos) << after;
}

// Builds a page with a name, a text and, if extra is given, one more value set to "1" at that
// path, used to follow which values survive a merge.
ref_ptr<IGCDBNode> Page(const char* name, const char* text, const char* extra = nullptr) {
    ref_ptr<IGCDBNode> page(new GearCDBNode());
    page->CreateString("text/name")->SetValue(name);
    page->CreateString("text/text")->SetValue(text);
    if (extra) page->CreateString(extra)->SetValue("1");
    return page;
}

std::string TextOf(IGCDBNode* page) { return page ? page->FindString("text/text")->GetValue() : "<none>"; }

// AddHistory's second argument marks a page complete. Index 0 is the newest page, and indexes
// outside the count give null.
TEST_F(ScenarioState, HistoryMergesIncompletePagesAndKeepsItsLimit) {
    // An incomplete first page is stored alone; the next one merges into it.
    player_->AddHistory(Page("a", "one ", "only_first").Get(), false);
    EXPECT_EQ(player_->GetHistoryCount(), 1);
    player_->AddHistory(Page("b", "two", "only_second").Get(), true);
    ASSERT_EQ(player_->GetHistoryCount(), 1);
    IGCDBNode* merged = player_->GetHistoryPage(0);
    EXPECT_EQ(TextOf(merged), "one two");
    // The merged page joins the texts, takes the later name and keeps only the later page's other
    // values.
    EXPECT_STREQ(merged->FindString("text/name")->GetValue(), "b");
    EXPECT_EQ(merged->FindData("only_first"), nullptr);
    EXPECT_NE(merged->FindData("only_second"), nullptr);

    // Entries are copies; the clear drops the pending merge.
    ref_ptr<IGCDBNode> page = Page("c", "three");
    player_->AddHistory(page.Get(), false);
    page->CreateString("text/text")->SetValue("changed");
    EXPECT_EQ(TextOf(player_->GetHistoryPage(0)), "three");
    // three was added incomplete, so without the clear four would merge into it; after the clear,
    // four and five stand as two pages.
    player_->ClearHistory();
    player_->AddHistory(Page("d", "four").Get(), true);
    player_->AddHistory(Page("e", "five").Get(), true);
    EXPECT_EQ(player_->GetHistoryCount(), 2);
    EXPECT_EQ(TextOf(player_->GetHistoryPage(0)), "five");
    EXPECT_EQ(player_->GetHistoryPage(2), nullptr);
    EXPECT_EQ(player_->GetHistoryPage(-1), nullptr);

    // Initialize's limit is 200: the 201st page drops the oldest.
    player_->SetHistoryLimit(200, 10);
    // With four and five already stored, 203 pages go in. four, five and "0" are dropped, leaving
    // "200" newest and "1" oldest.
    for (int i = 0; i < 201; ++i) player_->AddHistory(Page("n", std::to_string(i).c_str()).Get(), true);
    EXPECT_EQ(player_->GetHistoryCount(), 200);
    EXPECT_EQ(TextOf(player_->GetHistoryPage(0)), "200");
    EXPECT_EQ(TextOf(player_->GetHistoryPage(199)), "1");
}

// A director that records what the player hands it.
class RecordingDirector final : public GearUnknownImpl<IGScDirector> {
public:
    HRESULT Begin(IGScPlayer*) override { return S_OK; }
    HRESULT End() override { return S_OK; }
    GEAR_SC_SEQ_RESULT ShowPage() override { return GEAR_SC_SEQ_DONE; }
    HRESULT OnEnterLabel(const char*) override { return S_OK; }
    GEAR_SC_SEQ_RESULT SequenceCommand(IGCDBNode*, bool) override { return GEAR_SC_SEQ_DONE; }
    int32_t ShowMenu(IGCDBNode*) override { return 1; }
    // Copies the node it is given, so the record does not follow what the player does with that
    // node after the call.
    HRESULT ShowHistory(IGCDBNode* history, int32_t flag) override {
        histories.push_back(ref_ptr<IGCDBNode>(new GearCDBNode()));
        histories.back()->CopyFrom(history);
        flags.push_back(flag);
        return S_OK;
    }
    HRESULT SaveState(IGCDBNode*) override { return S_OK; }
    HRESULT UpdateSetting() override { return S_OK; }
    HRESULT CheckPage(IGScPlayer*, IGCDBNode*) override { return S_OK; }

    std::vector<ref_ptr<IGCDBNode>> histories;
    std::vector<int32_t> flags;
};

// ShowHistory calls the director even with an empty backlog, giving info/max and info/num of 0 and
// no history node. With two pages, history/0 is the newer one, and the flag is 0 both times.
TEST_F(ScenarioState, ShowHistoryHandsTheDirectorTheBacklog) {
    ref_ptr<RecordingDirector> director(new RecordingDirector());
    player_->director_ = ref_ptr<IGScDirector>(director.Get());
    EXPECT_EQ(player_->GetDirector(), director.Get());
    EXPECT_EQ(player_->ShowHistory(), S_OK);
    player_->AddHistory(Page("a", "old").Get(), true);
    player_->AddHistory(Page("b", "new").Get(), true);
    EXPECT_EQ(player_->ShowHistory(), S_OK);
    ASSERT_EQ(director->histories.size(), 2u);
    IGCDBNode* empty = director->histories[0].Get();
    EXPECT_EQ(empty->FindLong("info/max")->GetValue(), 0);
    EXPECT_EQ(empty->FindLong("info/num")->GetValue(), 0);
    EXPECT_EQ(empty->FindNode("history"), nullptr);
    IGCDBNode* two = director->histories[1].Get();
    EXPECT_EQ(two->FindLong("info/num")->GetValue(), 2);
    EXPECT_STREQ(two->FindString("history/0/text/text")->GetValue(), "new");
    EXPECT_STREQ(two->FindString("history/1/text/text")->GetValue(), "old");
    EXPECT_EQ(director->flags, (std::vector<int32_t>{0, 0}));
    // Releasing director_ keeps the player from holding the test's director past the test.
    player_->director_.Release();
}

// A failing GetLoadStream leaves out untouched, as the sentinel 0x1 shows, and a succeeding one
// hands out a reference that the caller releases. Both SetLoadStream(nullptr) and ClearLoadStream
// empty the slot.
TEST_F(ScenarioState, PendingLoadStream) {
    IGStream* out = reinterpret_cast<IGStream*>(0x1);
    EXPECT_FALSE(player_->HasLoadStream());
    EXPECT_EQ(player_->GetLoadStream(&out), E_FAIL);
    EXPECT_EQ(out, reinterpret_cast<IGStream*>(0x1));
    ref_ptr<IGStream> stream = MemStream("save");
    player_->SetLoadStream(stream.Get());
    EXPECT_TRUE(player_->HasLoadStream());
    ASSERT_EQ(player_->GetLoadStream(&out), S_OK);
    EXPECT_EQ(out, stream.Get());
    out->Release();
    player_->SetLoadStream(nullptr);
    EXPECT_FALSE(player_->HasLoadStream());
    player_->SetLoadStream(stream.Get());
    EXPECT_EQ(player_->ClearLoadStream(), S_OK);
    EXPECT_FALSE(player_->HasLoadStream());
}

// Input whose state words the test sets.
class ScriptedInput final : public QuietInput {
public:
    int32_t GetState(int32_t code) override { return states.count(code) ? states[code] : 0; }
    // Reports the 0x10 bit of the state word, which the tests' fresh press (0x111) has and a held
    // key (0x100) lacks.
    bool IsTriggered(int32_t code) override { return GetState(code) & 0x10; }
    HRESULT SetState(int32_t code, int32_t state) override {
        states[code] = state;
        return S_OK;
    }

    std::map<int32_t, int32_t> states;
};

// A mouse that records the hide delays it is given.
class RecordingMouse final : public QuietMouse {
public:
    void MoveCursor(int x, int y, bool glide) override { moves.push_back({x, y, glide ? 1 : 0}); }
    void SetHideDelay(int32_t ms) override { delays.push_back(ms); }
    void ResetHideTimer() override { ++hideResets; }

    std::vector<int32_t> delays;
    std::vector<std::array<int, 3>> moves;  // x, y, glide
    int hideResets = 0;
};

// A job the keys can focus, placed where a test says.
class NavigableJob final : public GearJob {
public:
    // Returning null when navigable is false gives the observer a job without links.
    const GearUINavigation* GetNavigation() override { return navigable ? &navigation : nullptr; }
    const GearSpriteState* GetState() override { return &state; }
    GearUINavigation navigation;
    GearSpriteState state;
    bool navigable = true;
};

// Each row clears the pending request, posts save if asked, sets skip-to-menu's state, sets
// auto-play's state to 1, then runs one frame. Advance ends 1 on a fresh next or scroll-down
// press, 2 with fast held, and 3 with skip held even beside fast. It ends 5 while skip-to-menu
// holds, and 3 with a pending request, which also cancels skip-to-menu.
TEST_F(ScenarioState, ObserverJobAdvanceState) {
    ref_ptr<ScriptedInput> input(new ScriptedInput());
    GearGetInterfaceMng()->SetInstance(IID_IGInput, input.Get());
    ref_ptr<GearRootJob> root(new GearRootJob());
    root->SetDrawEnabled(false);
    GearScenario::ObserveJob* job = player_->GetObserveJob();
    ASSERT_NE(job, nullptr);
    // The observer job is added under the root so that RunFrame steps it.
    root->AddChild(job, 0);
    root->Flush();

    struct Case {
        const char* name;
        std::map<int32_t, int32_t> states;
        bool pending;
        int32_t skipToMenu;  // "avg/skip_to_menu/state" before the frame
        int32_t advance;
        int32_t skipToMenuAfter;
    };
    const Case cases[] = {
        {"idle", {}, false, 0, 0, 0},
        {"a fresh press advances", {{GEAR_INPUT_SC_NEXT, 0x111}}, false, 0, 1, 0},
        {"a held key does not", {{GEAR_INPUT_SC_NEXT, 0x100}}, false, 0, 0, 0},
        {"scrolling down advances", {{GEAR_INPUT_SC_SCROLL_DOWN, 0x111}}, false, 0, 1, 0},
        {"fast held hurries", {{GEAR_INPUT_SC_FAST, 0x100}}, false, 0, 2, 0},
        {"skip held skips", {{GEAR_INPUT_SC_SKIP, 0x110}, {GEAR_INPUT_SC_FAST, 0x100}}, false, 0, 3, 0},
        {"skipping to the menu", {}, false, 1, 5, 1},
        {"input cancels skipping to the menu", {{GEAR_INPUT_SC_NEXT, 0x111}}, false, 1, 1, 0},
        {"a pending request skips and cancels", {}, true, 1, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input->states = c.states;
        player_->ClearPendingRequest();
        if (c.pending) player_->PostRequest("save", "");
        system_->CreateLong("avg/skip_to_menu/state")->SetValue(c.skipToMenu);
        system_->CreateLong("avg/auto_play/state")->SetValue(1);
        root->RunFrame();
        EXPECT_EQ(player_->GetAdvanceState(), c.advance);
        EXPECT_EQ(system_->FindLong("avg/skip_to_menu/state")->GetValue(), c.skipToMenuAfter);
        // Auto-play ends 0 exactly in the row where skip-to-menu stays on.
        EXPECT_EQ(system_->FindLong("avg/auto_play/state")->GetValue(), c.skipToMenuAfter == 1 ? 0 : 1);
    }

    // With a sprite holding the focus, the input belongs to it.
    ref_ptr<GearJob> focused(new GearJob());
    root->AddChild(focused.Get(), 0);
    root->Flush();
    ASSERT_EQ(root->SetFocus(focused.Get()), S_OK);
    input->states = {{GEAR_INPUT_SC_NEXT, 0x111}};
    player_->ClearPendingRequest();
    root->RunFrame();
    // The focused job takes the fresh press, so nothing advances.
    EXPECT_EQ(player_->GetAdvanceState(), 0);
    root->SetFocus(nullptr);

    // Skip to the menu switched off, and auto-play switched off.
    input->states.clear();
    system_->CreateLong("avg/skip_to_menu/enable")->SetValue(0);
    system_->CreateLong("avg/skip_to_menu/state")->SetValue(1);
    system_->CreateLong("avg/auto_play/enable")->SetValue(0);
    system_->CreateLong("avg/auto_play/state")->SetValue(1);
    root->RunFrame();
    // With enable 0, each state is forced back to 0.
    EXPECT_EQ(player_->GetAdvanceState(), 0);
    EXPECT_EQ(system_->FindLong("avg/skip_to_menu/state")->GetValue(), 0);
    EXPECT_EQ(system_->FindLong("avg/auto_play/state")->GetValue(), 0);

    // While a request runs, the state is 0 and both modes stop.
    system_->CreateLong("avg/skip_to_menu/enable")->SetValue(1);
    system_->CreateLong("avg/auto_play/enable")->SetValue(1);
    player_->runLevel_ = 1;
    int32_t during = -1;
    // The callback runs a frame while the request is in process, with skip held and auto-play's
    // state set, to see both answered with 0.
    player_->RegisterRequest("system", ref_ptr<IGScRequestCallback>(new GearScRequestCallback(
                                           [&](const char*, const char*, IGScPlayer*) {
                                               input->states = {{GEAR_INPUT_SC_SKIP, 0x100}};
                                               system_->CreateLong("avg/auto_play/state")->SetValue(1);
                                               root->RunFrame();
                                               during = player_->GetAdvanceState();
                                               return GEAR_SC_SEQ_DONE;
                                           }))
                                           .Get());
    player_->PostRequest("system", "");
    player_->ProcessRequest();
    EXPECT_EQ(during, 0);
    EXPECT_EQ(system_->FindLong("avg/auto_play/state")->GetValue(), 0);

    // Without an input service the job still runs: only a pending request counts.
    GearGetInterfaceMng()->SetInstance(IID_IGInput, nullptr);
    player_->PostRequest("save", "");
    root->RunFrame();
    EXPECT_EQ(player_->GetAdvanceState(), 3);
    // Detaches the player's job from the root before the root is released.
    job->Detach();
    root->Flush();
}

// A request dropped before it ran (a key pressed at a question, dropped after it) moves the
// page no more than if it had never been posted: the 3 it raised stood until the next
// frame, and a page read before, waiting under the question, ended as if skipped.
TEST_F(ScenarioState, ARequestDroppedBeforeItRanTakesItsAdvanceWithIt) {
    ref_ptr<ScriptedInput> input(new ScriptedInput());
    GearGetInterfaceMng()->SetInstance(IID_IGInput, input.Get());
    ref_ptr<GearRootJob> root(new GearRootJob());
    root->SetDrawEnabled(false);
    root->AddChild(player_->GetObserveJob(), 0);
    root->Flush();
    const struct {
        const char* name;
        std::map<int32_t, int32_t> states;
        int32_t advance;  // once the request is dropped
    } cases[] = {
        {"no key", {}, 0},
        {"fast held", {{GEAR_INPUT_SC_FAST, 0x100}}, 2},
        {"skip held", {{GEAR_INPUT_SC_SKIP, 0x100}}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input->states = c.states;
        // Posting raises the advance to 3 for the frame. ClearPendingRequest at once recomputes it
        // from the keys still held, giving 0, 2 or 3.
        player_->PostRequest("system", "");
        root->RunFrame();
        EXPECT_EQ(player_->GetAdvanceState(), 3);
        player_->ClearPendingRequest();
        EXPECT_EQ(player_->GetAdvanceState(), c.advance);
    }
    player_->GetObserveJob()->Detach();
    root->Flush();
}

// The expected levels fit 50 × level² below zero: -1 gives -50, -3 gives -450, -10 gives -5000.
// Master drives the device, bgm the music and se the effects. Values outside 0..-10 are clamped
// first, and mute sets only the device, to -10000.
TEST_F(ScenarioState, ObserverJobAppliesTheUsersVolumes) {
    IGInterfaceMng* registry = GearGetInterfaceMng();
    ref_ptr<IGPcmDevice> device;
    ref_ptr<IGMusicMng> music;
    ref_ptr<IGSeMng> effects;
    ASSERT_EQ(registry->CreateInstance(CLSID_GearPcmDevice, device.ReceiveUnknown()), S_OK);
    ASSERT_EQ(registry->CreateInstance(CLSID_GearMusicMng, music.ReceiveUnknown()), S_OK);
    ASSERT_EQ(registry->CreateInstance(CLSID_GearSeMng, effects.ReceiveUnknown()), S_OK);
    registry->SetInstance(IID_IGPcmDevice, device.Get());
    registry->SetInstance(IID_IGMusicMng, music.Get());
    registry->SetInstance(IID_IGSeMng, effects.Get());
    IGCDBNode* settings = player_->GetUserConfig();
    struct Case {
        int32_t master, bgm, se, mute;
        int deviceVolume, musicVolume, effectVolume;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0},
        {-1, -2, -10, 0, -50, -200, -5000},
        {3, -12, -4, 0, 0, -5000, -800},  // clamped to 0..-10
        {-1, -2, -3, 1, -10000, -200, -450},  // mute silences the device only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceVolume);
        settings->CreateLong("sound/master")->SetValue(c.master);
        settings->CreateLong("sound/bgm")->SetValue(c.bgm);
        settings->CreateLong("sound/se")->SetValue(c.se);
        settings->CreateLong("sound/mute")->SetValue(c.mute);
        // A level set elsewhere before the Step is replaced by the one from the settings.
        music->SetMasterVolume(-1234);  // whatever changed it meanwhile
        player_->GetObserveJob()->Step();
        EXPECT_EQ(device->GetMasterVolume(), c.deviceVolume);
        EXPECT_EQ(music->GetMasterVolume(), c.musicVolume);
        EXPECT_EQ(effects->GetMasterVolume(), c.effectVolume);
    }
    // The settings replaced as a whole (defaults restored, saved ones loaded): heard at once too.
    ref_ptr<IGCDBNode> loaded;
    ASSERT_EQ(registry->CreateInstance(CLSID_GearCDBNode, loaded.ReceiveUnknown()), S_OK);
    loaded->CreateLong("sound/master")->SetValue(-4);
    loaded->CreateLong("sound/bgm")->SetValue(-1);
    // The copy leaves no se or mute, so the effects return to 0 and the device follows master -4
    // to -800 without being muted.
    ASSERT_EQ(settings->CopyFrom(loaded.Get()), S_OK);
    player_->GetObserveJob()->Step();
    EXPECT_EQ(device->GetMasterVolume(), -800);
    EXPECT_EQ(music->GetMasterVolume(), -50);
    EXPECT_EQ(effects->GetMasterVolume(), 0);
    // The services are unpublished so that later tests do not find them.
    for (const GUID* id : {&IID_IGPcmDevice, &IID_IGMusicMng, &IID_IGSeMng}) registry->SetInstance(*id, nullptr);
}

// The settings are read again only when a tree changed, but what they give reaches the sound
// every frame: a level set meanwhile gives way, a manager published anew gets it, and a value
// changed through a pointer kept from before is heard in the next frame.
TEST_F(ScenarioState, ObserverJobAppliesSettingsReadBeforeEveryFrame) {
    // After the first Step reads bgm -2, later Steps put -200 back over -1234 and onto a newly
    // published manager. A value set through the kept pointer reaches only the manager published
    // at that time.
    IGInterfaceMng* registry = GearGetInterfaceMng();
    ref_ptr<IGMusicMng> music, replacement;
    ASSERT_EQ(registry->CreateInstance(CLSID_GearMusicMng, music.ReceiveUnknown()), S_OK);
    ASSERT_EQ(registry->CreateInstance(CLSID_GearMusicMng, replacement.ReceiveUnknown()), S_OK);
    registry->SetInstance(IID_IGMusicMng, music.Get());
    IGCDBDataLong* bgm = player_->GetUserConfig()->CreateLong("sound/bgm");
    bgm->SetValue(-2);
    GearScenario::ObserveJob* job = player_->GetObserveJob();
    job->Step();
    EXPECT_EQ(music->GetMasterVolume(), -200);
    music->SetMasterVolume(-1234);
    job->Step();
    EXPECT_EQ(music->GetMasterVolume(), -200);
    registry->SetInstance(IID_IGMusicMng, replacement.Get());
    job->Step();
    EXPECT_EQ(replacement->GetMasterVolume(), -200);
    bgm->SetValue(-3);
    job->Step();
    EXPECT_EQ(replacement->GetMasterVolume(), -450);
    // The replaced manager, no longer published, keeps the last level it got.
    EXPECT_EQ(music->GetMasterVolume(), -200);
    registry->SetInstance(IID_IGMusicMng, nullptr);
}

// The observer finds the system values it keeps again once they were removed and made anew,
// or replaced by a value of another type, and writes into the ones that stand then.
TEST_F(ScenarioState, ObserverJobFindsSystemValuesMadeAnew) {
    // With enable 1, two Steps keep auto-play's state at 1. After the state is made anew and
    // enable is replaced by the string "on", one Step leaves a long 0 at enable and 0 at the new
    // state.
    GearScenario::ObserveJob* job = player_->GetObserveJob();
    system_->CreateLong("avg/auto_play/enable")->SetValue(1);
    system_->CreateLong("avg/auto_play/state")->SetValue(1);
    job->Step();
    job->Step();
    EXPECT_EQ(system_->FindLong("avg/auto_play/state")->GetValue(), 1);
    system_->RemoveData("avg/auto_play/state");
    system_->CreateLong("avg/auto_play/state")->SetValue(1);
    system_->RemoveData("avg/auto_play/enable");
    system_->CreateString("avg/auto_play/enable")->SetValue("on");
    job->Step();
    ASSERT_NE(system_->FindLong("avg/auto_play/enable"), nullptr);
    EXPECT_EQ(system_->FindLong("avg/auto_play/enable")->GetValue(), 0);
    EXPECT_EQ(system_->FindLong("avg/auto_play/state")->GetValue(), 0);
}

// plain lands at (100 + 60 / 2, 40 + 21 / 2) = (130, 50), the half of 21 going down, and turned,
// given by its four corners, lands at (18, 22). A move is made only when mouse_move is enable and
// the focus differs from last frame's. Each move glides and resets the hide timer, giving 2 moves
// and 2 resets.
TEST_F(ScenarioState, ObserverJobGlidesThePointerToEachNewFocus) {
    ref_ptr<RecordingMouse> mouse(new RecordingMouse());
    GearGetInterfaceMng()->SetInstance(IID_IGMouse, mouse.Get());
    ref_ptr<GearRootJob> root(new GearRootJob());
    root->SetDrawEnabled(false);
    GearScenario::ObserveJob* job = player_->GetObserveJob();
    ref_ptr<NavigableJob> plain(new NavigableJob()), turned(new NavigableJob()), inert(new NavigableJob());
    plain->state.position[0] = 100;
    plain->state.position[1] = 40;
    plain->state.size[0] = 60;
    plain->state.size[1] = 21;
    turned->state.hasMatrix = true;
    const float corners[4][2] = {{10, 10}, {30, 14}, {6, 30}, {26, 34}};
    for (int c = 0; c < 4; ++c) std::copy(corners[c], corners[c] + 2, turned->state.corners[c]);
    inert->navigable = false;
    root->AddChild(job, 0);
    for (GearJob* child : {static_cast<GearJob*>(plain.Get()), static_cast<GearJob*>(turned.Get()),
                           static_cast<GearJob*>(inert.Get())})
        root->AddChild(child, 1);
    root->Flush();
    IGCDBNode* settings = player_->GetUserConfig();
    auto frameWithFocus = [&](GearJob* focus) {
        ASSERT_EQ(root->SetFocus(focus), S_OK);
        job->Step();
    };

    settings->CreateString("control/mouse_move")->SetValue("disable");
    frameWithFocus(plain.Get());
    EXPECT_TRUE(mouse->moves.empty());
    settings->CreateString("control/mouse_move")->SetValue("enable");
    frameWithFocus(plain.Get());  // seen last frame already
    EXPECT_TRUE(mouse->moves.empty());
    frameWithFocus(turned.Get());
    frameWithFocus(turned.Get());
    frameWithFocus(plain.Get());
    frameWithFocus(inert.Get());  // no links: the pointer stays
    EXPECT_EQ(mouse->moves, (std::vector<std::array<int, 3>>{{18, 22, 1}, {130, 50, 1}}));
    EXPECT_EQ(mouse->hideResets, 2);
    job->Detach();
    root->Flush();
    GearGetInterfaceMng()->SetInstance(IID_IGMouse, nullptr);
}

// The settings are the node at config/v2.0 in the global node. Each known text gives one
// SetHideDelay call with its milliseconds, while "3sec" or an empty text gives none.
TEST_F(ScenarioState, ObserverJobSetsTheMouseHideDelay) {
    ref_ptr<RecordingMouse> mouse(new RecordingMouse());
    GearGetInterfaceMng()->SetInstance(IID_IGMouse, mouse.Get());
    GearScenario::ObserveJob* job = player_->GetObserveJob();
    IGCDBNode* settings = player_->GetUserConfig();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(player_->GetGlobalNode()->FindNode("config/v2.0"), settings);
    const std::pair<const char*, std::vector<int32_t>> cases[] = {
        {"2sec", {2000}}, {"5sec", {5000}}, {"10sec", {10000}}, {"disable", {0}}, {"3sec", {}}, {"", {}},
    };
    for (const auto& [text, delays] : cases) {
        SCOPED_TRACE(text);
        mouse->delays.clear();
        settings->CreateString("control/mouse_hide")->SetValue(text);
        job->Step();
        EXPECT_EQ(mouse->delays, delays);
    }
    GearGetInterfaceMng()->SetInstance(IID_IGMouse, nullptr);
}

}  // namespace
}  // namespace sctest
