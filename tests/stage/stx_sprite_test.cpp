/*
 * Checks the standing-picture sprite built from a made file on the frame-stepped stage. It covers
 * which face patch the face child shows over time, where body and face sit, and what happens with
 * unknown faces or a broken file. Show makes the file, attaches a new sprite under the root, seeds
 * the random generator and builds face 0 of school. ShownAt advances frames by the difference from
 * the last requested time and maps the face child's picture back to a patch index. The blink
 * schedule from GetBlink is compared with numbers drawn from the same seed.
 */
#include <gtest/gtest.h>

#include "engine/base/random.h"
#include "engine/stage/stx_sprite.h"
#include "tests/stage/stage_fixture.h"
#include "tests/stage/stx_fixture.h"

namespace {

class StxSprite : public StageFrame {
protected:
    void SetUp() override {
        StageFrame::SetUp();
        ASSERT_EQ(mng->CreateInstance(CLSID_GearBgMng, images.ReceiveUnknown()), S_OK);
        mng->SetInstance(IID_IGBgMng, images.Get());
        stx_test::DrawFaceCharacter(dir.path());
        Frame(0);  // the frame clock's first step covers the start-up second
    }
    void BeforeStop() override {
        // Detached from the stage before the image manager is unpublished and released.
        if (sprite) sprite->Detach();
        sprite.Release();
        mng->SetInstance(IID_IGBgMng, nullptr);
        images.Release();
    }

    // A sprite on the stage built for face 0 of a character with that many frames.
    // The generator is seeded right before the build (writing the archive draws numbers too).
    void Show(int frames, const std::string& option, uint32_t seed = 1) {
        stx_test::MakeStx(dir.path(), "chara", stx_test::FaceDescription(frames, option));
        ref_ptr<GearStxFile> file(new GearStxFile());
        ASSERT_EQ(file->Open("chara.stx"), S_OK);
        sprite = ref_ptr<GearStxSprite>(new GearStxSprite());
        ASSERT_EQ(sprite->SetFile(file.Get()), S_OK);
        root->AddChild(sprite.Get(), 0);
        GearSrand(seed);
        ASSERT_EQ(sprite->Build("school", 0, 0, 0), S_OK);
    }
    // Index of the face patch the face child shows, -1 without one.
    int Shown() {
        GearSpriteBg* face = sprite->GetFaceSprite();
        ref_ptr<IGBg> bg;
        // -1 when there is no face child or it shows no picture; the -2 below means a picture that
        // is none of the set's patches.
        if (!face || FAILED(face->GetBg(reinterpret_cast<IGBg**>(bg.Receive()), nullptr))) return -1;
        const auto& faces = sprite->GetSet().faces;
        for (size_t i = 0; i < faces.size(); ++i)
            if (faces[i].picture.Peek() == bg.Get()) return int(i);
        return -2;
    }
    // Runs frames up to ms after the build and tells the patch shown.
    int ShownAt(uint32_t ms) {
        // Frames are given as a delta, so calls must come in rising ms order.
        Frame(ms - sinceBuild);
        sinceBuild = ms;
        return Shown();
    }

