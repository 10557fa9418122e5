// Saved games through the player: save and load, damaged and cut files, a full disk,
// the save folder's search, automatic saves and their rotation, the global save data,
// the save point and screen captures.
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "engine/app/app.h"
#include "engine/base/buffer.h"
#include "engine/scenario/sc_limits.h"
#include "engine/scenario/sc_save_io.h"
#include "engine/stream/seal_stream.h"
#include "fake_services.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/folder_lock.h"
#include "platform/wall_clock.h"
#include "recording_director.h"
#include "tests/support/files.h"
#include "scenario_fixture.h"
#include "tests/support/quiet_director.h"
#include "tests/support/stream_bytes.h"

namespace sctest {
namespace {

std::vector<uint8_t> TreeBytes(IGCDBNode* tree) {
    IGBuffer* raw = nullptr;
    const int32_t size = tree->SaveToBuffer(&raw);
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(raw->GetData()), static_cast<uint8_t*>(raw->GetData()) + size);
    raw->Release();
    return bytes;
}

std::string Bytes(IGStream* s) { return ReadAll(s); }

ino_t Inode(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The tree in a global save file; none when it cannot be read.
ref_ptr<IGCDBNode> GlobalFileTree(const fs::path& path) {
    ref_ptr<GearSealStream> sealed(new GearSealStream());
    ref_ptr<IGCDBNode> tree(new GearCDBNode());
    if (!sealed->Open(path.c_str(), true)) return {};
    sealed->Seek(0);
    return tree->Load(sealed.Get()) > 0 ? tree : ref_ptr<IGCDBNode>();
}

std::string ScSettingTextOf(IGCDBNode* node, const char* path) {
    IGCDBDataString* value = node ? node->FindString(path) : nullptr;
    return value ? value->GetValue() : "";
}

// Adds every page to the backlog, as the stage director does, and lets a test act at a
// page while it is shown (after it entered the backlog).
class PageDirector final : public QuietDirector {
public:
    GEAR_SC_SEQ_RESULT ShowPage() override {
        IGCDBNode* page = player->GetCurrentPage();
        const std::string text = RecordingDirector::Text(page, "text/text");
        texts.push_back(text);
        player->AddHistory(page, !pausePages.contains(text));
        if (onPage) onPage(text);
        return GEAR_SC_SEQ_DONE;
    }
    HRESULT SaveState(IGCDBNode* info) override {
        info->CreateString("title")->SetValue("state of the page");
        return S_OK;
    }

    std::vector<std::string> texts;
    std::function<void(const std::string&)> onPage;
    std::set<std::string> pausePages;  // their text goes on in the next page
};

const char* const kStory =
    "%line%,%seq%,%text%\n"
    "1,@start,\n2,,first\n3,\"$fset x,5\",\n4,\"$gosub helper,back\",\n5,*back,\n6,,after sub\n"
    "10,&helper,\n11,,in helper one\n12,,in helper two\n↓,,helper goes on\n";

class ScenarioSave : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        RegisterStandInJpegCodecs();
        saves_ = root_ / "saves";
        fs::create_directories(saves_);
        app_ = ref_ptr<GearApp>(new GearApp());
        GearAppInfo info;
        app_->SetAppInfo(&info, nullptr);
        app_->GetSpecialFolder()->SetMode(GearSpecialFolder::kModeCustom, saves_.string().c_str());
        GearRegisterApp(app_.Get());
        display_ = ref_ptr<FakeDisplay>(new FakeDisplay());
        display_->MakePicture(800, 600, 0xFF336699);
        Publish(IID_IGDisplay, display_.Get());
        input_ = ref_ptr<FakeInput>(new FakeInput());
        Publish(IID_IGInput, input_.Get());

        system_ = MakeSystem("quillbrae");
        ASSERT_EQ(player_->Initialize(system_.Get(), false), S_OK);
        player_->DefineFlag("x", true, 0, true);
        player_->DefineFlag("$seen", false, 0, true);
        ASSERT_EQ(AppendRows(kStory), S_OK);
    }
    void TearDown() override {
        player_.Release();
        GearRegisterApp(nullptr);
        app_.Release();
        display_.Release();
        input_.Release();
        ScenarioTest::TearDown();
    }

    ref_ptr<IGCDBNode> MakeSystem(const char* appName) {
        ref_ptr<IGCDBNode> sys(new GearCDBNode());
        sys->CreateString("app/name")->SetValue(appName);
        sys->CreateString("global_savedata/filename")->SetValue((saves_ / "gsave.dat").string().c_str());
        sys->CreateLong("savedata/history/autosave")->SetValue(3);
        sys->CreateLong("savedata/history/abort")->SetValue(1);
        return sys;
    }
    // Another copy of the game on the same save folder; fresh: one that starts with fresh
    // global data. Its system tree is handed back to stop its save on the way out.
    std::pair<ref_ptr<TestScenario>, ref_ptr<IGCDBNode>> Copy(bool fresh = false) {
        ref_ptr<TestScenario> p(new TestScenario());
        ref_ptr<IGCDBNode> sys = MakeSystem("quillbrae");
        if (fresh) sys->CreateLong("global_savedata/init")->SetValue(1);
        EXPECT_EQ(p->Initialize(sys.Get(), false), S_OK);
        return std::make_pair(p, sys);
    }
    HRESULT AppendRows(const std::string& text, TestScenario* player = nullptr) {
        std::string crlf;
        for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        ref_ptr<IGStream> s = MemStream(Sjis(crlf));
        return (player ? player : player_.Get())->AppendFile(s.Get(), "story");
    }
    // Plays the story from its start; at the page with that text the action runs.
    void PlayTo(const std::string& text, const std::function<void()>& action) {
        ref_ptr<PageDirector> director(new PageDirector());
        director->onPage = [&](const std::string& shown) {
            clock_.clock().Advance(10000);
            if (shown == text) action();
        };
        ASSERT_EQ(player_->Restart("start"), S_OK);
        ASSERT_EQ(player_->Run(director.Get()), S_OK);
    }
    // A save made at the page "in helper two", as bytes.
    std::string SaveAtHelperTwo(const char* title = "slot") {
        ref_ptr<GearMemStream> out(new GearMemStream());
        PlayTo("in helper two", [&] {
            player_->ProcessRequest();  // the wait takes the thumbnail
            EXPECT_EQ(player_->SaveGameToStream(out.Get(), title), S_OK);
        });
        return Bytes(out.Get());
    }
    std::vector<std::string> SaveFiles() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(saves_))
            if (entry.path().extension() == ".sav") names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> BacklogTexts() {
        std::vector<std::string> texts;
        for (int32_t i = 0; i < player_->GetHistoryCount(); ++i)
            texts.push_back(RecordingDirector::Text(player_->GetHistoryPage(i), "text/text"));
        return texts;
    }
    // What a load changes: page, variables, backlog, call stack, open condition blocks,
    // save point and play time (trees by a hash of their bytes).
    std::vector<std::string> GameState() {
        auto bytes = [](IGCDBNode* tree) {
            if (!tree) return std::string("none");
            const std::vector<uint8_t> image = TreeBytes(tree);
            return std::to_string(std::hash<std::string>()(std::string(image.begin(), image.end())));
        };
        std::vector<std::string> state = {"page " + bytes(player_->GetCurrentPage()),
                                          "local " + bytes(player_->GetLocalNode()),
                                          "global " + bytes(player_->GetGlobalNode()),
                                          "saved page " + bytes(player_->SavePoint().page.Peek()),
                                          "saved stack " + bytes(player_->SavePoint().sequence.Peek()),
                                          "played " + std::to_string(player_->PlaySeconds())};
        for (const std::string& text : BacklogTexts()) state.push_back("backlog " + text);
        for (const auto& [label, line] : Stack()) state.push_back("frame " + label + " " + std::to_string(line));
        for (const ScCallFrame& f : player_->callStack_) state.push_back("row " + std::to_string(f.row));
        for (int32_t flag : player_->scopeStack_) state.push_back("scope " + std::to_string(flag));
        for (const auto& entry : player_->SavePoint().history) state.push_back("kept " + bytes(entry.Peek()));
        return state;
    }
    std::vector<std::pair<std::string, int32_t>> Stack() {
        std::vector<std::pair<std::string, int32_t>> frames;
        for (const ScCallFrame& f : player_->callStack_) frames.emplace_back(f.label.fullName, f.lineNo);
        return frames;
    }

    plat::ScopedVirtualClock clock_{1000};
    fs::path saves_;
    ref_ptr<GearApp> app_;
    ref_ptr<FakeDisplay> display_;
    ref_ptr<FakeInput> input_;
    ref_ptr<IGCDBNode> system_;
};

TEST_F(ScenarioSave, LoadGivesBackPageStackVariablesHistoryAndPlayTime) {
    std::vector<uint8_t> savedPage;
    std::vector<std::pair<std::string, int32_t>> savedStack;
    ref_ptr<GearMemStream> file(new GearMemStream());
    PlayTo("in helper two", [&] {
        savedPage = TreeBytes(player_->SavePoint().page.Peek());
        savedStack = Stack();
        ASSERT_EQ(player_->SaveGameToStream(file.Get(), "slot"), S_OK);
    });
    ASSERT_EQ(savedStack.size(), 2u);
    EXPECT_EQ(player_->GetFlag("x"), 5);
    player_->SetFlag("x", 9);

    file->Seek(0);
    ASSERT_EQ(player_->LoadGame(file.Get()), S_OK);
    EXPECT_EQ(TreeBytes(player_->GetCurrentPage()), savedPage);
    EXPECT_EQ(Stack(), savedStack);
    EXPECT_EQ(player_->GetFlag("x"), 5);
    ASSERT_EQ(player_->GetHistoryCount(), 2);  // the pages read before the save point
    EXPECT_EQ(RecordingDirector::Text(player_->GetHistoryPage(0), "text/text"), "in helper one");
    EXPECT_EQ(RecordingDirector::Text(player_->GetHistoryPage(1), "text/text"), "first");
    EXPECT_EQ(player_->GetLocalNode()->FindLong("game/playtime")->GetValue(), 20);

    // Play goes on from the saved line, and the play time from the saved seconds.
    ref_ptr<PageDirector> director(new PageDirector());
    director->onPage = [&](const std::string&) { clock_.clock().Advance(10000); };
    ASSERT_EQ(player_->Run(director.Get()), S_OK);
    EXPECT_EQ(director->texts, (std::vector<std::string>{"in helper two", "helper goes on", "after sub"}));
    EXPECT_EQ(player_->GetLocalNode()->FindLong("game/playtime")->GetValue(), 40);
}

