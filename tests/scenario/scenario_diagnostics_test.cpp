// Traces with the scenario position, the trace stream, and the debug dumps.
#include "scenario_fixture.h"

namespace sctest {
namespace {

// Trace text is prefixed with the position of the top call frame, or left bare when the stack is
// empty.
TEST_F(ScenarioTest, TracePrefixesThePosition) {
    player_->Trace("plain");
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"plain"});

    auto file = std::make_shared<ScScenarioFile>();
    file->name = "story";
    // A frame with no file stands for memory: its prefix is "mem" with an empty name, giving
    // "mem[(1):2]".
    player_->callStack_.push_back(Frame(nullptr, "mem", 1, 2));
    // The prefix shows the file name, the row in parentheses and the line number after the colon;
    // the frame's label does not appear.
    player_->callStack_.push_back(Frame(file, "start", 12, 34));
    player_->Trace("top");
    // After the pop, the memory frame is on top again, so the next trace takes its prefix.
    player_->callStack_.pop_back();
    player_->Trace("memory");
    EXPECT_EQ(TakeBoxes(), (std::vector<std::string>{"file[story(12):34] top", "mem[(1):2] memory"}));

    // An undefined variable read shows the position too.
    player_->callStack_.push_back(Frame(file, "start", 5, 6));
    // Re-initialising leaves the pushed frame in place, so the undefined-flag report below carries
    // its position "story(5):6".
    ASSERT_EQ(player_->Initialize(nullptr, false), S_OK);
    player_->GetFlag("ghost");
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"file[story(5):6] 定義されていない変数が参照されました(ghost)"});

    // To the stream only, each line ended by CR LF.
    ref_ptr<IGStream> log = MemStream("");
    // With the second argument false, traces go only to the stream. TraceFormat formats
    // printf-style, and each line ends in CR LF.
    player_->SetTraceStream(log.Get(), false);
    player_->Trace("one");
    player_->TraceFormat("%s %d", "two", 2);
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(ReadAll(log.Get()), "file[story(5):6] one\r\nfile[story(5):6] two 2\r\n");
    // Both, then neither.
    player_->SetTraceStream(log.Get(), true);
    // With true, the trace goes to both the stream and a box.
    player_->Trace("three");
    EXPECT_EQ(TakeBoxes().size(), 1u);
    // A null stream with false shows no box and writes nowhere.
    player_->SetTraceStream(nullptr, false);
    player_->Trace("four");
    EXPECT_TRUE(TakeBoxes().empty());
    // Comparing lengths shows that only "three" was added after the first two lines, and that
    // "four" went nowhere.
    EXPECT_EQ(ReadAll(log.Get()).size(), std::string("file[story(5):6] one\r\nfile[story(5):6] two 2\r\n"
                                                     "file[story(5):6] three\r\n").size());
    // ReportError shows the formatted text without the position prefix, even though a frame is
    // still on the stack.
    player_->ReportError("%s:%d", "err", 1);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"err:1"});
}

// Dumps the chosen sections into memory and returns them as UTF-8, since the player writes
// Shift-JIS.
std::string Dump(GearScenario& player, uint32_t sections) {
    ref_ptr<IGStream> out = MemStream("");
    EXPECT_EQ(player.DumpDebugInfo(out.Get(), sections), S_OK);
    return Utf8(ReadAll(out.Get()));
}

