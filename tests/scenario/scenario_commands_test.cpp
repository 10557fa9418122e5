// The "$" commands, run and check-only: results, variables, messages, parameter counts.
#include <climits>

#include "engine/base/random.h"
#include "recording_director.h"
#include "scenario_fixture.h"

namespace sctest {
namespace {

// Fixture for the "$" command tests: a player initialised with an empty system tree, the flags "x"
// and "y", and helpers to run one row and read a flag back.
class ScenarioCommands : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        system_ = ref_ptr<IGCDBNode>(new GearCDBNode());
        // ASSERT_EQ inside SetUp ends the test at once if Initialize fails, so no case runs on a
        // half-set-up player.
        ASSERT_EQ(player_->Initialize(system_.Get(), false), S_OK);
        // Every case writes to "x" and one copies from "y", so both must be defined before any row
        // runs; Flag() finds them under "flags/" in the local tree.
        player_->DefineFlag("x", true, 0, true);
        player_->DefineFlag("y", true, 0, true);
    }
    // Runs one command row, written in UTF-8, on the current page.
    int32_t Exec(const std::string& utf8, bool checkOnly = false) {
        // The row is converted to Shift-JIS before parsing, because the player reads only
        // Shift-JIS text, and the parser splits it into the command word and its parameters.
        ScCommandLine line;
        EXPECT_EQ(player_->ParseCommandLine(Sjis(utf8).c_str(), &line), S_OK) << utf8;
        IGCDBNode* page = player_->GetCurrentPage();
        // The whole "sequence" node is dropped first so parameters from an earlier, longer row do
        // not stay behind. A three-parameter row followed by a two-parameter row would otherwise
        // still show the old third value.
        page->RemoveNode("sequence");
        page->CreateString("sequence/command")->SetValue(line.command.c_str());
        IGCDBDataStringArray* params = page->CreateStringArray("sequence/param");
        // Each parameter is stored at its position in the array, so ExecCommand reads them in the
        // order they were written.
        for (size_t i = 0; i < line.params.size(); ++i) params->SetValue(line.params[i].c_str(), static_cast<int32_t>(i));
        // The answer is ExecCommand's own result; the cases expect 1 for a completed row, 0 for a
        // rejected one and 2 when a callback answers GEAR_SC_SEQ_END.
        return player_->ExecCommand(checkOnly);
    }
    // Reads the flag's Long from "flags/<name>" in the local tree. This is the same place that
    // "$fcdb_set_local flags/x,40" writes, which is why that case sees x become 40.
    int32_t Flag(const char* name) { return player_->GetLocalNode()->FindLong((std::string("flags/") + name).c_str())->GetValue(); }
    void SetX(int32_t v) { player_->SetFlag("x", v); }

    ref_ptr<IGCDBNode> system_;
};

// Each row runs twice, once for real and once check-only, starting from the same value of x both
// times.
TEST_F(ScenarioCommands, VariableCommandsRunAndCheck) {
    struct Case {
        int32_t start;
        const char* line;
        int32_t result;
        int32_t after;
        const char* message;  // traced in run mode, "" for none
        bool countError;      // the message comes in check-only mode too
    };
    // Integer results use 32-bit rules. Division truncates toward zero, so -17/5 gives -3 and
    // -17%5 gives -2. 0x10000*65536 is 2^32 and wraps to 0. A zero divisor, or INT32_MIN/-1,
    // leaves x as it was and still answers 1. A wrong parameter count answers 0.
    const Case cases[] = {
        {0, "$fset x,12", 1, 12, "", false},
        {0, "$FSet x,-4", 1, -4, "", false},  // capitals run the same command
        {0, "$fset x,y", 1, 0, "", false},
        {5, "$fadd x,3", 1, 8, "", false},
        {5, "$fsub x,7", 1, -2, "", false},
        {5, "$fmul x,-3", 1, -15, "", false},
        {17, "$fdiv x,5", 1, 3, "", false},
        {-17, "$fdiv x,5", 1, -3, "", false},
        {-17, "$fmod x,5", 1, -2, "", false},
        {INT32_MAX, "$fadd x,1", 1, INT32_MIN, "", false},  // wraps
        {INT32_MIN, "$fsub x,1", 1, INT32_MAX, "", false},
        {0x10000, "$fmul x,65536", 1, 0, "", false},
        {9, "$fdiv x,0", 1, 9, "$fdiv:計算できない割り算です(9/0)", false},
        {9, "$fmod x,0", 1, 9, "$fmod:計算できない割り算です(9/0)", false},
        {INT32_MIN, "$fdiv x,-1", 1, INT32_MIN, "$fdiv:計算できない割り算です(-2147483648/-1)", false},
        {3, "$frand x,0", 1, 0, "", false},
        {3, "$fset x", 0, 3, "$fset:パラメータの数が不足しています", true},
        {3, "$fset x,1,2", 0, 3, "$fset:パラメータの数が多すぎます(3/2)", true},
        {3, "$go a,b", 0, 3, "$go:パラメータの数が多すぎます(2/1)", true},
        {3, "$gosub a", 0, 3, "$gosub:パラメータの数が不足しています", true},
        {3, "$macro a", 0, 3, "$macro:パラメータの数が不足しています", true},
        {3, "$fcdb_set_local flags/x,40", 1, 40, "", false},
        {3, "$fcdb_get_table nothing/here,1", 1, 3, "", false},
    };
    for (const Case& c : cases) {
        SetX(c.start);
        // Clears boxes left from the previous case so the comparison below sees only this row's
        // messages.
        TakeBoxes();
        EXPECT_EQ(Exec(c.line), c.result) << c.line;
        EXPECT_EQ(Flag("x"), c.after) << c.line;
        // An empty message string in the table means no box at all, not one empty box.
        const std::vector<std::string> message = *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{};
        EXPECT_EQ(TakeBoxes(), message) << c.line;

        // The run above may have changed x, so it is reset to show that check-only writes nothing.
        SetX(c.start);
        EXPECT_EQ(Exec(c.line, true), c.countError ? 0 : 1) << c.line;
        EXPECT_EQ(Flag("x"), c.start) << c.line << " (check-only)";
        // Only parameter-count errors are reported when checking; the division messages come from
        // evaluating the row, which check-only does not do.
        EXPECT_EQ(TakeBoxes(), c.countError ? message : std::vector<std::string>{}) << c.line << " (check-only)";
    }
}