// The backlog a save keeps is the one its line began with: the next line's page merging
// into a pause page's entry reaches neither the save nor the game it loads.
TEST_F(ScenarioSave, ASaveKeepsTheBacklogAsItsLineBegan) {
    ASSERT_EQ(AppendRows("%line%,%seq%,%text%\n70,@pause,\n71,,A\n72,,B\n73,,C\n"), S_OK);
    ref_ptr<GearMemStream> file(new GearMemStream());
    ref_ptr<PageDirector> director(new PageDirector());
    director->pausePages = {"A"};
    director->onPage = [&](const std::string& text) {
        if (text == "B") {
            EXPECT_EQ(BacklogTexts(), (std::vector<std::string>{"AB"}));
            EXPECT_EQ(player_->SaveGameToStream(file.Get(), "slot"), S_OK);
        }
    };
    ASSERT_EQ(player_->Restart("pause"), S_OK);
    ASSERT_EQ(player_->Run(director.Get()), S_OK);
    ASSERT_EQ(director->texts, (std::vector<std::string>{"A", "B", "C"}));

    file->Seek(0);
    ref_ptr<IGCDBNode> data;
    ASSERT_EQ(player_->ReadSaveData(file.Get(), nullptr, reinterpret_cast<IGCDBNode**>(data.Receive())), S_OK);
    EXPECT_EQ(RecordingDirector::Text(data.Get(), "history/0/text/text"), "A");
    EXPECT_EQ(data->FindNode("history/1"), nullptr);

    file->Seek(0);
    ASSERT_EQ(player_->LoadGame(file.Get()), S_OK);
    EXPECT_EQ(BacklogTexts(), (std::vector<std::string>{"A"}));
    ref_ptr<PageDirector> again(new PageDirector());
    ASSERT_EQ(player_->Run(again.Get()), S_OK);
    EXPECT_EQ(again->texts, (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(BacklogTexts(), (std::vector<std::string>{"C", "B", "A"}));
}

// A save whose call stack no longer fits the scenario is refused before anything of the
// running game changes: it plays on as if no load had been tried.
// The file was written at "in helper two" by the first build that saved games (this
// fixture's story, 16-pixel thumbnails): what it holds must stay readable.
TEST_F(ScenarioSave, ASaveWrittenByTheFirstBuildThatSavedIsLoaded) {
    const std::vector<uint8_t> bytes = gear_test::ReadFileBytes(fs::path(gear_test::TestDataDir()) / "saves/first-build.sav");
    ASSERT_FALSE(bytes.empty());
    ref_ptr<IGStream> in = MemStream(std::string(bytes.begin(), bytes.end()));
    ScSaveHeader header;
    ref_ptr<IGBg> thumbnail;
    ref_ptr<IGCDBNode> info;
    ASSERT_EQ(player_->ReadSaveInfo(in.Get(), &header, reinterpret_cast<IGBg**>(thumbnail.Receive()),
                                    reinterpret_cast<IGCDBNode**>(info.Receive())),
              S_OK);
    EXPECT_EQ(header.Title(), "slot");
    ASSERT_NE(thumbnail.Get(), nullptr);
    EXPECT_EQ(thumbnail->GetSize()->cx, 16);
    EXPECT_EQ(RecordingDirector::Text(info.Get(), "title"), "state of the page");

    // It loads to the game a save made now at the same page loads to, and plays on from there.
    system_->CreateLong("savedata/thumbnail_size_cx")->SetValue(16);
    const std::string now = SaveAtHelperTwo();
    ref_ptr<IGStream> made = MemStream(now);
    ASSERT_EQ(player_->LoadGame(made.Get()), S_OK);
    const std::vector<std::string> expected = GameState();
    in->Seek(0);
    ASSERT_EQ(player_->LoadGame(in.Get()), S_OK);
    EXPECT_EQ(GameState(), expected);
    EXPECT_EQ(player_->GetFlag("x"), 5);
    EXPECT_EQ(Stack(), (std::vector<std::pair<std::string, int32_t>>{{"start.back", 5}, {"helper", 12}}));
    ref_ptr<PageDirector> director(new PageDirector());
    ASSERT_EQ(player_->Run(director.Get()), S_OK);
    EXPECT_EQ(director->texts, (std::vector<std::string>{"in helper two", "helper goes on", "after sub"}));
}

TEST_F(ScenarioSave, ARefusedLoadLeavesTheRunningGameAsItWas) {
    // Frame 1 kept on the row that continues its line, with these blocks open.
    auto keptOpen = [](IGCDBNode* q) {
        q->CreateLong("1/lineoffset")->SetValue(1);
        return q->FindNode("1");
    };
    auto openBlocks = [keptOpen](std::vector<int32_t> flags) {
        return [keptOpen, flags](IGCDBNode* q) {
            IGCDBDataLongArray* open = keptOpen(q)->CreateLongArray("scopes");
            for (size_t i = 0; i < flags.size(); ++i) open->SetValue(flags[i], static_cast<int32_t>(i));
        };
    };
    // Saves at "in helper two" (frame 0 on line 5 of "start.back", the gosub's return;
    // frame 1 on line 12 of "helper"), each with its call stack changed as a changed
    // scenario or damage would leave it.
    const struct {
        const char* what;
        std::function<void(IGCDBNode* sequence)> change;
    } cases[] = {
        {"the bottom frame's label is gone", [](IGCDBNode* q) { q->CreateString("0/label")->SetValue("gone"); }},
        {"the top frame's label is gone", [](IGCDBNode* q) { q->CreateString("1/label")->SetValue("gone"); }},
        {"the top frame's line is gone", [](IGCDBNode* q) { q->CreateLong("1/lineno")->SetValue(99); }},
        {"an offset past the file's rows", [](IGCDBNode* q) { q->CreateLong("1/lineoffset")->SetValue(5); }},
        // Line 5's row + 1 is "after sub", + 2 the row of "&helper", + 3 its first page.
        {"an offset onto the next label's row", [](IGCDBNode* q) { q->CreateLong("0/lineoffset")->SetValue(2); }},
        {"an offset into the next label's rows", [](IGCDBNode* q) { q->CreateLong("0/lineoffset")->SetValue(3); }},
        {"a negative offset", [](IGCDBNode* q) { q->CreateLong("1/lineoffset")->SetValue(-1); }},
        {"the most negative offset", [](IGCDBNode* q) { q->CreateLong("1/lineoffset")->SetValue(INT32_MIN); }},
        {"an offset as a string", [](IGCDBNode* q) { q->CreateString("1/lineoffset")->SetValue("1"); }},
        {"a line number as a string", [](IGCDBNode* q) { q->CreateString("1/lineno")->SetValue("12"); }},
        {"open blocks as a string", [keptOpen](IGCDBNode* q) { keptOpen(q)->CreateString("scopes")->SetValue("1"); }},
        {"open blocks as strings",
         [keptOpen](IGCDBNode* q) { keptOpen(q)->CreateStringArray("scopes")->SetValue("1", 0); }},
        {"an open block of -1", openBlocks({1, -1})},
        {"an open block of the most negative value", openBlocks({INT32_MIN})},
    };
    std::vector<std::string> saves;
    for (const auto& c : cases) {
        PlayTo("in helper two", [&] {
            c.change(player_->SavePoint().sequence.Peek());
            ref_ptr<GearMemStream> out(new GearMemStream());
            EXPECT_EQ(player_->SaveGameToStream(out.Get(), "slot"), S_OK);
            saves.push_back(Bytes(out.Get()));
        });
    }

    auto play = [&](bool tryLoads) {
        ref_ptr<PageDirector> director(new PageDirector());
        // Once: a load that goes through where it should not may bring the page round
        // again, and the run would never end.
        bool tried = false;
        director->onPage = [&](const std::string& text) {
            clock_.clock().Advance(1000);
            if (!tryLoads || tried || text != "in helper one") return;
            tried = true;
            player_->scopeStack_ = {1, 0};
            const std::vector<std::string> before = GameState();
            for (size_t i = 0; i < saves.size(); ++i) {
                ref_ptr<IGStream> in = MemStream(saves[i]);
                EXPECT_EQ(player_->CanLoadGame(in.Get()), E_FAIL) << cases[i].what;
                EXPECT_EQ(GameState(), before) << cases[i].what;
                in->Seek(0);
                EXPECT_EQ(player_->LoadGame(in.Get()), E_FAIL) << cases[i].what;
                EXPECT_EQ(GameState(), before) << cases[i].what;
            }
            player_->scopeStack_.clear();
        };
        EXPECT_EQ(player_->Restart("start"), S_OK);
        EXPECT_EQ(player_->Run(director.Get()), S_OK);
        return std::make_pair(director->texts, GameState());
    };
    const auto played = play(false);
    EXPECT_EQ(played.first, (std::vector<std::string>{"first", "in helper one", "in helper two", "helper goes on",
                                                      "after sub"}));
    EXPECT_EQ(play(true), played);
    EXPECT_TRUE(TakeBoxes().empty());
}

// A save holding more call frames, backlog pages or open blocks than the game itself can
// keep is refused before anything of the running game changes; one holding as many loads.
TEST_F(ScenarioSave, ASaveHoldingMoreThanTheGameKeepsIsRefused) {
    // A story read page by page.
    std::string rows = "%line%,%seq%,%text%\n100,@pages,\n";
    for (int32_t i = 0; i <= kScBacklogPages + 1; ++i)
        rows += std::to_string(101 + i) + ",,page " + std::to_string(i) + "\n";
    ASSERT_EQ(AppendRows(rows), S_OK);

    auto saveAt = [this](const char* label, const std::string& text, const std::function<void(IGCDBNode*)>& change) {
        std::string save;
        ref_ptr<PageDirector> director(new PageDirector());
        director->onPage = [&](const std::string& shown) {
            if (shown != text) return;
            if (change) change(player_->SavePoint().sequence.Peek());
            ref_ptr<GearMemStream> out(new GearMemStream());
            EXPECT_EQ(player_->SaveGameToStream(out.Get(), "slot"), S_OK);
            save = Bytes(out.Get());
        };
        EXPECT_EQ(player_->Restart(label), S_OK);
        EXPECT_EQ(player_->SetHistoryLimit(0, 0), S_OK);  // a game that keeps it all
        EXPECT_EQ(player_->Run(director.Get()), S_OK);
        return save;
    };
    auto frames = [&](int n) {
        return saveAt("start", "in helper two", [n](IGCDBNode* sequence) {
            for (int k = 0; k < n; ++k) {
                IGCDBNode* frame = sequence->CreateNode(std::to_string(k).c_str());
                frame->CreateString("label")->SetValue("helper");
                frame->CreateLong("lineno")->SetValue(11);
            }
        });
    };
    // Read after as many pages as the number says.
    auto pages = [&](int n) { return saveAt("pages", "page " + std::to_string(n), nullptr); };
    auto scopes = [&](int n) {
        return saveAt("start", "in helper two", [n](IGCDBNode* sequence) {
            IGCDBNode* top = sequence->FindNode("1");
            top->CreateLong("lineoffset")->SetValue(1);
            IGCDBDataLongArray* open = top->CreateLongArray("scopes");
            for (int i = 0; i < n; ++i) open->SetValue(1, i);
        });
    };
    const int depth = static_cast<int>(kScCallDepthMax);
    // A save without blocks of its own loads with none of the running game's two open.
    const struct {
        const char* what;
        std::string save;
        HRESULT loaded;
        size_t frames, pages, blocks;
    } cases[] = {
        {"frames as deep as a gosub goes", frames(depth), S_OK, kScCallDepthMax, 2, 0},
        {"one frame more", frames(depth + 1), E_FAIL, 0, 0, 0},
        {"as many pages as the backlog keeps", pages(kScBacklogPages), S_OK, 1, kScBacklogPages, 0},
        {"one page more", pages(kScBacklogPages + 1), E_FAIL, 0, 0, 0},
        {"as many open blocks as a save may hold", scopes(kScScopeDepthMax), S_OK, 2, 2, kScScopeDepthMax},
        {"one block more", scopes(kScScopeDepthMax + 1), E_FAIL, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.save.empty());
        player_->scopeStack_ = {1, 0};
        const std::vector<std::string> before = GameState();
        ref_ptr<IGStream> in = MemStream(c.save);
        // Asked first, the player answers as the load will, and changes nothing.
        EXPECT_EQ(player_->CanLoadGame(in.Get()), c.loaded);
        EXPECT_EQ(GameState(), before);
        in->Seek(0);
        const HRESULT loaded = player_->LoadGame(in.Get());
        EXPECT_EQ(loaded, c.loaded);
        if (FAILED(c.loaded)) {
            EXPECT_EQ(GameState(), before);
        }
        if (FAILED(c.loaded) || FAILED(loaded)) continue;
        EXPECT_EQ(player_->callStack_.size(), c.frames);
        EXPECT_EQ(static_cast<size_t>(player_->GetHistoryCount()), c.pages);
        EXPECT_EQ(player_->scopeStack_.size(), c.blocks);
    }
    player_->scopeStack_.clear();
}

TEST_F(ScenarioSave, ContinuationRowKeepsTheSavePointOfTheRowAbove) {
    std::vector<uint8_t> atHelperTwo;
    ref_ptr<PageDirector> director(new PageDirector());
    director->onPage = [&](const std::string& text) {
        if (text == "in helper two") atHelperTwo = TreeBytes(player_->SavePoint().page.Peek());
        if (text == "helper goes on") {
            EXPECT_EQ(TreeBytes(player_->SavePoint().page.Peek()), atHelperTwo);
        }
    };
    ASSERT_EQ(player_->Restart("start"), S_OK);
    ASSERT_EQ(player_->Run(director.Get()), S_OK);
    EXPECT_FALSE(atHelperTwo.empty());
}

TEST_F(ScenarioSave, HeaderFields) {
    std::string name(300, 'n');
    system_->CreateString("app/name")->SetValue(name.c_str());
    std::string bytes = SaveAtHelperTwo(nullptr);
    ASSERT_GT(bytes.size(), ScSaveHeader::kSize);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    // The checksum takes the bytes unsigned: a Shift-JIS title has bytes above 0x7F.
    bytes = SaveAtHelperTwo(Sjis("セーブ").c_str());
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 532; ++i) sum += i * static_cast<unsigned char>(bytes[i]);
    EXPECT_EQ(ScSaveHeader::Parse(reinterpret_cast<const uint8_t*>(bytes.data())).checksum, sum);
    bytes = SaveAtHelperTwo(nullptr);
    b = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(bytes.substr(0, 20), "SAVEDATA_Ver_2.00 \r\n");
    EXPECT_EQ(bytes.substr(20, 256), std::string(256, 'n'));  // full, no terminator
    EXPECT_EQ(std::string(bytes.c_str() + 276), "SaveData");
    EXPECT_EQ(ScSaveHeader::Parse(b).checksum, ScSaveHeader::Checksum(b));
    EXPECT_EQ(ScSaveHeader::Parse(b).thumbnailWidth, 800u);
    EXPECT_EQ(ScSaveHeader::Parse(b).thumbnailHeight, 600u);

    ScSaveHeader header;
    ref_ptr<IGCDBNode> info;
    ref_ptr<IGBg> thumbnail;
    ref_ptr<IGStream> in = MemStream(bytes);
    ASSERT_EQ(player_->ReadSaveInfo(in.Get(), &header, reinterpret_cast<IGBg**>(thumbnail.Receive()),
                                    reinterpret_cast<IGCDBNode**>(info.Receive())),
              S_OK);
    EXPECT_EQ(header.Title(), "SaveData");
    EXPECT_EQ(RecordingDirector::Text(info.Get(), "title"), "state of the page");
    ASSERT_NE(thumbnail.Get(), nullptr);
    EXPECT_EQ(thumbnail->GetSize()->cx, 800);
}

TEST_F(ScenarioSave, ChecksumCoversBytesUpTo531Only) {
    const std::string bytes = SaveAtHelperTwo();
    // Each of the bytes in the checksum, the checksum itself, then header fields past it.
    for (size_t at : {0u, 19u, 20u, 275u, 276u, 531u, 532u}) {
        std::string bad = bytes;
        bad[at] = static_cast<char>(bad[at] ^ 0x80);  // a high bit: the checksum takes bytes unsigned
        ref_ptr<IGStream> in = MemStream(bad);
        EXPECT_EQ(player_->LoadGame(in.Get()), E_FAIL) << at;
        in->Seek(0);
        EXPECT_EQ(player_->ReadSaveInfo(in.Get(), nullptr, nullptr, nullptr), E_FAIL) << at;
    }
    std::string resized = bytes;
    resized[612] = 10;  // the thumbnail's width
    ref_ptr<IGStream> in = MemStream(resized);
    EXPECT_EQ(player_->LoadGame(in.Get()), S_OK);
}

TEST_F(ScenarioSave, EveryCutOrDamagedFileIsRefusedAndTheGameStaysAsItWas) {
    system_->CreateLong("savedata/thumbnail_size_cx")->SetValue(16);  // a small file, every length tried
    const std::string bytes = SaveAtHelperTwo();
    ASSERT_EQ(player_->Restart("start"), S_OK);
    player_->SetFlag("x", 7);
    const auto stack = Stack();
    for (size_t length = 0; length < bytes.size(); ++length) {
        ref_ptr<IGStream> in = MemStream(bytes.substr(0, length));
        ASSERT_EQ(player_->ReadSaveInfo(in.Get(), nullptr, nullptr, nullptr), E_FAIL) << length;
        in->Seek(0);
        ASSERT_EQ(player_->ReadSaveData(in.Get(), nullptr, nullptr), E_FAIL) << length;
        in->Seek(0);
        ASSERT_EQ(player_->LoadGame(in.Get()), E_FAIL) << length;
    }
    // Lengths in the header that claim more than the file holds, and a key the store lacks.
    std::string damaged = bytes;
    damaged[544] ^= 0x5A;
    std::string bigInfo = bytes, bigData = bytes, bigUnpacked = bytes;
    for (std::string* s : {&bigInfo, &bigData, &bigUnpacked}) {
        const size_t at = s == &bigInfo ? 608 : s == &bigData ? 540 : 536;
        (*s)[at + 3] = '\x7f';
    }
    for (const std::string* bad : {&damaged, &bigInfo, &bigData, &bigUnpacked}) {
        ref_ptr<IGStream> in = MemStream(*bad);
        EXPECT_EQ(player_->LoadGame(in.Get()), E_FAIL);
    }
    EXPECT_EQ(player_->GetFlag("x"), 7);
    EXPECT_EQ(Stack(), stack);
}

TEST_F(ScenarioSave, LengthsNoSaveCanHaveAreRefusedWithoutReadingAHugeFileThrough) {
    system_->CreateLong("savedata/thumbnail_size_cx")->SetValue(16);
    const std::string bytes = SaveAtHelperTwo();
    const ScSaveHeader header = ScSaveHeader::Parse(reinterpret_cast<const uint8_t*>(bytes.data()));
    ASSERT_EQ(player_->Restart("start"), S_OK);
    player_->SetFlag("x", 7);
    const auto put = [](std::string& s, size_t at, uint32_t value) {
        ScPutU32(reinterpret_cast<uint8_t*>(s.data()) + at, value);
    };
    constexpr uint32_t kHuge = 1500u << 20;  // the file holds every length below
    constexpr uint32_t kPast = ScSaveHeader::kBlockMax + 1;
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    const Case cases[] = {
        {"information", [&](std::string& s) { put(s, 608, kPast); }},
        {"thumbnail", [&](std::string& s) { put(s, ScSaveHeader::kSize + header.infoSize, kPast); }},
        {"packed past what its unpacked length packs to", [&](std::string& s) { put(s, 540, 1u << 30); }},
        {"packed and unpacked", [&](std::string& s) { put(s, 540, kPast); put(s, 536, kPast); }},
    };
    for (const Case& c : cases) {
        std::string damaged = bytes;
        c.damage(damaged);
        ref_ptr<gear_test::HugeStream> in(new gear_test::HugeStream(damaged, kHuge));
        ref_ptr<IGBg> thumbnail;
        ref_ptr<IGCDBNode> info;
        EXPECT_EQ(player_->ReadSaveInfo(in.Get(), nullptr, reinterpret_cast<IGBg**>(thumbnail.Receive()),
                                        reinterpret_cast<IGCDBNode**>(info.Receive())),
                  E_FAIL)
            << c.what;
        in->Seek(0);
        EXPECT_EQ(player_->ReadSaveData(in.Get(), nullptr, nullptr), E_FAIL) << c.what;
        in->Seek(0);
        EXPECT_EQ(player_->LoadGame(in.Get()), E_FAIL) << c.what;
        EXPECT_LT(in->read, 3 * bytes.size()) << c.what;
    }
    // The same save with the huge file's zeros after it is whole.
    ref_ptr<gear_test::HugeStream> whole(new gear_test::HugeStream(bytes, kHuge));
    ref_ptr<IGBg> thumbnail;
    EXPECT_EQ(player_->ReadSaveInfo(whole.Get(), nullptr, reinterpret_cast<IGBg**>(thumbnail.Receive()), nullptr), S_OK);
    EXPECT_NE(thumbnail.Get(), nullptr);
    whole->Seek(0);
    EXPECT_EQ(player_->LoadGame(whole.Get()), S_OK);
    EXPECT_LT(whole->read, 3 * bytes.size());
}

TEST_F(ScenarioSave, ThumbnailSizeAndSavesWithoutOne) {
    system_->CreateLong("savedata/thumbnail_size_cx")->SetValue(160);
    std::string bytes = SaveAtHelperTwo();
    ScSaveHeader header = ScSaveHeader::Parse(reinterpret_cast<const uint8_t*>(bytes.data()));
    EXPECT_EQ(header.thumbnailWidth, 160u);
    EXPECT_EQ(header.thumbnailHeight, 120u);
    ref_ptr<IGBg> thumbnail;
    ref_ptr<IGStream> in = MemStream(bytes);
    ASSERT_EQ(player_->ReadSaveInfo(in.Get(), nullptr, reinterpret_cast<IGBg**>(thumbnail.Receive()), nullptr), S_OK);
    ASSERT_NE(thumbnail.Get(), nullptr);
    EXPECT_EQ(thumbnail->GetSize()->cy, 120);

    // Switched off, none is taken: sizes 0, a zero length, the data block right after.
    ASSERT_EQ(player_->Restart(nullptr), S_OK);  // the old thumbnail goes with the save point
    system_->CreateLong("savedata/thumbnail")->SetValue(0);
    bytes = SaveAtHelperTwo();
    header = ScSaveHeader::Parse(reinterpret_cast<const uint8_t*>(bytes.data()));
    EXPECT_EQ(header.thumbnailWidth, 0u);
    EXPECT_EQ(header.thumbnailHeight, 0u);
    EXPECT_EQ(bytes.size(), ScSaveHeader::kSize + header.infoSize + 4 + header.packedSize);
    EXPECT_EQ(bytes.substr(ScSaveHeader::kSize + header.infoSize, 4), std::string(4, '\0'));
    in = MemStream(bytes);
    ref_ptr<IGCDBNode> info;
    thumbnail.Release();
    ASSERT_EQ(player_->ReadSaveInfo(in.Get(), nullptr, reinterpret_cast<IGBg**>(thumbnail.Receive()),
                                    reinterpret_cast<IGCDBNode**>(info.Receive())),
              S_OK);
    EXPECT_EQ(thumbnail.Get(), nullptr);
    EXPECT_NE(info.Get(), nullptr);
}

TEST_F(ScenarioSave, AThumbnailThatCannotBeShownLeavesTheSaveListedWithoutOne) {
    system_->CreateLong("savedata/thumbnail_size_cx")->SetValue(16);
    const std::string bytes = SaveAtHelperTwo();
    const ScSaveHeader header = ScSaveHeader::Parse(reinterpret_cast<const uint8_t*>(bytes.data()));
    const size_t picture = ScSaveHeader::kSize + header.infoSize + 4;
    std::string notJpeg = bytes, otherWidth = bytes, otherHeight = bytes;
    notJpeg[picture] = 'X';  // the picture's first marker
    otherWidth[612] = 15;    // the header's width
    otherHeight[616] = 13;   // and height
    for (const std::string* bad : {&notJpeg, &otherWidth, &otherHeight}) {
        ref_ptr<IGStream> in = MemStream(*bad);
        ref_ptr<IGBg> thumbnail;
        ref_ptr<IGCDBNode> info;
        ASSERT_EQ(player_->ReadSaveInfo(in.Get(), nullptr, reinterpret_cast<IGBg**>(thumbnail.Receive()),
                                        reinterpret_cast<IGCDBNode**>(info.Receive())),
                  S_OK);
        EXPECT_EQ(thumbnail.Get(), nullptr);
        EXPECT_EQ(RecordingDirector::Text(info.Get(), "title"), "state of the page");
        in->Seek(0);
        EXPECT_EQ(player_->LoadGame(in.Get()), S_OK);  // the game itself is whole
    }
}

TEST_F(ScenarioSave, ARequestSavesTheScreenAsItWasWhenTaken) {
    system_->CreateLong("savedata/thumbnail_size_cx")->SetValue(8);
    ref_ptr<GearMemStream> file(new GearMemStream());
    ref_ptr<IGScRequestCallback> save(new GearScRequestCallback(
        [&](const char*, const char*, IGScPlayer* p) {
            display_->target->GetBg()->Fill(0xFFFF0000, nullptr);  // the save screen covers the picture
            p->SaveGameToStream(file.Get(), "slot");
            return GEAR_SC_SEQ_DONE;
        }));
    player_->RegisterRequest("save", save.Get());
    PlayTo("in helper two", [&] {
        player_->PostRequest("save", nullptr);
        player_->ProcessRequest();
    });
    ref_ptr<IGBg> thumbnail;
    file->Seek(0);
    ASSERT_EQ(player_->ReadSaveInfo(file.Get(), nullptr, reinterpret_cast<IGBg**>(thumbnail.Receive()), nullptr), S_OK);
    ASSERT_NE(thumbnail.Get(), nullptr);
    const uint32_t pixel = thumbnail->GetBitsConst()[0];
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 0x99, 16);  // blue of the picture at the page, not red
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), 0x33, 16);
}

