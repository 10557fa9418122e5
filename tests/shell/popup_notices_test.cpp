// Popup notices on the virtual clock: fade in, stay, slide out, stack and move up.
#include <functional>

#include "game/shell/popup_notices.h"
#include "game_fixture.h"

namespace shelltest {
namespace {

class PopupNotices : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        ASSERT_EQ(app_->Init(), S_OK);
        GearRegisterApp(app_.Get());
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

}  // namespace
}  // namespace shelltest