// The same seed is used twice, so the twenty "$frand x,5" results must equal GearRand()%5 drawn in
// the same order. For example, the first row yields the first value of that sequence.
TEST_F(ScenarioCommands, RandomTreesAndClothes) {
    GearSrand(77);
    std::vector<int32_t> expected;
    for (int i = 0; i < 20; ++i) expected.push_back(GearRand() % 5);
    GearSrand(77);
    for (int i = 0; i < 20; ++i) {
        Exec("$frand x,5");
        EXPECT_EQ(Flag("x"), expected[static_cast<size_t>(i)]);
    }

    // Values are read and written only where a Long stands; nothing is created.
    player_->GetGlobalNode()->CreateLong("score/best")->SetValue(31);
    // The table tree is filled directly, as the fixture has no table file loaded.
    player_->GetTableNode()->CreateLong("limits/top")->SetValue(99);
    Exec("$fcdb_get_global x,score/best");
    EXPECT_EQ(Flag("x"), 31);
    Exec("$fcdb_get_table y,limits/top");
    EXPECT_EQ(Flag("y"), 99);
    // The second parameter "x" is a flag name and resolves to its value 31, so the stored Long
    // keeps 31; the next row then writes the literal 5.
    Exec("$fcdb_set_global score/best,x");
    EXPECT_EQ(player_->GetGlobalNode()->FindLong("score/best")->GetValue(), 31);
    Exec("$fcdb_set_global score/best,5");
    EXPECT_EQ(player_->GetGlobalNode()->FindLong("score/best")->GetValue(), 5);
    // No Long exists at "nowhere/v", so nothing is written and not even the parent node "nowhere"
    // is created.
    Exec("$fcdb_set_local nowhere/v,5");
    EXPECT_EQ(player_->GetLocalNode()->FindData("nowhere/v"), nullptr);
    EXPECT_EQ(player_->GetLocalNode()->FindNode("nowhere"), nullptr);

    // "$stand" records the outfit under the current page's "cloth_info" by character name; with no
    // second parameter the stored value is "default".
    Exec("$stand mio,summer");
    Exec("$stand ren");
    IGCDBNode* page = player_->GetCurrentPage();
    EXPECT_STREQ(page->FindString("cloth_info/mio")->GetValue(), "summer");
    EXPECT_STREQ(page->FindString("cloth_info/ren")->GetValue(), "default");
    // The reset removes the whole "cloth_info" node, not just its values.
    Exec("$stand_reset");
    EXPECT_EQ(page->FindNode("cloth_info"), nullptr);
    EXPECT_TRUE(TakeBoxes().empty());
}

