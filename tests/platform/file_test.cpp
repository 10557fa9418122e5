#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/folder_lock.h"
#include "platform/ini_file.h"
#include "platform/text_encoding.h"

namespace {

namespace fs = std::filesystem;

std::vector<char> Pattern(size_t n, unsigned seed) {
    std::vector<char> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<char>((i * 31 + seed) % 251);
    return v;
}

std::string FileText(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "gear-file-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The engine form of a path inside the folder: Shift-JIS, "\" between components.
    std::string Engine(const std::string& utf8Name) const {
        return dir_.string() + "\\" + plat::Utf8ToCp932(utf8Name);
    }

    fs::path dir_;
};

TEST_F(FileTest, WritesSeeksReadsAndMeasures) {
    // 表's second byte is 0x5C, the same as "\".
    fs::create_directory(dir_ / "表");
    const std::string path = Engine("表\\data.bin");
    const std::vector<char> data = Pattern(3000, 1);
    {
        plat::File f;
        ASSERT_TRUE(f.Open(path, "wb"));
        EXPECT_EQ(f.Write(data.data(), data.size()), data.size());
        EXPECT_EQ(f.Seek(100), 100);
        EXPECT_EQ(f.Write("xy", 2), 2u);
        EXPECT_TRUE(f.Flush());
    }
    EXPECT_EQ(fs::file_size(dir_ / "表" / "data.bin"), 3000u);

    plat::File f;
    ASSERT_TRUE(f.Open(path, "rb"));
    EXPECT_EQ(f.Seek(99), 99);
    EXPECT_EQ(f.Size(), 3000);
    EXPECT_EQ(f.Tell(), 99);  // measuring leaves the position alone
    std::vector<char> got(5000);
    ASSERT_EQ(f.Read(got.data(), got.size()), 3000u - 99);
    EXPECT_EQ(std::string(got.data(), 4), std::string(1, data[99]) + "xy" + data[102]);
    EXPECT_TRUE(std::equal(data.begin() + 102, data.end(), got.begin() + 3));
    EXPECT_EQ(f.Tell(), 3000);

    // A failing Open closes what was open; a closed file answers nothing.
    EXPECT_FALSE(f.Open(Engine("missing"), "rb"));
    EXPECT_FALSE(f.IsOpen());
    char b = 0;
    EXPECT_EQ(f.Read(&b, 1), 0u);
    EXPECT_EQ(f.Write(&b, 1), 0u);
    EXPECT_EQ(f.Seek(5), -1);
    EXPECT_EQ(f.Tell(), -1);
    EXPECT_EQ(f.Size(), -1);
    EXPECT_FALSE(f.Flush());
}

// Short reads are served from a read-ahead: it must follow every seek, hand over to long
// reads where it ends, and stop at the end of the file.
TEST_F(FileTest, ReadsOfEverySizeFollowSeeks) {
    const std::vector<char> data = Pattern(70000, 3);
    std::ofstream(dir_ / "r.bin", std::ios::binary).write(data.data(), std::streamsize(data.size()));
    plat::File f;
    ASSERT_TRUE(f.Open(Engine("r.bin"), "rb"));
    struct {
        int64_t seek;  // -1: go on from where the last read ended
        size_t length;
    } steps[] = {{0, 1},      {-1, 100},    {-1, 5000}, {-1, 3},     {16380, 10}, {-1, 4096},
                 {200, 7},    {100, 7},     {69990, 50}, {-1, 1},    {70000, 1},  {90000, 4},
                 {0, 70000},  {16383, 2},   {16384, 3}, {50, 16000}, {-1, 1000}};
    int64_t at = 0;
    for (const auto& st : steps) {
        if (st.seek >= 0) {
            ASSERT_EQ(f.Seek(uint64_t(st.seek)), st.seek);
            at = st.seek;
        }
        std::vector<char> got(st.length);
        const size_t n = f.Read(got.data(), got.size());
        const size_t want = at >= int64_t(data.size()) ? 0 : std::min(st.length, data.size() - size_t(at));
        ASSERT_EQ(n, want) << "at " << at << " length " << st.length;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + std::ptrdiff_t(n), data.begin() + std::ptrdiff_t(std::min<int64_t>(at, int64_t(data.size())))))
            << "at " << at << " length " << st.length;
        at += int64_t(n);
        EXPECT_EQ(f.Tell(), at);
    }
}

