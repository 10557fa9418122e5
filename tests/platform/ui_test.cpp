#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/headless/headless_platform.h"
#include "platform/message_box.h"
#include "platform/ui.h"

namespace {

// A box drawn in the window keeps the frames, the messages and the window timers (the
// sound pump rides on one) going until the scripted answer comes.
TEST(WindowMessageBox, AnswersFromTheScriptWhileFramesAndTimersGoOn) {
    plat::ScopedVirtualClock clock(1000);
    plat::HeadlessPlatform platform;
    auto owned = platform.CreateWindow(plat::WindowDesc{});
    auto& window = static_cast<plat::HeadlessWindow&>(*owned);
    int ticks = 0, moves = 0;
    window.SetHandler([&](plat::Window&, const plat::Message& m) -> intptr_t {
        if (m.kind == plat::Msg::Timer) ++ticks;
        if (m.kind == plat::Msg::MouseMove) ++moves;
        return 0;
    });
    platform.SetTimer(window, 1, 10);
    platform.Script(window, 1200, plat::Message{plat::Msg::MouseMove});
    window.overlay.drawsBoxes = true;
    window.overlay.answers.push_back({plat::MessageBoxResult::Cancel, 500});

    plat::ScopedRecordingSink outside;
    {
        plat::ui::WindowMessageSink boxes(window);
        EXPECT_EQ(plat::ShowMessageBox("caption", "text", plat::MessageBoxButtons::OkCancel),
                  plat::MessageBoxResult::Cancel);
        EXPECT_GE(clock.clock().NowMs(), 1500u);
        EXPECT_LT(clock.clock().NowMs(), 1500u + plat::ui::WindowMessageSink::kFrameMs + 1);
        EXPECT_GE(window.overlay.boxFrames, 30);
        EXPECT_GE(ticks, 49) << "the timers kept firing";
        EXPECT_EQ(moves, 1);
        ASSERT_EQ(window.overlay.boxes.size(), 1u);
        EXPECT_EQ(window.overlay.boxes[0].text, "text");
        EXPECT_TRUE(outside.sink().shown.empty());
        EXPECT_FALSE(window.overlay.NeedsFrames()) << "the answered box is closed";
        // Over a picture that does not change the window would show the box until it did.
        EXPECT_EQ(window.overlay.boxesOnScreen, 0) << "the screen still shows the answered box";

        // Without a script the first button answers at once; a hidden window cannot
        // draw, so the box goes to the sink that was there before.
        EXPECT_EQ(plat::ShowMessageBox("c", "t", plat::MessageBoxButtons::YesNo), plat::MessageBoxResult::Yes);
        window.Show(false);
        outside.sink().answers.push_back(plat::MessageBoxResult::No);
        EXPECT_EQ(plat::ShowMessageBox("c", "hidden", plat::MessageBoxButtons::YesNo), plat::MessageBoxResult::No);
        ASSERT_EQ(outside.sink().shown.size(), 1u);
        EXPECT_EQ(outside.sink().shown[0].text, "hidden");
    }
    EXPECT_EQ(&plat::CurrentMessageSink(), &outside.sink()) << "the sink it replaced is back";
}

TEST(WindowMessageBox, SessionEndingClosesTheBoxAsEscapeWould) {
    plat::ScopedVirtualClock clock(0);
    plat::HeadlessPlatform platform;
    auto owned = platform.CreateWindow(plat::WindowDesc{});
    auto& window = static_cast<plat::HeadlessWindow&>(*owned);
    window.SetHandler([](plat::Window&, const plat::Message&) -> intptr_t { return 0; });
    window.overlay.drawsBoxes = true;
    window.overlay.answers.push_back({plat::MessageBoxResult::Ok, 100000});
    platform.Script(window, 300, plat::Message{plat::Msg::Quit});
    plat::ui::WindowMessageSink boxes(window);
    EXPECT_EQ(plat::ShowMessageBox("c", "t", plat::MessageBoxButtons::YesNoCancel), plat::MessageBoxResult::Cancel);
    EXPECT_LT(clock.clock().NowMs(), 400u);
    EXPECT_FALSE(window.overlay.NeedsFrames());
    EXPECT_EQ(window.overlay.boxesOnScreen, 0);
}

TEST(MenuCaption, MnemonicsAndShortcutsAreSplitOffAsAMenuShowsThem) {
    struct Case {
        std::string text, label, shortcut;
        size_t mnemonic;
    };
    const std::string sjisTa = "\x83\x5E";  // a double-byte character ending in no special byte
    const std::string sjisSo = "\x83\x5C";  // one whose second byte is "\"
    for (const Case& c : std::vector<Case>{
             {"&File", "File", "", 0},
             {"Save &As\tCtrl+S", "Save As", "Ctrl+S", 5},
             {"Fish && Chips", "Fish & Chips", "", std::string::npos},
             {sjisTa + "(&T)", sjisTa + "(T)", "", 3},
             {"&" + sjisSo + "x", sjisSo + "x", "", 0},
             {"trailing&", "trailing&", "", std::string::npos},
             {"\tOnly", "", "Only", std::string::npos},
         }) {
        plat::ui::Caption caption = plat::ui::SplitCaption(c.text);
        EXPECT_EQ(caption.label, c.label) << c.text;
        EXPECT_EQ(caption.shortcut, c.shortcut) << c.text;
        EXPECT_EQ(caption.mnemonic, c.mnemonic) << c.text;
    }
}

}  // namespace