TEST_F(ScenarioTest, DebugDumps) {
    ref_ptr<IGCDBNode> system(new GearCDBNode());
    system->CreateString("marker")->SetValue("sys");
    ASSERT_EQ(player_->Initialize(system.Get(), false), S_OK);

    // With an empty call stack, only the heading is written, and it starts with a newline.
    EXPECT_EQ(Dump(*player_, GEAR_SC_DUMP_CALLSTACK), "\n[シーケンス情報]\n");
    player_->GetLocalNode()->CreateString("game/chapter/title")->SetValue(Sjis("序章").c_str());
    player_->callStack_.push_back(Frame(nullptr, "a", 1, 10));
    player_->callStack_.push_back(Frame(nullptr, "a.b", 2, 20));
    // Frames are numbered from the bottom starting at 00, and the top frame is marked with ★. Each
    // frame line shows the chapter title read from "game/chapter/title" in the local tree.
    EXPECT_EQ(Dump(*player_, GEAR_SC_DUMP_CALLSTACK),
              "\n[シーケンス情報]\n"
              "[  00] ラベル:a 行番号:10 （章タイトル:\"序章\"） \n"
              "[★01] ラベル:a.b 行番号:20 （章タイトル:\"序章\"） \n");

    // No current or previous page: nothing, not even the heading.
    player_->pages_.current.Release();
    player_->pages_.previous.Release();
    // With neither page present, the dump is empty, heading included.
    EXPECT_EQ(Dump(*player_, GEAR_SC_DUMP_CURRENT_PAGE | GEAR_SC_DUMP_PREVIOUS_PAGE), "");
    player_->pages_.current = ref_ptr<IGCDBNode>(new GearCDBNode());
    player_->pages_.current->CreateString("text/text")->SetValue("now");
    const std::string page = Dump(*player_, GEAR_SC_DUMP_CURRENT_PAGE);
    // An rfind at position 0 returns 0 only when the dump starts with the current-page heading.
    EXPECT_EQ(page.rfind("\n[現在のページ情報]\n", 0), 0u);
    EXPECT_NE(page.find("now"), std::string::npos);

    // Twelve pages are added, but the summary lists ten, newest first: [00] is n11 and [09] is n2.
    // Name and text are joined by an ideographic space.
    for (int i = 0; i < 12; ++i) {
        ref_ptr<IGCDBNode> p(new GearCDBNode());
        p->CreateString("text/name")->SetValue(("n" + std::to_string(i)).c_str());
        p->CreateString("text/text")->SetValue(("t" + std::to_string(i)).c_str());
        player_->AddHistory(p.Get(), true);
    }
    std::string expected = "\n[ヒストリー要約]\n";
    for (int i = 0; i < 10; ++i) {
        char index[8];
        std::snprintf(index, sizeof index, "[%02d]", i);
        expected += std::string(index) + "n" + std::to_string(11 - i) + "　t" + std::to_string(11 - i) + "\n";
    }
    EXPECT_EQ(Dump(*player_, GEAR_SC_DUMP_HISTORY), expected);

    // The trees in their order, each under its heading.
    const std::string trees = Dump(*player_, GEAR_SC_DUMP_LOCAL | GEAR_SC_DUMP_GLOBAL | GEAR_SC_DUMP_TABLE |
                                                 GEAR_SC_DUMP_SYSTEM);
    const size_t local = trees.find("[ローカルCDB]");
    const size_t global = trees.find("[グローバルCDB]");
    const size_t table = trees.find("[テーブルCDB]");
    const size_t sys = trees.find("[システムCDB]");
    // The local section comes first, at offset 1, because the dump opens with a newline.
    EXPECT_EQ(local, 1u);
    EXPECT_LT(local, global);
    EXPECT_LT(global, table);
    EXPECT_LT(table, sys);
    // "%cmp_flag%" appears in the trees even though this test never defines it, so Initialize
    // itself leaves it there.
    EXPECT_NE(trees.find("%cmp_flag%"), std::string::npos);
    // The search starts at the system heading, so "marker" has to appear in the system section.
    EXPECT_NE(trees.find("marker", sys), std::string::npos);

    // To a file; a path that cannot be opened writes nothing and answers 0.
    const fs::path path = root_ / "debug.txt";
    // The file holds the same bytes that DumpDebugInfo writes to a stream.
    EXPECT_EQ(player_->WriteDebugInfo(path.string().c_str(), GEAR_SC_DUMP_CALLSTACK), S_OK);
    std::ifstream in(path, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(Utf8(written.str()), Dump(*player_, GEAR_SC_DUMP_CALLSTACK));
    // Even with every section requested, the missing folders are not created.
    EXPECT_EQ(player_->WriteDebugInfo((root_ / "no/such/folder/debug.txt").string().c_str(), 0xFFFF), S_OK);
    EXPECT_FALSE(fs::exists(root_ / "no"));
    EXPECT_EQ(player_->Reserved(), S_OK);
}

}  // namespace
}  // namespace sctest