TEST_F(FileTest, OnlyRegularFilesOpenAndAFifoNeverBlocks) {
    ASSERT_EQ(mkfifo((dir_ / "pipe.sav").c_str(), 0600), 0);
    // Both ends held here, so an opener that does not refuse it would get it at once.
    const int ends = ::open((dir_ / "pipe.sav").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(ends, 0);
    fs::create_directory(dir_ / "folder.sav");
    std::ofstream(dir_ / "plain.sav") << "save";
    plat::File file;
    for (const char* name : {"pipe.sav", "folder.sav"})
        for (const char* mode : {"rb", "r+b", "wb", "ab"}) EXPECT_FALSE(file.Open(Engine(name), mode)) << name << " " << mode;
    ::close(ends);
    // With nobody at the other end a blocking open waits for good: a child tries, and a
    // watchdog ends it if it is stuck.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);
        plat::File inChild;
        _exit(!inChild.Open(Engine("pipe.sav"), "rb") && !inChild.Open(Engine("pipe.sav"), "wb") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "stuck or opened: " << status;
    ASSERT_TRUE(file.Open(Engine("plain.sav"), "rb"));
    char text[4] = {};
    EXPECT_EQ(file.Read(text, 4), 4u);
    ASSERT_TRUE(file.Open(Engine("plain.sav"), "ab"));
    EXPECT_EQ(file.Write("!", 1), 1u);
    file.Close();
    EXPECT_EQ(FileText(dir_ / "plain.sav"), "save!");
}

TEST_F(FileTest, AtomicSaveReplacesTheFileWhole) {
    fs::create_directory(dir_ / "表");
    const fs::path target = dir_ / "表" / "save.dat";
    std::ofstream(target) << "old content that is longer";
    EXPECT_TRUE(plat::SaveFileAtomically(Engine("表\\save.dat"), "new", 3));
    EXPECT_EQ(FileText(target), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "表"), fs::directory_iterator()), 1);  // no temporary
}

