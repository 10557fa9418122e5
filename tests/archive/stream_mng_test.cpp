#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/archive/archive.h"
#include "engine/stream/file_stream.h"
#include "engine/stream/mem_stream.h"
#include "engine/archive/stream_mng.h"
#include "engine/registry/if_singleton.h"
#include "platform/text_encoding.h"
#include "tests/support/files.h"
#include "tests/support/registry_scope.h"
#include "tests/support/stream_bytes.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::string Sjis(const char* utf8) { return plat::Utf8ToCp932(utf8); }

using gear_test::ReadWholeText;
using gear_test::ScopedCurrentFolder;
using gear_test::WriteFile;

struct MountedFile {
    std::string path;
    std::string data;
};

Bytes BuildArchive(const std::vector<MountedFile>& entries) {
    ref_ptr<IGStream> out(new GearMemStream());
    ref_ptr<GearArchive2> a(new GearArchive2());
    EXPECT_EQ(a->Create(out.Get()), S_OK);
    for (const MountedFile& e : entries)
        EXPECT_EQ(a->AddData(e.path.c_str(), e.data.data(), static_cast<uint32_t>(e.data.size())), S_OK);
    EXPECT_EQ(a->Finish(), S_OK);
    return gear_test::ReadWhole(out.Get());
}

// Re-labels a written archive as version 2.0 (its paths stay as the writer stored them).
Bytes AsVersion20(Bytes archive) {
    ref_ptr<IGSecureMng> mng = GearGetSecureMng();
    IGSecure* raw = nullptr;
    EXPECT_EQ(mng->GetSecure(&kGearArchiveHeaderGUID, &raw), S_OK);
    ref_ptr<IGSecure> header(raw);
    raw->Release();
    ref_ptr<IGBuffer> in(new GearBuffer());
    in->Alloc(kGearArchiveHeaderSize);
    std::memcpy(in->GetData(), archive.data(), kGearArchiveHeaderSize);
    ref_ptr<IGBuffer> plain = GearSecureDecode(header.Get(), in.Get());
    static_cast<char*>(plain->GetData())[17] = '0';
    ref_ptr<IGBuffer> coded = GearSecureEncode(header.Get(), plain.Get());
    std::memcpy(archive.data(), coded->GetData(), kGearArchiveHeaderSize);
    return archive;
}

class StreamMng : public gear_test::RegistryTest {
protected:
    void SetUp() override { mng = ref_ptr<GearStreamMng>(new GearStreamMng()); }

    std::string Open(const std::string& path) {
        IGStream* raw = nullptr;
        if (FAILED(mng->Open(path.c_str(), &raw))) return "<none>";
        std::string text = ReadWholeText(raw);
        raw->Release();
        return text;
    }
    // The engine's form of a folder key: "\" between components.
    std::string DiskKey(const std::string& path) {
        std::string key = path;
        for (char& c : key)
            if (c == '/') c = '\\';
        return key;
    }

    gear_test::TempFolder folder;
    const fs::path root = folder.path();
    const std::string base = root.string();
    ref_ptr<GearStreamMng> mng;
};

TEST(StreamMngPaths, NormalizeAndSplit) {
    struct {
        const char* in;
        const char* out;
    } norm[] = {
        {"a\\b//c", "a/b/c"},       {"a/b/c", "a/b/c"},   {"//srv\\x", "//srv/x"}, {"\\\\\\srv", "//srv"},
        {"/a//", "/a/"},            {"", ""},             {"ab\x82", "ab\x82"},    {"\x83\x5c\\\\x", "\x83\x5c/x"},
        {"\x83\x5c\x5cx", "\x83\x5c/x"},
    };
    for (const auto& c : norm) EXPECT_EQ(GearStreamMng::NormalizePath(c.in), c.out) << c.in;

    struct {
        const char* in;
        const char* first;
        const char* rest;
    } split[] = {
        {"a/b/c", "a/", "b/c"}, {"abc", "abc", ""},     {"//srv/x/y", "//srv/", "x/y"},
        {"/x", "/", "x"},       {"\x83\x5c/z", "\x83\x5c/", "z"}, {"a\x82", "a\x82", ""},
    };
    for (const auto& c : split) {
        std::string path = c.in, first;
        EXPECT_TRUE(GearStreamMng::SplitFirst(path, first));
        EXPECT_EQ(first, c.first) << c.in;
        EXPECT_EQ(path, c.rest) << c.in;
    }
    std::string empty, first = "x";
    EXPECT_FALSE(GearStreamMng::SplitFirst(empty, first));
    EXPECT_EQ(first, "");
}