TEST_F(ScenarioSave, NothingIsWrittenBeforeTheFirstPage) {
    const std::string path = (saves_ / "slot1.sav").string();
    EXPECT_EQ(player_->SaveGame(path.c_str(), "slot"), E_FAIL);
    EXPECT_FALSE(fs::exists(path));
    ref_ptr<GearMemStream> out(new GearMemStream());
    EXPECT_EQ(player_->SaveGameToStream(out.Get(), "slot"), E_FAIL);
    EXPECT_EQ(out->GetSize(), 0u);
}

TEST_F(ScenarioSave, ASaveTooLargeToBeReadBackFailsAndLeavesTheOldOne) {
    const std::string path = (saves_ / "slot1.sav").string();
    PlayTo("in helper two", [&] { ASSERT_EQ(player_->SaveGame(path.c_str(), "slot"), S_OK); });
    const std::vector<uint8_t> old = gear_test::ReadFileBytes(path);
    PlayTo("after sub", [&] {
        player_->SavePoint().page.Peek()->CreateString("huge")->SetValue(std::string(ScSaveHeader::kBlockMax, 'a').c_str());
        EXPECT_EQ(player_->SaveGame(path.c_str(), "slot"), E_FAIL);
    });
    EXPECT_EQ(gear_test::ReadFileBytes(path), old);
}