TEST_F(FileTest, AFailedAtomicSaveLeavesTheOldFileAndNoTemporary) {
    const fs::path target = dir_ / "save.dat";
    const std::string path = Engine("save.dat");
    std::ofstream(target) << "old";
    const std::vector<char> big = Pattern(200000, 2);

    // A full disk: the file size limit stops the temporary part way.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 64;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = plat::SaveFileAtomically(path, big.data(), big.size());
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(FileText(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary

    // The rename fails: a folder with something inside stands at the path.
    fs::create_directories(dir_ / "folder" / "inside");
    EXPECT_FALSE(plat::SaveFileAtomically(Engine("folder"), "x", 1));
    EXPECT_TRUE(fs::is_directory(dir_ / "folder" / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // no temporary

    // No folder to write into.
    EXPECT_FALSE(plat::SaveFileAtomically(Engine("no\\such.dat"), "x", 1));
    EXPECT_FALSE(fs::exists(dir_ / "no"));

    // A file marked read-only is kept, as it would be from a write in place (also for root).
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_FALSE(plat::SaveFileAtomically(path, "new", 3));
    EXPECT_EQ(FileText(target), "old");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);  // no temporary
}

TEST_F(FileTest, ASaveSweepsOnlyItsOwnTemporariesOfProcessesThatAreGone) {
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone), alive = std::to_string(getpid());
    const std::string mark = ".gear-save-";
    // Both the saves of the game and the settings files (and the tools that write through
    // the file-system form) sweep after themselves.
    const std::vector<std::pair<const char*, std::function<bool()>>> savers = {
        {"save", [&] { return plat::SaveFileAtomically(Engine("save.dat"), "new", 3); }},
        {"settings", [&] { return plat::IniFile::Write((dir_ / "user.ini").string(), "s", "k", "v"); }},
    };
    for (const auto& [what, save] : savers) {
        SCOPED_TRACE(what);
        for (const char* mine : {"report", "notes.txt", "other.sav"}) std::ofstream(dir_ / mine) << "the player's";
        const std::vector<std::string> swept = {
            "other.sav" + mark + dead + "-17.tmp",
            // An automatic save killed before its first file came to be.
            "auto.sav" + mark + dead + "-0.tmp",
        };
        const std::vector<std::string> kept = {
            "save.dat" + mark + alive + "-99.tmp",  // a save going on now
            // The player's own files, beside files of the same name or not.
            "report.2024-12.tmp", "notes.txt." + dead + "-2.tmp", "other.sav." + dead + "-0.tmp", "notes.tmp",
            // Not as we write the mark or its numbers.
            mark + dead + "-1.tmp", "save.dat" + mark + dead + "-.tmp", "save.dat" + mark + "-1.tmp",
            "save.dat" + mark + "0" + dead + "-1.tmp", "save.dat" + mark + dead + "-01.tmp",
            "save.dat" + mark + dead + "-1.tmp.old", "save.dat.gear-" + dead + "-1.tmp",
            "save.dat" + mark + dead + ".tmp"};
        for (const auto& names : {swept, kept})
            for (const std::string& name : names) std::ofstream(dir_ / name) << "partial";
        // A link that looks like a temporary is not followed to what it names.
        const std::string link = "link" + mark + dead + "-3.tmp";
        fs::create_symlink(dir_ / "report", dir_ / link);
        fs::create_directories(dir_ / "sub");
        const fs::path below = dir_ / "sub" / ("x" + mark + dead + "-0.tmp");
        std::ofstream(below) << "another folder";
        // Another user's temporary is theirs to sweep.
        const std::string foreign = "theirs" + mark + dead + "-5.tmp";
        std::ofstream(dir_ / foreign) << "partial";
        const bool root = geteuid() == 0;
        if (root) {
            ASSERT_EQ(chown((dir_ / foreign).c_str(), 65534, 65534), 0);
        }

        ASSERT_TRUE(save());
        for (const std::string& name : swept) EXPECT_FALSE(fs::exists(dir_ / name)) << name;
        for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir_ / name)) << name;
        for (const char* mine : {"report", "notes.txt", "other.sav"}) EXPECT_EQ(FileText(dir_ / mine), "the player's");
        EXPECT_TRUE(fs::is_symlink(dir_ / link));
        EXPECT_TRUE(fs::exists(below));
        EXPECT_EQ(fs::exists(dir_ / foreign), root);
        for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    }
}

// A settings file that is not a small regular file (a huge one, a FIFO, a link to a
// device) is read without waiting or reading it all, and never written over: what was not
// read would be lost.
TEST_F(FileTest, ASettingsFileNotReadWholeIsNeverWrittenOver) {
    const fs::path huge = dir_ / "huge.ini";
    std::ofstream(huge) << "[s]\nk=v\n";
    fs::resize_file(huge, 8u << 20);  // sparse
    EXPECT_EQ(plat::IniFile::Read(huge.string(), "s", "k"), "v") << "its start is read";
    EXPECT_FALSE(plat::IniFile::Write(huge.string(), "s", "k", "w"));
    EXPECT_EQ(fs::file_size(huge), 8u << 20);
    EXPECT_EQ(plat::IniFile::Read(huge.string(), "s", "k"), "v");

    const fs::path fifo = dir_ / "fifo.ini", device = dir_ / "zero.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", device);
    for (const fs::path& path : {fifo, device}) {
        EXPECT_EQ(plat::IniFile::Read(path.string(), "s", "k"), std::nullopt) << path;
        EXPECT_FALSE(plat::IniFile::Write(path.string(), "s", "k", "w")) << path;
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(device));
    // A missing file is still made.
    EXPECT_TRUE(plat::IniFile::Write((dir_ / "new.ini").string(), "s", "k", "w"));
    EXPECT_EQ(plat::IniFile::Read((dir_ / "new.ini").string(), "s", "k"), "w");
}

