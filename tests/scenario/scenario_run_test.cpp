// Labels and the call stack, the run loop, pages, macros and menus, each run through a
// recording director.
#include "engine/scenario/sc_limits.h"
#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "app_probe.h"
#include "recording_director.h"
#include "scenario_fixture.h"

namespace sctest {
namespace {

// Each test gets a fresh system node and an initialized player, a flag "x" for the stories' $fset,
// $fadd and $cmp rows, and a recording director for its runs.
class ScenarioRun : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        system_ = ref_ptr<IGCDBNode>(new GearCDBNode());
        ASSERT_EQ(player_->Initialize(system_.Get(), false), S_OK);
        player_->DefineFlag("x", true, 0, true);
        director_ = ref_ptr<RecordingDirector>(new RecordingDirector());
    }
    // Rows end with CR LF in scenario files.
    HRESULT AppendRows(const std::string& text, const char* name = "f") {
        // Each '\n' becomes "\r\n", so the tests can write their stories with plain newlines.
        std::string crlf;
        for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return Append(crlf, name);
    }
    // The messages shown so far without their scenario position.
    std::vector<std::string> Messages() {
        // TakeBoxes drains the messages. A text that starts with "file[" loses everything through
        // the first "] ", so the expectations do not depend on row positions.
        std::vector<std::string> texts = TakeBoxes();
        for (std::string& text : texts)
            if (text.rfind("file[", 0) == 0) text.erase(0, text.find("] ") + 2);
        return texts;
    }
    // Gives an empty string when the game is stopped; otherwise gives the top frame's full name,
    // such as "main.a" for small label a under big label main.
    std::string TopLabel() { return player_->IsStopped() ? "" : player_->callStack_.back().label.fullName; }
    // Starts a new game at the label and runs it to its end.
    void RunFrom(const char* label) {
        ASSERT_EQ(player_->Restart(label), S_OK) << label;
        ASSERT_EQ(player_->Run(director_.Get()), S_OK);
    }
    // A missing exit code reads "(none)", which keeps it apart from an empty code.
    std::string ExitCode() {
        IGCDBDataString* code = system_->FindString("exit/code");
        return code ? code->GetValue() : "(none)";
    }

    ref_ptr<IGCDBNode> system_;
    ref_ptr<RecordingDirector> director_;
};

// '@' starts big labels, '*' starts small labels of the big label above, and '&' starts a
// sublabel. The name "a" is both a small label under main and under other, and a big label of its
// own.
const char* const kLabels =
    "%line%,%seq%,%text%\n"
    "1,@main,\n2,,main one\n3,*a,\n4,,main a\n"
    "5,@other,\n6,*a,\n7,,other a\n"
    "8,&sub,\n9,,in sub\n10,*s1,\n11,,in sub s1\n"
    "12,@a,\n13,,big a\n";

TEST_F(ScenarioRun, GoRulesByLabelKind) {
    ASSERT_EQ(AppendRows(kLabels), S_OK);
    // Checking on an empty stack leaves it empty.
    EXPECT_EQ(player_->EnterLabel("main", true), S_OK);
    EXPECT_TRUE(player_->IsStopped());
    EXPECT_EQ(player_->Go("main"), S_OK);
    EXPECT_EQ(player_->Go("a"), S_OK);  // the small label of the running big label first
    EXPECT_EQ(TopLabel(), "main.a");
    EXPECT_EQ(player_->callStack_.back().lineNo, 3);

    struct Refusal {
        const char* label;
        const char* message;
    };
    // Each refusal is shown twice in the loop below: once by Go and once by the checking
    // EnterLabel.
    const Refusal refusals[] = {
        {"other.a", "go:飛び先が、他の大ラベルまたはサブラベルに属している(other.a)"},
        {"sub", "go:飛び先が、サブラベルです(sub)"},
        {"ghost", "go:指定ラベルが見つからない:(ghost);"},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(player_->Go(r.label), E_FAIL) << r.label;
        EXPECT_EQ(player_->EnterLabel(r.label, true), E_FAIL) << r.label;
        EXPECT_EQ(Messages(), (std::vector<std::string>{r.message, r.message})) << r.label;
        EXPECT_EQ(TopLabel(), "main.a");
    }
    EXPECT_EQ(player_->GoEx("sub"), S_OK);  // no kind rules
    EXPECT_EQ(TopLabel(), "sub");
    // From inside a sublabel, a go to a big label is refused.
    EXPECT_EQ(player_->Go("other"), E_FAIL);
    EXPECT_EQ(Messages(), std::vector<std::string>{"go:サブラベル内から、大ラベルへのgoはできません(other)"});
    // "s1" resolves against the running sublabel, giving sub.s1.
    EXPECT_EQ(player_->Go("s1"), S_OK);
    EXPECT_EQ(TopLabel(), "sub.s1");
}