// Comparisons leave their result in "%cmp_flag%". "$cmp" overwrites it. "$and_cmp" and "$or_cmp"
// combine the new result with the old value: for example, a before of 1 and a false "== 9" still
// leave 1 under "$or_cmp".
TEST_F(ScenarioCommands, Comparisons) {
    struct Case {
        const char* line;
        int32_t before;
        int32_t after;
        const char* message;
    };
    // The third argument gives n its starting value, 4, which all the cases below rely on.
    player_->DefineFlag("n", true, 4, true);
    // Operands may be flags or literals, so "0,||,n" is 0||4, which is 1. The message for a bad
    // "$and_cmp" row still carries the "$cmp" prefix.
    const Case cases[] = {
        {"$cmp n,==,4", 0, 1, ""},     {"$cmp n,!=,4", 1, 0, ""},  {"$cmp n,<,5", 0, 1, ""},
        {"$cmp n,<=,3", 1, 0, ""},     {"$cmp n,>,-1", 0, 1, ""},  {"$cmp n,>=,4", 0, 1, ""},
        {"$cmp 0,||,n", 0, 1, ""},     {"$cmp 0,&&,n", 1, 0, ""},  {"$and_cmp n,==,4", 0, 0, ""},
        {"$and_cmp n,==,4", 1, 1, ""}, {"$or_cmp n,==,9", 1, 1, ""}, {"$or_cmp n,==,9", 0, 0, ""},
        {"$cmp n,=,4", 1, 1, "$cmp:演算子が異常です"},
        {"$cmp n,==", 1, 1, "$cmp:パラメータが異常です"},
        {"$and_cmp n,==,4,5", 0, 0, "$cmp:パラメータが異常です"},
    };
    for (const Case& c : cases) {
        // The starting value matters only for "$and_cmp" and "$or_cmp", which read it.
        player_->SetFlag("%cmp_flag%", c.before);
        Exec(c.line);
        EXPECT_EQ(Flag("%cmp_flag%"), c.after) << c.line;
        const std::vector<std::string> message = *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{};
        EXPECT_EQ(TakeBoxes(), message) << c.line;
        // Checking evaluates and reports, but sets nothing.
        player_->SetFlag("%cmp_flag%", c.before);
        // Check-only evaluates the row and reports the same messages as running it, but leaves the
        // flag at its starting value.
        Exec(c.line, true);
        EXPECT_EQ(Flag("%cmp_flag%"), c.before) << c.line;
        EXPECT_EQ(TakeBoxes(), message) << c.line;
    }
    // Reading an undefined flag is reported even when only checking.
    Exec("$cmp ghost,==,1", true);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"定義されていない変数が参照されました(ghost)"});
}

// Words the player does not know are handed to the director if one is set. Without a director, the
// row passes in both modes, and only check-only shows a notice.
TEST_F(ScenarioCommands, UnknownWordsGoToTheDirector) {
    // Without a director: done when running, a notice when checking.
    EXPECT_EQ(Exec("$shake 3"), 1);
    EXPECT_EQ(Exec("$shake 3", true), 1);
    // A single box covers both rows above, because running shows nothing.
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"未定義のシーケンスコマンドかも知れません:$shake"});

    ref_ptr<RecordingDirector> director(new RecordingDirector());
    // Sets the director through the run-state reference that TestScenario exposes.
    player_->director_ = ref_ptr<IGScDirector>(director.Get());
    director->commandAnswer = GEAR_SC_SEQ_END;
    EXPECT_EQ(Exec("$Shake 3"), 2);  // the director's answer, the word as written
    // Only lower-case "$cmp" is a comparison, so "$CMP" goes to the director like any unknown
    // word.
    EXPECT_EQ(Exec("$CMP n,==,1"), 2);  // a comparison only in small letters
    EXPECT_EQ(Exec("$menu_disable 1"), 2);  // outside a block
    director->commandAnswer = GEAR_SC_SEQ_ERROR;
    // When checking, an answer of GEAR_SC_SEQ_ERROR still gives 1, and the player adds its own
    // notice.
    EXPECT_EQ(Exec("$shake", true), 1);
    EXPECT_EQ(director->events,
              (std::vector<std::string>{"cmd:$Shake", "cmd:$CMP", "cmd:$menu_disable", "check:$shake"}));
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"未定義のシーケンスコマンドかも知れません:$shake"});
    // Drops the player's hold on the director before the next test starts.
    player_->director_.Release();
}

TEST_F(ScenarioCommands, ScopeStackAndRequests) {
    // With nothing open on the scope stack, both block ends are rejected with 0 and a message.
    EXPECT_EQ(Exec("$true_end"), 0);
    EXPECT_EQ(Exec("$false_end"), 0);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"$true_end:スコープ対応が異常です", "$false_end:スコープ対応が異常です"}));

    // A request posted by the scenario runs at "$request_proc" with its answer.
    std::vector<std::string> calls;
    // The callback records "name:parameter" for each call and answers GEAR_SC_SEQ_END.
    ref_ptr<IGScRequestCallback> callback(new GearScRequestCallback([&calls](const char* name, const char* p, IGScPlayer*) {
        calls.push_back(std::string(name) + ":" + p);
        return GEAR_SC_SEQ_END;
    }));
    player_->RegisterRequest("save", callback.Get());
    // The requests run with the run level at 1, as the run loop would have it, and the level is
    // set back to 0 at the end.
    player_->runLevel_ = 1;
    Exec("$request_disable");
    Exec("$request save,1");
    // While requests are disabled, "$request save,1" is dropped rather than queued; this is why
    // only "slot" reaches the callback.
    EXPECT_EQ(player_->GetPendingRequest(), nullptr);
    Exec("$request_enable");
    Exec("$request save,slot");
    // "$request_proc" hands the pending request to its callback and answers 2 for the callback's
    // GEAR_SC_SEQ_END.
    EXPECT_EQ(Exec("$request_proc"), 2);
    EXPECT_EQ(calls, std::vector<std::string>{"save:slot"});
    player_->runLevel_ = 0;
}

}  // namespace
}  // namespace sctest