TEST_F(StreamMng, RegistryMakesTheManagerAndGearOpenStreamUsesIt) {
    ref_ptr<IUnknown> made;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearStreamMng, made.ReceiveUnknown()), S_OK);
    EXPECT_NE(dynamic_cast<GearStreamMng*>(made.Get()), nullptr);

    WriteFile(root / "save" / "slot1.dat", "saved");
    ref_ptr<IGStream> s = GearOpenStream((base + "/save/slot1.dat").c_str());
    ASSERT_TRUE(s);
    EXPECT_EQ(ReadWholeText(s.Get()), "saved");
    EXPECT_FALSE(GearOpenStream((base + "/save/none.dat").c_str()));
}

TEST_F(StreamMng, DiskFilesFoldersAndMisses) {
    WriteFile(root / "dir" / "a.txt", "A");
    EXPECT_EQ(mng->Exists((base + "/dir/a.txt").c_str()), GEAR_FIND_FILE);
    EXPECT_EQ(Open(base + "\\dir\\\\a.txt"), "A");
    EXPECT_EQ(mng->Exists((base + "/dir/").c_str()), GEAR_FIND_NOTHING);
    EXPECT_EQ(mng->Exists((base + "/dir").c_str()), GEAR_FIND_FAILED);
    EXPECT_EQ(mng->Exists((base + "/dir/missing.txt").c_str()), GEAR_FIND_NOTHING);
    EXPECT_EQ(mng->Exists((base + "/nowhere/a.txt").c_str()), GEAR_FIND_NOTHING);
    EXPECT_EQ(Open(base + "/dir/"), "<none>");
    // Only the text after the last "|" counts.
    EXPECT_EQ(Open("old/stuff|" + base + "/dir/a.txt"), "A");
    EXPECT_EQ(Open(base + "/dir/a.txt|nothing"), "<none>");
}

TEST_F(StreamMng, CaseInsensitiveDiskLookup) {
    WriteFile(root / "Data" / "Sub" / "File.TXT", "mixed");
    EXPECT_EQ(Open(base + "/data/sub/file.txt"), "mixed");
    EXPECT_EQ(Open(base + "/DATA/SUB/FILE.TXT"), "mixed");
    EXPECT_EQ(mng->Exists((base + "/data/sub/fil.txt").c_str()), GEAR_FIND_NOTHING);
}

TEST_F(StreamMng, ShiftJisFileNames) {
    // "ソ" is 0x83 0x5C: its second byte is the code of "\".
    WriteFile(root / "ソフト" / "日本語.txt", "kana");
    EXPECT_EQ(Open(base + Sjis("/ソフト/日本語.txt")), "kana");
    EXPECT_EQ(Open(base + Sjis("\\ソフト\\日本語.txt")), "kana");
}