TEST_F(ScenarioRun, GosubReturnAndExit) {
    ASSERT_EQ(AppendRows(kLabels), S_OK);
    ASSERT_EQ(player_->Go("main"), S_OK);
    // A gosub target must be a sublabel, and "main" is a big label.
    EXPECT_EQ(player_->Gosub("main", "a"), E_FAIL);
    EXPECT_EQ(Messages(), std::vector<std::string>{"gosub:飛び先ラベルがサブラベルではありません(main)"});
    EXPECT_EQ(player_->Gosub("s1", "main"), E_FAIL);  // the target is never prefixed
    EXPECT_EQ(Messages(), std::vector<std::string>{"gosub:飛び先ラベルが見つからない(s1)"});
    // The third argument only checks the call, so the stack does not move.
    EXPECT_EQ(player_->Gosub("sub.s1", "a", true), S_OK);
    EXPECT_EQ(TopLabel(), "main");  // checking moved nothing
    EXPECT_EQ(player_->Gosub("sub.s1", "a"), S_OK);
    // The caller's frame has moved to its return label, and the callee's frame sits on top of it.
    ASSERT_EQ(player_->callStack_.size(), 2u);
    EXPECT_EQ(player_->callStack_[0].label.fullName, "main.a");  // the caller resumes at the return label
    EXPECT_EQ(TopLabel(), "sub.s1");

    // A continual effect made inside the subroutine outlives the return only when marked.
    ref_ptr<IGCDBNode> effect(new GearCDBNode());
    // The effect claims stack level 2, the subroutine's frame, and the label "sub".
    effect->CreateLong("sys/stack_level")->SetValue(2);
    effect->CreateLong("sys/exec_count")->SetValue(0);
    effect->CreateString("sys/label")->SetValue("sub");
    player_->AddContinualEffect("plain", effect.Get());
    player_->AddContinualEffect("kept", effect.Get());
    // On return, the unmarked effect is dropped. The marked one moves to level 1, has its
    // continual value set to 0, and takes the caller's big label "main".
    player_->MarkContinualEffect("kept");
    EXPECT_EQ(player_->Return(), S_OK);
    EXPECT_EQ(TopLabel(), "main.a");
    IGCDBNode* continual = player_->GetCurrentPage()->FindNode("effect/continual");
    EXPECT_EQ(continual->FindNode("plain"), nullptr);
    ASSERT_NE(continual->FindNode("kept"), nullptr);
    EXPECT_EQ(continual->FindLong("kept/sys/stack_level")->GetValue(), 1);
    EXPECT_EQ(continual->FindLong("kept/sys/continual")->GetValue(), 0);
    EXPECT_STREQ(continual->FindString("kept/sys/label")->GetValue(), "main");

    // Exit stores its code under exit/code in the system node and stops the game.
    EXPECT_EQ(player_->Exit("ending_b"), S_OK);
    EXPECT_TRUE(player_->IsStopped());
    EXPECT_EQ(ExitCode(), "ending_b");
    // Nothing to return to: an error, never a pop below empty.
    EXPECT_EQ(player_->Return(), E_FAIL);
    EXPECT_EQ(Messages(), std::vector<std::string>{"return:戻り先がありません"});
}

TEST_F(ScenarioRun, GosubWithoutItsReturnLabelStillCallsAndResumesAfterIt) {
    ASSERT_EQ(AppendRows("%line%,%seq%,%text%\n"
                         "1,@main,\n2,,before\n3,\"$gosub sub,nowhere\",\n4,,after\n"
                         "5,\"$gosub sub,nowhere\",\n"
                         "6,&sub,\n7,,in sub\n"),
              S_OK);
    RunFrom("main");
    // The second call is the main label's last row: its section ends when the subroutine returns.
    EXPECT_EQ(director_->PageTexts(), (std::vector<std::string>{"before", "in sub", "after", "in sub"}));
    const std::vector<std::string> messages = Messages();
    // Each of the two calls posts the same pair of messages: the failed go and the failed return
    // label.
    const std::vector<std::string> once = {"go:指定ラベルが見つからない:(nowhere);",
                                           "gosub:戻り先ラベル設定失敗(nowhere)"};
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 2), once);
    EXPECT_EQ(std::vector<std::string>(messages.begin() + 2, messages.end()), once);
    EXPECT_TRUE(player_->IsStopped());
}

