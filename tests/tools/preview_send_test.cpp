// preview-send run as a program against an inbox: what reaches the game, and its answers.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>

#include "engine/scenario/sc_preview_message.h"
#include "platform/preview_inbox.h"
#include "platform/text_encoding.h"
#include "tests/support/build_paths.h"

namespace {

namespace fs = std::filesystem;

class PreviewSend : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("preview_send_test_" + std::to_string(getpid()));
        fs::create_directories(dir_);
        socket_ = (dir_ / "inbox" / "preview.sock").string();
        inbox_.emplace();
        ASSERT_TRUE(inbox_->Open(socket_)) << inbox_->Error();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the tool with these arguments while polling the inbox; its exit status.
    int Send(const std::string& arguments, std::vector<std::string>* arrived) {
        const fs::path program = fs::path(gear_test::BuildDir()) / "tools/preview_send/preview-send";
        std::string command = program.string();
        command += " --socket " + socket_ + " " + arguments + " 2>" + (dir_ / "stderr").string();
        auto tool = std::async(std::launch::async, [&] { return std::system(command.c_str()); });
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (tool.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < limit)
            if (inbox_)
                for (std::string& m : inbox_->Take()) arrived->push_back(std::move(m));
        const int status = tool.get();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
    std::string socket_;
    std::optional<plat::SocketPreviewInbox> inbox_;
};

TEST_F(PreviewSend, SendsTheRowsOfAFileOrAFileAndARow) {
    const std::string rows = "%line%,%seq%,%text%\r\n1,,\x82\xA0\r\n";  // Shift-JIS as a spreadsheet saves it
    std::ofstream((dir_ / "rows.csv").string(), std::ios::binary) << rows;
    std::ofstream((dir_ / "utf8.csv").string(), std::ios::binary) << "%line%,%seq%,%text%\n1,,あ";
    // As an editor that marks its UTF-8 saves it: the mark is no part of the header's first name.
    std::ofstream((dir_ / "marked.csv").string(), std::ios::binary) << "\xEF\xBB\xBF%line%,%seq%,%text%\n1,,あ";
    std::vector<std::string> arrived;
    EXPECT_EQ(Send((dir_ / "rows.csv").string(), &arrived), 0);
    EXPECT_EQ(Send("--utf8 " + (dir_ / "utf8.csv").string(), &arrived), 0);
    EXPECT_EQ(Send("--utf8 " + (dir_ / "marked.csv").string(), &arrived), 0);
    EXPECT_EQ(Send("--from 第一章 12", &arrived), 0);
    const std::string utf8Rows = ScPreviewRowsMessage(plat::Utf8ToCp932("%line%,%seq%,%text%\n1,,あ"));
    EXPECT_EQ(arrived, (std::vector<std::string>{ScPreviewRowsMessage(rows), utf8Rows, utf8Rows,
                                                 ScPreviewFromMessage(plat::Utf8ToCp932("第一章"), 12)}));
}

TEST_F(PreviewSend, SaysWhatWentWrong) {
    std::vector<std::string> arrived;
    EXPECT_EQ(Send("--from main 1", &arrived), 2);  // the header row never runs
    EXPECT_EQ(Send("--from main", &arrived), 2);
    EXPECT_EQ(Send((dir_ / "missing.csv").string(), &arrived), 1);
    EXPECT_TRUE(arrived.empty());

    // A file in the other encoding would reach the game garbled, a cell's last character
    // taking the comma or line end after it: refused, naming the line.
    const struct {
        const char* options;
        std::string content;
        const char* says;
    } wrongText[] = {
        {"", "%line%,%seq%,%text%\r\n1,,\xE3\x81\x82\xE8\xA1\x8C\r\n", "line 2 is not Shift-JIS (for a file in UTF-8, add --utf8)"},
        {"", "\xEF\xBB\xBF%line%,%seq%,%text%\r\n", "starts with the UTF-8 mark: send it with --utf8"},
        {"", "%line%,%seq%,%text%\r\n1,,\x82\xA0\x82", "line 2 is not Shift-JIS"},
        {"--utf8 ", "%line%,%seq%,%text%\n1,,?\n2,,\x82\xA0\n", "line 3 is not UTF-8, or holds a character Shift-JIS has no code for"},
        {"--utf8 ", "%line%,%seq%,%text%\n1,,\xF0\x9F\x90\x9F\n", "line 2 is not UTF-8, or holds a character"},
    };
    for (const auto& c : wrongText) {
        SCOPED_TRACE(c.content);
        std::ofstream((dir_ / "wrong.csv").string(), std::ios::binary) << c.content;
        EXPECT_EQ(Send(c.options + (dir_ / "wrong.csv").string(), &arrived), 1);
        std::ifstream err((dir_ / "stderr").string());
        std::string said;
        std::getline(err, said);
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
    EXPECT_TRUE(arrived.empty());
    // No game waiting.
    inbox_.reset();
    EXPECT_EQ(Send("--from main 2", &arrived), 1);
    std::ifstream err((dir_ / "stderr").string());
    std::string line;
    std::getline(err, line);
    EXPECT_NE(line.find("no preview is waiting"), std::string::npos) << line;
}

}  // namespace
