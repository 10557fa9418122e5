/*
 * Checks the engine's diagnostic outputs: log files, the default application settings, the error
 * and fatal-error message boxes, the debug traces and the audio codec holder. The LogFileTest
 * cases each run in a private current folder and look at the bytes on disk after each Print. The
 * message-box cases swap the platform sink so that boxes are recorded rather than shown. The
 * fatal-error case runs in a child process so the test program can outlive its exit. The global
 * objects are shared by all tests, so each test that changes a flag sets it back before it ends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/base/app_info.h"
#include "engine/base/diagnostics.h"
#include "engine/logs/log_file.h"
#include "engine/logs/special_folder.h"
#include "platform/audio_codec.h"
#include "platform/debug_output.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"
#include "tests/support/files.h"
#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;

using gear_test::ReadFileText;

// Runs in a private current folder, with no special-folder service handed to the logs.
class LogFileTest : public ::testing::Test {
protected:
    // Setting the service to null in both SetUp and TearDown keeps a service set by one test from
    // reaching the next.
    void SetUp() override { GearLogFile::SetSpecialFolder(nullptr); }
    void TearDown() override { GearLogFile::SetSpecialFolder(nullptr); }
    gear_test::TempFolder dir_;
    // This member is declared after dir_ so that dir_ already exists when its path is read here.
    // Members are destroyed in reverse order, so this one goes before the folder does.
    gear_test::ScopedCurrentFolder here_{dir_.path()};
};

TEST_F(LogFileTest, FirstMessageEmptiesTheFileAndEachLineEndsInCrLfInUtf8) {
    // This text is left over from an earlier run, and the first message must replace it.
    std::ofstream(dir_ / "device.log") << "last run\r\nlast run\r\n";
    GearLogFile log("device.log", true, false);
    // Appending after the constructor shows when the file is emptied: this line is gone too in the
    // result below.
    std::ofstream(dir_ / "device.log", std::ios::app) << "still last run\r\n";  // opened only at the first message
    log.Print("%s(%d)", GearSjis("・ディスプレイ初期化").c_str(), 1);
    // On disk at once, and readable on this system: the engine's text turns into UTF-8.
    EXPECT_EQ(ReadFileText(dir_ / "device.log"), "・ディスプレイ初期化(1)\r\n");
    // The "\n" inside the message stays a bare "\n"; only the end of each message gets "\r\n".
    log.Print("two\nlines");
    // %08X gives eight upper-case hex digits, so 0x8876086Cu is written as 8876086C.
    log.Print("DeviceResetError(%08X)", 0x8876086Cu);
    EXPECT_EQ(ReadFileText(dir_ / "device.log"),
              "・ディスプレイ初期化(1)\r\ntwo\nlines\r\nDeviceResetError(8876086C)\r\n");
}

TEST_F(LogFileTest, RunWithoutMessagesOrDisabledKeepsTheOldFile) {
    std::ofstream(dir_ / "system.log") << "old";
    {
        // quiet never prints, so it never opens the file. disabled prints once, but its false flag
        // stops the write.
        GearLogFile quiet("system.log", true, false);
        GearLogFile disabled("system.log", false, false);
        disabled.Print("never");
    }
    EXPECT_EQ(ReadFileText(dir_ / "system.log"), "old");
}

TEST_F(LogFileTest, LogFolderOfTheServiceWithFallbacks) {
    GearSpecialFolder folders;
    fs::create_directories(dir_ / "cfg");
    folders.SetLogFolder((dir_ / "cfg").c_str());
    // From here on, new log files ask this service for their folder.
    GearLogFile::SetSpecialFolder(&folders);

    GearLogFile inFolder("device.log", true, false);
    inFolder.Print("a");
    EXPECT_EQ(ReadFileText(dir_ / "cfg" / "device.log"), "a\r\n");
    EXPECT_FALSE(fs::exists(dir_ / "device.log"));

    // The folder vanished and a file took its place: the log lands in the current folder.
    fs::remove_all(dir_ / "cfg");
    // A plain file named cfg means the folder cannot be made again.
    std::ofstream(dir_ / "cfg") << "x";
    GearLogFile fallback("device.log", true, false);
    fallback.Print("b");
    EXPECT_EQ(ReadFileText(dir_ / "device.log"), "b\r\n");
}

TEST_F(LogFileTest, OpenFailureLosesTheMessageAndTheNextOneRetries) {
    // The open fails because a folder already has the file's name.
    fs::create_directories(dir_ / "system.log");  // a folder where the file should be
    GearLogFile log("system.log", true, false);
    // This message is dropped, not kept for later: the result below holds only the second one.
    log.Print("lost");
    fs::remove(dir_ / "system.log");
    // The name is free now, so this Print opens the file anew and writes.
    log.Print("PresentError(%08X)", 0x88760868u);
    EXPECT_EQ(ReadFileText(dir_ / "system.log"), "PresentError(88760868)\r\n");
}

TEST_F(LogFileTest, GlobalLogsHaveTheirNames) {
    EXPECT_EQ(DeviceLog.fileName, "device.log");
    EXPECT_EQ(SystemLog.fileName, "system.log");
    EXPECT_TRUE(DeviceLog.enabled && SystemLog.enabled);
    EXPECT_FALSE(DeviceLog.echo || SystemLog.echo);
}

TEST(AppInfoTest, Defaults) {
    GearAppInfo info;
    EXPECT_EQ(info.manufacture, "manufacture");
    EXPECT_EQ(info.product, "product");
    EXPECT_EQ(info.appName, "GEAR2 APP");
    EXPECT_EQ(info.windowClassName, "");
    EXPECT_EQ(info.moduleFolder, "./module/");
    EXPECT_EQ(info.width, 800);
    EXPECT_EQ(info.height, 600);
    EXPECT_FALSE(info.confirmClose || info.enableD3D || info.noResolutionChange);
    EXPECT_TRUE(info.keepScreenAwake);
}

TEST(ErrorMessageTest, ShowsACaptionedBoxWhileEnabled) {
    plat::ScopedRecordingSink boxes;
    g_gearErrorMessage.Show("%s %d", "bad", 3);
    // g_gearErrorMessage is global, so enabled is set back to true before any check can stop the
    // test.
    g_gearErrorMessage.enabled = false;
    g_gearErrorMessage.Show("hidden");
    g_gearErrorMessage.enabled = true;
    ASSERT_EQ(boxes.sink().shown.size(), 1u);
    EXPECT_EQ(plat::Cp932ToUtf8(boxes.sink().shown[0].caption), "エラー");
    EXPECT_EQ(boxes.sink().shown[0].text, "bad 3");
    EXPECT_EQ(boxes.sink().shown[0].buttons, plat::MessageBoxButtons::Ok);
}

TEST(TraceTest, DebugTraceWritesALineAndSilentTraceNothing) {
    // The debug output switch is saved here and restored after the capture, so later tests find it
    // as it was.
    bool was = plat::DebugOutputEnabled();
    plat::SetDebugOutputEnabled(true);
    testing::internal::CaptureStderr();
    g_gearDebugTrace.Print("%s", GearSjis("ウインドウのオーダーを一時的に引き上げる").c_str());
    // Only the debug trace reaches stderr, so the expected text is one line.
    g_gearSilentTrace.Print("LoadModule OK:%s", "x");
    g_gearDebugTrace.enabled = false;
    g_gearDebugTrace.Print("off");
    g_gearDebugTrace.enabled = true;
    std::string err = testing::internal::GetCapturedStderr();
    plat::SetDebugOutputEnabled(was);
    EXPECT_EQ(err, "ウインドウのオーダーを一時的に引き上げる\n");
}

// Records boxes where the parent process can read them after the child has ended.
class FileSink final : public plat::MessageSink {
public:
    explicit FileSink(std::string path) : path_(std::move(path)) {}
    // Each box becomes one "caption|text" line in UTF-8. Returning Ok lets the caller go on as if
    // the user had pressed the button.
    plat::MessageBoxResult Show(const plat::MessageBoxRequest& r) override {
        std::ofstream(path_, std::ios::app) << plat::Cp932ToUtf8(r.caption) << '|' << plat::Cp932ToUtf8(r.text) << '\n';
        return plat::MessageBoxResult::Ok;
    }

private:
    std::string path_;
};

TEST(FatalErrorDeathTest, TwoBoxesThenExitCodeMinusOne) {
    const std::string boxes = (fs::path(gear_test::BuildDir()) / "fatal-boxes.txt").string();
    // The sink appends, so a file left by an earlier run would add extra lines.
    fs::remove(boxes);
    // The block runs in a child process, so the sink is installed only there. The exit code -1
    // shows up as 255 because only the low eight bits of an exit status survive.
    EXPECT_EXIT(
        {
            FileSink sink(boxes);
            plat::SetMessageSink(&sink);
            g_gearFatalError.Raise("%s", GearSjis("必要インターフェイスの取得に失敗しました(2)").c_str());
        },
        ::testing::ExitedWithCode(255), "");
    // The parent reads the file after the child has ended.
    EXPECT_EQ(ReadFileText(boxes),
              "システムエラー|必要インターフェイスの取得に失敗しました(2)\n"
              "システムエラー|システムを終了します\n");
    fs::remove(boxes);
}

TEST(LocalACMHolderTest, RegistersTheVorbisCodecAtStart) {
    EXPECT_TRUE(g_gearLocalACMHolder.IsOpen());
    plat::WaveFormat format;
    format.formatTag = 0x674f;
    const uint8_t ogg[4] = {'O', 'g', 'g', 'S'};
    // The lookup takes both the format tag and the first bytes of the data.
    EXPECT_EQ(plat::FindAudioCodec(format, ogg, 4), &plat::VorbisCodec());
}

}  // namespace