TEST_F(ScenarioRun, RequestProcTakesASavePointFirst) {
    ASSERT_EQ(AppendRows("%line%,%seq%,%text%\n"
                         "1,@main,\n2,,one\n3,$request_enable,\n4,\"$request save,x\",\n5,$request_proc,\n6,,two\n"),
              S_OK);
    int32_t savedLine = -1;
    ref_ptr<IGScRequestCallback> callback(
        new GearScRequestCallback([&](const char*, const char*, IGScPlayer*) {
            IGCDBDataLong* line = player_->SavePoint().sequence.Peek()->FindLong("0/lineno");
            savedLine = line ? line->GetValue() : 0;
            return GEAR_SC_SEQ_DONE;
        }));
    player_->RegisterRequest("save", callback.Get());
    RunFrom("main");
    EXPECT_EQ(director_->PageTexts(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(savedLine, 5);  // not the page before: loading it does not post the request again
}

TEST_F(ScenarioRun, PlacingAFrame) {
    ASSERT_EQ(AppendRows(kLabels, "Story"), S_OK);
    EXPECT_EQ(player_->EnterLabelAtLine("other", 4), E_FAIL);  // before the label
    EXPECT_EQ(player_->EnterLabelAtLine("other", 7), S_OK);
    // The rows here carry line numbers equal to their row index, so row and line are both 7.
    EXPECT_EQ(player_->callStack_.back().row, 7);
    EXPECT_EQ(player_->callStack_.back().lineNo, 7);
    // The stack is emptied before the frame is positioned by file and row.
    player_->Exit(nullptr);
    // The file was added as "Story" and is found as "STORY". Row 11 lies under *s1 in &sub.
    EXPECT_EQ(player_->SetExecPosition("STORY", 11), S_OK);
    EXPECT_EQ(TopLabel(), "sub.s1");
    EXPECT_EQ(player_->callStack_.back().row, 11);
    EXPECT_EQ(player_->SetExecPosition("missing", 3), E_FAIL);

    // A label that cannot be entered leaves a reset game without a frame.
    EXPECT_EQ(player_->Restart("ghost"), E_FAIL);
    EXPECT_TRUE(player_->IsStopped());
    // Unlike Go, a failed Restart shows no message.
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(player_->Restart("other.a"), S_OK);
    EXPECT_EQ(TopLabel(), "other.a");
}

// The start label falls through into @fall, but the run ends at the &helper row. The helper runs
// only through the gosub.
TEST_F(ScenarioRun, RunLoopSectionsAndSubroutines) {
    ASSERT_EQ(AppendRows("%line%,%seq%,%name%,%text%\n"
                     "1,@start,,\n2,,Ann,first\n↓,,,first more\n"
                     "3,\"$fset x,1\",,\n4,\"$gosub helper,back\",,\n5,*back,,\n6,,,after sub\n"
                     "7,@fall,,\n8,,,fell through\n"
                     "9,\"$cmp x,==,1\",,\n10,$true_begin,,\n↓,,,in true block\n↓,$true_end,,\n11,,,after block\n"
                     "12,&helper,,\n13,,,in helper\n14,*deeper,,\n15,,,helper deeper\n"),
              S_OK);
    RunFrom("start");
    EXPECT_EQ(director_->events,
              (std::vector<std::string>{"begin", "label:start", "page:first", "page:first more", "label:helper",
                                        "page:in helper", "label:helper.deeper", "page:helper deeper",
                                        "label:start.back", "page:after sub", "label:fall", "page:fell through",
                                        "page:in true block", "page:after block", "end"}));
    auto& pages = director_->pages;
    // A "↓" row keeps its line number and leaves the name empty.
    EXPECT_EQ(RecordingDirector::Text(pages[0].Get(), "text/name"), "Ann");
    EXPECT_EQ(RecordingDirector::Text(pages[1].Get(), "text/name"), "");
    EXPECT_EQ(RecordingDirector::Long(pages[1].Get(), "exec_ptr/lineno"), 2);  // a "↓" row keeps its line
    EXPECT_EQ(RecordingDirector::Text(pages[2].Get(), "exec_ptr/label"), "helper");
    // The first page is compared with an empty page, the next with the one before.
    EXPECT_EQ(director_->previousPages[0]->FindNode("plane"), nullptr);
    EXPECT_EQ(RecordingDirector::Text(director_->previousPages[1].Get(), "text/text"), "first");
    // The global node records a count of 2 under labels/start after this run.
    EXPECT_EQ(player_->GetGlobalNode()->FindLong("labels/start")->GetValue(), 2);
    EXPECT_EQ(player_->GetFlag("%cmp_flag%"), 1);  // restored when the block closed
    EXPECT_TRUE(player_->IsStopped());
    EXPECT_TRUE(Messages().empty());
}

// x counts 1 and then 2, so the $go loop shows "page" twice. The empty ",," row ends the label, so
// "never" is not reached.
TEST_F(ScenarioRun, ReadMarksAndLabelEnds) {
    ASSERT_EQ(AppendRows("%line%,%seq%,%text%\n"
                     "1,@loop,\n2,,page\n3,\"$fadd x,1\",\n4,\"$cmp x,<,2\",\n5,$true,\n↓,$go loop,\n6,,done\n"
                     ",,\n7,,never\n"),
              S_OK);
    RunFrom("loop");
    EXPECT_EQ(director_->PageTexts(), (std::vector<std::string>{"page", "page", "done"}));
    const auto readflag = [this](size_t i) {
        return RecordingDirector::Long(director_->pages[i].Get(), "page_setting/page_skip/readflag", 0);
    };
    // Only the second "page" is marked as read. "done" is reached once, so it reads 0.
    EXPECT_EQ(readflag(0), 0);
    EXPECT_EQ(readflag(1), 1);  // came back to a line already reached
    EXPECT_EQ(readflag(2), 0);
    EXPECT_EQ(std::count(director_->events.begin(), director_->events.end(), "label:loop"), 2);
}

// A label row whose name the load refused (taken before, here or in another file) is
// passed like any row: it jumped to the label of that name, so the run went back to
// its first page for ever, or on to another file's page.
TEST_F(ScenarioRun, ALabelRowTheLoadRefusedIsPassedOver) {
    ASSERT_EQ(AppendRows("%line%,%seq%,%text%\n1,@a,\n2,,A one\n", "a"), S_OK);
    // The load reports only the duplicated @dup, although @a was also taken in file "a".
    EXPECT_EQ(AppendRows("%line%,%seq%,%text%\n1,@dup,\n2,,one\n3,@dup,\n4,,two\n5,@a,\n6,,three\n", "b"), E_FAIL);
    EXPECT_EQ(Messages(), std::vector<std::string>{"同名のラベルが存在します[@dup]"});
    // This guard ends the run after six pages in case the refused label rows ever loop.
    director_->onPage = [this](const std::string&) {
        if (director_->pages.size() >= 6) director_->pageAnswer = GEAR_SC_SEQ_END;
    };
    RunFrom("dup");
    EXPECT_EQ(director_->PageTexts(), (std::vector<std::string>{"one", "two", "three"}));
    // Passing the refused second @dup row gives no label event.
    EXPECT_EQ(std::count(director_->events.begin(), director_->events.end(), "label:dup"), 1);
    EXPECT_TRUE(player_->IsStopped());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ScenarioRun, EndingTheRun) {
    ASSERT_EQ(AppendRows("%line%,%seq%,%text%\n1,@e,\n2,,one\n3,$exit good_end,\n4,,never\n"
                     "5,@stop,\n6,\"$shake 1\",\n7,,never\n"),
              S_OK);
    RunFrom("e");
    EXPECT_EQ(director_->PageTexts(), std::vector<std::string>{"one"});
    EXPECT_EQ(ExitCode(), "good_end");
    // A command answering 2 ends the run with the code stored before.
    director_->commandAnswer = GEAR_SC_SEQ_END;
    RunFrom("stop");
    // The "stop" run shows no page. The one "one" in the list is left from the first run, because
    // the director's pages are not cleared between runs.
    EXPECT_EQ(director_->PageTexts(), std::vector<std::string>{"one"});
    EXPECT_TRUE(player_->IsStopped());
    EXPECT_EQ(ExitCode(), "good_end");
    // So does the director's page display.
    director_->pageAnswer = GEAR_SC_SEQ_END;
    RunFrom("e");
    // The page answer ends the run after its first page, which adds a second "one".
    EXPECT_EQ(director_->PageTexts(), (std::vector<std::string>{"one", "one"}));
}

TEST_F(ScenarioRun, MacrosWithArguments) {
    // "$macro mac,after,Mio,hello" names the macro, the return label and then the arguments, which
    // fill <!arg1> and <!arg2>.
    ASSERT_EQ(AppendRows("%line%,%seq%,%name%,%text%\n"
                     "1,&mac,,\n2,,<!arg1>,<!arg2> said\n3,$return,,\n"
                     "4,&quit,,\n5,,,quitting\n6,$exit,,\n"
                     "7,@main,,\n8,\"$macro mac,after,Mio,hello\",,\n9,*after,,\n10,,,end\n"),
              S_OK);
    RunFrom("main");
    EXPECT_EQ(director_->PageTexts(), (std::vector<std::string>{"hello said", "end"}));
    EXPECT_EQ(RecordingDirector::Text(director_->pages[0].Get(), "text/name"), "Mio");

    // Called from outside, with a director of its own; the outer position stays.
    ASSERT_EQ(player_->Restart("main"), S_OK);
    director_->events.clear();
    // Only the first two of the nine arguments are set, and the rest are null.
    const char* args[9] = {"Ren", "hi"};
    EXPECT_EQ(player_->CallMacro(director_.Get(), "mac", args), S_OK);
    EXPECT_EQ(player_->CallMacro(director_.Get(), "quit", nullptr), S_OK);
    // Each CallMacro is a run of its own with its own begin and end.
    EXPECT_EQ(director_->events, (std::vector<std::string>{"begin", "label:mac", "page:hi said", "end", "begin",
                                                           "label:quit", "page:quitting", "end"}));
    EXPECT_EQ(TopLabel(), "main");  // an exit inside a macro ends only the macro
    // After the macro runs, the director is unset and the argument definitions are reset to empty.
    EXPECT_EQ(player_->GetDirector(), nullptr);
    EXPECT_STREQ(player_->GetLocalNode()->FindString("define/arg1")->GetValue(), "");
    // An unknown macro still returns S_OK and does not move the outer position.
    EXPECT_EQ(player_->CallMacro(director_.Get(), "ghost", args), S_OK);
    EXPECT_EQ(TopLabel(), "main");
}

TEST_F(ScenarioRun, RecursionStopsAtItsDepthWithOneMessage) {
    // A subroutine calling itself for ever: the run ends with the message.
    ASSERT_EQ(AppendRows("%line%,%seq%,%text%\n"
                         "1,@main,\n2,,before\n3,\"$gosub deep,back\",\n4,*back,\n5,,never\n"
                         "6,&deep,\n7,*again,\n8,\"$gosub deep,again\",\n"),
              S_OK);
    RunFrom("main");
    EXPECT_EQ(director_->PageTexts(), std::vector<std::string>{"before"});
    EXPECT_TRUE(player_->IsStopped());
    // However deep the recursion goes, exactly one message is shown.
    EXPECT_EQ(Messages(), std::vector<std::string>{"gosub:呼び出しが深すぎます(deep)"});

    // A macro whose page runs the same macro (a macro effect): the nested runs unwind
    // together and the run that started them goes on.
    ASSERT_EQ(AppendRows("%line%,%seq%,%text%\n1,@top,\n2,,top\n3,,after\n4,&mac,\n5,,m\n", "g"), S_OK);
    // Each "m" page starts another nested macro run, so the count of "m" pages is the number of
    // nested runs that started before the depth limit refused one.
    director_->onPage = [this](const std::string& text) {
        if (text == "top" || text == "m") player_->CallMacro(nullptr, "mac", nullptr);
    };
    RunFrom("top");
    const std::vector<std::string> texts = director_->PageTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "m"), 31);
    EXPECT_EQ(texts.back(), "after");
    EXPECT_EQ(Messages(), std::vector<std::string>{"macro:呼び出しが深すぎます(mac)"});
    EXPECT_EQ(player_->GetDirector(), nullptr);
    EXPECT_STREQ(player_->GetLocalNode()->FindString("define/arg1")->GetValue(), "");
}

