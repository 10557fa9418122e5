/*
 * Tests the STX maker and lister end to end. Each test writes PNG, PGX or text files into a
 * temporary folder, runs MakeStxFile on a description, and then either opens the resulting out.stx
 * as an engine archive to read its "info" tree and pictures, or checks the returned error text.
 * Make always rewrites d.txt before building, and Open copies the whole output into a memory
 * stream before the archive opens it. The cases cover the written tree, unchanged PGX storage,
 * line-numbered errors that leave no output, judging large layer files by their headers, and
 * keeping an older output whole after a failed make.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/archive/i_archive.h"
#include "engine/codec/bg_codec.h"
#include "engine/config/i_cdb_node.h"
#include "engine/stream/mem_stream.h"
#include "tests/support/files.h"
#include "tests/support/png_writer.h"
#include "tests/support/registry_scope.h"
#include "tools/stx_tool/stx_listing.h"
#include "tools/stx_tool/stx_writer.h"

namespace {

namespace fs = std::filesystem;

// Every helper works in the one folder dir, and d.txt is written there too, so descriptions can
// name layer files by paths relative to dir, such as pics/open.png.
class StxTool : public gear_test::RegistryTest {
protected:
    // A w × h PNG of one colour (R, G, B, A).
    void Png(const char* name, int w, int h, uint32_t rgba) {
        // Pixels are stored as R, G, B, A bytes taken from the top byte of the packed word down,
        // so 0x0000FF40 gives 00 00 FF 40 for every pixel.
        std::vector<uint8_t> px;
        for (int i = 0; i < w * h; ++i)
            px.insert(px.end(), {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)});
        // ASSERT inside a void helper only returns from Png; the failure is recorded, but the
        // calling test goes on.
        ASSERT_TRUE(gear_test::WritePng((dir / name).string(), px.data(), w, h));
    }
    // The temporary stream truncates the file and is closed at the end of the statement, so the
    // text is on disk before Make reads it.
    void Text(const char* name, const std::string& text) { std::ofstream(dir / name) << text; }
    // Returns the maker's error text; the tests treat an empty string as a successful make.
    std::string Make(const std::string& description) {
        Text("d.txt", description);
        std::string error;
        MakeStxFile((dir / "d.txt").string(), (dir / "out.stx").string(), &error);
        return error;
    }
    // EXPECT rather than ASSERT is used here because an ASSERT cannot stand in a function that
    // returns a value; after a failure the archive may be unusable and later calls will fail
    // loudly.
    ref_ptr<IGArchive> Open() {
        std::ifstream in(dir / "out.stx", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ref_ptr<IGArchive> a;
        EXPECT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearArchive2, a.ReceiveUnknown()), S_OK);
        ref_ptr<IGStream> s(new GearMemStream());  // the archive reads it later: a copy, not a view
        s->Write(bytes.data(), uint32_t(bytes.size()));
        // Rewinds after the write so that the archive reads from the first byte.
        s->Seek(0);
        EXPECT_EQ(a->Open(s.Get()), S_OK);
        return a;
    }

    gear_test::TempFolder dir;
};

// Uses each statement once: a comment line, the canvas, three layers with one option, a cloth and
// a face for base 0, and a set rectangle, which is read back under LayerInfo/%set.
constexpr char kGood[] =
    "# a girl\n"
    "canvas 0 0 40 60\n"
    "\n"
    "layer body body.png 0 0 40 60\n"
    "layer eyes_open pics/open.png 10 8 20 12 option=eye\n"
    "layer eyes_shut pics/shut.png 10 8 20 12\n"
    "cloth 0 school body\n"
    "face 1 0 eyes_open eyes_shut\n"
    "set 0 0 30 50\n";

TEST_F(StxTool, WritesTreeAndPicturesTheReaderExpects) {
    fs::create_directory(dir / "pics");
    Png("body.png", 40, 60, 0xFF000080);
    // Rectangles are L T R B, so 10 8 20 12 is 10 wide and 4 high, the size of these pictures;
    // body's 0 0 40 60 matches its 40 x 60 PNG.
    Png("pics/open.png", 10, 4, 0x00FF00FF);
    Png("pics/shut.png", 10, 4, 0x0000FF40);
    ASSERT_EQ(Make(kGood), "");

    ref_ptr<IGArchive> a = Open();
    ref_ptr<IGStream> info;
    ASSERT_EQ(a->OpenStream("info", reinterpret_cast<IGStream**>(info.Receive())), S_OK);
    ref_ptr<IGCDBNode> tree;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearCDBNode, tree.ReceiveUnknown()), S_OK);
    ASSERT_GT(tree->Load(info.Get()), 0);
    // A missing path gives an empty vector, so the comparison fails with a readable message
    // instead of dereferencing null.
    auto rect = [&](const char* path) {
        auto* r = static_cast<IGCDBDataLongArray*>(tree->FindData(path));
        return r ? std::vector<int>{r->GetValue(0), r->GetValue(1), r->GetValue(2), r->GetValue(3)} : std::vector<int>{};
    };
    EXPECT_EQ(rect("StxInfo/rect"), (std::vector<int>{0, 0, 40, 60}));
    EXPECT_EQ(rect("LayerInfo/%set/0/rect"), (std::vector<int>{0, 0, 30, 50}));
    EXPECT_EQ(rect("LayerInfo/eyes_shut/0/rect"), (std::vector<int>{10, 8, 20, 12}));
    // The stored picture is named after the layer, not after the source file: pics/open.png
    // becomes eyes_open.pgx.
    EXPECT_STREQ(tree->FindString("LayerInfo/eyes_open/0/filename")->GetValue(), "eyes_open.pgx");
    EXPECT_STREQ(tree->FindString("LayerInfo/eyes_open/0/option")->GetValue(), "eye");
    EXPECT_EQ(tree->FindString("LayerInfo/eyes_shut/0/option"), nullptr);
    // "face 1 0 eyes_open eyes_shut" puts base 0 under StxInfo/face/1 and the two layer names, in
    // their written order, under StxInfo/base/0/face/1.
    EXPECT_EQ(tree->FindLong("StxInfo/face/1")->GetValue(), 0);
    auto* cloth = static_cast<IGCDBDataStringArray*>(tree->FindData("StxInfo/base/0/cloth/school"));
    ASSERT_TRUE(cloth);
    EXPECT_STREQ(cloth->GetValue(0), "body");
    auto* face = static_cast<IGCDBDataStringArray*>(tree->FindData("StxInfo/base/0/face/1"));
    ASSERT_TRUE(face);
    ASSERT_EQ(face->GetCount(), 2);
    EXPECT_STREQ(face->GetValue(1), "eyes_shut");

    // The PNG arrives as a PGX with its colour and alpha.
    ref_ptr<IGStream> pic;
    ASSERT_EQ(a->OpenStream("eyes_shut.pgx", reinterpret_cast<IGStream**>(pic.Receive())), S_OK);
    ref_ptr<IGBgLoader> pgx;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearPGXLoader, pgx.ReceiveUnknown()), S_OK);
    ref_ptr<IGBg> bg;
    ASSERT_EQ(pgx->Load(pic.Get(), reinterpret_cast<IGBg**>(bg.Receive()), false), S_OK);
    EXPECT_TRUE(bg->HasAlpha());
    // The PNG colour 0x0000FF40 comes back as 0x400000FF: the alpha 0x40 moves to the top byte,
    // and R, G, B follow it.
    EXPECT_EQ(bg->GetBitsConst()[0], 0x400000FFu);

    std::ostringstream listing;
    std::string error;
    // The listing repeats the canvas and gives each layer its rectangle, the stored picture's name
    // and size, whether it has alpha, and its option.
    ASSERT_TRUE(ListStxFile((dir / "out.stx").string(), listing, &error)) << error;
    EXPECT_NE(listing.str().find("canvas 0 0 40 60"), std::string::npos) << listing.str();
    EXPECT_NE(listing.str().find("layer eyes_open rect 10 8 20 12 picture eyes_open.pgx 10x4 alpha option=eye"),
              std::string::npos)
        << listing.str();
}

// A PGX taken from a first make is fed back in as a layer file, and the second archive must hold
// the very same bytes.
TEST_F(StxTool, StoresAPgxAsItIs) {
    Png("body.png", 4, 4, 0x102030FF);
    ASSERT_EQ(Make("canvas 0 0 4 4\nlayer b body.png 0 0 4 4\ncloth 0 c b\nface 0 0 b\n"), "");
    ref_ptr<IGStream> made;
    ASSERT_EQ(Open()->OpenStream("b.pgx", reinterpret_cast<IGStream**>(made.Receive())), S_OK);
    std::vector<char> pgx(made->GetSize());
    made->Read(pgx.data(), uint32_t(pgx.size()));
    std::ofstream(dir / "body.pgx", std::ios::binary).write(pgx.data(), long(pgx.size()));

    ASSERT_EQ(Make("canvas 0 0 4 4\nlayer b body.pgx 0 0 4 4\ncloth 0 c b\nface 0 0 b\n"), "");
    ref_ptr<IGStream> again;
    ASSERT_EQ(Open()->OpenStream("b.pgx", reinterpret_cast<IGStream**>(again.Receive())), S_OK);
    std::vector<char> stored(again->GetSize());
    again->Read(stored.data(), uint32_t(stored.size()));
    EXPECT_EQ(stored, pgx);
}

TEST_F(StxTool, BadDescriptionsNameTheirLineAndWriteNothing) {
    Png("b.png", 4, 4, 0xFFFFFFFF);
    Text("junk.png", "not a picture");
    fs::create_directory(dir / "folder");
    // Reading this link would never reach an end, so the expected refusal shows that the file type
    // is checked first.
    fs::create_symlink("/dev/zero", dir / "zero");  // endless
    // Opening a FIFO for reading blocks until a writer appears, so the maker has to refuse it
    // without opening it, or the test would hang.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);  // no writer: opening it waits
    const std::string head = "canvas 0 0 4 4\nlayer b b.png 0 0 4 4\n";
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {head + "cloth 0 c b\nface 0 0 b\nwave 1\n", "line 5: unknown statement \"wave\""},
        {head + "cloth 0 c x\nface 0 0 b\n", "line 3: unknown layer x"},
        {head + "cloth 0 c b\nface 0 0 b y\n", "line 4: unknown layer y"},
        {head + "cloth 0 c b\nface 0 1 b\n", "line 4: base 1 has no cloth line"},
        {head + "cloth 0 c b\nface x 0 b\n", "line 4: N is not a whole number: x"},
        {head + "cloth 0 c b\nface 0 0\n", "line 4: expected: face N BASE LAYER"},
        {"canvas 0 0 4\n", "line 1: expected: canvas L T R B"},
        {"canvas 0 0 4 4 # note\n", "line 1: expected: canvas L T R B"},
        {"canvas 0 0 0 4\n", "line 1: the canvas is empty"},
        {head + "layer B b.png 0 0 4 4\n", "line 3: layer B is described twice"},
        {head + "layer c b.png 0 0 4 4 eye\n", "line 3: expected option=TEXT"},
        {head + "layer a/b b.png 0 0 4 4\n", "line 3: bad layer name a/b"},
        {head + "layer m missing.png 0 0 4 4\ncloth 0 c b\nface 0 0 b\n", "line 3: cannot read missing.png"},
        {head + "layer j junk.png 0 0 4 4\ncloth 0 c b\nface 0 0 b\n", "line 3: junk.png is neither PNG nor PGX"},
        {head + "layer s b.png 0 0 5 4\ncloth 0 c b\nface 0 0 b\n",
         "line 3: b.png is 4x4 but the layer's rectangle is 5x4"},
        {"layer b b.png 0 0 4 4\ncloth 0 c b\nface 0 0 b\n", "no canvas line"},
        {head + "face 0 0 b\n", "line 3: base 0 has no cloth line"},
        {head + "layer w b.png -2147483648 0 2147483647 4\n",
         "line 3: the rectangle -2147483648 0 2147483647 4 is too large"},
        {"canvas 0 -2147483648 4 2147483647\n", "line 1: the rectangle 0 -2147483648 4 2147483647 is too large"},
        {head + "layer f folder 0 0 4 4\ncloth 0 c b\nface 0 0 b\n", "line 3: cannot read folder: it is a folder"},
        {head + "layer z zero 0 0 4 4\ncloth 0 c b\nface 0 0 b\n", "line 3: cannot read zero: it is not a regular file"},
        {head + "layer p pipe 0 0 4 4\ncloth 0 c b\nface 0 0 b\n", "line 3: cannot read pipe: it is not a regular file"},
    };
    // Line numbers in the expected errors count the head's two lines; "B" clashing with "b" shows
    // that layer names are compared without regard to case, and the two large rectangles overflow
    // a 32-bit width or height.
    for (const Case& c : cases) {
        // The stale output is removed first, so the exists check sees only what this case
        // produced.
        fs::remove(dir / "out.stx");
        const std::string error = Make(c.text);
        EXPECT_NE(error.find(c.error), std::string::npos) << "got \"" << error << "\" for\n" << c.text;
        EXPECT_FALSE(fs::exists(dir / "out.stx")) << c.text;
    }
}

// Bytes this process has read through read calls so far; -1 where the system does not say.
long long BytesRead() {
    // rchar in /proc/self/io counts the bytes passed through read calls, whether or not they
    // reached the disk. Returns -1 when the file cannot be opened or has no rchar line.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

TEST_F(StxTool, ALayerFileIsJudgedByItsHeaderBeforeItIsRead) {
    if (BytesRead() < 0) GTEST_SKIP() << "the system does not count the bytes read";
    // Each file is grown to 64 MiB, so reading any of them whole would go far past the 1 MiB
    // allowed below.
    constexpr uintmax_t kLarge = uintmax_t{64} << 20;  // holes: no disk is used
    Png("padded.png", 4, 4, 0xFFFFFFFF);
    fs::resize_file(dir / "padded.png", kLarge);
    Text("junk", "");
    fs::resize_file(dir / "junk", kLarge);
    // A 32-byte PGX header with width 9 at byte 8 and height 3 at byte 12; the rest of the file is
    // zeros.
    std::string pgx(32, '\0');
    pgx.replace(0, 4, std::string("PGX\0", 4));
    pgx[8] = 9;   // 9 x 3
    pgx[12] = 3;
    Text("wide.pgx", pgx);
    fs::resize_file(dir / "wide.pgx", kLarge);
    const std::string head = "canvas 0 0 4 4\n";
    const std::pair<std::string, std::string> cases[] = {
        {"layer x junk 0 0 4 4\n", "line 2: junk is neither PNG nor PGX"},
        {"layer x padded.png 0 0 5 4\n", "line 2: padded.png is 4x4 but the layer's rectangle is 5x4"},
        {"layer x wide.pgx 0 0 4 4\n", "line 2: wide.pgx is 9x3 but the layer's rectangle is 4x4"},
    };
    for (const auto& [layer, error] : cases) {
        const long long before = BytesRead();
        const std::string got = Make(head + layer + "cloth 0 c x\nface 0 0 x\n");
        EXPECT_NE(got.find(error), std::string::npos) << "got \"" << got << "\" for " << layer;
        // The 1 MiB margin also covers reading d.txt and anything else the make reads.
        EXPECT_LT(BytesRead() - before, 1 << 20) << layer;
    }
}

TEST_F(StxTool, AFailedMakeLeavesTheOldFileWhole) {
    Png("b.png", 4, 4, 0xFFFFFFFF);
    ASSERT_EQ(Make("canvas 0 0 4 4\nlayer b b.png 0 0 4 4\ncloth 0 c b\nface 0 0 b\n"), "");
    const auto before = fs::file_size(dir / "out.stx");
    EXPECT_NE(Make("canvas 0 0 4 4\nlayer b gone.png 0 0 4 4\ncloth 0 c b\nface 0 0 b\n"), "");
    EXPECT_EQ(fs::file_size(dir / "out.stx"), before);
    // The three entries are b.png, d.txt and out.stx.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);  // no temporary left
}

}  // namespace