TEST_F(ScenarioSave, ASaveOnAFullDiskLeavesTheOldOneAndFails) {
    const std::string path = (saves_ / "slot1.sav").string();
    PlayTo("first", [&] { ASSERT_EQ(player_->SaveGame(path.c_str(), "old"), S_OK); });
    const std::string old = gear_test::ReadFileText(path);
    std::string saved;
    PlayTo("in helper two", [&] {
        // Files may grow no larger than a few bytes while the save is written.
        rlimit before{};
        getrlimit(RLIMIT_FSIZE, &before);
        auto previous = signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &small);
        const HRESULT hr = player_->SaveGame(path.c_str(), "new");
        setrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, previous);
        EXPECT_EQ(hr, E_FAIL);
    });
    EXPECT_EQ(gear_test::ReadFileText(path), old);
    EXPECT_EQ(SaveFiles(), std::vector<std::string>{"slot1.sav"});
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    ref_ptr<IGStream> in = MemStream(old);
    EXPECT_EQ(player_->LoadGame(in.Get()), S_OK);
}

TEST_F(ScenarioSave, SearchListsSoundSavesOfThisProductByTitle) {
    PlayTo("first", [&] {
        player_->SaveGame((saves_ / "a.sav").string().c_str(), "abort");
        player_->SaveGame((saves_ / "b.sav").string().c_str(), "abortive");
        player_->SaveGame((saves_ / "c.txt").string().c_str(), "abort");
    });
    gear_test::WriteFile(saves_ / "d.sav", std::string("SAVEDATA_Ver_2.00 \r\n") + std::string(700, '\0'));
    // A save of another product is neither listed nor loaded.
    ref_ptr<TestScenario> other(new TestScenario());
    ref_ptr<IGCDBNode> otherSystem = MakeSystem("another");
    otherSystem->CreateString("global_savedata/filename")->SetValue("");
    ASSERT_EQ(other->Initialize(otherSystem.Get(), false), S_OK);
    ASSERT_EQ(AppendRows(kStory, other.Get()), S_OK);
    ref_ptr<PageDirector> director(new PageDirector());
    director->onPage = [&](const std::string&) { other->SaveGame((saves_ / "e.sav").string().c_str(), "abort"); };
    ASSERT_EQ(other->Restart("start"), S_OK);
    ASSERT_EQ(other->Run(director.Get()), S_OK);
    ASSERT_TRUE(fs::exists(saves_ / "e.sav"));
    EXPECT_EQ(player_->LoadGame(MemStream(gear_test::ReadFileText(saves_ / "e.sav")).Get()), E_FAIL);

    auto list = [&](const char* filter) {
        player_->SetSaveFilter(filter);
        std::vector<std::string> names;
        ScSaveFindData found;
        while (player_->FindNextSave(&found))
            names.push_back(fs::path(plat::ToFileSystemPath(found.path)).filename().string());
        player_->EndFindSave();
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(list(nullptr), (std::vector<std::string>{"a.sav", "b.sav"}));
    EXPECT_EQ(list("abort"), (std::vector<std::string>{"a.sav"}));
    ScSaveFindData found;
    player_->SetSaveFilter(nullptr);
    ASSERT_TRUE(player_->FindNextSave(&found));
    player_->EndFindSave();
    const uint64_t written = uint64_t{found.writeTimeHigh} << 32 | found.writeTimeLow;
    EXPECT_GT(written, 116444736000000000ull);  // after 1970
}

TEST_F(ScenarioSave, AutomaticSavesRotateWithTheirLimits) {
    plat::ScopedFixedWallClock calendar({2026, 3, 4, 5, 6, 7}, 0);
    PlayTo("first", [&] {
        // Within one second the counter tells the files apart.
        EXPECT_EQ(player_->SaveHistory("autosave"), S_OK);
        EXPECT_EQ(player_->SaveHistory("autosave"), S_OK);
        EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"auto202603040506070.sav", "auto202603040506071.sav"}));
        EXPECT_EQ(ScSettingTextOf(player_->GetLocalNode(), "game/lastautosave/filename"), "auto202603040506071.sav");
        // Limit 3: the three newest stay.
        for (int second = 8; second <= 10; ++second) {
            calendar.clock().Set({2026, 3, 4, 5, 6, second}, 0);
            EXPECT_EQ(player_->SaveHistory("autosave"), S_OK);
        }
        EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"auto202603040506080.sav", "auto202603040506090.sav",
                                                         "auto202603040506100.sav"}));
        // Limit 1: only the newest abort save.
        EXPECT_EQ(player_->SaveHistory("abort"), S_OK);
        calendar.clock().Set({2026, 3, 4, 5, 6, 11}, 0);
        EXPECT_EQ(player_->SaveAbort(), S_OK);
        EXPECT_TRUE(fs::exists(saves_ / "abort202603040506110.sav"));
        EXPECT_FALSE(fs::exists(saves_ / "abort202603040506100.sav"));
        // Another kind: "etc" files, its own limit; 0 saves nothing and removes them all.
        system_->CreateLong("savedata/history/extra")->SetValue(1);
        EXPECT_EQ(player_->SaveHistory("extra"), S_OK);
        EXPECT_TRUE(fs::exists(saves_ / "etc202603040506110.sav"));
        system_->CreateLong("savedata/history/extra")->SetValue(0);
        EXPECT_EQ(player_->SaveHistory("extra"), E_FAIL);
        EXPECT_FALSE(fs::exists(saves_ / "etc202603040506110.sav"));
    });
    EXPECT_EQ(SaveFiles().size(), 4u);
    EXPECT_EQ(player_->SaveAbort(), E_FAIL);  // outside a run nothing is saved
    EXPECT_EQ(SaveFiles().size(), 4u);
}