// "$exit" inside a macro ends the macro's run alone: the run that called it keeps the exit
// code it had (none, an empty one, or one the menu bar set), and a top-level "$exit" later
// leaves with its own.
TEST_F(ScenarioRun, AMacrosExitLeavesTheCallingRunItsExitCode) {
    ASSERT_EQ(AppendRows("%line%,%seq%,%text%\n1,@top,\n2,,top\n3,,after\n4,$exit ending,\n"
                         "5,&mac,\n6,$exit _AbortSubtitle_for_Memory_,\n7,,not shown\n"),
              S_OK);
    // The calling run's exit code starts out missing, empty, or as a code the menu bar set.
    for (const char* before : {"(none)", "", "@@_Abort_for_Newgame_"}) {
        SCOPED_TRACE(before);
        director_->pages.clear();
        std::string afterMacro;
        director_->onPage = [&](const std::string& text) {
            if (text != "top") return;
            // "(none)" stands for a missing code, so the data is removed rather than set.
            if (std::string(before) == "(none)") system_->RemoveData("exit/code");
            else system_->CreateString("exit/code")->SetValue(before);
            player_->CallMacro(nullptr, "mac", nullptr);
            // The code read right after the macro returns must still be the calling run's own,
            // despite the macro's $exit.
            afterMacro = ExitCode();
        };
        RunFrom("top");
        EXPECT_EQ(afterMacro, before);
        EXPECT_EQ(director_->PageTexts(), (std::vector<std::string>{"top", "after"}));
        EXPECT_EQ(ExitCode(), "ending");
    }
}