TEST_F(FileTest, SavesOfOneFileAtTheSameTimeEachSucceed) {
    // Threads stand in for processes: each save needs a temporary of its own.
    const std::string path = Engine("shared.dat");
    const std::string ini = (dir_ / "shared.ini").string();
    std::atomic<int> failures{0};
    std::vector<std::thread> savers;
    for (int t = 0; t < 4; ++t)
        savers.emplace_back([&, t] {
            const std::vector<char> bytes = Pattern(4096, static_cast<unsigned>(t));
            for (int i = 0; i < 100; ++i) {
                if (!plat::SaveFileAtomically(path, bytes.data(), bytes.size())) ++failures;
                if (!plat::IniFile::Write(ini, "s", "k" + std::to_string(t), std::to_string(i))) ++failures;
            }
        });
    for (std::thread& s : savers) s.join();
    EXPECT_EQ(failures, 0);
    const std::string text = FileText(dir_ / "shared.dat");
    bool whole = false;
    for (unsigned t = 0; t < 4; ++t) whole |= text == std::string(Pattern(4096, t).data(), 4096);
    EXPECT_TRUE(whole);
    // No temporary left: the file, the settings and the settings' lock.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 3);
    EXPECT_TRUE(fs::exists(dir_ / plat::FolderLock::kFileName));
}

TEST_F(FileTest, ListFolderGivesEngineNamesThatCanBeOpenedAgain) {
    fs::create_directory(dir_ / "Sub");
    for (const char* name : {"Alpha.TXT", "表.dat", "\xF0\x9F\x98\x80.txt"})  // the last has no Shift-JIS form
        std::ofstream(dir_ / name) << "x";
    std::vector<std::string> names = plat::ListFolder(dir_.string());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"Alpha.TXT", "Sub", plat::Utf8ToCp932("表.dat")};
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(plat::ListFolder(Engine("missing")).empty());
    EXPECT_TRUE(plat::ListFolder(Engine("Alpha.TXT")).empty());
}

TEST_F(FileTest, CopyToNewFileMakesAnOwnerWritableCopyAndNeverTouchesWhatStands) {
    using fs::perms;
    const fs::path original = dir_ / "config.org";
    std::ofstream(original) << "settings";
    fs::permissions(original, perms::owner_read | perms::group_read | perms::others_read);

    fs::create_directory(dir_ / "表");
    EXPECT_TRUE(plat::CopyToNewFile(original.string(), Engine("表\\config.cfg")));
    const fs::path copy = dir_ / "表" / "config.cfg";
    EXPECT_EQ(FileText(copy), "settings");
    EXPECT_EQ(fs::status(copy).permissions(),
              perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);

    // A read-only file at the target stays as it was, also when the source is missing.
    const fs::path standing = dir_ / "standing";
    std::ofstream(standing) << "keep";
    fs::permissions(standing, perms::owner_read);
    EXPECT_FALSE(plat::CopyToNewFile(original.string(), standing.string()));
    EXPECT_FALSE(plat::CopyToNewFile((dir_ / "missing").string(), standing.string()));
    EXPECT_EQ(FileText(standing), "keep");
    EXPECT_EQ(fs::status(standing).permissions(), perms::owner_read);

    EXPECT_FALSE(plat::CopyToNewFile((dir_ / "missing").string(), Engine("new")));
    EXPECT_FALSE(fs::exists(dir_ / "new"));
}

