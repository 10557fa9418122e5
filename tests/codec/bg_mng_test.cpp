/*
 * Tests the picture manager, which turns names under a base path into loaded pictures and caches
 * them. A custom class registrar replaces the BMP, JPEG and PNG loaders with FakeLoader, so those
 * formats load from five-byte files whose last byte becomes the pixel. PGX files go through the
 * real saver and loader. The BgMng fixture makes a temp folder for each process and sets it as the
 * base path; its helpers write files, load by name, look up the cache by full path and collect
 * error boxes. The tests cover extension choice, fallback names, errors, caching and its cost
 * limit, archives, stream loading and path splitting.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "codec_test_util.h"
#include "engine/archive/archive.h"
#include "engine/base/diagnostics.h"
#include "engine/classes/class_table.h"
#include "engine/codec/gear_bg_mng.h"
#include "engine/registry/if_cache.h"
#include "platform/message_box.h"
#include "platform/text_encoding.h"

namespace {

namespace fs = std::filesystem;

// Stands in for the loaders of the other formats: accepts "FAKE" and its tag byte, and
// makes a 1 × 1 picture whose pixel is the tag.
template <char Tag>
class FakeLoader final : public GearUnknownImpl<IGBgLoader> {
public:
    // Reads five bytes and seeks back to the start whatever the outcome, so the stream is
    // unchanged for the next loader probed.
    HRESULT CanLoad(IGStream* in) override {
        const uint32_t start = in->Tell();
        char b[5] = {};
        const bool ok = in->Read(b, 5) == 5 && std::string(b, 5) == std::string("FAKE") + Tag;
        in->Seek(start);
        return ok ? S_OK : E_FAIL;
    }
    HRESULT GetInfo(IGStream*, GearBgLoadInfo*) override { return E_FAIL; }
    // Once the probe has restored the position, Load skips the five-byte signature and builds a 1
    // × 1 picture filled with the tag.
    HRESULT Load(IGStream* in, IGBg** out, bool) override {
        if (FAILED(CanLoad(in))) return E_FAIL;
        in->Seek(in->Tell() + 5);
        IGBg* bg = nullptr;
        GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, reinterpret_cast<IUnknown**>(&bg));
        bg->Create(1, 1, false, false);
        bg->Fill(uint32_t(Tag), nullptr);
        *out = bg;
        return S_OK;
    }
    void SetOption(std::string) override {}
};

// Picks out the three classes whose real loaders the fakes replace.
bool IsFaked(const GUID& clsid) {
    return clsid == CLSID_GearBMPLoader || clsid == CLSID_GearJPEGLoader || clsid == CLSID_GearPNGLoader;
}

HRESULT RegisterWithFakeLoaders() {
    // Registers every real factory except the three faked loaders and runs each row's after hook,
    // even for faked rows, then adds the fakes under the real class IDs.
    for (const GearFactoryRow& row : GearFactoryTable()) {
        if (row.make && !IsFaked(row.clsid)) GearRegisterFactory(row.clsid, row.make());
        if (row.after) row.after();
    }
    GearRegisterFactory(CLSID_GearBMPLoader, new GearFactory<FakeLoader<'B'>>());
    GearRegisterFactory(CLSID_GearJPEGLoader, new GearFactory<FakeLoader<'J'>>());
    GearRegisterFactory(CLSID_GearPNGLoader, new GearFactory<FakeLoader<'P'>>());
    return S_OK;
}

class BgMng : public CodecTest {
protected:
    void SetUp() override {
        // The fake registrar is installed before the base fixture's SetUp, and the normal one is
        // restored only after its TearDown, so the whole base fixture runs with the fakes.
        GearSetClassRegistrar(RegisterWithFakeLoaders);
        CodecTest::SetUp();
        // The process id in the folder name keeps concurrent test processes apart, and remove_all
        // clears whatever an earlier run left behind.
        root = fs::temp_directory_path() / ("bg_mng_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "pic");
        mng = Make<IGBgMng>(CLSID_GearBgMng);
        ASSERT_TRUE(mng.Get());
        // Cached builds cache keys as base + name, so the base keeps its trailing slash.
        base = root.string() + "/";
        mng->SetBasePath(base.c_str());
    }
    void TearDown() override {
        mng.Release();
        CodecTest::TearDown();
        GearSetClassRegistrar(GearRegisterFactories);
        fs::remove_all(root);
    }

    void Put(const std::string& name, const Bytes& bytes) {
        std::ofstream(root / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    void PutFake(const std::string& name, char tag) { Put(name, {'F', 'A', 'K', 'E', uint8_t(tag)}); }
    // Saves a w × h picture with the real PGX saver, which reports success as 1, and returns the
    // file's bytes.
    Bytes PgxOf(int w, int h) {
        ref_ptr<IGBgSaver> saver = Make<IGBgSaver>(CLSID_GearPGXSaver);
        ref_ptr<IGStream> out(new GearMemStream());
        EXPECT_EQ(saver->Save(out.Get(), MakeBg(w, h, false).Get()), 1);
        return Contents(out.Get());
    }
    ref_ptr<IGBg> Load(const char* name, HRESULT expected = S_OK) {
        IGBg* raw = nullptr;
        EXPECT_EQ(mng->Load(name, &raw, 0), expected) << name;
        return Adopt(raw);
    }
    bool Cached(const std::string& name) {
        IGBg* raw = nullptr;
        // The cache is keyed by the full path, base plus name; a hit must also yield a non-null
        // picture.
        return SUCCEEDED(mng->FindCache((base + name).c_str(), &raw)) && Adopt(raw).Get();
    }
    // 0xDEAD marks a missing picture and cannot equal any of the tags 'B', 'J' or 'P'.
    static uint32_t Pixel(ref_ptr<IGBg>& bg) { return bg.Get() ? bg->GetBits()[0] : 0xDEAD; }
    // Each recorded box must carry the expected caption; the texts are converted from CP932 to
    // UTF-8 and returned in the order shown.
    static std::vector<std::string> Texts(plat::ScopedRecordingSink& boxes) {
        std::vector<std::string> texts;
        for (const auto& box : boxes.sink().shown) {
            EXPECT_EQ(plat::Cp932ToUtf8(box.caption), "エラー");
            texts.push_back(plat::Cp932ToUtf8(box.text));
        }
        return texts;
    }

    fs::path root;
    std::string base;
    ref_ptr<IGBgMng> mng;
};

TEST_F(BgMng, LoaderFollowsTheExtensionWhateverItsCase) {
    Put("pic/a.pgx", PgxOf(4, 3));
    PutFake("pic/b.PNG", 'P');
    PutFake("pic/c.Bmp", 'B');
    PutFake("pic/d.JPG", 'J');
    // Each name picks its loader by extension with case ignored, and the tag in the pixel proves
    // which loader ran.
    plat::ScopedRecordingSink boxes;
    ref_ptr<IGBg> a = Load("pic/a.pgx");
    ASSERT_TRUE(a.Get());
    EXPECT_EQ(a->GetSize()->cx, 4);
    ref_ptr<IGBg> b = Load("pic/b.PNG");
    EXPECT_EQ(Pixel(b), uint32_t('P'));
    ref_ptr<IGBg> c = Load("pic/c.Bmp");
    EXPECT_EQ(Pixel(c), uint32_t('B'));
    ref_ptr<IGBg> d = Load("pic/d.JPG");
    EXPECT_EQ(Pixel(d), uint32_t('J'));
    EXPECT_TRUE(boxes.sink().shown.empty());
}

TEST_F(BgMng, MissingFilesFollowTheFallbackChain) {
    PutFake("pic/a.pgx.bmp", 'B');
    PutFake("pic/b.pgx.png", 'P');
    PutFake("pic/c.jpg", 'J');
    PutFake("pic/d.png", 'P');
    plat::ScopedRecordingSink boxes;
    // A missing .pgx is served by the same name plus .bmp or .png, and a missing .bmp by a .jpg or
    // .png of the same stem; none of these raise a box.
    ref_ptr<IGBg> a = Load("pic/a.pgx");
    EXPECT_EQ(Pixel(a), uint32_t('B'));
    EXPECT_TRUE(Cached("pic/a.pgx.bmp")) << "cached under the name that was found";
    EXPECT_FALSE(Cached("pic/a.pgx"));
    ref_ptr<IGBg> b = Load("pic/b.pgx");
    EXPECT_EQ(Pixel(b), uint32_t('P'));
    ref_ptr<IGBg> c = Load("pic/c.bmp");
    EXPECT_EQ(Pixel(c), uint32_t('J'));
    ref_ptr<IGBg> d = Load("pic/d.bmp");
    EXPECT_EQ(Pixel(d), uint32_t('P'));
    EXPECT_TRUE(boxes.sink().shown.empty());

    // When nothing in the chain exists, the load fails with one box each; for f.jpg the box names
    // the stem without its extension, and the escaping name is refused the same way.
    EXPECT_EQ(Load("pic/e.pgx", E_FAIL).Get(), nullptr);
    EXPECT_EQ(Load("pic/f.jpg", E_FAIL).Get(), nullptr);
    // A name that leaves the data folders is never opened.
    PutFake("x.png", 'P');
    EXPECT_EQ(Load("pic/../x.png", E_FAIL).Get(), nullptr);
    EXPECT_EQ(Texts(boxes), (std::vector<std::string>{"ファイルがオープンできません (pic/e.pgx)",
                                                      "ファイルがオープンできません (pic/f)",
                                                      "ファイルがオープンできません (pic/../x)"}));
}

TEST_F(BgMng, UnknownOrMissingExtensionFailsWithoutABox) {
    PutFake("pic/noext", 'P');
    PutFake("pic/a.gif", 'P');
    plat::ScopedRecordingSink boxes;
    EXPECT_EQ(Load("pic/noext", E_FAIL).Get(), nullptr);
    EXPECT_EQ(Load("pic/a.gif", E_FAIL).Get(), nullptr);
    // The dot in pic.d belongs to the folder, so this name still has no extension.
    EXPECT_EQ(Load("pic.d/noext", E_FAIL).Get(), nullptr);
    EXPECT_TRUE(boxes.sink().shown.empty());
}

TEST_F(BgMng, BadFilesAreReportedAndNotCached) {
    // A file the PGX probe rejects and a file cut three bytes short fail at different stages,
    // CanLoad and Load, each with its own box.
    Put("pic/a.pgx", {'n', 'o', 't', ' ', 'P', 'G', 'X'});
    Bytes cut = PgxOf(8, 8);
    cut.resize(cut.size() - 3);
    Put("pic/b.pgx", cut);
    plat::ScopedRecordingSink boxes;
    EXPECT_EQ(Load("pic/a.pgx", E_FAIL).Get(), nullptr);
    EXPECT_EQ(Load("pic/b.pgx", E_FAIL).Get(), nullptr);
    EXPECT_EQ(Texts(boxes), (std::vector<std::string>{"ファイルが異常です CanLoad (80004005)",
                                                      "ロード失敗 Load (80004005)"}));
    // Failed loads leave nothing in the cache, so the repaired b.pgx below loads on the next
    // request.
    EXPECT_FALSE(Cached("pic/a.pgx"));
    // Tried again on the next request.
    Put("pic/b.pgx", PgxOf(8, 8));
    EXPECT_TRUE(Load("pic/b.pgx").Get());
}

TEST_F(BgMng, SecondLoadAnswersTheCachedObjectAndTheLimitDropsUnheldOnes) {
    Put("pic/a.pgx", PgxOf(10, 10));
    Put("pic/b.pgx", PgxOf(10, 10));
    ref_ptr<IGBg> first = Load("pic/a.pgx");
    // A second load of the same name returns the cached object itself.
    ref_ptr<IGBg> second = Load("pic/a.pgx");
    ASSERT_TRUE(first.Get());
    EXPECT_EQ(first.Get(), second.Get());
    // Both references are dropped so the cache entry is unheld and can be trimmed.
    first.Release();
    second.Release();

    // Each 10 × 10 picture costs 400: a limit of 400 keeps only the newer one.
    mng->SetCacheLimit(400);
    // b is loaded last, so with room for only one 400-cost picture, TrimCache drops the unheld a.
    Load("pic/b.pgx");
    mng->TrimCache();
    EXPECT_FALSE(Cached("pic/a.pgx"));
    EXPECT_TRUE(Cached("pic/b.pgx"));
    // At a limit of 800 both pictures fit, so reloading a and trimming keeps both.
    mng->SetCacheLimit(800);
    Load("pic/a.pgx");
    mng->TrimCache();
    EXPECT_TRUE(Cached("pic/a.pgx") && Cached("pic/b.pgx"));

    // ClearCache empties the cache but keeps the limit of 800, so a lone reload survives the trim.
    mng->ClearCache();
    EXPECT_FALSE(Cached("pic/a.pgx") || Cached("pic/b.pgx"));
    Load("pic/a.pgx");
    mng->TrimCache();
    EXPECT_TRUE(Cached("pic/a.pgx")) << "clearing keeps the limit";
}

TEST_F(BgMng, SharesThePublishedCacheWithItsLimit) {
    ref_ptr<IGIfCache1> cache;
    // The cache is published through the interface registry, and its starting limit is 10 000 000.
    ASSERT_EQ(GearGetInterfaceMng()->GetInstance(IID_IGIfCache1, cache.ReceiveUnknown()), S_OK);
    EXPECT_EQ(cache->GetCostLimit(), 10'000'000u);
    cache->SetCostLimit(5);
    // Creating another manager puts the shared limit back to 10 000 000, overriding the 5 set just
    // before.
    ref_ptr<IGBgMng> other = Make<IGBgMng>(CLSID_GearBgMng);
    EXPECT_EQ(cache->GetCostLimit(), 10'000'000u);
    ref_ptr<IGBg> image = MakeBg(2, 2, false);
    // A picture added through one manager is found by the other, because both use the one
    // published cache; an absent key fails.
    ASSERT_EQ(other->AddCache("shared", image.Get(), 0), S_OK);
    IGBg* raw = nullptr;
    ASSERT_EQ(mng->FindCache("shared", &raw), S_OK);
    EXPECT_EQ(Adopt(raw).Get(), image.Get());
    EXPECT_EQ(mng->FindCache("absent", &raw), E_FAIL);
}

TEST_F(BgMng, BasePathGoesInFrontAndNullEmptiesIt) {
    Put("pic/a.pgx", PgxOf(2, 2));
    // A null base path becomes the empty string, so pic/a.pgx no longer reaches the temp folder
    // and the load fails.
    ASSERT_EQ(mng->SetBasePath(nullptr), S_OK);
    EXPECT_EQ(static_cast<GearBgMng*>(mng.Get())->BasePath(), "");
    plat::ScopedRecordingSink boxes;
    EXPECT_EQ(Load("pic/a.pgx", E_FAIL).Get(), nullptr);
    // With the base set to the pic folder itself, the bare name a.pgx finds the same file.
    mng->SetBasePath((root / "pic/").string().c_str());
    EXPECT_TRUE(Load("a.pgx").Get());
}

TEST_F(BgMng, LoadsByNameFromInsideAnArchive) {
    const Bytes pgx = PgxOf(6, 2);
    ref_ptr<IGStream> bytes(new GearMemStream());
    ref_ptr<GearArchive2> writer(new GearArchive2());
    ASSERT_EQ(writer->Create(bytes.Get()), S_OK);
    // The archive is written into a memory stream and stored as pic.dat; a name that runs through
    // pic.dat then reads the entry ev/a.pgx inside it.
    ASSERT_EQ(writer->AddData("ev/a.pgx", pgx.data(), uint32_t(pgx.size())), S_OK);
    ASSERT_EQ(writer->Finish(), S_OK);
    Put("pic.dat", Contents(bytes.Get()));
    ref_ptr<IGBg> image = Load("pic.dat/ev/a.pgx");
    ASSERT_TRUE(image.Get());
    EXPECT_EQ(image->GetSize()->cx, 6);
}

TEST_F(BgMng, StreamsProbeEveryLoader) {
    const Bytes pgx = PgxOf(3, 3);
    plat::ScopedRecordingSink boxes;
    ref_ptr<IGStream> in = StreamOf(pgx);
    IGBg* raw = nullptr;
    // LoadStream chooses a loader by the stream's content and caches the result under the given
    // key.
    ASSERT_EQ(mng->LoadStream(in.Get(), &raw, "key", 0), S_OK);
    ref_ptr<IGBg> first = Adopt(raw);
    raw = nullptr;
    ref_ptr<IGStream> other = StreamOf({'F', 'A', 'K', 'E', 'P'});
    // The same key returns the cached PGX picture, even though this stream holds a fake PNG.
    ASSERT_EQ(mng->LoadStream(other.Get(), &raw, "key", 0), S_OK);
    EXPECT_EQ(Adopt(raw).Get(), first.Get()) << "a cache hit hands out the cached picture";

    raw = nullptr;
    // Under a new key, probing finds the fake PNG loader, which gives the pixel 'P'.
    ASSERT_EQ(mng->LoadStream(other.Get(), &raw, "other", 0), S_OK);
    EXPECT_EQ(Adopt(raw)->GetBits()[0], uint32_t('P'));

    ref_ptr<IGStream> unknown = StreamOf({'?', '?', '?', '?', '?'});
    raw = nullptr;
    // No loader accepts this stream, so both LoadStream and LoadProbe fail and raw stays null.
    EXPECT_EQ(mng->LoadStream(unknown.Get(), &raw, "none", 0), E_FAIL);
    EXPECT_EQ(mng->LoadProbe(unknown.Get(), &raw), E_FAIL);
    EXPECT_EQ(raw, nullptr);

    ref_ptr<IGStream> again = StreamOf(pgx);
    // LoadProbe loads without consulting the cache, so it returns a new picture.
    ASSERT_EQ(mng->LoadProbe(again.Get(), &raw), S_OK);
    ref_ptr<IGBg> probed = Adopt(raw);
    EXPECT_NE(probed.Get(), first.Get()) << "probing bypasses the cache";
    EXPECT_TRUE(boxes.sink().shown.empty());

    Put("pic/file.any", pgx);
    raw = nullptr;
    // LoadFile resolves the name under the base path and probes the content, so the unknown
    // extension .any still loads; a missing file fails, and nothing is cached.
    EXPECT_EQ(mng->LoadFile("pic/missing.any", &raw), E_FAIL);
    ASSERT_EQ(mng->LoadFile("pic/file.any", &raw), S_OK);
    EXPECT_EQ(Adopt(raw)->GetSize()->cx, 3);
    EXPECT_FALSE(Cached("pic/file.any"));
}

TEST(PathSplit, SplitsAsThePlatformSplitterDoes) {
    struct Case {
        const char* path;
        GearPathParts parts;
    } cases[] = {
        {"pic/a.pgx", {"", "pic/", "a", ".pgx"}},
        {"a.pgx.bmp", {"", "", "a.pgx", ".bmp"}},
        {"C:\\x\\y.z\\b", {"C:", "\\x\\y.z\\", "b", ""}},
        {"dir.d/noext", {"", "dir.d/", "noext", ""}},
        // The trail byte of this character reads as a backslash.
        {"\x95\x5C.png", {"", "", "\x95\x5C", ".png"}},
    };
    for (const Case& c : cases) {
        // Splits a path into drive, folder with its trailing separator, file stem, and extension
        // with its dot; only the last dot in the last component starts the extension.
        GearPathParts p = GearSplitPath(c.path);
        EXPECT_EQ(p.drive, c.parts.drive) << c.path;
        EXPECT_EQ(p.folder, c.parts.folder) << c.path;
        EXPECT_EQ(p.file, c.parts.file) << c.path;
        EXPECT_EQ(p.extension, c.parts.extension) << c.path;
    }
}

}  // namespace