TEST_F(ScenarioRun, ARowThatRunsOutOfMemoryIsPassedOver) {
    ASSERT_EQ(AppendRows("%line%,%seq%,%text%\n1,@main,\n2,,one\n3,,huge\n4,,three\n"), S_OK);
    director_->onPage = [](const std::string& text) {
        // "huge" is recorded before the throw, so it still appears among the pages; the run
        // reports the failure and goes on with the next row.
        if (text == "huge") throw std::bad_alloc();
    };
    RunFrom("main");
    EXPECT_EQ(director_->PageTexts(), (std::vector<std::string>{"one", "huge", "three"}));
    EXPECT_EQ(Messages(), std::vector<std::string>{"メモリが足りないため、この行を実行できませんでした"});
    EXPECT_EQ(director_->events.back(), "end");
}

// Counts the application's frames and acts at one of them.
class FrameHook final : public GearJob {
public:
    // Counts every frame and acts once, when the count reaches `at`. An empty action does nothing.
    void Step() override {
        if (++frames == at && act) act();
    }
    int frames = 0;
    int at = 0;
    std::function<void()> act;
};

TEST_F(ScenarioRun, RowsWithoutPagesStillGiveTheApplicationFrames) {
    // A virtual clock and a headless platform replace the real ones. The previous platform is put
    // back at the end.
    plat::ScopedVirtualClock clock{1000};
    plat::HeadlessPlatform platform;
    plat::Platform* previous = plat::SetCurrentPlatform(&platform);
    ASSERT_EQ(AppendRows("%line%,%seq%,%text%\n"
                         "1,@count,\n2,\"$fadd x,1\",\n3,\"$cmp x,<,20000\",\n4,$true,\n↓,$go count,\n6,,done\n,,\n"
                         "7,@forever,\n8,$request_enable,\n9,*again,\n10,\"$fadd x,1\",\n11,$go again,\n"),
              S_OK);
    // The "stop" request answers GEAR_SC_SEQ_END, which ends the "forever" story.
    ref_ptr<IGScRequestCallback> stop(
        new GearScRequestCallback([](const char*, const char*, IGScPlayer*) { return GEAR_SC_SEQ_END; }));
    player_->RegisterRequest("stop", stop.Get());
    for (const char* ending : {"count", "request", "quit"}) {
        SCOPED_TRACE(ending);
        ref_ptr<TestApp> app(new TestApp());
        app->SetAppInfo(nullptr, nullptr);
        ref_ptr<FrameHook> hook(new FrameHook());
        const std::string how = ending;
        hook->at = 20;
        hook->act = [&] {
            if (how == "request") player_->PostRequest("stop", nullptr);
            if (how == "quit") app->RequestQuit(0);
        };
        bool returned = false;
        app->body = [&] {
            // Adding the hook under the root job makes every application frame step it.
            app->GetRootJob()->AddChild(hook.Get(), 5);
            // Both stories add to x, so each ending starts it from 0.
            player_->SetFlag("x", 0);
            const int before = hook->frames;
            RunFrom(how == "count" ? "count" : "forever");
            returned = true;
            if (how == "count") {
                // 80,000 rows between two pages: a frame every so many rows.
                EXPECT_EQ(director_->PageTexts().back(), "done");
                // Each pass runs four rows ($fadd, $cmp, $true, $go), so 20000 passes give 80000
                // rows. At kScRowsPerFrame rows per frame, that is at least 80000 /
                // kScRowsPerFrame − 1 frames.
                EXPECT_GE(hook->frames - before, 4 * 20000 / kScRowsPerFrame - 1);
            }
        };
        EXPECT_EQ(app->Run(), 0);
        // With "quit", RunFrom does not return inside the body, yet the application still exits
        // with 0.
        EXPECT_EQ(returned, how != "quit");
        if (how != "count") {
            EXPECT_GE(hook->frames, 20);
        }
        // Quitting leaves the story where it stood, for the abort save.
        EXPECT_EQ(player_->IsStopped(), how != "quit");
    }
    plat::SetCurrentPlatform(previous);
}