// The file itself moves, never a copy of its bytes, and nothing standing at the new name
// (a file, a link that leads nowhere) is replaced.
TEST_F(FileTest, MoveToNewNameMovesTheFileAndNeverReplacesWhatStands) {
    auto inode = [](const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    fs::create_directory(dir_ / "表");
    const fs::path from = dir_ / "表" / "gsave.dat";
    std::ofstream(from) << "marks";
    const ino_t moved = inode(from);
    EXPECT_TRUE(plat::MoveToNewName(Engine("表\\gsave.dat"), Engine("表\\gsave.dat.damaged")));
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(inode(dir_ / "表" / "gsave.dat.damaged"), moved);

    std::ofstream(from) << "again";
    fs::create_symlink(dir_ / "nowhere", dir_ / "表" / "link");
    for (const char* taken : {"表\\gsave.dat.damaged", "表\\link"}) {
        SCOPED_TRACE(taken);
        EXPECT_FALSE(plat::MoveToNewName(Engine("表\\gsave.dat"), Engine(taken)));
    }
    EXPECT_EQ(FileText(from), "again");
    EXPECT_EQ(FileText(dir_ / "表" / "gsave.dat.damaged"), "marks");
    EXPECT_TRUE(fs::is_symlink(dir_ / "表" / "link"));
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
    EXPECT_FALSE(plat::MoveToNewName(Engine("missing"), Engine("new")));
}

// A version tells a changed file from the one looked at before; one just written is not
// settled, as its times could hide another write within the file system's time step.
TEST_F(FileTest, AFilesVersionChangesWithItsBytesAndAFreshOneIsNotSettled) {
    const fs::path path = dir_ / "gsave.dat";
    auto version = [&] {
        plat::File file;
        plat::FileVersion v;
        EXPECT_TRUE(file.Open(path.string(), "rb") && file.Version(&v));
        return v;
    };
    std::ofstream(path) << "one";
    const plat::FileVersion first = version();
    EXPECT_EQ(first.size, 3u);
    EXPECT_FALSE(first.settled);
    EXPECT_TRUE(first.SameFileAs(version()));
    std::ofstream(path, std::ios::app) << "two";
    EXPECT_FALSE(first.SameFileAs(version()));
    std::ofstream(dir_ / "other") << "one";
    fs::rename(dir_ / "other", path);  // the same size, another file
    EXPECT_FALSE(first.SameFileAs(version()));
    plat::File closed;
    plat::FileVersion none;
    EXPECT_FALSE(closed.Version(&none));
}

TEST_F(FileTest, ReadOnlyIsTheOwnersMissingWritePermission) {
    std::ofstream(dir_ / "open") << "x";
    std::ofstream(dir_ / "kept") << "x";
    fs::permissions(dir_ / "kept", fs::perms::owner_read | fs::perms::group_write | fs::perms::others_write);
    fs::create_directory(dir_ / "folder");
    const struct {
        const char* name;
        bool readOnly;
    } cases[] = {{"open", false}, {"kept", true}, {"folder", false}, {"missing", false}};
    for (const auto& c : cases) EXPECT_EQ(plat::IsReadOnly(Engine(c.name)), c.readOnly) << c.name;
}

TEST_F(FileTest, RemoveFileAndWriteTime) {
    const fs::path file = dir_ / "表" / "a.sav";
    fs::create_directory(dir_ / "表");
    std::ofstream(file) << "save";
    const auto written = fs::last_write_time(file);
    uint64_t stamp = 0;
    ASSERT_TRUE(plat::GetWriteTime(Engine("表\\a.sav"), &stamp));
    // 100 ns steps since 1601: the seconds since 1970 plus the gap between the two.
    const auto unixSeconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(written).time_since_epoch()).count();
    EXPECT_EQ(stamp / 10000000u, static_cast<uint64_t>(unixSeconds) + 11644473600u);
    EXPECT_FALSE(plat::GetWriteTime(Engine("missing"), &stamp));

    EXPECT_FALSE(plat::RemoveFile(Engine("表")));  // never a folder
    EXPECT_TRUE(plat::RemoveFile(Engine("表\\a.sav")));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(plat::RemoveFile(Engine("表\\a.sav")));
    EXPECT_TRUE(fs::is_directory(dir_ / "表"));
}

}  // namespace
