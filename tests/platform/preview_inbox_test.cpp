// The preview inbox's socket: who may send, how much, and what is left behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <cstring>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/preview_inbox.h"
#include "tests/support/scoped_environment.h"

namespace {

namespace fs = std::filesystem;

// A sender that writes, shuts its side down and reads only when told to, as a slow
// one does; its socket never blocks the test.
class SlowSender {
public:
    // Connects by path while the socket still blocks, then switches it to non-blocking, so every
    // later send and recv returns at once; a failed connect leaves Connected() false for the test
    // to assert on.
    explicit SlowSender(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The copy stops one byte short of sun_path, so the zeroed address always keeps a
        // terminating NUL even for a path too long to fit.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~SlowSender() { ::close(fd_); }
    SlowSender(const SlowSender&) = delete;
    SlowSender& operator=(const SlowSender&) = delete;

    bool Connected() const { return connected_; }
    // Whether the inbox took the bytes in; a sender it closed on meets a broken pipe.
    bool Write(const std::string& bytes) {
        // MSG_NOSIGNAL makes a send to a socket the inbox has closed fail with EPIPE instead of
        // raising SIGPIPE, which would end the whole test process; a partial send also counts as
        // false.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Closing only the writing side gives the inbox end-of-file as the end of the message, while
    // the sender can still read the answer.
    void Finish() { ::shutdown(fd_, SHUT_WR); }
    // The answer line once it has come whole, else "".
    std::string Answer() {
        char buffer[256];
        ssize_t n;
        while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) answer_.append(buffer, static_cast<size_t>(n));
        const size_t end = answer_.find('\n');
        // A line not yet ended by a newline yields "", which the flood test counts as a sender
        // still unanswered.
        return end == std::string::npos ? std::string() : answer_.substr(0, end);
    }

private:
    int fd_;
    bool connected_ = false;
    std::string answer_;
};

class PreviewInbox : public ::testing::Test {
protected:
    // A folder named by the process id keeps concurrent runs apart, and remove_all first clears
    // what an earlier run of the same id left. path_ lies in a subfolder "inbox" that is not made
    // here, so Open must make it itself.
    void SetUp() override {
        // Under the system temporary folder, which another user may pass through.
        base_ = fs::temp_directory_path() / ("preview_inbox_" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_);
        path_ = (base_ / "inbox" / "preview.sock").string();
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload lets a failed removal pass silently instead of throwing out of
        // TearDown.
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
        // get() still waits past the limit, so a sender that never ends hangs the test rather than
        // letting it read a reply still being written.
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
        // Open must leave the folder readable, writable and enterable by its owner alone, with no
        // bits for group or others.
        EXPECT_EQ(fs::status(base_ / "inbox").permissions() & fs::perms::all, fs::perms::owner_all);
        std::string reply;
        std::string big(300000, 'x');
        // The count-taking constructor keeps the embedded NUL, which a C-string constructor would
        // cut off, so the exchange shows that arbitrary bytes arrive intact.
        big += std::string("\0end", 4);
        EXPECT_EQ(Exchange(inbox, "rows", &reply), std::vector<std::string>{"rows"});
        EXPECT_EQ(reply, "accepted");
        EXPECT_EQ(Exchange(inbox, big, &reply), std::vector<std::string>{big});
        EXPECT_EQ(reply, "accepted");
    }
    // Once the inbox is destroyed its socket file is gone, and a sender is told plainly that
    // nothing is listening.
    EXPECT_FALSE(fs::exists(path_));
    std::string reply;
    EXPECT_FALSE(plat::SendPreviewMessage(path_, "rows", &reply));
    EXPECT_NE(reply.find("no preview is waiting"), std::string::npos) << reply;
}

// AnswerBusy is polled in place of Take. Each sender, short or larger than the socket buffers,
// gets false and a reply that begins with "refused: busy" (rfind at 0 is a prefix test). The empty
// Take afterwards shows that nothing from the busy spell was queued.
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

// The marker is written in two pieces with the clock moved between them. For a busy inbox the
// refusal is due at once (0 ms), for an idle one after 60000 ms. Either way the second piece is
// still taken in one second later, and after another second the sender is let go: its write fails,
// yet its answer line waits to be read.
TEST_F(PreviewInbox, ASlowSenderIsHeldAWhileAndFindsItsAnswerAfterItIsLetGo) {
    struct Case {
        bool busy;
        uint32_t sendingMs;  // before it is refused
        const char* answer;
    };
    for (const Case& c : {Case{true, 0, "refused: busy: the game cannot take rows now"},
                          Case{false, 60000, "refused: the message did not end in time"}}) {
        SCOPED_TRACE(c.answer);
        // The default virtual clock drives the inbox's time limits through Advance alone, so the
        // 60000 ms case costs no real time.
        plat::ScopedVirtualClock time;
        plat::SocketPreviewInbox inbox;
        ASSERT_TRUE(inbox.Open(path_)) << inbox.Error();
        auto poll = [&] {
            if (c.busy) inbox.AnswerBusy();
            else EXPECT_TRUE(inbox.Take().empty());
        };
        SlowSender sender(path_);
        ASSERT_TRUE(sender.Connected());
        ASSERT_TRUE(sender.Write("###AVG_DEBUG"));
        poll();
        time.clock().Advance(c.sendingMs);
        poll();
        // Still writing just after: the rest is taken in (and dropped).
        time.clock().Advance(1000);
        poll();
        EXPECT_TRUE(sender.Write("_EXCEL_DATA_BEGIN###"));
        poll();
        // Never reading its answer: let go, and the answer is still there to read.
        time.clock().Advance(1000);
        poll();
        EXPECT_FALSE(sender.Write("rows"));
        EXPECT_EQ(sender.Answer(), c.answer);
    }
}

// Seventy idle connections sit before a real sender. The inbox must release them as time passes,
// or the real sender would never be served.
TEST_F(PreviewInbox, IdleSendersThatNeverReadKeepNoSenderOutForLong) {
    plat::ScopedVirtualClock time;
    plat::SocketPreviewInbox inbox;
    ASSERT_TRUE(inbox.Open(path_)) << inbox.Error();
    // More than every place the inbox has: connected, never writing, never reading.
    std::vector<std::unique_ptr<SlowSender>> idle;
    for (int i = 0; i < 70; ++i) {
        idle.push_back(std::make_unique<SlowSender>(path_));
        ASSERT_TRUE(idle.back()->Connected()) << i;
        EXPECT_TRUE(inbox.Take().empty());
    }
    std::string reply;
    auto sender = std::async(std::launch::async, [&] { return plat::SendPreviewMessage(path_, "rows", &reply); });
    std::vector<std::string> arrived;
    // A few seconds of the game's time, well within the sender's own wait.
    for (int frame = 0; frame < 1000 && sender.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready;
         ++frame) {
        for (std::string& m : inbox.Take()) arrived.push_back(std::move(m));
        // Only the first 400 frames advance the clock, 400 × 16 ms = 6400 ms of game time; the
        // remaining frames poll with time standing still.
        if (frame < 400) time.clock().Advance(16);
    }
    ASSERT_EQ(sender.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(sender.get());
    EXPECT_EQ(reply, "accepted");
    EXPECT_EQ(arrived, std::vector<std::string>{"rows"});
}

// Forty senders each connect and write a partial message before any finishes, then all end theirs
// together. Every one must get an answer, either accepted or refused as too many. At least one is
// accepted, and exactly the accepted messages arrive.
TEST_F(PreviewInbox, EverySenderOfAFloodIsAnswered) {
    plat::SocketPreviewInbox inbox;
    ASSERT_TRUE(inbox.Open(path_)) << inbox.Error();
    std::vector<std::string> arrived;
    auto take = [&] {
        for (std::string& m : inbox.Take()) arrived.push_back(std::move(m));
    };
    // They all come before any has ended its message.
    std::vector<std::unique_ptr<SlowSender>> senders;
    for (int i = 0; i < 40; ++i) {
        senders.push_back(std::make_unique<SlowSender>(path_));
        ASSERT_TRUE(senders.back()->Connected()) << i;
        EXPECT_TRUE(senders.back()->Write("row " + std::to_string(i))) << i;
        take();
    }
    for (size_t i = 0; i < senders.size(); ++i) {
        EXPECT_TRUE(senders[i]->Write(" end")) << i;
        senders[i]->Finish();
    }
    std::vector<std::string> answers(senders.size());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The count of "" is the number of senders without a whole answer line; the loop also stops
    // after 20 s.
    while (std::count(answers.begin(), answers.end(), "") > 0 && std::chrono::steady_clock::now() < limit) {
        take();
        for (size_t i = 0; i < senders.size(); ++i)
            if (answers[i].empty()) answers[i] = senders[i]->Answer();
    }
    const auto accepted = std::count(answers.begin(), answers.end(), "accepted");
    EXPECT_EQ(std::count(answers.begin(), answers.end(), "refused: busy: too many senders at once"),
              static_cast<long>(senders.size()) - accepted);
    EXPECT_GE(accepted, 1);
    EXPECT_EQ(arrived.size(), static_cast<size_t>(accepted));
    for (const std::string& m : arrived) EXPECT_EQ(m.rfind("row ", 0), 0u) << m;
}

// One byte over kPreviewMessageLimit is refused with a reply naming the limit and delivers
// nothing. Exactly the limit is accepted, so the bound is inclusive.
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

// A folder made beforehand with group read and enter bits (0750) must make Open fail rather than
// tighten it. A 120-character folder name makes the socket path longer than a socket address
// holds, and that is refused too.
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
    // Changing to another user id needs root, so the test is skipped otherwise.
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
        // The group is dropped first because, once setuid has given up root, setgid would no
        // longer be permitted; exit code 2 marks a failed drop.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        std::string reply;
        const bool sent = plat::SendPreviewMessage(path_, "rows", &reply);
        ::_exit(!sent && reply == "the preview did not answer" ? 0 : 1);
    }
    std::vector<std::string> arrived;
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // waitpid with WNOHANG returns 0 while the child runs, so the inbox is polled to meet and drop
    // its connection until the child exits or 30 s pass.
    while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < limit)
        for (std::string& m : inbox.Take()) arrived.push_back(std::move(m));
    EXPECT_TRUE(arrived.empty());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // LastRefusal names the dropped sender's user id.
    EXPECT_EQ(inbox.LastRefusal(), "a sender of another user (uid 65534) was dropped");
}

// With XDG_RUNTIME_DIR set, the socket is <dir>/<name>/preview.sock. Without it, the path is
// /tmp/<name>-<euid>/preview.sock, a folder keyed to the effective user id.
TEST(PreviewSocketPath, LiesInTheRuntimeFolderElseInAFolderOfTheUsersOwn) {
    gear_test::ScopedEnvironment variables{{"XDG_RUNTIME_DIR", "/run/user/1234"}};
    EXPECT_EQ(plat::PreviewSocketPath("GearScenarioTest"), "/run/user/1234/GearScenarioTest/preview.sock");
    variables.Clear("XDG_RUNTIME_DIR");
    EXPECT_EQ(plat::PreviewSocketPath("GearScenarioTest"),
              "/tmp/GearScenarioTest-" + std::to_string(::geteuid()) + "/preview.sock");
}

}  // namespace