TEST_F(ScenarioRun, PagesFromEveryCellKind) {
    ASSERT_EQ(AppendRows("%line%,%seq%,%bg%,%cg%,%st0_name%,%st0_face%,%st0_pos%,%ov%,%music%,%effect%,%text%\n"
                     "1,@p,,,,,,,,,\n"
                     "2,,5,,\"mio,summer\",\"3,1\",\"100,20\",,\"7,-500\",<fade time=300><shake>,one\n"
                     "3,,\"6,100,50,1.5\",,mio,↓,\"10,20,128\",$prior,,<flash>,two\n"
                     "4,,,,ren,↓,\"1,1\",,,,three\n"
                     "5,,,9,mio,2,,,,,four\n"),
              S_OK);
    ASSERT_EQ(player_->Restart("p"), S_OK);
    // The "$prior" overlap cell on row 3 takes its plane from this macro reference, which names
    // "fog".
    player_->GetLocalNode()->CreateString("macro_ref/page/prior/plane/overlap/name")->SetValue("fog");
    ASSERT_EQ(player_->Run(director_.Get()), S_OK);
    ASSERT_EQ(director_->pages.size(), 4u);
    IGCDBNode* one = director_->pages[0].Get();
    IGCDBNode* two = director_->pages[1].Get();
    IGCDBNode* three = director_->pages[2].Get();
    IGCDBNode* four = director_->pages[3].Get();
    // Gives the first two values of a long array, or an empty vector when the data is missing or
    // of another type.
    auto pair = [](IGCDBNode* page, const char* path) {
        IGCDBData* d = page->FindData(path);
        if (!d || d->GetType() != GEAR_CDB_TYPE_LONGARRAY) return std::vector<int32_t>{};
        auto* a = static_cast<IGCDBDataLongArray*>(d);
        return std::vector<int32_t>{a->GetValue(0), a->GetValue(1)};
    };
    using L = RecordingDirector;

    EXPECT_EQ(L::Long(one, "plane/bg/no"), 5);
    EXPECT_EQ(L::Long(one, "plane/bg/plane_info/alpha"), 255);
    EXPECT_EQ(pair(one, "plane/bg/plane_info/pos"), (std::vector<int32_t>{0, 0}));
    // A background given only by its number has zoom 4096, which is a factor of one. Page two's
    // 1.5 gives 1.5 × 4096 = 6144.
    EXPECT_EQ(pair(one, "plane/bg/plane_info/zoom"), (std::vector<int32_t>{4096, 4096}));
    EXPECT_EQ(L::Long(one, "plane/cg/no"), -1);  // an empty picture cell names nothing
    EXPECT_EQ(L::Long(one, "plane/cg/plane_info/alpha"), 255);
    EXPECT_EQ(L::Text(one, "plane/stand/0/name"), "mio");
    EXPECT_EQ(L::Text(one, "plane/stand/0/cloth"), "summer");
    // "3,1" splits into face 3 and manpu 1.
    EXPECT_EQ(L::Long(one, "plane/stand/0/face"), 3);
    EXPECT_EQ(L::Long(one, "plane/stand/0/manpu"), 1);
    EXPECT_EQ(pair(one, "plane/stand/0/plane_info/pos"), (std::vector<int32_t>{100, 20}));
    EXPECT_EQ(L::Long(one, "plane/stand/0/plane_info/alpha"), 255);
    // "7,-500" splits into music number 7 and volume −500.
    EXPECT_EQ(L::Long(one, "music/no"), 7);
    EXPECT_EQ(L::Long(one, "music/volume"), -500);
    EXPECT_EQ(L::Text(one, "effect/line/0/command"), "fade");
    EXPECT_EQ(L::Text(one, "effect/line/0/param/time"), "300");
    // Effect uids count up across pages: <fade> and <shake> on page one, then <flash> on page two
    // with uid 2.
    EXPECT_EQ(L::Long(one, "effect/line/1/uid"), 1);
    EXPECT_EQ(L::Text(one, "effect/line/1/sys/label"), "p");
    EXPECT_EQ(L::Long(one, "page_setting/music_fade/fadeout_time"), 700);

    EXPECT_EQ(pair(two, "plane/bg/plane_info/pos"), (std::vector<int32_t>{100, 50}));
    EXPECT_EQ(pair(two, "plane/bg/plane_info/zoom"), (std::vector<int32_t>{6144, 6144}));
    EXPECT_EQ(L::Text(two, "plane/stand/0/cloth"), "summer");  // remembered for the character
    EXPECT_EQ(L::Long(two, "plane/stand/0/face"), 3);            // "↓" after the same character
    // The third value of the stand's position cell is its opacity.
    EXPECT_EQ(L::Long(two, "plane/stand/0/plane_info/alpha"), 128);
    EXPECT_EQ(L::Text(two, "plane/overlap/name"), "fog");
    EXPECT_EQ(L::Long(two, "music/no"), 7);
    EXPECT_EQ(L::Long(two, "music/volume"), -500);
    EXPECT_EQ(L::Long(two, "music/from"), 0);
    EXPECT_EQ(L::Long(two, "effect/line/0/uid"), 2);
    EXPECT_EQ(L::Text(two, "plane/last_stand/0/name"), "mio");

    EXPECT_EQ(L::Text(three, "plane/stand/0/name"), "");  // "↓" after another character
    EXPECT_EQ(L::Text(three, "plane/stand/0/cloth"), "default");
    EXPECT_EQ(pair(three, "plane/stand/0/plane_info/pos"), (std::vector<int32_t>{0, 0}));
    // Empty overlap and effect cells leave page three with neither node.
    EXPECT_EQ(three->FindNode("plane/overlap"), nullptr);
    EXPECT_EQ(three->FindNode("effect/line"), nullptr);

    EXPECT_EQ(L::Long(four, "plane/cg/no"), 9);
    // A single face number gives manpu 0. The cloth "summer" is still remembered for mio after
    // ren's page.
    EXPECT_EQ(L::Long(four, "plane/stand/0/face"), 2);
    EXPECT_EQ(L::Long(four, "plane/stand/0/manpu"), 0);
    EXPECT_EQ(L::Text(four, "plane/stand/0/cloth"), "summer");
    EXPECT_EQ(L::Long(four, "plane/bg/no"), 6);  // kept from page to page
}