    gear_test::TempFolder dir;
    gear_test::ScopedCurrentFolder here{dir.path()};
    ref_ptr<IGBgMng> images;
    ref_ptr<GearStxSprite> sprite;
    uint32_t sinceBuild = 0;
};

TEST_F(StxSprite, ThreeFramesBlinkOnTheSeededSchedule) {
    GearSrand(7);
    // Seeding the same value before these draws and again before Build gives Build the same four
    // numbers in the same order.
    const int r[4] = {GearRand(), GearRand(), GearRand(), GearRand()};
    ASSERT_NO_FATAL_FAILURE(Show(3, "eye", 7));
    // Open spans: the first in [2000, 4999] ms, the second in [5000, 6999], then [2000, 3999] and
    // [4000, 5999].
    const int open1 = r[0] % 3000 + 2000, open2 = r[1] % 2000 + 5000, open3 = r[2] % 2000 + 2000,
              open4 = r[3] % 2000 + 4000;
    // A single blink shows patch 1 for 50 ms and patch 2 for 120 ms, 170 ms in all; the second
    // blink is a double one of 290 ms. The closing zero-length step ends the cycle.
    std::vector<std::pair<int, int>> want = {{0, open1}, {1, 50}, {2, 120}, {0, open2}, {2, 120}, {1, 50}, {2, 120},
                                             {0, open3}, {1, 50}, {2, 120}, {0, open4}, {1, 50}, {2, 120}, {0, 0}};
    std::vector<std::pair<int, int>> got;
    for (const StxBlinkStep& s : sprite->GetBlink()) got.emplace_back(s.patch, s.duration);
    EXPECT_EQ(got, want);
    EXPECT_GE(open1, 2000);
    EXPECT_LT(open2, 7000);

    // blink2 is where the second blink starts: the first open span, the 170 ms first blink, then
    // the second open span. cycle adds the 290 ms double blink and the last two open spans and
    // blinks.
    const uint32_t blink1 = uint32_t(open1), blink2 = blink1 + 170 + uint32_t(open2);
    const uint32_t cycle = blink2 + 290 + uint32_t(open3) + 170 + uint32_t(open4) + 170;
    struct At {
        uint32_t ms;
        int patch;
    } const timeline[] = {
        {10, 0},          {blink1 - 1, 0},    {blink1 + 10, 1},   {blink1 + 60, 2},    {blink1 + 171, 0},
        {blink2 + 5, 2},  {blink2 + 125, 1},  {blink2 + 175, 2},  {blink2 + 300, 0},   {cycle - 1, 2},
        {cycle + 5, 0},   {cycle + blink1 + 10, 1},
    };
    // Past cycle the schedule starts over: 5 ms after it shows patch 0, and blink1 + 10 after it
    // shows patch 1 again.
    for (const At& a : timeline) EXPECT_EQ(ShownAt(a.ms), a.patch) << "at " << a.ms << " ms";
}

TEST_F(StxSprite, TwoFramesFoldThePatchIndexAndNoOptionKeepsTheFirst) {
    ASSERT_NO_FATAL_FAILURE(Show(2, "eye"));
    // The first step's duration is the first open span.
    const uint32_t blink1 = uint32_t(sprite->GetBlink()[0].duration);
    EXPECT_EQ(ShownAt(blink1 + 10), 1);
    EXPECT_EQ(ShownAt(blink1 + 60), 0) << "patch 2 of two frames is patch 0";
    // Detached, and one frame run, before the next Show replaces the sprite.
    sprite->Detach();
    Frame();

    // Reset because ShownAt measures from the new build.
    sinceBuild = 0;
    ASSERT_NO_FATAL_FAILURE(Show(2, ""));
    EXPECT_TRUE(sprite->GetBlink().empty());
    for (uint32_t ms : {16u, 3000u, 9000u}) EXPECT_EQ(ShownAt(ms), 0);
    const RECT& rect = sprite->GetSet().faces[0].rect;
    // With no option there is no blink; the face child stays on patch 0 at the top-left of that
    // frame's rectangle.
    EXPECT_EQ(sprite->GetFaceSprite()->GetPosition()[0], float(rect.left));
    EXPECT_EQ(sprite->GetFaceSprite()->GetPosition()[1], float(rect.top));
}

TEST_F(StxSprite, OneFrameHasNoFaceChildAndAFailedBuildKeepsTheSet) {
    ASSERT_NO_FATAL_FAILURE(Show(1, "eye"));
    EXPECT_FALSE(sprite->GetBlink().empty()) << "the option is read, but one frame has nothing to blink";
    // A single frame makes no face child at all, so Shown reports -1.
    EXPECT_EQ(ShownAt(5000), -1);
    ASSERT_TRUE(sprite->GetBodySprite());
    EXPECT_EQ(sprite->GetBodySprite()->GetPosition()[0], 10.0f);
    EXPECT_EQ(sprite->GetBodySprite()->GetPosition()[1], 20.0f);
    // The sprite takes the canvas size, while the body sits at its rectangle's top-left.
    EXPECT_EQ(sprite->GetSize()[0], 40);
    EXPECT_EQ(sprite->GetSize()[1], 60);

    IGBg* body = sprite->GetSet().base.Peek();
    // An unknown face number still returns S_OK and keeps the previous set's base picture.
    EXPECT_EQ(sprite->Build("school", 9, 0, 0), S_OK) << "an unknown face still builds";
    EXPECT_EQ(sprite->GetSet().base.Peek(), body);

    ref_ptr<GearStxFile> broken(new GearStxFile());
    EXPECT_EQ(broken->Open("missing.stx"), E_FAIL);
    ref_ptr<GearStxSprite> other(new GearStxSprite());
    // A file that failed to open is refused by SetFile, yet Build on that sprite returns S_OK with
    // no base.
    EXPECT_EQ(other->SetFile(broken.Get()), E_FAIL);
    EXPECT_EQ(other->Build("school", 0, 0, 0), S_OK);
    EXPECT_FALSE(other->GetSet().base);
}

}  // namespace