TEST_F(StreamMng, NestedArchiveThroughAFolderInsideAnArchive) {
    Bytes inner = BuildArchive({{"x/deep.txt", "deep"}, {"top.txt", "top"}});
    WriteFile(root / "outer.arc",
              BuildArchive({{"dir/inner.arc", std::string(inner.begin(), inner.end())}, {"bg/01.png", "png"}}));

    const std::string outer = base + "/outer.arc";
    EXPECT_EQ(Open(outer + "/bg/01.png"), "png");
    EXPECT_EQ(Open(outer + "/BG/01.PNG"), "png");
    EXPECT_EQ(Open(outer + "/dir/inner.arc/x/deep.txt"), "deep");
    EXPECT_EQ(mng->Exists((outer + "/dir/inner.arc/top.txt").c_str()), GEAR_FIND_ARCHIVE_ENTRY);

    // Both archives stay cached, each under its own key.
    EXPECT_TRUE(mng->ArchiveCache()->Exists(DiskKey(outer).c_str()));
    EXPECT_TRUE(mng->ArchiveCache()->Exists((DiskKey(outer) + "|DIR\\INNER.ARC").c_str()));

    EXPECT_EQ(mng->Exists((outer + "/dir").c_str()), GEAR_FIND_ARCHIVE_FOLDER);
    EXPECT_EQ(mng->Exists((outer + "/dir/inner.arc/x/").c_str()), GEAR_FIND_ARCHIVE_FOLDER);
    EXPECT_EQ(Open(outer + "/dir"), "<none>");
    EXPECT_EQ(mng->Exists((outer + "/nothing").c_str()), GEAR_FIND_FAILED);
    EXPECT_EQ(mng->Exists((outer + "/bg/01.png/more").c_str()), GEAR_FIND_FAILED);
    // A second lookup is served from the cache.
    EXPECT_EQ(Open(outer + "/dir/inner.arc/x/deep.txt"), "deep");
}

TEST_F(StreamMng, ArchiveCaseRulesFollowTheVersion) {
    const std::string fullWidth = Sjis("ｆｕｌｌ.txt");
    Bytes v21 = BuildArchive({{"bg/a.png", "A"}, {fullWidth, "W"}});
    WriteFile(root / "v21.arc", v21);
    WriteFile(root / "v20.arc", AsVersion20(v21));

    EXPECT_EQ(Open(base + "/v21.arc/bg/a.png"), "A");
    EXPECT_EQ(Open(base + "/v21.arc/BG/A.PNG"), "A");
    // The writer leaves full-width letters alone, the lookup upper-cases them: not found.
    EXPECT_EQ(mng->Exists((base + "/v21.arc/" + fullWidth).c_str()), GEAR_FIND_FAILED);

    EXPECT_EQ(Open(base + "/v20.arc/BG/A.PNG"), "A");
    EXPECT_EQ(mng->Exists((base + "/v20.arc/bg/a.png").c_str()), GEAR_FIND_FAILED);
    EXPECT_EQ(Open(base + "/v20.arc/" + Sjis("ｆｕｌｌ.TXT")), "W");
}

TEST_F(StreamMng, DamagedArchiveGivesFailureAndIsNotCached) {
    WriteFile(root / "bad.arc", std::string(200, 'x'));
    EXPECT_EQ(mng->Exists((base + "/bad.arc/a.txt").c_str()), GEAR_FIND_FAILED);
    EXPECT_FALSE(mng->ArchiveCache()->Exists(DiskKey(base + "/bad.arc").c_str()));
    IGArchive* raw = nullptr;
    EXPECT_EQ(mng->OpenArchive((base + "/bad.arc").c_str(), &raw), E_FAIL);
}

TEST_F(StreamMng, OpenArchiveHandsOutAnUncachedArchive) {
    WriteFile(root / "pack.arc", BuildArchive({{"a.txt", "a"}}));
    IGArchive* raw = nullptr;
    ASSERT_EQ(mng->OpenArchive((base + "/pack.arc").c_str(), &raw), S_OK);
    ref_ptr<IGArchive> archive(raw);
    raw->Release();
    IGStream* entry = nullptr;
    ASSERT_EQ(archive->OpenStream("a.txt", &entry), S_OK);
    EXPECT_EQ(ReadWholeText(entry), "a");
    entry->Release();
    EXPECT_FALSE(mng->ArchiveCache() && mng->ArchiveCache()->Exists(DiskKey(base + "/pack.arc").c_str()));
}