TEST_F(ScenarioSave, AnEleventhAutosaveInOneSecondIsNotWritten) {
    plat::ScopedFixedWallClock calendar({2026, 3, 4, 5, 6, 7}, 0);
    system_->CreateLong("savedata/history/autosave")->SetValue(20);
    PlayTo("first", [&] {
        for (int i = 0; i < 10; ++i) EXPECT_EQ(player_->SaveHistory("autosave"), S_OK);
        // No name left: nothing is written and nothing removed, even above a lowered limit.
        system_->CreateLong("savedata/history/autosave")->SetValue(3);
        EXPECT_EQ(player_->SaveHistory("autosave"), E_FAIL);
    });
    EXPECT_EQ(SaveFiles().size(), 10u);
}

// A game kept as it leaves by "$exit" (the gallery's return) goes on after the exit row, with
// what was set after the last page, and never leaves through that row again.
TEST_F(ScenarioSave, AGameKeptAsItLeavesByExitGoesOnAfterTheExitRow) {
    const char* const story =
        "%line%,%seq%,%text%\n"
        "20,@leave_next,\n21,,before\n22,\"$fset x,7\",\n23,$exit gallery,\n24,,after exit\n25,$exit,\n"
        "30,@leave_arrow,\n31,,before\n32,$exit gallery,\n↓,,on the same line\n33,$exit,\n"
        "40,@leave_sub,\n41,,before\n42,\"$gosub leave_helper,leave_back\",\n43,*leave_back,\n44,,back from it\n"
        "45,$exit,\n50,&leave_helper,\n51,\"$fset x,7\",\n52,$exit gallery,\n"
        "60,@leave_last,\n61,,before\n62,\"$fset x,7\",\n63,$exit gallery,\n";
    ASSERT_EQ(AppendRows(story), S_OK);
    const struct {
        const char* label;
        std::vector<std::string> resumed;
    } cases[] = {
        {"leave_next", {"after exit"}},
        {"leave_arrow", {"on the same line"}},
        {"leave_sub", {"back from it"}},
        {"leave_last", {}},  // nothing after it: the game ends as at the end of any story
    };
    for (const auto& c : cases) {
        ref_ptr<PageDirector> first(new PageDirector());
        ASSERT_EQ(player_->Restart(c.label), S_OK);
        ASSERT_EQ(player_->Run(first.Get()), S_OK);
        ASSERT_EQ(first->texts, std::vector<std::string>{"before"}) << c.label;
        ref_ptr<GearMemStream> kept(new GearMemStream());
        ASSERT_EQ(player_->SaveGameToStream(kept.Get(), nullptr), S_OK) << c.label;

        kept->Seek(0);
        ASSERT_EQ(player_->LoadGame(kept.Get()), S_OK) << c.label;
        EXPECT_EQ(player_->GetFlag("x"), std::string(c.label) == "leave_arrow" ? 0 : 7) << c.label;
        system_->CreateString("exit/code")->SetValue("");
        ref_ptr<PageDirector> again(new PageDirector());
        ASSERT_EQ(player_->Run(again.Get()), S_OK);
        EXPECT_EQ(again->texts, c.resumed) << c.label;
        EXPECT_EQ(ScSettingTextOf(system_.Get(), "exit/code"), "") << c.label;
    }
}

TEST_F(ScenarioSave, QuitDuringARunLeavesAnAbortSave) {
    ref_ptr<PageDirector> director(new PageDirector());
    director->onPage = [&](const std::string& text) {
        if (text == "in helper one") throw GearAppQuitException();
    };
    ASSERT_EQ(player_->Restart("start"), S_OK);
    EXPECT_THROW(player_->Run(director.Get()), GearAppQuitException);
    ASSERT_EQ(SaveFiles().size(), 1u);
    EXPECT_EQ(SaveFiles()[0].rfind("abort", 0), 0u);
    ref_ptr<IGStream> in = MemStream(gear_test::ReadFileText(saves_ / SaveFiles()[0]));
    ASSERT_EQ(player_->LoadGame(in.Get()), S_OK);
    ref_ptr<PageDirector> again(new PageDirector());
    ASSERT_EQ(player_->Run(again.Get()), S_OK);
    EXPECT_EQ(again->texts.front(), "in helper one");
}

// A save folder that stood when the game started and has gone (a drive taken out) is not
// made again on the disk below, where the player would never find the saves: each save
// fails and names the folder or its file in it. Back in place, it takes saves again.
TEST_F(ScenarioSave, ASaveFolderThatHasGoneIsNotMadeAgainAndEachSaveSaysWhere) {
    plat::ScopedFixedWallClock calendar({2026, 3, 4, 5, 6, 7}, 0);
    GearSpecialFolder* folders = app_->GetSpecialFolder();
    PlayTo("first", [&] {
        fs::remove_all(saves_);
        const std::string quick = folders->GetPath("qsave01.sav");
        EXPECT_EQ(plat::ToFileSystemPath(quick), (saves_ / "qsave01.sav").string());
        EXPECT_EQ(player_->SaveGame(quick.c_str(), nullptr), E_FAIL);
        EXPECT_EQ(player_->SaveAbort(), E_FAIL);
        EXPECT_EQ(player_->SaveGlobal(), E_FAIL);
        EXPECT_EQ(player_->SaveScreenCapture(), E_FAIL);
        EXPECT_FALSE(fs::exists(saves_));
        const std::vector<std::string> boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(boxes[0], "セーブデータの保存先 " + saves_.string() + "/ を使えません。");
        EXPECT_NE(boxes[1].find((saves_ / "abort202603040506070.sav").string()), std::string::npos) << boxes[1];
        EXPECT_NE(boxes[2].find((saves_ / "gsave.dat").string()), std::string::npos) << boxes[2];

        fs::create_directories(saves_);
        EXPECT_EQ(player_->SaveGame(folders->GetPath("qsave01.sav").c_str(), nullptr), S_OK);
        EXPECT_EQ(player_->SaveAbort(), S_OK);
        EXPECT_EQ(player_->SaveGlobal(), S_OK);
        EXPECT_EQ(SaveFiles(), (std::vector<std::string>{"abort202603040506070.sav", "qsave01.sav"}));
        EXPECT_TRUE(TakeBoxes().empty());

        // A file where the folder was: nothing can be kept, and the player is told which file
        // as the system writes its path.
        fs::remove_all(saves_);
        gear_test::WriteFile(saves_, "not a folder");
        EXPECT_EQ(player_->SaveAbort(), E_FAIL);
        std::vector<std::string> told = TakeBoxes();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find((saves_ / "abort202603040506070.sav").string()), std::string::npos) << told[0];
        // An autosave before every menu would ask each time: told once, until one succeeds.
        EXPECT_EQ(player_->SaveHistory("autosave"), E_FAIL);
        EXPECT_EQ(player_->SaveHistory("autosave"), E_FAIL);
        EXPECT_EQ(TakeBoxes().size(), 1u);
        fs::remove(saves_);
        fs::create_directories(saves_);
        EXPECT_EQ(player_->SaveHistory("autosave"), S_OK);
        fs::remove_all(saves_);
        EXPECT_EQ(player_->SaveHistory("autosave"), E_FAIL);
        EXPECT_EQ(TakeBoxes().size(), 1u);
        fs::create_directories(saves_);
    });
}

