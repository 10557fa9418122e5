// Popup notices on the sample game's frame and fonts and the virtual clock: fade in, stay,
// slide out, stack and move up, and keep their text on the 800-pixel screen.
#include <functional>

#include "engine/text/text_sprite.h"
#include "game/shell/popup_notices.h"
#include "game_fixture.h"

namespace shelltest {
namespace {

class PopupNotices : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        StartSampleGame();
        if (HasFatalFailure()) return;
        manager_ = app_->GetPopupMng();
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override {
        app_->Shutdown();
        GameTest::TearDown();
    }
    // Frames until the condition holds; the milliseconds that took (-1 past ten seconds).
    int FramesUntil(const std::function<bool()>& done) {
        const uint32_t start = plat::CurrentClock().NowMs();
        while (!done()) {
            if (plat::CurrentClock().NowMs() - start > 10000) return -1;
            app_->FrameStep();
        }
        return static_cast<int>(plat::CurrentClock().NowMs() - start);
    }
    static int Y(AvgPopupWindow* notice) { return static_cast<int>(notice->GetPosition()[1]); }

    AvgPopupMng* manager_ = nullptr;
};

TEST_F(PopupNotices, ANoticeFadesInStaysItsTimeThenSlidesOutAndGoes) {
    AvgPopupMng::PostNotice(Sjis("オートセーブしました。"), 3000, 300);
    ASSERT_EQ(manager_->Notices().size(), 1u);
    ref_ptr<AvgPopupWindow> notice = manager_->Notices()[0];
    EXPECT_EQ(notice->GetParent(), app_->GetRootJob());

    const int appearing = FramesUntil([&] { return notice->GetState() == AvgPopupWindow::kShown; });
    EXPECT_GE(appearing, 300);
    EXPECT_LE(appearing, 320);
    EXPECT_EQ(Y(notice.Get()), 20);
    EXPECT_EQ(notice->GetAlpha(), 255);
    EXPECT_TRUE(notice->IsVisible());
    // Its right border hangs half past the edge: x is 800 less the left offset.
    EXPECT_EQ(static_cast<int>(notice->GetPosition()[0]), 800 - notice->LeftOffset());

    const int shown = FramesUntil([&] { return notice->GetState() == AvgPopupWindow::kLeaving; });
    EXPECT_GE(shown, 3000);
    EXPECT_LE(shown, 3020);
    const int leaving = FramesUntil([&] { return manager_->Notices().empty(); });
    EXPECT_GE(leaving, 600);
    EXPECT_LE(leaving, 630);
    EXPECT_EQ(notice->GetTarget(), -10 - notice->Height());
}

TEST_F(PopupNotices, NoticesStackDownwardsAndMoveUpWhenTheOldestGoes) {
    AvgPopupMng::PostNotice(Sjis("一つ目"), 1000, 300);
    AvgPopupMng::PostNotice(Sjis("二つ目の知らせ"), 1000, 300);
    ref_ptr<AvgPopupWindow> first = manager_->Notices()[0], second = manager_->Notices()[1];
    FramesUntil([&] { return second->GetState() == AvgPopupWindow::kShown; });
    EXPECT_EQ(first->GetState(), AvgPopupWindow::kShown) << "both fade in together";
    EXPECT_EQ(Y(first.Get()), 20);
    EXPECT_EQ(Y(second.Get()), 20 + first->Height() + 10);

    // The second waits behind the first although its time is up too, then moves up in 200 ms.
    FramesUntil([&] { return manager_->Notices().size() == 1; });
    EXPECT_TRUE(second->IsExpired());
    const int moving = FramesUntil([&] { return second->GetState() == AvgPopupWindow::kShown; });
    EXPECT_GE(moving, 200);
    EXPECT_LE(moving, 220);
    EXPECT_EQ(Y(second.Get()), 20);
    // Already expired, it leaves right after.
    EXPECT_LE(FramesUntil([&] { return second->GetState() == AvgPopupWindow::kLeaving; }), 10);
}

TEST_F(PopupNotices, EveryNoticeKeepsItsTextOnTheScreenAndALongOneWraps) {
    const struct {
        const char* text;
        size_t lines;
    } cases[] = {
        {"オートセーブしました。", 1},
        {"セーブしました。", 1},
        {"セーブに失敗しました。", 1},
        {"クイックセーブデータ 1番へのセーブに失敗しました。", 1},
        {"クイックセーブデータ10番へのセーブに失敗しました。セーブデータの保存先 "
         "/home/player/.local/share/Pelmar Soft/Quillbrae体験版/ を使えません。",
         2},
        {"/home/player/.local/share/Pelmar_Soft/Quillbrae/saves/quick/slot01/qsave01.sav.part.old.kept", 2},
    };
    for (const auto& c : cases) {
        AvgPopupMng::PostNotice(Sjis(c.text), 1000, 300);
        ref_ptr<AvgPopupWindow> notice = manager_->Notices().back();
        FramesUntil([&] { return notice->GetState() == AvgPopupWindow::kShown; });
        GearTextSprite* text = FindWindow<GearTextSprite>(notice.Get());
        ASSERT_NE(text, nullptr) << c.text;
        EXPECT_EQ(text->Lines().size(), c.lines) << c.text;
        // A notice that fits is as wide as its text, not the screen's room.
        if (text->Lines().size() == 1) {
            EXPECT_EQ(text->GetSize()[0], text->Lines()[0].width + 20) << c.text;
        }
        const int left = static_cast<int>(notice->GetPosition()[0]);
        const int textLeft = left + static_cast<int>(text->GetPosition()[0]);
        EXPECT_GE(left, 0) << c.text;
        // As ever, the text's margin ends at the screen's right edge and its border hangs past it.
        EXPECT_EQ(textLeft + text->GetSize()[0], 800) << c.text;
        size_t characters = 0, placed = 0, outside = 0;
        for (const GearTextRun& run : text->Runs()) {
            if (run.flags & GEAR_TEXT_RUN_NEWLINE) continue;
            ++characters;
            if (run.laidOut) ++placed;
            if (textLeft + run.rect.left < 0 || textLeft + run.rect.right > 800 || run.rect.bottom > notice->Height())
                ++outside;
        }
        EXPECT_GT(characters, 0u) << c.text;
        EXPECT_EQ(placed, characters) << c.text;
        EXPECT_EQ(outside, 0u) << c.text;
    }
}

}  // namespace
}  // namespace shelltest
