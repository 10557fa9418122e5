/*
 * Drives the standing-character manager through whole pages on a frame-stepped stage, checking
 * where each character's layer stands, how opaque it is and when moves end. The fixture puts a
 * sprite under the root and the manager under that sprite. Page builds one composition tree, marks
 * each named character, then collects leavers and arranges. Move first runs a zero-length frame so
 * waiting moves start before any time passes. Sprites are kept per name across pages, and
 * positions and alpha are read from the layer the manager made, found by name.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/config/cdb_node.h"
#include "engine/stage/stand_mng.h"
#include "tests/stage/stage_fixture.h"

namespace {

class StandMng : public StageFrame {
protected:
    void SetUp() override {
        StageFrame::SetUp();
        stage = ref_ptr<GearSprite>(new GearSprite());
        root->AddChild(stage.Get(), 0);
        stands = ref_ptr<GearStandMng>(new GearStandMng(nullptr));
        stage->AddChild(stands.Get(), 0);
        Frame(0);  // the frame clock's first step covers the start-up second
    }
    // Teardown order: the manager is cleared and dropped before the character sprites and the
    // stage its layers stand on.
    void BeforeStop() override {
        stands->Clear();
        stands.Release();
        sprites.clear();
        stage.Release();
    }

    // One page's composition: the named characters in slots 0, 1, ... then the layout.
    void Page(const std::vector<std::string>& names) {
        ref_ptr<IGCDBNode> page(new GearCDBNode());
        // Marks from the previous page are cleared first, so only names on this page count as
        // present when CollectLeaving runs; an empty page sends the earlier character to
        // GetLeaving, as the lone-character test shows.
        stands->ClearMarks();
        for (size_t slot = 0; slot < names.size(); ++slot) {
            IGCDBNode* stand = page->CreateNode(("plane/stand/" + std::to_string(slot)).c_str());
            stand->CreateString("name")->SetValue(names[slot].c_str());
            stand->CreateString("cloth")->SetValue("school");
            // Looked up by name, so a character already shown on an earlier page passes the same
            // sprite to SetStand again.
            ref_ptr<GearSprite>& sprite = sprites[names[slot]];
            if (!sprite) sprite = ref_ptr<GearSprite>(new GearSprite());
            stands->SetStand(sprite.Get(), int(slot), 0, stand);
            stands->Mark(names[slot].c_str());
        }
        stands->CollectLeaving();
        stands->Arrange();
    }
    GearScLayer* Layer(const std::string& name) {
        // Returns a borrowed pointer, or null for a name no longer among the stands; X and Alpha
        // dereference it, so they are only for characters on stage.
        for (const StandEntry& e : stands->GetStands())
            if (e.name == name) return e.layer.Peek();
        return nullptr;
    }
    int X(const std::string& name) { return int(Layer(name)->GetPosition()[0]); }
    int Alpha(const std::string& name) { return Layer(name)->GetAlpha(); }
    // The first frame starts the waiting moves; then ms of moving.
    void Move(uint32_t ms) {
        Frame(0);
        FramesFor(ms);
    }

    ref_ptr<GearSprite> stage;
    ref_ptr<GearStandMng> stands;
    std::map<std::string, ref_ptr<GearSprite>> sprites;
};

TEST_F(StandMng, LaysOutOneToFourCharactersSideBySide) {
    const std::vector<std::string> cast = {"a", "b", "c", "d"};
    // Expected x per count: two or more characters span -200 to 200. The four-character row is not
    // symmetric (-67 against 66, 199 against -200), so the exact rounding of the spacing is
    // checked too.
    const std::vector<std::vector<int>> want = {{0}, {-200, 200}, {-200, 0, 200}, {-200, -67, 66, 199}};
    for (size_t n = 1; n <= 4; ++n) {
        for (int mode : {GEAR_STAND_MODE_STMOVE, GEAR_STAND_MODE_SCENE}) {
            // Reset between rounds so each layout starts from an empty stage; scene mode needs no
            // moving time, while stmove needs the full 700 ms.
            stands->Reset();
            stands->SetMode(mode == GEAR_STAND_MODE_SCENE ? "scene" : "stmove");
            Page({cast.begin(), cast.begin() + long(n)});
            Move(mode == GEAR_STAND_MODE_SCENE ? 0 : 700);
            EXPECT_FALSE(stands->IsMoving());
            for (size_t i = 0; i < n; ++i) {
                EXPECT_EQ(X(cast[i]), want[n - 1][i]) << n << " characters, mode " << mode;
                EXPECT_EQ(Alpha(cast[i]), 255);
                EXPECT_TRUE(Layer(cast[i])->IsVisible());
                EXPECT_EQ(Layer(cast[i])->GetParent(), stage.Get()) << "layers stand on the stage root";
            }
        }
    }
}

TEST_F(StandMng, ALoneCharacterFadesInAndOutInPlace) {
    Page({"a"});
    EXPECT_FALSE(Layer("a")->IsVisible()) << "hidden until its move starts";
    Move(350);
    EXPECT_EQ(X("a"), 0);
    // Halfway through the 700 ms fade, alpha is about half of 255; x stays 0 because a lone
    // character fades in and out at its slot.
    EXPECT_NEAR(Alpha("a"), 127, 1);
    FramesFor(350);
    EXPECT_EQ(Alpha("a"), 255);
    EXPECT_FALSE(stands->IsMoving());

    Page({});
    // Held here so the layer can still be checked after the manager lets go of it.
    ref_ptr<GearScLayer> layer(Layer("a"));
    Move(350);
    EXPECT_EQ(X("a"), 0);
    EXPECT_NEAR(Alpha("a"), 127, 1);
    FramesFor(350);
    EXPECT_TRUE(stands->GetStands().empty());
    EXPECT_TRUE(stands->GetLeaving().empty());
    // One more frame passes after both lists are empty before the layer is detached from the
    // stage.
    Frame();
    EXPECT_FALSE(layer->HasParent()) << "the layer left the stage";
    EXPECT_EQ(layer->CurrentSprite(), nullptr);
}

TEST_F(StandMng, ANewcomerSlidesInWhileTheOtherMakesRoomAndALeaverSlidesOut) {
    Page({"a"});
    Move(700);
    Page({"a", "b"});
    Move(350);
    // Slots for two are -200 and 200. a moves from 0 toward -200, while b enters from 300 px
    // beyond its slot (500), so at 350 of 700 ms they read -100 and 350, and b's alpha is about
    // half.
    EXPECT_EQ(X("a"), -100) << "halfway on the curve between two keyframes";
    EXPECT_EQ(X("b"), 350);
    EXPECT_EQ(Alpha("a"), 255);
    EXPECT_NEAR(Alpha("b"), 127, 1);
    FramesFor(350);
    EXPECT_EQ(X("a"), -200);
    EXPECT_EQ(X("b"), 200);
    EXPECT_EQ(Alpha("b"), 255);

    Page({"b"});
    Move(350);
    // a leaves from -200 toward -500 and b moves from 200 to the single slot 0, so halfway they
    // read -350 and 100.
    EXPECT_EQ(X("a"), -350) << "out to the side it stood on";
    EXPECT_NEAR(Alpha("a"), 127, 1);
    EXPECT_EQ(X("b"), 100);
    FramesFor(350);
    // Once its move ends, the leaver is gone from the stands, so Layer returns null.
    EXPECT_EQ(Layer("a"), nullptr);
    EXPECT_EQ(X("b"), 0);
}

TEST_F(StandMng, AScenarioMoveFollowsTheSplineAndOutlastsLayoutFinishes) {
    Page({"a"});
    Move(700);
    // Three keyframes at 500 ms per segment, so the whole move takes 1000 ms.
    stands->AddMove("a", "0,0|100,0|0,0", "500", 2, 0);
    Move(250);
    // A quarter of the way in, a straight run between keyframes would give 50; 16 shows the curve
    // easing out of the first keyframe.
    EXPECT_EQ(X("a"), 16);
    FramesFor(250);
    EXPECT_EQ(X("a"), 66) << "the middle keyframe is approached, not reached";
    // Level 1 ends layout moves only, so the scenario move runs on: it is still moving at 996 ms
    // and over by 1006 ms.
    stands->FinishMoves(1);
    Frame();
    EXPECT_TRUE(stands->IsMoving()) << "level 1 leaves scenario moves running";
    FramesFor(480);  // the second segment began at 500 ms, 496 ms ago
    EXPECT_TRUE(stands->IsMoving());
    FramesFor(10);
    EXPECT_EQ(X("a"), 0);
    EXPECT_FALSE(stands->IsMoving());

    stands->AddMove("a", "0,0|300,40", "1000", 2, 0);
    // A raised wait level is dropped to 0 when the move ends, as checked below.
    stands->SetWaitLevel(5);
    Move(100);
    // Level 2 jumps the scenario move straight to its last keyframe, in both coordinates.
    stands->FinishMoves(2);
    EXPECT_EQ(X("a"), 300);
    EXPECT_EQ(int(Layer("a")->GetPosition()[1]), 40);
    Frame();
    EXPECT_FALSE(stands->IsMoving());
    EXPECT_EQ(stands->GetWaitLevel(), 0) << "the end of a move ends the wait";
}

TEST_F(StandMng, OddMovesEndAndModesAreExact) {
    stands->AddMove("nobody", "10,0|20,0", "500", 2, 0);
    stands->SetWaitLevel(5);
    Frame();
    EXPECT_FALSE(stands->IsMoving()) << "a move for a character not on stage ends at once";
    EXPECT_EQ(stands->GetWaitLevel(), 0);

    Page({"a"});
    Move(700);
    stands->AddMove("a", "text", "500", 2, 0);
    Move(0);
    EXPECT_FALSE(stands->IsMoving());
    EXPECT_EQ(X("a"), 0) << "one keyframe without a position reads (0, 0)";

    // Mode names are matched exactly: a capitalised name is refused with a non-zero result, and
    // the mode stays stmove.
    EXPECT_NE(stands->SetMode("Scene"), 0);
    EXPECT_EQ(stands->GetMode(), GEAR_STAND_MODE_STMOVE);
    EXPECT_EQ(stands->SetMode("history"), 0);
    EXPECT_EQ(stands->GetMode(), GEAR_STAND_MODE_HISTORY);
    // In history mode a move is played to its end at once, landing on the last keyframe's 50.
    stands->AddMove("a", "0,0|100,0|50,0", "500", 2, 0);
    Frame();
    EXPECT_EQ(X("a"), 50) << "the backlog's replay puts a running move at its end";
    EXPECT_FALSE(stands->IsMoving());
}

// A scenario move's time and positions are held as its text is read; a move of many
// keyframes at the longest time still starts at its beginning.
TEST_F(StandMng, ScenarioMoveNumbersOutOfRangeAreHeld) {
    Page({"a"});
    Move(700);
    // Extreme numbers: x at both int limits, a y beyond int and the longest time. The checks below
    // show positions stay within ±10000.
    stands->AddMove("a", "-2147483648,0|2147483647,99999999999|0,0", "2147483647", 2, 0);
    Frame(0);
    Frame(600000);
    EXPECT_GT(X("a"), 0) << "half way: near the middle keyframe";
    EXPECT_LE(X("a"), 10000);
    EXPECT_LE(int(Layer("a")->GetPosition()[1]), 10000);
    stands->FinishMoves(2);
    Frame();
    EXPECT_EQ(X("a"), 0);

    // A position below the range reads -10000, and a negative time ends the move at once.
    stands->AddMove("a", "-99999999999,5", "-2147483648", 2, 0);
    Move(0);
    EXPECT_EQ(X("a"), -10000);
    EXPECT_FALSE(stands->IsMoving());

    std::string keys;
    // 4001 keyframes at 600000 ms: after 16 ms the move is still at its first keyframe and
    // running.
    for (int i = 0; i < 4000; ++i) keys += "0,0|";
    stands->AddMove("a", (keys + "100,0").c_str(), "600000", 2, 0);
    Move(16);
    EXPECT_EQ(X("a"), 0);
    EXPECT_TRUE(stands->IsMoving());
}

TEST_F(StandMng, PageComparisonAndModeChoice) {
    Page({"a"});
    Move(700);
    // empty has no stands, like a page with nobody on stage.
    ref_ptr<IGCDBNode> page(new GearCDBNode()), empty(new GearCDBNode());
    IGCDBNode* stand = page->CreateNode("plane/stand/0");
    stand->CreateString("name")->SetValue("a");
    stand->CreateString("cloth")->SetValue("school");
    // True from EndCompare means the page differs from what the manager shows.
    auto compare = [&] {
        stands->BeginCompare();
        stands->CompareStand(0, stand);
        return stands->EndCompare();
    };
    EXPECT_FALSE(compare());
    // A new face number is a change; setting it back to 0 restores agreement for the next case.
    stand->CreateLong("face")->SetValue(2);
    EXPECT_TRUE(compare());
    stand->CreateLong("face")->SetValue(0);
    stand->CreateLongArray("plane_info/pos")->SetValue(5, 0);
    EXPECT_TRUE(compare()) << "a moved plane is a change";
    stand->RemoveNode("plane_info");
    // Renaming slot 0 makes a newcomer: stmove treats that as a move and reports no change, while
    // history mode reports it.
    stand->CreateString("name")->SetValue("z");
    EXPECT_FALSE(compare()) << "newcomers and leavers are moves, not changes, in stmove";
    stands->SetMode("history");
    EXPECT_TRUE(compare());

    // ChooseModeForPage takes the new page, then the previous one. The same page keeps stmove; a
    // missing or empty previous page picks scene.
    stands->ResetMode();
    stands->ChooseModeForPage(page.Get(), page.Get());
    EXPECT_EQ(stands->GetMode(), GEAR_STAND_MODE_STMOVE);
    stands->ChooseModeForPage(page.Get(), nullptr);
    EXPECT_EQ(stands->GetMode(), GEAR_STAND_MODE_SCENE) << "the stage stops being empty";
    stands->ResetMode();
    stands->ChooseModeForPage(empty.Get(), page.Get());
    EXPECT_EQ(stands->GetMode(), GEAR_STAND_MODE_SCENE);
}

}  // namespace