TEST_F(StreamMng, AliasesTryTheirTargetsInOrder) {
    WriteFile(root / "first" / "both.txt", "first");
    WriteFile(root / "second" / "both.txt", "second");
    WriteFile(root / "second" / "only2.txt", "only2");
    WriteFile(root / "pic" / "disk.txt", "disk");
    WriteFile(root / "pack.arc", BuildArchive({{"bg/01.png", "png"}}));

    // The disk folder "pic" is found relative to the current folder until the alias exists.
    ScopedCurrentFolder here(root);
    EXPECT_EQ(Open("pic/disk.txt"), "disk");

    EXPECT_EQ(mng->SetMount("pic", (base + "/first").c_str()), S_OK);
    EXPECT_EQ(mng->AddMount("pic", (base + "\\second\\").c_str()), S_OK);
    EXPECT_EQ(Open("pic/both.txt"), "first");
    EXPECT_EQ(Open("pic\\only2.txt"), "only2");
    // With the alias mounted, the disk folder of that name is never searched.
    EXPECT_EQ(mng->Exists("pic/disk.txt"), GEAR_FIND_FAILED);
    // Case matters for aliases, and an alias stands only at the start of a path.
    EXPECT_EQ(Open("PIC/disk.txt"), "disk");
    EXPECT_EQ(mng->Exists("x/pic/both.txt"), GEAR_FIND_NOTHING);

    EXPECT_EQ(mng->SetMount("pic", (base + "/second").c_str()), S_OK);
    EXPECT_EQ(Open("pic/both.txt"), "second");

    // An alias may stand for an archive.
    mng->SetMount("arc", (base + "/pack.arc").c_str());
    EXPECT_EQ(Open("arc/bg/01.png"), "png");
    // A folder inside the target gives no stream, so the alias as a whole fails.
    EXPECT_EQ(mng->Exists("arc/bg/"), GEAR_FIND_FAILED);
}

TEST(StreamMngDataPaths, NamesFromGameDataStayInsideTheRoots) {
    struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"pic/bg01.png", true},
        {"pic\\bg01.png", true},
        {"..foo/x", true},
        {"a/./b", true},
        {"\x83\x5c..", true},  // one double-byte character, then "..": a name, not a step up
        {"../x", false},
        {"pic/../../x", false},
        {"pic\\..\\x", false},
        {"pic/..", false},
        {"/etc/passwd", false},
        {"\\etc\\passwd", false},
        {"//server/share/x", false},
        {"\\\\server\\share", false},
        {"C:x.png", false},
        {"a|../x", false},
        {"../x|pic/a.png", true},
        {"", true},
    };
    for (const auto& c : cases) EXPECT_EQ(GearIsSafeDataPath(c.name), c.safe) << c.name;
}

TEST_F(StreamMng, DataStreamsRefuseEscapesButProgramPathsWork) {
    WriteFile(root / "game" / "pic" / "a.png", "pic");
    WriteFile(root / "secret.txt", "secret");
    ScopedCurrentFolder here(root / "game");
    EXPECT_TRUE(GearOpenDataStream("pic/a.png"));
    EXPECT_FALSE(GearOpenDataStream("../secret.txt"));
    EXPECT_FALSE(GearOpenDataStream("pic/../../secret.txt"));
    EXPECT_FALSE(GearOpenDataStream((base + "/secret.txt").c_str()));
    // The program's own paths (absolute, or climbing) are not limited.
    EXPECT_TRUE(GearOpenStream((base + "/secret.txt").c_str()));
    EXPECT_TRUE(GearOpenStream("../secret.txt"));
}