TEST_F(ScenarioSave, GlobalDataRoundTripForTheSameProductOnly) {
    const fs::path file = saves_ / "gsave.dat";
    player_->SetFlag("$seen", 3);
    player_->GetUserConfig()->CreateString("view/text_speed")->SetValue("high");
    ASSERT_EQ(player_->SaveGlobal(), S_OK);
    ASSERT_TRUE(fs::exists(file));

    auto fresh = [&](const char* appName) {
        ref_ptr<TestScenario> p(new TestScenario());
        ref_ptr<IGCDBNode> sys = MakeSystem(appName);
        EXPECT_EQ(p->Initialize(sys.Get(), false), S_OK);
        return std::make_pair(p, sys);
    };
    {
        auto [p, sys] = fresh("quillbrae");
        EXPECT_EQ(p->GetFlag("$seen"), 3);
        EXPECT_EQ(ScSettingTextOf(p->GetUserConfig(), "view/text_speed"), "high");
        sys->CreateString("global_savedata/filename")->SetValue("");  // it must not write on its way out
    }
    TakeBoxes();
    const std::string ours = gear_test::ReadFileText(file);
    {
        auto [p, sys] = fresh("another");
        EXPECT_EQ(p->LoadGlobal(), E_FAIL);
        EXPECT_FALSE(p->IsFlagDefined("$seen"));
        EXPECT_EQ(ScSettingTextOf(p->GetUserConfig(), "view/text_speed"), "normal");
        sys->CreateString("global_savedata/filename")->SetValue("");
    }
    // The next save would replace the other product's file: it is moved aside, and said.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(gear_test::ReadFileText(saves_ / "gsave.dat.other"), ours);
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("gsave.dat.other"), std::string::npos) << boxes[0];
    // A damaged file is not taken over; the next save replaces it.
    std::string bytes = ours;
    bytes[bytes.size() / 2] ^= 0x33;
    gear_test::WriteFile(file, bytes);
    EXPECT_EQ(player_->LoadGlobal(), E_FAIL);
    EXPECT_EQ(player_->GetFlag("$seen"), 3);
    ASSERT_EQ(player_->SaveGlobal(), S_OK);
    EXPECT_EQ(player_->LoadGlobal(), S_OK);
    // A save with nothing new since the last writes the file again where it went, or was
    // replaced by one that cannot be read.
    for (const bool damaged : {false, true}) {
        ASSERT_EQ(player_->SaveGlobal(), S_OK);
        fs::remove(file);
        if (damaged) gear_test::WriteFile(file, "damaged");
        ASSERT_EQ(player_->SaveGlobal(), S_OK);
        EXPECT_NE(GlobalFileTree(file).Get(), nullptr) << damaged;
    }
    // No file name: nothing read or written. A folder that is not there: a failure.
    system_->CreateString("global_savedata/filename")->SetValue("");
    EXPECT_EQ(player_->LoadGlobal(), E_FAIL);
    EXPECT_EQ(player_->SaveGlobal(), S_OK);
    system_->CreateString("global_savedata/filename")->SetValue((saves_ / "gone" / "g.dat").string().c_str());
    EXPECT_EQ(player_->SaveGlobal(), E_FAIL);
}

// Two copies of the game share the file and each writes its whole tree at the end: the
// one that ends last keeps what the other added (read marks, pictures seen, endings, the
// global variables it left alone), with its own settings and its own changes. A copy that
// starts with fresh global data does not get back what it started without.
TEST_F(ScenarioSave, TwoCopiesSharingTheGlobalFileKeepWhatEachAdded) {
    const fs::path file = saves_ / "gsave.dat";
    player_->DefineFlag("$other", false, 0, true);
    player_->GetGlobalNode()->CreateLong("labels/start")->SetValue(2);
    ASSERT_EQ(player_->SaveGlobal(), S_OK);
    system_->CreateString("global_savedata/filename")->SetValue("");
    auto [a, aSystem] = Copy();
    auto [b, bSystem] = Copy();
    IGCDBNode* ag = a->GetGlobalNode();
    ag->CreateLong("labels/start")->SetValue(9);
    ag->CreateLong("labels/ending_a")->SetValue(80);
    ag->CreateLong("cg/3")->SetValue(1);
    ag->CreateLong("exitcount")->SetValue(1);
    a->SetFlag("$seen", 1);
    a->SetFlag("$other", 4);
    a->GetUserConfig()->CreateString("view/text_speed")->SetValue("high");
    IGCDBNode* bg = b->GetGlobalNode();
    bg->CreateLong("labels/start")->SetValue(5);
    bg->CreateLong("labels/side")->SetValue(30);
    bg->CreateLong("cg/7")->SetValue(1);
    bg->CreateLong("exitcount")->SetValue(1);  // an ending in each copy makes two
    b->SetFlag("$other", 6);
    b->GetUserConfig()->CreateString("view/text_speed")->SetValue("low");
    a.Release();  // A ends first, then B: each writes at its end
    b.Release();

    auto [c, cSystem] = Copy();
    IGCDBNode* cg = c->GetGlobalNode();
    const std::pair<const char*, int32_t> marks[] = {{"labels/start", 9}, {"labels/ending_a", 80},
                                                     {"labels/side", 30}, {"cg/3", 1},
                                                     {"cg/7", 1},         {"exitcount", 2}};
    for (const auto& [path, value] : marks) {
        ASSERT_NE(cg->FindLong(path), nullptr) << path;
        EXPECT_EQ(cg->FindLong(path)->GetValue(), value) << path;
    }
    EXPECT_EQ(c->GetFlag("$seen"), 1);   // A's, which B left alone
    EXPECT_EQ(c->GetFlag("$other"), 6);  // B's own change stays B's
    EXPECT_EQ(ScSettingTextOf(c->GetUserConfig(), "view/text_speed"), "low");
    cSystem->CreateString("global_savedata/filename")->SetValue("");

    // Started afresh on purpose, with A and B's file standing: only what is written after
    // its start is taken in.
    auto [d, dSystem] = Copy(true);
    auto [e, eSystem] = Copy();
    e->GetGlobalNode()->CreateLong("labels/late")->SetValue(4);
    ASSERT_EQ(e->SaveGlobal(), S_OK);
    eSystem->CreateString("global_savedata/filename")->SetValue("");
    ASSERT_EQ(d->SaveGlobal(), S_OK);
    dSystem->CreateString("global_savedata/filename")->SetValue("");
    auto [f, fSystem] = Copy();
    EXPECT_EQ(f->GetGlobalNode()->FindLong("labels/start"), nullptr);
    EXPECT_EQ(f->GetGlobalNode()->FindLong("cg/3"), nullptr);
    EXPECT_EQ(f->GetGlobalNode()->FindLong("flags/$seen"), nullptr);
    ASSERT_NE(f->GetGlobalNode()->FindLong("labels/late"), nullptr);
    fSystem->CreateString("global_savedata/filename")->SetValue("");
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(ScenarioSave, GlobalDataThatCannotBeKeptIsShownOnceAndADamagedFileIsMovedAsideFirst) {
    const fs::path file = saves_ / "gsave.dat";
    player_->SetFlag("$seen", 3);
    ASSERT_EQ(player_->SaveGlobal(), S_OK);
    TakeBoxes();
    const std::string whole = gear_test::ReadFileText(file);
    // Cut short, as by a full disk: the file is moved aside, never copied, before a save
    // replaces it.
    gear_test::WriteFile(file, whole.substr(0, whole.size() / 2));
    const ino_t damaged = Inode(file);
    EXPECT_EQ(player_->LoadGlobal(), E_FAIL);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(Inode(saves_ / "gsave.dat.damaged"), damaged);
    EXPECT_EQ(gear_test::ReadFileText(saves_ / "gsave.dat.damaged"), whole.substr(0, whole.size() / 2));
    std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("gsave.dat.damaged"), std::string::npos) << boxes[0];
    // A second damaged file never replaces the first.
    gear_test::WriteFile(file, whole.substr(0, 20));
    EXPECT_EQ(player_->LoadGlobal(), E_FAIL);
    EXPECT_EQ(gear_test::ReadFileText(saves_ / "gsave.dat.damaged"), whole.substr(0, whole.size() / 2));
    EXPECT_EQ(gear_test::ReadFileText(saves_ / "gsave.dat.damaged2"), whole.substr(0, 20));
    EXPECT_EQ(TakeBoxes().size(), 1u);
    // A FIFO planted there is neither waited for nor copied.
    fs::remove(file);
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(player_->LoadGlobal(), E_FAIL);
    EXPECT_EQ(TakeBoxes().size(), 1u);
    EXPECT_FALSE(fs::exists(saves_ / "gsave.dat.damaged3"));
    // A link at a copy's name that leads nowhere is passed over, never followed.
    fs::remove(file);
    for (const char* copy : {"gsave.dat.damaged", "gsave.dat.damaged2"}) fs::remove(saves_ / copy);
    fs::create_symlink(saves_ / "nowhere", saves_ / "gsave.dat.damaged");
    gear_test::WriteFile(file, whole.substr(0, 10));
    EXPECT_EQ(player_->LoadGlobal(), E_FAIL);
    EXPECT_EQ(gear_test::ReadFileText(saves_ / "gsave.dat.damaged2"), whole.substr(0, 10));
    EXPECT_FALSE(fs::exists(saves_ / "nowhere"));
    boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("gsave.dat.damaged2"), std::string::npos) << boxes[0];
    // A missing file is a first start: nothing to say.
    fs::remove(file);
    EXPECT_EQ(player_->LoadGlobal(), E_FAIL);
    EXPECT_TRUE(TakeBoxes().empty());

    // Saves that fail are told once, until one succeeds again.
    const std::string good = (saves_ / "gsave.dat").string();
    system_->CreateString("global_savedata/filename")->SetValue((saves_ / "gone" / "g.dat").string().c_str());
    EXPECT_EQ(player_->SaveGlobal(), E_FAIL);
    EXPECT_EQ(player_->SaveGlobal(), E_FAIL);
    boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("g.dat"), std::string::npos) << boxes[0];
    system_->CreateString("global_savedata/filename")->SetValue(good.c_str());
    EXPECT_EQ(player_->SaveGlobal(), S_OK);
    system_->CreateString("global_savedata/filename")->SetValue((saves_ / "gone" / "g.dat").string().c_str());
    EXPECT_EQ(player_->SaveGlobal(), E_FAIL);
    EXPECT_EQ(TakeBoxes().size(), 1u);
    system_->CreateString("global_savedata/filename")->SetValue("");
}

