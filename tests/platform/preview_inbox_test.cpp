// The preview inbox's socket: who may send, how much, and what is left behind.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include "platform/preview_inbox.h"

namespace {

namespace fs = std::filesystem;

class PreviewInbox : public ::testing::Test {
protected:
    void SetUp() override {
        // Under the system temporary folder, which another user may pass through.
        base_ = fs::temp_directory_path() / ("preview_inbox_" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_);
        path_ = (base_ / "inbox" / "preview.sock").string();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    // Polls the inbox while the sender runs; its answer and what arrived.
    std::vector<std::string> Exchange(plat::SocketPreviewInbox& inbox, const std::string& bytes, std::string* reply) {
        auto sender = std::async(std::launch::async, [&] { return plat::SendPreviewMessage(path_, bytes, reply); });
        std::vector<std::string> arrived;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (sender.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < limit)
            for (std::string& m : inbox.Take()) arrived.push_back(std::move(m));
        sender.get();
        return arrived;
    }

    fs::path base_;
    std::string path_;
};

TEST_F(PreviewInbox, AMessageArrivesWholeAndTheSocketGoesWithTheInbox) {
    {
        plat::SocketPreviewInbox inbox;
        ASSERT_TRUE(inbox.Open(path_)) << inbox.Error();
        EXPECT_EQ(fs::status(base_ / "inbox").permissions() & fs::perms::all, fs::perms::owner_all);
        std::string reply;
        std::string big(300000, 'x');
        big += std::string("\0end", 4);
        EXPECT_EQ(Exchange(inbox, "rows", &reply), std::vector<std::string>{"rows"});
        EXPECT_EQ(reply, "accepted");
        EXPECT_EQ(Exchange(inbox, big, &reply), std::vector<std::string>{big});
        EXPECT_EQ(reply, "accepted");
    }
    EXPECT_FALSE(fs::exists(path_));
    std::string reply;
    EXPECT_FALSE(plat::SendPreviewMessage(path_, "rows", &reply));
    EXPECT_NE(reply.find("no preview is waiting"), std::string::npos) << reply;
}

TEST_F(PreviewInbox, WhileTheGameIsBusyASenderIsToldSoAndNothingArrives) {
    plat::SocketPreviewInbox inbox;
    ASSERT_TRUE(inbox.Open(path_)) << inbox.Error();
    std::string reply;
    std::string big(300000, 'x');  // more than the socket holds: read and dropped
    for (const std::string& bytes : {std::string("rows"), big}) {
        auto sender = std::async(std::launch::async, [&] { return plat::SendPreviewMessage(path_, bytes, &reply); });
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (sender.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < limit)
            inbox.AnswerBusy();
        EXPECT_FALSE(sender.get());
        EXPECT_EQ(reply.rfind("refused: busy", 0), 0u) << reply;
    }
    EXPECT_TRUE(inbox.Take().empty());
    // Once the game takes messages again they arrive as ever.
    EXPECT_EQ(Exchange(inbox, "later", &reply), std::vector<std::string>{"later"});
    EXPECT_EQ(reply, "accepted");
}

TEST_F(PreviewInbox, AMessageBeyondTheLimitIsRefused) {
    plat::SocketPreviewInbox inbox;
    ASSERT_TRUE(inbox.Open(path_)) << inbox.Error();
    std::string reply;
    EXPECT_TRUE(Exchange(inbox, std::string(plat::kPreviewMessageLimit + 1, 'x'), &reply).empty());
    EXPECT_EQ(reply, "refused: the message is larger than " + std::to_string(plat::kPreviewMessageLimit) + " bytes");
    // The inbox goes on taking messages.
    EXPECT_EQ(Exchange(inbox, std::string(plat::kPreviewMessageLimit, 'y'), &reply).size(), 1u);
    EXPECT_EQ(reply, "accepted");
}

TEST_F(PreviewInbox, AFolderOthersMayEnterIsRefused) {
    fs::create_directories(base_ / "inbox");
    fs::permissions(base_ / "inbox", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    plat::SocketPreviewInbox inbox;
    EXPECT_FALSE(inbox.Open(path_));
    EXPECT_NE(inbox.Error().find("only the user may enter"), std::string::npos) << inbox.Error();
    EXPECT_FALSE(inbox.Open((base_ / std::string(120, 'n') / "preview.sock").string()));
    EXPECT_NE(inbox.Error().find("too long"), std::string::npos) << inbox.Error();
}

TEST_F(PreviewInbox, ASenderOfAnotherUserIsDropped) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to send as another user";
    plat::SocketPreviewInbox inbox;
    ASSERT_TRUE(inbox.Open(path_)) << inbox.Error();
    // Let the other user reach the socket at all, so that only the peer check stands in the way.
    fs::permissions(base_, fs::perms::all);
    fs::permissions(base_ / "inbox", fs::perms::all);
    fs::permissions(path_, fs::perms::all);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        std::string reply;
        const bool sent = plat::SendPreviewMessage(path_, "rows", &reply);
        ::_exit(!sent && reply == "the preview did not answer" ? 0 : 1);
    }
    std::vector<std::string> arrived;
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < limit)
        for (std::string& m : inbox.Take()) arrived.push_back(std::move(m));
    EXPECT_TRUE(arrived.empty());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(inbox.LastRefusal(), "a sender of another user (uid 65534) was dropped");
}

TEST(PreviewSocketPath, LiesInTheRuntimeFolderElseInAFolderOfTheUsersOwn) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string previous = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(plat::PreviewSocketPath("GearScenarioTest"), "/run/user/1234/GearScenarioTest/preview.sock");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(plat::PreviewSocketPath("GearScenarioTest"),
              "/tmp/GearScenarioTest-" + std::to_string(::geteuid()) + "/preview.sock");
    if (saved) ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
}

}  // namespace