// Numbers no scenario means are held as a page's cells are read: a zoom past a hundred
// times, positions past a dozen screens and opacity past 8 bits are held at the bound,
// a zoom that is NaN or infinite reads as 0, a number past 32 bits saturates. What
// scenarios write stays.
TEST_F(ScenarioRun, PlaneNumbersAreHeldAsTheCellsAreRead) {
    ASSERT_EQ(AppendRows("%line%,%seq%,%bg%,%cg%,%st0_name%,%st0_pos%,%text%\n"
                         "1,@p,,,,,\n"
                         "2,,\"1,180,-40,1.6\",\"2,-30,20,2\",mio,\"-200,20,128\",kept\n"
                         "3,,\"99999999999,2147483647,-2147483648,1e10\",\"4294967297,99999999999,-99999999999,-1e10\","
                         "mio,\"2147483647,-2147483648,300\",far\n"
                         "4,,\"1,,,1e400\",\"2,,,nan\",mio,\"0,0,-5\",none\n"),
              S_OK);
    RunFrom("p");
    ASSERT_EQ(director_->pages.size(), 3u);
    using L = RecordingDirector;
    auto pair = [](IGCDBNode* page, const std::string& path) {
        IGCDBData* d = page->FindData(path.c_str());
        if (!d || d->GetType() != GEAR_CDB_TYPE_LONGARRAY) return std::vector<int32_t>{};
        auto* a = static_cast<IGCDBDataLongArray*>(d);
        return std::vector<int32_t>{a->GetValue(0), a->GetValue(1)};
    };
    const struct {
        const char* plane;
        int no;
        std::vector<int32_t> pos, zoom;
    } planes[3][2] = {
        {{"bg", 1, {180, -40}, {6553, 6553}}, {"cg", 2, {-30, 20}, {8192, 8192}}},
        {{"bg", INT32_MAX, {10000, -10000}, {409600, 409600}}, {"cg", INT32_MAX, {10000, -10000}, {-409600, -409600}}},
        {{"bg", 1, {10000, -10000}, {0, 0}}, {"cg", 2, {}, {0, 0}}},  // the background's place is kept
    };
    const struct {
        std::vector<int32_t> pos;
        int alpha;
    } stands[3] = {{{-200, 20}, 128}, {{10000, -10000}, 255}, {{0, 0}, 0}};
    for (size_t i = 0; i < 3; ++i) {
        IGCDBNode* page = director_->pages[i].Get();
        const std::string text = L::Text(page, "text/text");
        for (const auto& p : planes[i]) {
            const std::string node = std::string("plane/") + p.plane;
            EXPECT_EQ(L::Long(page, (node + "/no").c_str()), p.no) << text << " " << p.plane;
            EXPECT_EQ(pair(page, node + "/plane_info/pos"), p.pos) << text << " " << p.plane;
            EXPECT_EQ(pair(page, node + "/plane_info/zoom"), p.zoom) << text << " " << p.plane;
        }
        EXPECT_EQ(pair(page, "plane/stand/0/plane_info/pos"), stands[i].pos) << text;
        EXPECT_EQ(L::Long(page, "plane/stand/0/plane_info/alpha"), stands[i].alpha) << text;
    }
}

// @bad opens a menu that the label never closes. The @mem label has one menu marked MEM_ONLY and
// one marked mem_no.
const char* const kMenus =
    "%line%,%seq%,%text%\n"
    "1,@m,\n2,,before\n"
    "3,$menu_begin Pick,\n↓,\"$menu_item 1,Left,left\",\n↓,\"$menu_item 2,Right,right,x\",\n"
    "↓,\"$menu_item 3,Up,up\",\n↓,$menu_disable 3,\n↓,$menu_end,\n4,,after menu\n"
    "5,*left,\n6,,went left\n7,$exit,\n8,*right,\n9,,went right\n10,$exit,\n11,*up,\n12,,went up\n13,$exit,\n"
    "20,@mem,\n21,\"$menu_begin Keep,MEM_ONLY\",\n↓,\"$menu_item 1,L,left2\",\n↓,\"$menu_item 2,R,right2\",\n"
    "↓,$menu_end,\n22,,middle\n23,\"$menu_begin Follow,mem_no\",\n↓,\"$menu_item 1,L,left2\",\n"
    "↓,\"$menu_item 2,R,right2\",\n↓,$menu_end,\n24,$exit,\n25,*left2,\n26,,left two\n27,$exit,\n"
    "28,*right2,\n29,,right two\n30,$exit,\n"
    "40,@j,\n41,$jump_begin,\n↓,\"$jump_item 1,One,one\",\n↓,\"$jump_item 2,Two,two\",\n↓,$jump_end,\n"
    "42,,no branch\n43,$exit,\n44,*one,\n45,,branch one\n46,$exit,\n47,*two,\n48,,branch two\n49,$exit,\n"
    "60,@bad,\n61,$menu_begin,\n↓,\"$menu_item 1,A,a\",\n";

