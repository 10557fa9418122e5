// The game kept as "$exit" leaves it and resumed after the gallery, as the game shell does
// it: run, keep the state, restart, load the kept state, run again. Inside a condition
// block and on a continuation row, and with kept states whose row offsets are damaged.
// Saves made inside a block that "$go" left open, loaded by games that did other things
// before and by a new player.
#include <algorithm>
#include <climits>
#include <deque>
#include <functional>
#include <optional>

#include "engine/base/format_string.h"
#include "engine/scenario/sc_limits.h"
#include "recording_director.h"
#include "scenario_fixture.h"

namespace sctest::resume_test {
namespace {

// Rows 0 (the header) to 12; line 3 starts at row 3 and "$exit" stands at row 5, inside a
// true block whose rows continue line 3.
const char* const kBlockStory =
    "%line%,%seq%,%text%\n"
    "1,@start,\n"
    "2,,before\n"
    "3,\"$cmp 1,==,1\",\n"
    "↓,$true_begin,\n"
    "↓,$exit gallery,\n"
    "↓,\"$cmp 1,==,0\",\n"
    "↓,,in block\n"
    "↓,$true_end,\n"
    "↓,$false_begin,\n"
    "↓,,false branch\n"
    "↓,$false_end,\n"
    "4,,after\n";
constexpr int32_t kRows = 13, kLineStartRow = 3, kExitOffset = 3;

// More ways to "$exit" inside a line: after a "$true" part that was passed over, then in a
// block ("parted"); with no block open ("plain"); after a passed-over part and no block
// ("part only"); and a long game's blocks left open by "$go", more than a save may hold, before
// the story's own ("pile": a hundred false blocks first, then a thousand true ones).
const char* const kMoreStories =
    "%line%,%seq%,%text%\n"
    "1,@parted,\n"
    "2,,before\n"
    "3,\"$cmp 1,==,0\",\n"
    "↓,$true,\n"
    "↓,$true_end,\n"
    "↓,$false,\n"
    "↓,\"$cmp 1,==,1\",\n"
    "↓,$true_begin,\n"
    "↓,$exit gallery,\n"
    "↓,,in block\n"
    "↓,$true_end,\n"
    "4,,after\n"
    ",,\n"
    "5,@plain,\n"
    "6,,before\n"
    "7,$exit gallery,\n"
    "↓,,on the line\n"
    "8,,after\n"
    ",,\n"
    "9,@pile,\n"
    "10,\"$fadd n,1\",\n"
    "↓,\"$cmp n,>,100\",\n"
    "↓,$false_begin,\n"
    "↓,$go pile,\n"
    "↓,$false_end,\n"
    "11,\"$cmp n,<=,1100\",\n"
    "↓,$true_begin,\n"
    "↓,$go pile,\n"
    "↓,$true_end,\n"
    "12,$go start,\n"
    ",,\n"
    "13,@partonly,\n"
    "14,,before\n"
    "15,\"$cmp 1,==,0\",\n"
    "↓,$true,\n"
    "↓,,never shown\n"
    "↓,$false,\n"
    "↓,$exit gallery,\n"
    "↓,,on the part\n"
    "16,,after\n";

// A block opened and left by "$go" for a choice, whose way closes it; a closing row that
// finds no block traces and leaves the flag that takes the other way. Then a block opened
// on the line of a "$request_proc" (where a save is made) and closed on it, and a false
// block left open by "$go".
const char* const kGoStories =
    "%line%,%seq%,%text%\n"
    "30,@keep,\n"
    "31,,before\n"
    "32,\"$cmp 1,==,1\",\n"
    "↓,$true_begin,\n"
    "↓,$go choice,\n"
    "↓,$true_end,\n"
    ",,\n"
    "33,@choice,\n"
    "34,$menu_begin,\n"
    "↓,\"$menu_item 1,stay,stay\",\n"
    "↓,$menu_end,\n"
    ",,\n"
    "35,@stay,\n"
    "36,\"$cmp 1,==,0\",\n"
    "↓,$true_end,\n"
    "↓,$true_begin,\n"
    "↓,\"$fset n,1\",\n"
    "↓,,closed\n"
    "↓,$true_end,\n"
    "↓,$false_begin,\n"
    "↓,\"$fset n,2\",\n"
    "↓,,the other way\n"
    "↓,$false_end,\n"
    "37,,end\n"
    ",,\n"
    "38,@request,\n"
    "39,$request_enable,\n"
    "40,\"$request save,slot\",\n"
    "41,\"$cmp 1,==,1\",\n"
    "↓,$true_begin,\n"
    "↓,$request_proc,\n"
    "↓,,in block\n"
    "↓,$true_end,\n"
    "42,,end\n"
    ",,\n"
    "43,@leftopen,\n"
    "44,\"$cmp 1,==,0\",\n"
    "↓,$false_begin,\n"
    "↓,$go elsewhere,\n"
    ",,\n"
    "45,@elsewhere,\n"
    "46,,elsewhere\n";

class ScenarioResume : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        system_->CreateString("global_savedata/filename")->SetValue((root_ / "gsave.dat").string().c_str());
        PreparePlayer();
    }
    void PreparePlayer() {
        ASSERT_EQ(player_->Initialize(system_.Get(), false), S_OK);
        player_->DefineFlag("n", true, 0, true);
        ASSERT_EQ(Append(Crlf(kBlockStory), "story"), S_OK);
        ASSERT_EQ(Append(Crlf(kMoreStories), "more"), S_OK);
        ASSERT_EQ(Append(Crlf(kGoStories), "go"), S_OK);
    }
    static std::string Crlf(const char* text) {
        std::string crlf;
        for (char c : std::string(text)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return crlf;
    }
    void TearDown() override {
        player_.Release();
        ScenarioTest::TearDown();
    }

    // Plays to the "$exit" in the block; the save point it kept, changed by adjust, as a
    // save in memory.
    ref_ptr<GearMemStream> LeaveByExit(const std::function<void(IGCDBNode* sequence)>& adjust = nullptr,
                                       const char* label = "start",
                                       const std::function<void(const std::string&)>& onPage = nullptr) {
        ref_ptr<RecordingDirector> first(new RecordingDirector());
        first->onPage = onPage;
        EXPECT_EQ(player_->Restart(label), S_OK);
        EXPECT_EQ(player_->Run(first.Get()), S_OK);
        EXPECT_EQ(first->PageTexts(), std::vector<std::string>{"before"});
        if (adjust) adjust(player_->SavePoint().sequence.Peek());
        ref_ptr<GearMemStream> kept(new GearMemStream());
        EXPECT_EQ(player_->SaveGameToStream(kept.Get(), nullptr), S_OK);
        kept->Seek(0);
        return kept;
    }
    // The game shell's return from the gallery: a restart, the kept game loaded, a new run.
    std::vector<std::string> ReturnFromGallery(IGStream* kept, const std::function<void(const std::string&)>& onPage) {
        EXPECT_EQ(player_->Restart(nullptr), S_OK);
        EXPECT_EQ(player_->LoadGame(kept), S_OK);
        system_->CreateString("exit/code")->SetValue("");
        ref_ptr<RecordingDirector> again(new RecordingDirector());
        again->onPage = onPage;
        EXPECT_EQ(player_->Run(again.Get()), S_OK);
        return again->PageTexts();
    }
    // The call stack of a save: label, line and row offset of each frame.
    std::vector<std::string> SavedFrames(IGStream* save) {
        save->Seek(0);
        ref_ptr<IGCDBNode> data;
        EXPECT_EQ(player_->ReadSaveData(save, nullptr, reinterpret_cast<IGCDBNode**>(data.Receive())), S_OK);
        std::vector<std::string> frames;
        for (int k = 0; data.Get(); ++k) {
            IGCDBNode* frame = data->FindNode(GearFormatString("sequence/%d", k).c_str());
            if (!frame) break;
            IGCDBDataLong* line = frame->FindLong("lineno");
            IGCDBDataLong* offset = frame->FindLong("lineoffset");
            frames.push_back(RecordingDirector::Text(frame, "label") + " " + std::to_string(line ? line->GetValue() : -1) +
                             " +" + std::to_string(offset ? offset->GetValue() : 0));
        }
        return frames;
    }

    ref_ptr<IGCDBNode> system_{new GearCDBNode()};
};

// The block opened before "$exit" is still open after the return: its closing row restores
// the condition without a word, so the false block after it is passed over. A kept state
// made before saves held their open blocks opens again the blocks its line's rows opened,
// also in a game started afresh, which has none open.
TEST_F(ScenarioResume, TheReturnedGameClosesTheConditionBlockItLeftOpen) {
    for (bool withScopes : {true, false})
        for (bool freshGame : {false, true}) {
            SCOPED_TRACE(testing::Message() << "scopes " << withScopes << ", fresh game " << freshGame);
            ref_ptr<GearMemStream> kept = LeaveByExit([&](IGCDBNode* sequence) {
                ASSERT_NE(sequence->FindData("0/scopes"), nullptr);
                if (!withScopes) sequence->RemoveData("0/scopes");
            });
            if (freshGame) player_->scopeStack_.clear();
            EXPECT_EQ(ReturnFromGallery(kept.Get(), nullptr), (std::vector<std::string>{"in block", "after"}));
            EXPECT_TRUE(TakeBoxes().empty());
        }
}

// Without the open blocks kept, a line whose rows passed over a "$true" part and opened a
// block cannot tell which blocks are open there, and its state is refused; one with no
// block opened before the row loads with none open, whatever the game had open.
TEST_F(ScenarioResume, AKeptStateWithoutItsOpenBlocksLoadsOnlyWhereTheRowsTellThem) {
    const struct {
        const char* label;
        HRESULT loaded;
        std::vector<int32_t> open;
        std::vector<std::string> resumed;
    } cases[] = {
        {"start", S_OK, {1}, {"in block", "after"}},
        {"parted", E_FAIL, {0, 1}, {}},
        {"plain", S_OK, {}, {"on the line", "after"}},
        {"partonly", S_OK, {}, {"on the part", "after"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ref_ptr<GearMemStream> kept =
            LeaveByExit([](IGCDBNode* sequence) { ASSERT_NE(sequence->RemoveData("0/scopes"), E_FAIL); }, c.label);
        ASSERT_EQ(player_->Restart(nullptr), S_OK);
        player_->scopeStack_ = {0, 1};
        ASSERT_EQ(player_->LoadGame(kept.Get()), c.loaded);
        EXPECT_EQ(player_->scopeStack_, c.open);
        if (c.loaded == S_OK) {
            system_->CreateString("exit/code")->SetValue("");
            ref_ptr<RecordingDirector> again(new RecordingDirector());
            ASSERT_EQ(player_->Run(again.Get()), S_OK);
            EXPECT_EQ(again->PageTexts(), c.resumed);
        }
        EXPECT_TRUE(TakeBoxes().empty());
    }
}

// Blocks left open by "$go" pile up over a long game: a state kept at an "$exit", and a
// save made at a line's first row, hold no more of them than a save may, the newest (the
// last of the old false blocks under the true ones), and resume in a game started afresh.
TEST_F(ScenarioResume, AStateKeptOverALongGamesOpenBlocksResumes) {
    player_->scopeStack_.clear();
    ref_ptr<GearMemStream> saved(new GearMemStream());
    ref_ptr<GearMemStream> kept = LeaveByExit(
        [](IGCDBNode* sequence) {
            IGCDBData* open = sequence->FindData("0/scopes");
            ASSERT_TRUE(open && open->GetType() == GEAR_CDB_TYPE_LONGARRAY);
            EXPECT_EQ(static_cast<IGCDBDataLongArray*>(open)->GetCount(), kScScopeDepthMax);
        },
        "pile",
        [&](const std::string& text) {
            if (text == "before") {
                EXPECT_EQ(player_->SaveGameToStream(saved.Get(), "slot"), S_OK);
            }
        });
    // A hundred false blocks, a thousand true ones and the story's own true block on top.
    constexpr int kPiled = 1101, kFalseBlocks = 100;
    EXPECT_EQ(player_->scopeStack_.size(), static_cast<size_t>(kPiled));
    player_->scopeStack_.clear();
    EXPECT_EQ(ReturnFromGallery(kept.Get(), nullptr), (std::vector<std::string>{"in block", "after"}));
    std::vector<int32_t> newest(kScScopeDepthMax - 1, 1);  // the story's own block closed
    std::fill_n(newest.begin(), kFalseBlocks - (kPiled - kScScopeDepthMax), 0);
    EXPECT_EQ(player_->scopeStack_, newest);
    EXPECT_TRUE(TakeBoxes().empty());

    // Saved at "before", the line before the story's own block.
    std::vector<int32_t> newestBefore(kScScopeDepthMax, 1);
    std::fill_n(newestBefore.begin(), kFalseBlocks - (kPiled - 1 - kScScopeDepthMax), 0);
    player_->scopeStack_.clear();
    saved->Seek(0);
    ASSERT_EQ(player_->LoadGame(saved.Get()), S_OK);
    EXPECT_EQ(player_->scopeStack_, newestBefore);
}

// The first page after the return continues the exit row's line: a save there stores the
// point that "$exit" kept, and that save resumes where the kept game did.
TEST_F(ScenarioResume, ASaveOnTheFirstPageAfterTheReturnStoresTheExitPoint) {
    ref_ptr<GearMemStream> kept = LeaveByExit();
    const std::vector<std::string> keptFrames = SavedFrames(kept.Get());
    EXPECT_EQ(keptFrames, std::vector<std::string>{"start 3 +" + std::to_string(kExitOffset)});
    kept->Seek(0);
    ref_ptr<GearMemStream> saved(new GearMemStream());
    std::optional<HRESULT> savedResult;
    ReturnFromGallery(kept.Get(), [&](const std::string& text) {
        if (text == "in block") savedResult = player_->SaveGameToStream(saved.Get(), "slot");
    });
    ASSERT_EQ(savedResult, std::optional<HRESULT>(S_OK));
    EXPECT_EQ(SavedFrames(saved.Get()), keptFrames);

    // Loaded into a game that has no block open, it goes on inside the block the save
    // holds open: its closing row passes over the false block.
    EXPECT_TRUE(TakeBoxes().empty());
    ASSERT_EQ(player_->Restart(nullptr), S_OK);
    ASSERT_TRUE(player_->scopeStack_.empty());
    saved->Seek(0);
    ASSERT_EQ(player_->LoadGame(saved.Get()), S_OK);
    EXPECT_EQ(player_->scopeStack_, std::vector<int32_t>{1});
    system_->CreateString("exit/code")->SetValue("");
    ref_ptr<RecordingDirector> again(new RecordingDirector());
    ASSERT_EQ(player_->Run(again.Get()), S_OK);
    EXPECT_EQ(again->PageTexts(), (std::vector<std::string>{"in block", "after"}));
    EXPECT_TRUE(TakeBoxes().empty());
}

// A row offset is taken only when it lands on a row of the label; anything past its last
// row, however large, or before the line, makes the load fail instead of ending the game
// at once or going on from the line's first row.
TEST_F(ScenarioResume, AKeptRowOffsetOutsideTheRowsFailsTheLoad) {
    const struct {
        int32_t offset;
        HRESULT loaded;
    } cases[] = {
        {INT_MIN, E_FAIL},
        {-1, E_FAIL},
        {kRows - 1 - kLineStartRow, S_OK},  // the last row
        {kRows - kLineStartRow, E_FAIL},    // one past it: the empty row the file ends with
        {kRows + 1 - kLineStartRow, E_FAIL},
        {1000, E_FAIL},
        {INT_MAX - kLineStartRow + 1, E_FAIL},  // the first that leaves 32 bits
        {INT_MAX, E_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        ref_ptr<GearMemStream> kept = LeaveByExit([&](IGCDBNode* sequence) {
            ASSERT_NE(sequence->FindLong("0/lineoffset"), nullptr);
            sequence->FindLong("0/lineoffset")->SetValue(c.offset);
        });
        EXPECT_EQ(player_->LoadGame(kept.Get()), c.loaded);
    }
    EXPECT_TRUE(TakeBoxes().empty());
}

// The blocks a kept state holds open are flags a block holds, and among them those its line
// opened before the exit row. Blocks left open before the line may be any number: a block
// that "$exit" or "$go" leaves stays open through restarts.
TEST_F(ScenarioResume, KeptOpenBlocksTheGameCannotHaveAreRefused) {
    const struct {
        std::vector<int32_t> open;
        HRESULT loaded;
    } cases[] = {
        {{1}, S_OK},         // as kept
        {{1, 0, 1, 1}, S_OK},  // more than the story's two opening rows, left open before
        {{}, E_FAIL},          // the line's true block forgotten
        {{2}, E_FAIL},
        {{1, -1}, E_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.open));
        ref_ptr<GearMemStream> kept = LeaveByExit([&](IGCDBNode* sequence) {
            ASSERT_NE(sequence->RemoveData("0/scopes"), E_FAIL);
            IGCDBDataLongArray* open = sequence->CreateLongArray("0/scopes");
            for (size_t i = 0; i < c.open.size(); ++i) open->SetValue(c.open[i], static_cast<int32_t>(i));
        });
        ASSERT_EQ(player_->Restart(nullptr), S_OK);
        player_->scopeStack_.clear();
        EXPECT_EQ(player_->LoadGame(kept.Get()), c.loaded);
        EXPECT_EQ(player_->scopeStack_, c.loaded == S_OK ? c.open : std::vector<int32_t>{});
    }
    EXPECT_TRUE(TakeBoxes().empty());
}

// A save made inside a block that "$go" left open, at a line's first row (the choice) or
// on a row that continues a line opening a block (a request), goes on the same way in any
// game that loads it: the one that saved, after it closed the block or left others open,
// and a new player. The blocks are the save's alone.
TEST_F(ScenarioResume, ASaveInsideABlockLeftOpenLoadsTheSameInAnyGame) {
    // What a run shows and leaves: pages, messages, the flag the ways set, open blocks.
    auto play = [&](const char* label, std::deque<int32_t> choices, const std::function<void()>& onMenu) {
        ref_ptr<RecordingDirector> director(new RecordingDirector());
        director->choices = std::move(choices);
        director->onMenu = onMenu;
        if (label) {
            EXPECT_EQ(player_->Restart(label), S_OK);
        }
        EXPECT_EQ(player_->Run(director.Get()), S_OK);
        std::vector<std::string> outcome = director->PageTexts();
        for (const std::string& box : TakeBoxes()) outcome.push_back("message " + box);
        outcome.push_back("n " + std::to_string(player_->GetFlag("n")));
        for (int32_t flag : player_->scopeStack_) outcome.push_back("open " + std::to_string(flag));
        return outcome;
    };
    auto keep = [](ref_ptr<GearMemStream>* out, IGScPlayer* p) {
        *out = ref_ptr<GearMemStream>(new GearMemStream());
        EXPECT_EQ(p->SaveGameToStream(out->Get(), "slot"), S_OK);
    };

    ref_ptr<GearMemStream> atChoice, inLine;
    EXPECT_EQ(play("keep", {1}, [&] { keep(&atChoice, player_.Get()); }),
              (std::vector<std::string>{"before", "closed", "end", "n 1"}));
    ref_ptr<IGScRequestCallback> request(new GearScRequestCallback([&](const char*, const char*, IGScPlayer* p) {
        keep(&inLine, p);
        return GEAR_SC_SEQ_DONE;
    }));
    player_->RegisterRequest("save", request.Get());
    EXPECT_EQ(play("request", {}, nullptr), (std::vector<std::string>{"in block", "end", "n 0"}));
    ASSERT_TRUE(atChoice.Get() && inLine.Get());

    const struct {
        const char* what;
        GearMemStream* save;
        std::vector<std::string> resumed;
    } saves[] = {
        // The page shown before the choice is shown again first.
        {"at the choice", atChoice.Get(), {"before", "closed", "end", "n 1"}},
        {"by the request", inLine.Get(), {"in block", "end", "n 0"}},
    };
    // What the loading game did before; the blocks it has open then.
    const struct {
        const char* what;
        std::function<void()> before;
        std::vector<int32_t> open;
    } games[] = {
        {"a game left at the choice", [&] { play("keep", {}, nullptr); }, {1}},
        {"a game that went the choice's way", [&] { play("keep", {1}, nullptr); }, {}},
        {"a game that left a false block open", [&] { play("leftopen", {}, nullptr); }, {0}},
        {"a new player",
         [&] {
             player_ = ref_ptr<TestScenario>(new TestScenario());
             PreparePlayer();
         },
         {}},
    };
    for (const auto& save : saves)
        for (const auto& game : games) {
            SCOPED_TRACE(testing::Message() << "saved " << save.what << ", loaded by " << game.what);
            player_->scopeStack_.clear();
            game.before();
            ASSERT_EQ(player_->scopeStack_, game.open);
            save.save->Seek(0);
            ASSERT_EQ(player_->LoadGame(save.save), S_OK);
            EXPECT_EQ(play(nullptr, {1}, nullptr), save.resumed);
        }
}

}  // namespace
}  // namespace sctest::resume_test