// A file larger than any global file the game writes is refused without being read (its
// start is a whole global file, which is taken over at the bound) and moved aside as a
// damaged one is; the next save writes afresh.
TEST_F(ScenarioSave, AGlobalFileLargerThanAnyTheGameWritesIsMovedAsideUnread) {
    const fs::path file = saves_ / "gsave.dat";
    player_->SetFlag("$seen", 3);
    ASSERT_EQ(player_->SaveGlobal(), S_OK);
    player_->SetFlag("$seen", 0);
    fs::resize_file(file, ScSaves::kGlobalFileMax);  // zeros after the sealed tree, sparse
    EXPECT_EQ(player_->LoadGlobal(), S_OK);
    EXPECT_EQ(player_->GetFlag("$seen"), 3);
    EXPECT_TRUE(TakeBoxes().empty());

    player_->SetFlag("$seen", 0);
    fs::resize_file(file, ScSaves::kGlobalFileMax + uint64_t{1});
    const ino_t large = Inode(file);
    EXPECT_EQ(player_->LoadGlobal(), E_FAIL);
    EXPECT_EQ(player_->GetFlag("$seen"), 0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(Inode(saves_ / "gsave.dat.damaged"), large);
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("gsave.dat.damaged"), std::string::npos) << boxes[0];
    ASSERT_EQ(player_->SaveGlobal(), S_OK);
    EXPECT_LT(fs::file_size(file), 4096u);
}

// A file that turns damaged or too large while the game runs (another program wrote it, a
// damaged copy came over it) is moved aside by the next save, as one found so at the start
// is, never copied, before the save writes this copy's data; the player is told where.
TEST_F(ScenarioSave, AGlobalFileDamagedWhileTheGameRunsIsMovedAsideByTheNextSave) {
    const fs::path file = saves_ / "gsave.dat";
    const fs::path aside = saves_ / "gsave.dat.damaged";
    ASSERT_EQ(player_->SaveGlobal(), S_OK);
    const std::string whole = gear_test::ReadFileText(file);
    std::string flipped = whole;
    flipped[flipped.size() / 2] ^= 0x33;
    const struct {
        const char* what;
        std::string bytes;
        uint64_t size;  // made that large, sparse; 0: as written
    } cases[] = {
        {"damaged", flipped, 0},
        {"cut short", whole.substr(0, whole.size() / 2), 0},
        {"another program's", "not a global file", 0},
        {"larger than any", whole, ScSaves::kGlobalFileMax + uint64_t{1}},
    };
    int32_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(player_->SaveGlobal(), S_OK);
        gear_test::WriteFile(file, c.bytes);
        if (c.size) fs::resize_file(file, c.size);
        const ino_t standing = Inode(file);
        player_->SetFlag("$seen", ++seen);
        ASSERT_EQ(player_->SaveGlobal(), S_OK);
        EXPECT_EQ(Inode(aside), standing);
        if (c.size) EXPECT_EQ(fs::file_size(aside), c.size);
        else EXPECT_EQ(gear_test::ReadFileText(aside), c.bytes);
        ref_ptr<IGCDBNode> tree = GlobalFileTree(file);
        ASSERT_TRUE(tree.Get() && tree->FindLong("flags/$seen"));
        EXPECT_EQ(tree->FindLong("flags/$seen")->GetValue(), seen);
        const std::vector<std::string> boxes = TakeBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(aside.string()), std::string::npos) << boxes[0];
        fs::remove(aside);
    }
}

// Another product's copy writing the save folder's file while the game runs: the next save
// keeps its bytes beside, as the start does, and writes this game's own.
TEST_F(ScenarioSave, AnotherProductsGlobalFileWrittenWhileTheGameRunsIsMovedAsideByTheNextSave) {
    const fs::path file = saves_ / "gsave.dat";
    player_->SetFlag("$seen", 1);
    ASSERT_EQ(player_->SaveGlobal(), S_OK);
    {
        ref_ptr<TestScenario> other(new TestScenario());
        ref_ptr<IGCDBNode> sys = MakeSystem("another");
        sys->CreateLong("global_savedata/init")->SetValue(1);  // or it would set ours aside at its start
        ASSERT_EQ(other->Initialize(sys.Get(), false), S_OK);
        other->SetFlag("$theirs", 7);
        fs::remove(file);  // or its save would set ours aside
        ASSERT_EQ(other->SaveGlobal(), S_OK);
        sys->CreateString("global_savedata/filename")->SetValue("");  // it must not write on its way out
    }
    const std::string theirs = gear_test::ReadFileText(file);
    const ino_t standing = Inode(file);
    TakeBoxes();
    player_->SetFlag("$seen", 2);
    ASSERT_EQ(player_->SaveGlobal(), S_OK);
    const fs::path aside = saves_ / "gsave.dat.other";
    EXPECT_EQ(Inode(aside), standing);
    EXPECT_EQ(gear_test::ReadFileText(aside), theirs);
    ref_ptr<IGCDBNode> tree = GlobalFileTree(file);
    ASSERT_TRUE(tree.Get() && tree->FindLong("flags/$seen"));
    EXPECT_EQ(tree->FindLong("flags/$seen")->GetValue(), 2);
    EXPECT_EQ(tree->FindLong("flags/$theirs"), nullptr);
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(aside.string()), std::string::npos) << boxes[0];
}

// A save whose file would be larger than the bound fails, once said, and leaves the file
// that stands as it was; within the bound again, it is written.
TEST_F(ScenarioSave, AGlobalSaveOverTheBoundFailsAndLeavesTheFileAsItWas) {
    const fs::path file = saves_ / "gsave.dat";
    ASSERT_EQ(player_->SaveGlobal(), S_OK);
    const std::string before = gear_test::ReadFileText(file);
    player_->Saves().SetGlobalFileMax(static_cast<uint32_t>(before.size()));
    for (int i = 0; i < 100; ++i)
        player_->GetGlobalNode()->CreateLong(("labels/chapter" + std::to_string(i)).c_str())->SetValue(i + 1);
    EXPECT_EQ(player_->SaveGlobal(), E_FAIL);
    EXPECT_EQ(gear_test::ReadFileText(file), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(saves_), fs::directory_iterator()), 2)  // and the lock
        << "a partial file left behind";
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(file.string()), std::string::npos) << boxes[0];

    player_->Saves().SetGlobalFileMax(ScSaves::kGlobalFileMax);
    EXPECT_EQ(player_->SaveGlobal(), S_OK);
    ref_ptr<IGCDBNode> tree = GlobalFileTree(file);
    ASSERT_TRUE(tree.Get());
    EXPECT_NE(tree->FindLong("labels/chapter99"), nullptr);
}

// File times as the coarsest file systems keep them (2 s steps), a step half gone now (the
// system may stamp files a moment behind its clock).
class CoarseFileTimes {
public:
    CoarseFileTimes() {
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const int64_t nowNs = int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
        plat::SetFileTimeStepForTests(plat::kFileTimeStepNs, nowNs - plat::kFileTimeStepNs / 2);
    }
    ~CoarseFileTimes() { plat::SetFileTimeStepForTests(0); }
    CoarseFileTimes(const CoarseFileTimes&) = delete;
    CoarseFileTimes& operator=(const CoarseFileTimes&) = delete;
};

std::optional<plat::FileVersion> VersionOf(const fs::path& path) {
    plat::File file;
    plat::FileVersion version;
    if (!file.Open(path.string(), "rb") || !file.Version(&version)) return std::nullopt;
    return version;
}