TEST_F(StreamMng, DataStreamsDoNotFollowLinksOutOfTheRoot) {
    WriteFile(root / "R" / "pic" / "a.png", "pic");
    WriteFile(root / "R" / "inner" / "in.txt", "in");
    WriteFile(root / "elsewhere" / "secret.txt", "secret");
    fs::create_directory_symlink(root / "elsewhere", root / "R" / "link_dir");
    fs::create_directory_symlink("../..", root / "R" / "pic" / "link_up");
    fs::create_directory_symlink("/", root / "R" / "link_root");
    fs::create_directory_symlink("inner", root / "R" / "link_in");
    fs::create_symlink(root / "elsewhere" / "secret.txt", root / "R" / "file_link.txt");
    ScopedCurrentFolder here(root / "R");

    EXPECT_TRUE(GearOpenDataStream("pic/a.png"));
    EXPECT_TRUE(GearOpenDataStream("link_in/in.txt"));  // a link that stays inside is fine
    for (const char* name : {"link_dir/secret.txt", "LINK_DIR/SECRET.TXT", "pic/link_up/secret.txt",
                             "pic/link_up/elsewhere/secret.txt", "link_root/etc/hostname", "file_link.txt"})
        EXPECT_FALSE(GearOpenDataStream(name)) << name;
    // The program's own paths still follow links.
    EXPECT_TRUE(GearOpenStream("link_dir/secret.txt"));

    // Under an alias, the target is the root.
    GearStreamMng* shared = dynamic_cast<GearStreamMng*>(
        GearIfSingleton<IGStreamMng>::GetInstance(IID_IGStreamMng, CLSID_GearStreamMng));
    ASSERT_NE(shared, nullptr);
    shared->SetMount("p", "pic");
    EXPECT_TRUE(GearOpenDataStream("p/a.png"));
    EXPECT_FALSE(GearOpenDataStream("p/link_up/elsewhere/secret.txt"));
    EXPECT_FALSE(GearOpenDataStream("p/link_up/R/inner/in.txt"));  // inside the folder, outside the alias
    // An absolute base of the program's own is a root of its own.
    const std::string rBase = (root / "R").string() + "/";
    EXPECT_TRUE(GearOpenDataStream("pic/a.png", rBase.c_str()));
    EXPECT_FALSE(GearOpenDataStream("link_dir/secret.txt", rBase.c_str()));
}

TEST_F(StreamMng, DataStreamsOpenThroughAliasesOnArchives) {
    Bytes inner = BuildArchive({{"deep.txt", "deep"}});
    WriteFile(root / "game" / "data.arc",
              BuildArchive({{"bg/01.png", "bg01"},
                            {"top.txt", "top"},
                            {"bg/in.arc", std::string(inner.begin(), inner.end())}}));
    WriteFile(root / "outside.arc", BuildArchive({{"bg/01.png", "other"}}));
    fs::create_symlink(root / "outside.arc", root / "game" / "link.arc");
    ScopedCurrentFolder here(root / "game");
    GearStreamMng* shared = dynamic_cast<GearStreamMng*>(
        GearIfSingleton<IGStreamMng>::GetInstance(IID_IGStreamMng, CLSID_GearStreamMng));
    ASSERT_NE(shared, nullptr);
    shared->SetMount("pic", "data.arc");
    shared->SetMount("bg", "data.arc/bg");
    shared->SetMount("deep", "data.arc/bg/in.arc");

    struct {
        const char* name;
        const char* text;  // nullptr: refused or missing
    } cases[] = {
        {"pic/bg/01.png", "bg01"}, {"pic/top.txt", "top"},   {"bg/01.png", "bg01"},
        {"deep/deep.txt", "deep"}, {"pic/bg/in.arc/deep.txt", "deep"},
        {"pic/none.png", nullptr}, {"pic/bg", nullptr},      {"bg/../top.txt", nullptr},
        // A link beside the root's archive, named after the alias's "|", lies outside the folder.
        {"pic/x|link.arc/bg/01.png", nullptr},
    };
    for (const auto& c : cases) {
        ref_ptr<IGStream> data = GearOpenDataStream(c.name);
        if (!c.text) {
            EXPECT_FALSE(data) << c.name;
            continue;
        }
        ASSERT_TRUE(data) << c.name;
        EXPECT_EQ(ReadWholeText(data.Get()), c.text) << c.name;
        // The program's own entry finds the same.
        ref_ptr<IGStream> program = GearOpenStream(c.name);
        ASSERT_TRUE(program) << c.name;
        EXPECT_EQ(ReadWholeText(program.Get()), c.text) << c.name;
    }
    // The program's own paths still follow the link.
    EXPECT_TRUE(GearOpenStream("link.arc/bg/01.png"));
}