TEST_F(ScenarioRun, ChoiceMenus) {
    ASSERT_EQ(AppendRows(kMenus), S_OK);
    director_->choices = {1};
    RunFrom("m");
    EXPECT_EQ(director_->PageTexts(), (std::vector<std::string>{"before", "went left"}));
    ASSERT_EQ(director_->menus.size(), 1u);
    IGCDBNode* menu = director_->menus[0].Get();
    EXPECT_EQ(RecordingDirector::Text(menu, "menu_info/title"), "Pick");
    auto* order = static_cast<IGCDBDataLongArray*>(menu->FindData("menu_info/order"));
    ASSERT_EQ(order->GetCount(), 3);
    EXPECT_EQ(order->GetValue(2), 3);
    EXPECT_EQ(RecordingDirector::Long(menu, "menu_item/1/show"), 1);
    // Item 2's condition is the flag x, which is still 0.
    EXPECT_EQ(RecordingDirector::Long(menu, "menu_item/2/show"), 0);  // its condition is 0
    EXPECT_EQ(RecordingDirector::Long(menu, "menu_item/3/show"), 2);  // disabled
    EXPECT_EQ(RecordingDirector::Long(menu, "menu_item/1/jumpflag"), 0);
    EXPECT_EQ(RecordingDirector::Text(menu, "menu_item/1/jump"), "left");

    // In a replay only labels read before are offered; the read one is marked.
    director_->choices = {1};
    // The replay offers only the item whose label was read before, left, and marks that item as
    // read.
    ASSERT_EQ(player_->RunMemory(director_.Get(), "m", false), S_OK);
    ASSERT_EQ(director_->menus.size(), 2u);
    menu = director_->menus[1].Get();
    EXPECT_EQ(static_cast<IGCDBDataLongArray*>(menu->FindData("menu_info/order"))->GetCount(), 1);
    EXPECT_EQ(RecordingDirector::Long(menu, "menu_item/1/jumpflag"), 1);
    EXPECT_EQ(player_->GetFlag("%memory%"), 0);

    // A director that ends the run while its menu waits.
    director_->choices.clear();
    RunFrom("m");
    EXPECT_EQ(director_->PageTexts().back(), "before");
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ScenarioRun, ReplayMenusRememberTheChoice) {
    ASSERT_EQ(AppendRows(kMenus), S_OK);
    // Normal play: the "mem_only" menu is skipped, the "mem_no" menu is an ordinary one.
    director_->choices = {2};
    RunFrom("mem");
    EXPECT_EQ(director_->PageTexts(), (std::vector<std::string>{"middle", "right two"}));
    EXPECT_EQ(director_->menus.size(), 1u);
    // Replay: the first menu only remembers, the second follows it unseen.
    director_->choices = {2};
    ASSERT_EQ(player_->RunMemory(director_.Get(), "mem", true), S_OK);
    EXPECT_EQ(director_->menus.size(), 2u);
    // The replay keeps the first menu's choice, 2, which the second menu then follows without
    // being shown.
    EXPECT_EQ(player_->GetLocalNode()->FindLong("system/menu/memory/pre_select")->GetValue(), 2);
    EXPECT_EQ(director_->PageTexts().back(), "right two");
    EXPECT_TRUE(Messages().empty());

    // Replay 2 of a fresh game: nothing was read, so the menu is empty and the run ends.
    player_->GetGlobalNode()->RemoveNode("labels");
    const size_t shown = director_->pages.size();
    ASSERT_EQ(player_->RunMemory(director_.Get(), "m", false), S_OK);
    EXPECT_EQ(director_->pages.size(), shown + 1);  // "before" only
}

TEST_F(ScenarioRun, JumpMenusAndBrokenBlocks) {
    ASSERT_EQ(AppendRows(kMenus), S_OK);
    struct Case {
        int32_t jump;
        bool debug;
        int32_t choice;
        const char* page;
    };
    player_->DefineFlag("%debug%", false, 0, true);
    // %jump% 2 goes to branch two without a menu, and 7 matches no item. With debug on, a menu is
    // shown; choice 99999 is the "original target" item, which follows %jump% = 1.
    const Case cases[] = {{2, false, 0, "branch two"}, {7, false, 0, "no branch"}, {1, true, 99999, "branch one"},
                          {1, true, 2, "branch two"}};
    for (const Case& c : cases) {
        ASSERT_EQ(player_->Restart("j"), S_OK);
        player_->SetFlag("%jump%", c.jump);
        player_->SetFlag("%debug%", c.debug ? 1 : 0);
        director_->choices = {c.choice};
        director_->menus.clear();
        ASSERT_EQ(player_->Run(director_.Get()), S_OK);
        EXPECT_EQ(director_->PageTexts().back(), c.page) << c.jump;
        EXPECT_EQ(director_->menus.size(), c.debug ? 1u : 0u);
    }
    EXPECT_EQ(RecordingDirector::Text(director_->menus[0].Get(), "menu_item/99999/text"), "＃本来の分岐先へ(%jump%=1)＃");
    // In the debug menu, each item's text carries its number.
    EXPECT_EQ(RecordingDirector::Text(director_->menus[0].Get(), "menu_item/2/text"), "Two(2)");

    // A block that runs off the end of its label ends the run with an error.
    RunFrom("bad");
    EXPECT_TRUE(player_->IsStopped());
    EXPECT_EQ(Messages(), std::vector<std::string>{"$menu_begin:$menu_endの前にラベルが終わりました"});
}

TEST_F(ScenarioRun, CheckOnlyScansBlocks) {
    ASSERT_EQ(AppendRows("%line%,%seq%,%text%\n1,@c,\n2,$menu_begin,\n↓,\"$menu_item 1,A,nowhere\",\n↓,$menu_disable 1,\n"
                     "↓,*inside,\n↓,$menu_end,\n3,,after\n"),
              S_OK);
    TakeBoxes();  // the load's own word on the label
    ASSERT_EQ(player_->Go("c"), S_OK);
    // The frame is placed on the "$menu_begin" row, and that command is put into the page by hand.
    player_->callStack_.back().row = 2;
    IGCDBNode* page = player_->GetCurrentPage();
    page->CreateString("sequence/command")->SetValue("$menu_begin");
    // A check-only run of the block returns 1, leaves the row where it was, and reports every
    // problem in the block at once.
    EXPECT_EQ(player_->ExecCommand(true), 1);
    EXPECT_EQ(player_->callStack_.back().row, 2);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"go:指定ラベルが見つからない:(nowhere);", "$menu_item:飛び先ラベルに問題あり",
                                                     "$menu_begin...$menu_end 使用できないコマンドが存在します($menu_disable)",
                                                     "$menu_begin...$menu_end 使用できないコマンドが存在します(*inside)"}));
}

}  // namespace
}  // namespace sctest