// Another copy rewrites the file in place with as many bytes within the file system's time
// step: which file, its size and its times are those this copy wrote, only the content
// differs. This copy's next save still takes in what that copy added.
TEST_F(ScenarioSave, ARewriteOfTheSameSizeWithinTheFileTimeStepIsJoined) {
    const CoarseFileTimes coarse;
    const fs::path file = saves_ / "gsave.dat";
    player_->GetGlobalNode()->CreateLong("labels/start")->SetValue(2);
    ASSERT_EQ(player_->SaveGlobal(), S_OK);
    const std::optional<plat::FileVersion> written = VersionOf(file);
    ASSERT_TRUE(written);

    // The other copy's file: the same tree but for its marks, read further and a flag set
    // (to a value whose file packs to no more bytes), made as long with zeros after the
    // sealed tree, which are never read.
    ref_ptr<IGCDBNode> others = GlobalFileTree(file);
    ASSERT_TRUE(others.Get());
    others->CreateLong("labels/start")->SetValue(9);
    std::string theirs;
    int32_t flag = 0;
    theirs.resize(fs::file_size(file) + 1);
    while (theirs.size() > fs::file_size(file) && ++flag < 1000) {
        others->CreateLong("flags/$seen")->SetValue(flag);
        ref_ptr<GearSealStream> sealed(new GearSealStream());
        ASSERT_GT(others->Save(sealed.Get()), 0);
        const std::vector<uint8_t> bytes = sealed->Seal();
        theirs.assign(bytes.begin(), bytes.end());
    }
    ASSERT_LE(theirs.size(), fs::file_size(file));
    theirs.resize(fs::file_size(file), '\0');
    ASSERT_NE(theirs, gear_test::ReadFileText(file));
    {
        std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
        out.write(theirs.data(), static_cast<std::streamsize>(theirs.size()));
        ASSERT_TRUE(out.good());
    }
    const std::optional<plat::FileVersion> rewritten = VersionOf(file);
    ASSERT_TRUE(rewritten);
    if (!rewritten->SameFileAs(*written)) GTEST_SKIP() << "the rewrite fell in the next time step";

    player_->GetGlobalNode()->CreateLong("labels/side")->SetValue(4);
    ASSERT_EQ(player_->SaveGlobal(), S_OK);
    ref_ptr<IGCDBNode> tree = GlobalFileTree(file);
    ASSERT_TRUE(tree.Get());
    const std::pair<const char*, int32_t> kept[] = {{"labels/start", 9}, {"labels/side", 4}, {"flags/$seen", flag}};
    for (const auto& [path, value] : kept) {
        ASSERT_NE(tree->FindLong(path), nullptr) << path;
        EXPECT_EQ(tree->FindLong(path)->GetValue(), value) << path;
    }
}

// Whether a wait for the lock on that file stands in the system's table of locks.
bool SomeoneWaitsFor(const fs::path& lockFile) {
    struct stat st {};
    if (::stat(lockFile.c_str(), &st) != 0) return false;
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
    return false;
}

// The start reads and sets aside a damaged file under the folder's lock: while another copy
// holds it (saving), the load waits, and then reads what that copy wrote, never moving aside
// the file that copy replaced meanwhile.
TEST_F(ScenarioSave, ALoadWaitsForTheFolderLockBeforeItMovesADamagedFileAside) {
    const fs::path file = saves_ / "gsave.dat";
    player_->SetFlag("$seen", 3);
    ASSERT_EQ(player_->SaveGlobal(), S_OK);
    const std::string good = gear_test::ReadFileText(file);
    gear_test::WriteFile(file, good.substr(0, good.size() / 2));
    player_->SetFlag("$seen", 0);

    auto holder = std::make_unique<plat::FolderLock>(file.string());
    ASSERT_TRUE(holder->Held());
    std::atomic<bool> loaded = false;
    HRESULT result = E_FAIL;
    std::thread load([&] {
        result = player_->LoadGlobal();
        loaded = true;
    });
    const auto start = std::chrono::steady_clock::now();
    while (!loaded && !SomeoneWaitsFor(saves_ / plat::FolderLock::kFileName) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(loaded) << "loaded while the lock was held";
    EXPECT_FALSE(fs::exists(saves_ / "gsave.dat.damaged"));
    // The holder's save: written beside the file and renamed over it.
    gear_test::WriteFile(saves_ / "gsave.dat.new", good);
    fs::rename(saves_ / "gsave.dat.new", file);
    holder.reset();
    load.join();

    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(player_->GetFlag("$seen"), 3);
    EXPECT_FALSE(fs::exists(saves_ / "gsave.dat.damaged"));
    EXPECT_TRUE(TakeBoxes().empty());
}

// The interpreter's own variables are each copy's: another copy that saves during a replay
// leaves "%memory%" non-zero in the file, and this copy's run, which set it to 0 and saves,
// stays an ordinary game; the story's own flag that copy set is taken in.
TEST_F(ScenarioSave, AReplayInAnotherCopyDoesNotMakeThisGameOne) {
    ASSERT_EQ(player_->SaveGlobal(), S_OK);
    auto [other, otherSystem] = Copy();
    other->SetFlag("%memory%", 1);
    other->SetFlag("$seen", 5);
    ASSERT_EQ(other->SaveGlobal(), S_OK);
    otherSystem->CreateString("global_savedata/filename")->SetValue("");
    std::vector<int32_t> memory;
    PlayTo("first", [&] { memory.push_back(player_->GetFlag("%memory%")); });
    EXPECT_EQ(memory, std::vector<int32_t>{0});
    EXPECT_EQ(player_->GetFlag("$seen"), 5);
}

// Endings reached in both copies add up, and the count stops at 9,999.
TEST_F(ScenarioSave, EndingsOfBothCopiesAddUpWithinTheCountsBound) {
    const struct {
        int32_t before, first, second, joined;
    } cases[] = {
        {0, 1, 1, 2},
        {9990, 9995, 9997, 9999},
        {9998, 9999, 9999, 9999},
        {9999, 9999, 9999, 9999},
    };
    system_->CreateString("global_savedata/filename")->SetValue("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        {
            auto [start, startSystem] = Copy();
            start->GetGlobalNode()->CreateLong("exitcount")->SetValue(c.before);
        }
        auto [a, aSystem] = Copy();
        auto [b, bSystem] = Copy();
        a->GetGlobalNode()->CreateLong("exitcount")->SetValue(c.first);
        b->GetGlobalNode()->CreateLong("exitcount")->SetValue(c.second);
        a.Release();  // each writes at its end, A first
        b.Release();
        ref_ptr<IGCDBNode> tree = GlobalFileTree(saves_ / "gsave.dat");
        ASSERT_TRUE(tree.Get() && tree->FindLong("exitcount"));
        EXPECT_EQ(tree->FindLong("exitcount")->GetValue(), c.joined);
    }
}

// Two processes save the shared file many times, each adding read marks of its own, both
// saves of a round at once: once both are written the file holds every mark of either.
TEST_F(ScenarioSave, TwoProcessesSavingManyTimesLoseNoReadMark) {
    ASSERT_EQ(player_->SaveGlobal(), S_OK);
    constexpr int kRounds = 40;
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    auto mark = [](const char* who, int round) { return std::string("labels/") + who + std::to_string(round); };
    auto say = [](int fd) {
        const char byte = 1;
        return ::send(fd, &byte, 1, MSG_NOSIGNAL) == 1;
    };
    auto hear = [](int fd) {
        char byte = 0;
        return ::recv(fd, &byte, 1, 0) == 1;  // the other side gone: a failure, never a hang
    };
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pair[0]);
        ref_ptr<TestScenario> copy(new TestScenario());
        ref_ptr<IGCDBNode> sys = MakeSystem("quillbrae");
        int status = copy->Initialize(sys.Get(), false) == S_OK ? 0 : 2;
        for (int round = 0; round < kRounds && status == 0; ++round) {
            copy->GetGlobalNode()->CreateLong(mark("child", round).c_str())->SetValue(round + 1);
            if (!hear(pair[1])) status = 3;
            else if (copy->SaveGlobal() != S_OK) status = 4;
            else if (!say(pair[1])) status = 5;
        }
        sys->CreateString("global_savedata/filename")->SetValue("");
        ::_exit(status);
    }
    ::close(pair[1]);
    std::set<std::string> missing;
    for (int round = 0; round < kRounds; ++round) {
        player_->GetGlobalNode()->CreateLong(mark("parent", round).c_str())->SetValue(round + 1);
        ASSERT_TRUE(say(pair[0]));
        ASSERT_EQ(player_->SaveGlobal(), S_OK);
        ASSERT_TRUE(hear(pair[0]));
        ref_ptr<IGCDBNode> tree = GlobalFileTree(saves_ / "gsave.dat");
        ASSERT_NE(tree.Get(), nullptr);
        for (int r = 0; r <= round; ++r)
            for (const char* who : {"parent", "child"})
                if (!tree->FindLong(mark(who, r).c_str())) missing.insert(mark(who, r));
    }
    ::close(pair[0]);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(missing, std::set<std::string>{});
}

TEST_F(ScenarioSave, CapturesWithinOneSecond) {
    plat::ScopedFixedWallClock calendar({2026, 3, 4, 5, 6, 7}, 1234567);
    const fs::path folder = saves_ / "screenshot";
    for (int i = 0; i < 11; ++i) EXPECT_EQ(player_->SaveScreenCapture(), S_OK);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 10u);
    for (int n = 0; n < 10; ++n) EXPECT_EQ(names[n], "cap260304_050607" + std::to_string(n) + ".jpg");

    // A fresh press of the capture code in a frame writes one more.
    fs::remove_all(folder);
    input_->states[GEAR_INPUT_SC_CAPTURE] = GEAR_INPUT_STATE_PRESSED;
    player_->GetObserveJob()->Step();
    EXPECT_TRUE(fs::exists(folder / "cap260304_0506070.jpg"));
}

TEST_F(ScenarioSave, CaptureOptions) {
    plat::ScopedFixedWallClock calendar({2026, 3, 4, 5, 6, 7}, 1234567);
    system_->CreateString("app/productname_a")->SetValue("Quill");
    system_->CreateString("app/productname")->SetValue("QB");
    system_->CreateString("app/manufacture")->SetValue("Maker");
    system_->CreateString("app/copyright")->SetValue("(c)");
    system_->CreateString("app/manufactureURL")->SetValue("http://x");
    const struct {
        const char* setting;
        int quality;
    } cases[] = {{"economy", 20}, {"standard", 50}, {"fine", 80}, {"s.fine", 100}, {"other", 100}};
    for (const auto& c : cases) {
        player_->GetUserConfig()->CreateString("system/jpeg_quality")->SetValue(c.setting);
        EXPECT_EQ(player_->CaptureOptions(),
                  "<jpeg quality=" + std::to_string(c.quality) +
                      " baseline=enable method=float><exif description=\"'Quill' screenshot.\" maker=\"Maker\" "
                      "software=\"Quill\" copyright=\"(c)\" artist=\"http://x\" usercomment=\"" +
                      Sjis("この画像は「QB」のスクリーンキャプチャーです。") + "\" time=1234567>")
            << c.setting;
    }
}

}  // namespace
}  // namespace sctest