// A data root in an archive stays open between lookups; every answer is the one the
// plain form (a new open and a full check each time) gives, also after the archive on
// disk was replaced, linked elsewhere, removed or put back.
TEST_F(StreamMng, KeptArchiveRootsAnswerAsThePlainLookups) {
    const Bytes inner = BuildArchive({{"deep.txt", "deep"}});
    const Bytes first = BuildArchive({{"bg/01.png", "bg01"}, {"top.txt", "top"},
                                      {"bg/in.arc", std::string(inner.begin(), inner.end())}});
    const Bytes second = BuildArchive({{"bg/01.png", "new01"}, {"top.txt", "newtop"}});
    WriteFile(root / "game" / "data.arc", first);
    WriteFile(root / "outside.arc", BuildArchive({{"bg/01.png", "other"}, {"top.txt", "othertop"}}));
    fs::create_symlink(root / "outside.arc", root / "game" / "link.arc");
    ScopedCurrentFolder here(root / "game");
    GearStreamMng* shared = dynamic_cast<GearStreamMng*>(
        GearIfSingleton<IGStreamMng>::GetInstance(IID_IGStreamMng, CLSID_GearStreamMng));
    ASSERT_NE(shared, nullptr);
    shared->SetMount("pic", "data.arc");
    shared->SetMount("bg", "data.arc/bg");
    shared->SetMount("abs", (root / "game" / "data.arc").string().c_str());

    const char* names[] = {"pic/bg/01.png", "pic/top.txt",   "bg/01.png",     "abs/top.txt",
                           "pic/bg/in.arc/deep.txt",          "pic/none.png",  "pic/bg",
                           "bg/../top.txt", "pic/x|link.arc/bg/01.png",       "bg/x|data.arc/top.txt"};
    auto open = [&](const char* name) {
        ref_ptr<IGStream> data = GearOpenDataStream(name);
        return data ? ReadWholeText(data.Get()) : std::string("<none>");
    };
    // Kept first, so that a root kept from the step before meets the change.
    auto compare = [&](const char* step) {
        for (const char* name : names) {
            const std::string kept = open(name);
            shared->UsePlainLookups(true);
            const std::string plain = open(name);
            shared->UsePlainLookups(false);
            EXPECT_EQ(kept, plain) << step << ": " << name;
        }
    };
    compare("first");
    EXPECT_EQ(open("pic/top.txt"), "top");
    EXPECT_EQ(open("pic/x|link.arc/top.txt"), "<none>");
    // A new file takes the archive's place (the archive cache knows archives by their
    // paths, so both forms may answer from the archive opened first).
    WriteFile(root / "game" / "data.new", second);
    fs::rename(root / "game" / "data.new", root / "game" / "data.arc");
    compare("replaced");
    // The root's name leads elsewhere now: to an archive that is the root itself.
    fs::remove(root / "game" / "data.arc");
    fs::create_symlink(root / "outside.arc", root / "game" / "data.arc");
    compare("linked");
    EXPECT_EQ(open("pic/top.txt"), "othertop");
    fs::remove(root / "game" / "data.arc");
    compare("removed");
    EXPECT_EQ(open("pic/top.txt"), "<none>");
    WriteFile(root / "game" / "data.arc", first);
    compare("back");
    EXPECT_NE(open("pic/top.txt"), "<none>");
    EXPECT_EQ(open("pic/bg/in.arc/deep.txt"), open("abs/bg/in.arc/deep.txt"));
}

TEST_F(StreamMng, DeeplyNestedArchivesAreRefused) {
    // A chain of `count` archives, each holding the next as "n.arc"; the last holds "x.txt".
    auto chain = [&](const std::string& name, int count) {
        Bytes nested = BuildArchive({{"x.txt", "x"}});
        std::string inside = "/x.txt";
        for (int k = 1; k < count; ++k) {
            nested = BuildArchive({{"n.arc", std::string(nested.begin(), nested.end())}});
            inside = "/n.arc" + inside;
        }
        WriteFile(root / name, nested);
        return base + "/" + name + inside;
    };
    const int limit = GearStreamMng::kMaxArchiveDepth;
    EXPECT_EQ(Open(chain("fits.arc", limit)), "x");
    const std::string tooDeep = chain("deep.arc", limit + 1);
    EXPECT_EQ(mng->Exists(tooDeep.c_str()), GEAR_FIND_FAILED);
    // The last archive that may open still hands out the next one as a plain entry.
    const std::string lastEntry = tooDeep.substr(0, tooDeep.size() - std::string("/n.arc/x.txt").size()) + "/n.arc";
    EXPECT_EQ(mng->Exists(lastEntry.c_str()), GEAR_FIND_ARCHIVE_ENTRY);
}

}  // namespace
