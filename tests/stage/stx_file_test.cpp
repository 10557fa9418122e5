/*
 * Tests the standing-picture file reader against files built in a temporary folder from the drawn
 * face character. Open reads an archive and its description tree. GetData then turns a costume and
 * face number into a layer set: a canvas, the body picture and rectangle, and either face patches
 * or, with one frame or when flattening, the first frame merged into a copy of the body. The image
 * manager is made and published before each test and unpublished after, since the reader loads
 * pictures through it. Later tests rewrite a made file's description tree to feed the reader sizes
 * and counts it must refuse, and a recording sink counts the message boxes shown.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "engine/archive/i_archive.h"
#include "engine/base/diagnostics.h"
#include "engine/stage/stx_file.h"
#include "engine/stream/mem_stream.h"
#include "platform/message_box.h"
#include "platform/file.h"
#include "tests/stage/stx_fixture.h"
#include "tests/support/registry_scope.h"

namespace {

using stx_test::kBody;
using stx_test::kFrames;

class StxFile : public gear_test::RegistryTest {
protected:
    void SetUp() override {
        // Published under IID_IGBgMng so the reader's picture loading and the cache lookup below
        // go through this instance.
        ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearBgMng, images.ReceiveUnknown()), S_OK);
        GearGetInterfaceMng()->SetInstance(IID_IGBgMng, images.Get());
        stx_test::DrawFaceCharacter(dir.path());
    }
    void TearDown() override { GearGetInterfaceMng()->SetInstance(IID_IGBgMng, nullptr); }

    ref_ptr<GearStxFile> Open(int frames, const std::string& option = "") {
        stx_test::MakeStx(dir.path(), "chara", stx_test::FaceDescription(frames, option));
        ref_ptr<GearStxFile> file(new GearStxFile());
        EXPECT_EQ(file->Open("chara.stx"), S_OK);
        return file;
    }
    // Reads one 32-bit pixel: the pitch is in bytes, so a row holds pitch / 4 pixels.
    static uint32_t At(IGBg* bg, int x, int y) { return bg->GetBitsConst()[y * bg->GetPitch() / 4 + x]; }

    gear_test::TempFolder dir;
    gear_test::ScopedCurrentFolder here{dir.path()};
    ref_ptr<IGBgMng> images;
};

TEST_F(StxFile, OneFaceLayerIsMergedIntoAPrivateCopyOfTheBody) {
    ref_ptr<GearStxFile> file = Open(1);
    // Two rounds: the second GetData must merge onto the cached body again, so a merge drawn into
    // the cache itself would show up at (8, 8).
    for (int round = 0; round < 2; ++round) {
        StxLayerSet set;
        ASSERT_EQ(file->GetData("school", 0, &set, false), S_OK);
        EXPECT_TRUE(set.faces.empty());
        EXPECT_EQ(set.canvas, (RECT{0, 0, 40, 60}));
        EXPECT_EQ(set.base_rect, (RECT{10, 20, 30, 60}));
        ASSERT_TRUE(set.base);
        // The body sits at (10, 20) on the canvas and the frames at (17, 28), so a frame's (0, 0)
        // falls on body pixel (7, 8). That pixel is transparent in the frame and keeps the body
        // colour, while (8, 8) takes frame 0's colour.
        EXPECT_EQ(At(set.base.Get(), 0, 0), kBody);
        EXPECT_EQ(At(set.base.Get(), 7, 8), kBody) << "the frame's transparent pixel";
        EXPECT_EQ(At(set.base.Get(), 8, 8), kFrames[0]);
        // The cached body is never drawn on, so the next call merges onto a clean one.
        ref_ptr<IGBg> cached;
        ASSERT_EQ(images->FindCache("[chara.stx:body]", reinterpret_cast<IGBg**>(cached.Receive())), S_OK);
        EXPECT_NE(cached.Get(), set.base.Get());
        EXPECT_EQ(At(cached.Get(), 8, 8), kBody);
    }
}

TEST_F(StxFile, SeveralFaceLayersBecomePatchesOverTheBody) {
    for (int frames : {2, 3}) {
        ref_ptr<GearStxFile> file = Open(frames, "eye");
        StxLayerSet set;
        ASSERT_EQ(file->GetData("school", 0, &set, false), S_OK);
        EXPECT_EQ(set.option, "eye");
        ASSERT_EQ(set.faces.size(), size_t(frames));
        for (int i = 0; i < frames; ++i) {
            IGBg* patch = set.faces[size_t(i)].picture.Get();
            ASSERT_TRUE(patch);
            // Each patch is the 6 × 4 frame rectangle with the body beneath it: its (0, 0) shows
            // the body through the frame's transparent pixel, and (5, 3) shows the frame colour.
            EXPECT_EQ(set.faces[size_t(i)].rect, (RECT{17, 28, 23, 32}));
            EXPECT_EQ(patch->GetSize()->cx, 6);
            EXPECT_EQ(patch->GetSize()->cy, 4);
            EXPECT_EQ(At(patch, 0, 0), kBody) << "the body shows through frame " << i;
            EXPECT_EQ(At(patch, 5, 3), kFrames[i]);
        }
        // Flattened, the first frame is merged as for a single layer.
        StxLayerSet flat;
        // Passing true flattens: no patches are made, and frame 0 is merged into the base as with
        // a single frame.
        ASSERT_EQ(file->GetData("school", 0, &flat, true), S_OK);
        EXPECT_TRUE(flat.faces.empty());
        EXPECT_EQ(At(flat.base.Get(), 8, 8), kFrames[0]);
    }
}

TEST_F(StxFile, UnknownFaceOrCostumeFailsAndLeavesTheSetAlone) {
    ref_ptr<GearStxFile> file = Open(2);
    StxLayerSet set;
    set.option = "kept";
    // Face 5 and an unknown costume both fail; the set passed in keeps its option and gets no
    // base.
    EXPECT_EQ(file->GetData("school", 5, &set, false), E_FAIL);
    EXPECT_EQ(file->GetData("swimsuit", 0, &set, false), E_FAIL);
    EXPECT_EQ(set.option, "kept");
    EXPECT_FALSE(set.base);
    // In this two-frame file with no option, f0 has no option and an unknown layer name gives an
    // empty string too.
    EXPECT_EQ(file->GetOption("f0"), "");
    EXPECT_EQ(file->GetOption("nothing"), "");
}

TEST_F(StxFile, TheSetRectangleReplacesTheCanvasOnlyWhenNotEmpty) {
    const std::string base = stx_test::FaceDescription(1, "");
    // An all-zero set line leaves the canvas from the description; a non-empty one replaces it.
    for (const auto& [line, canvas] : {std::pair{std::string("set 0 0 0 0\n"), RECT{0, 0, 40, 60}},
                                       std::pair{std::string("set 5 6 35 56\n"), RECT{5, 6, 35, 56}}}) {
        stx_test::MakeStx(dir.path(), "chara", base + line);
        ref_ptr<GearStxFile> file(new GearStxFile());
        ASSERT_EQ(file->Open("chara.stx"), S_OK);
        EXPECT_EQ(file->GetCanvas(), canvas) << line;
    }
}

TEST_F(StxFile, BrokenFilesFailToOpen) {
    plat::ScopedRecordingSink boxes;
    ref_ptr<GearStxFile> held(new GearStxFile());
    GearStxFile& file = *held;
    // A failed Open still records the path it was given.
    EXPECT_EQ(file.Open("missing.stx"), E_FAIL);
    EXPECT_EQ(file.GetPath(), "missing.stx");
    EXPECT_EQ(file.Open("body.png"), E_FAIL) << "not an archive";
    EXPECT_EQ(file.Open("../x.stx"), E_FAIL) << "game-data names stay inside the data folders";
    // None of the three failures above shows a message box; only the archive without StxInfo below
    // reports one.
    EXPECT_TRUE(boxes.sink().shown.empty()) << "these fail silently";

    // An archive whose tree lacks "StxInfo" is reported.
    ref_ptr<IGArchive> archive;
    // Builds an archive by hand whose single entry is an info tree holding only Other/x, with no
    // pictures.
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearArchive2, archive.ReceiveUnknown()), S_OK);
    ref_ptr<IGStream> out(new GearMemStream());
    ref_ptr<IGCDBNode> tree;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearCDBNode, tree.ReceiveUnknown()), S_OK);
    tree->CreateLong("Other/x")->SetValue(1);
    ref_ptr<IGStream> info(new GearMemStream());
    tree->Save(info.Get());
    // Rewound so AddStream reads the saved tree from its start.
    info->Seek(0);
    ASSERT_EQ(archive->Create(out.Get()), S_OK);
    ASSERT_EQ(archive->AddStream("info", info.Get(), 0), S_OK);
    ASSERT_EQ(archive->Finish(), S_OK);
    std::vector<uint8_t> bytes(out->GetSize());
    out->Seek(0);
    out->Read(bytes.data(), uint32_t(bytes.size()));
    ASSERT_TRUE(plat::SaveFileAtomically("odd.stx", bytes.data(), bytes.size()));
    // This file opens as an archive but fails on its contents: exactly one box is shown, and
    // HasInfo stays false.
    EXPECT_EQ(file.Open("odd.stx"), E_FAIL);
    ASSERT_EQ(boxes.sink().shown.size(), 1u);
    EXPECT_EQ(boxes.sink().shown[0].text, GearSjis("stxファイルが異常です"));
    EXPECT_FALSE(file.HasInfo());
}

// The face character made by stx-tool, then its description tree edited as a hand
// (or an attacker) would, written back beside it as "edited.stx".
void WriteEdited(const std::string& made, const std::function<void(IGCDBNode*)>& edit) {
    // Reads the whole made file into memory, opens it as an archive and loads its info tree. After
    // applying the edit, it writes a new archive with the edited tree and the same picture
    // entries.
    std::ifstream file(made, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    ref_ptr<IGStream> in(new GearMemStream());
    in->Write(bytes.data(), uint32_t(bytes.size()));
    in->Seek(0);
    ref_ptr<IGArchive> source, target;
    ref_ptr<IGCDBNode> tree;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearArchive2, source.ReceiveUnknown()), S_OK);
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearArchive2, target.ReceiveUnknown()), S_OK);
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearCDBNode, tree.ReceiveUnknown()), S_OK);
    ASSERT_EQ(source->Open(in.Get()), S_OK);
    // Opens a named entry of the made archive and expects it to exist, naming it in the failure.
    auto entry = [&](const char* name) {
        ref_ptr<IGStream> stream;
        EXPECT_EQ(source->OpenStream(name, reinterpret_cast<IGStream**>(stream.Receive())), S_OK) << name;
        return stream;
    };
    ASSERT_GT(tree->Load(entry("info").Get()), 0);
    edit(tree.Get());
    ref_ptr<IGStream> info(new GearMemStream());
    tree->Save(info.Get());
    info->Seek(0);
    ref_ptr<IGStream> out(new GearMemStream());
    ASSERT_EQ(target->Create(out.Get()), S_OK);
    ASSERT_EQ(target->AddStream("info", info.Get(), 0), S_OK);
    // Only entries that opened are copied; the face character here is made with two frames, f0 and
    // f1.
    for (const char* name : {"body.pgx", "f0.pgx", "f1.pgx"})
        if (ref_ptr<IGStream> picture = entry(name)) {
            ASSERT_EQ(target->AddStream(name, picture.Get(), 0), S_OK);
        }
    ASSERT_EQ(target->Finish(), S_OK);
    std::vector<uint8_t> result(out->GetSize());
    out->Seek(0);
    out->Read(result.data(), uint32_t(result.size()));
    ASSERT_TRUE(plat::SaveFileAtomically("edited.stx", result.data(), result.size()));
}

// Writes the rectangle as a four-element long array at path, in left, top, right, bottom order.
void SetRect(IGCDBNode* tree, const char* path, RECT r) {
    IGCDBDataLongArray* a = tree->CreateLongArray(path);
    const int32_t v[4] = {r.left, r.top, r.right, r.bottom};
    for (int32_t i = 0; i < 4; ++i) a->SetValue(v[i], i);
}

TEST_F(StxFile, SizesAndCountsBeyondTheFileAreRefused) {
    plat::ScopedRecordingSink boxes;
    stx_test::MakeStx(dir.path(), "chara", stx_test::FaceDescription(2, "eye"));
    constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
    struct Case {
        const char* what;
        std::function<void(IGCDBNode*)> edit;
    };
    // Each edit leaves the file openable while face 0 of school must fail to build. On the 40 × 60
    // canvas, right 41 or bottom 61 reaches outside it, and a rectangle from INT32_MIN to
    // INT32_MAX spans past it. The last edit grows the face list to 5000 frames alternating f0 and
    // f1.
    const Case refusedFaces[] = {
        {"a frame wider than the canvas", [](IGCDBNode* t) { SetRect(t, "LayerInfo/f1/0/rect", {0, 28, 41, 32}); }},
        {"a frame taller than the canvas", [](IGCDBNode* t) { SetRect(t, "LayerInfo/f1/0/rect", {17, 0, 23, 61}); }},
        {"a frame across the whole int range", [=](IGCDBNode* t) { SetRect(t, "LayerInfo/f0/0/rect", {kMin, 0, kMax, 4}); }},
        {"more frames than the file has layers",
         [](IGCDBNode* t) {
             IGCDBDataStringArray* frames = t->CreateStringArray("StxInfo/base/0/face/0");
             for (int32_t i = 0; i < 5000; ++i) frames->SetValue(i % 2 ? "f1" : "f0", i);
         }},
    };
    for (const Case& c : refusedFaces) {
        WriteEdited("chara.stx", c.edit);
        ref_ptr<GearStxFile> file(new GearStxFile());
        ASSERT_EQ(file->Open("edited.stx"), S_OK) << c.what;
        StxLayerSet set;
        set.option = "kept";
        // A refused face fails GetData without touching the set and without a message box.
        EXPECT_EQ(file->GetData("school", 0, &set, false), E_FAIL) << c.what;
        EXPECT_EQ(set.option, "kept") << c.what;
    }
    EXPECT_TRUE(boxes.sink().shown.empty());

    // A canvas no picture could have makes the file unusable.
    for (RECT canvas : {RECT{kMin, kMin, kMax, kMax}, RECT{0, 0, 40000, 10}, RECT{0, 0, 30000, 30000}, RECT{40, 0, 0, 60}}) {
        WriteEdited("chara.stx", [&](IGCDBNode* t) { SetRect(t, "StxInfo/rect", canvas); });
        ref_ptr<GearStxFile> file(new GearStxFile());
        EXPECT_EQ(file->Open("edited.stx"), E_FAIL) << canvas.left << " " << canvas.right;
        EXPECT_FALSE(file->HasInfo());
    }
    EXPECT_EQ(boxes.sink().shown.size(), 4u);

    // A frame as large as the canvas is still a face, its patch no larger than its own
    // picture (the body beyond it shows beneath); one placed far off is drawn nowhere.
    // Frames of a canvas of 8192 x 4096 over a 6 x 4 picture cost no more than the picture.
    StxLayerSet set;
    // Pairs of canvas and frame rectangle, the frame covering the whole canvas each time: first at
    // 40 × 60, then at 8192 × 4096.
    const std::pair<RECT, RECT> wide[] = {{RECT{0, 0, 40, 60}, RECT{0, 0, 40, 60}},
                                          {RECT{0, 0, 8192, 4096}, RECT{0, 0, 8192, 4096}}};
    for (const auto& sizes : wide) {
        const RECT canvas = sizes.first, frame = sizes.second;
        WriteEdited("chara.stx", [&](IGCDBNode* t) {
            SetRect(t, "StxInfo/rect", canvas);
            SetRect(t, "LayerInfo/f0/0/rect", frame);
            SetRect(t, "LayerInfo/f1/0/rect", frame);
        });
        ref_ptr<GearStxFile> whole(new GearStxFile());
        ASSERT_EQ(whole->Open("edited.stx"), S_OK);
        // The same set is filled in each round; the two-face count shows its faces are replaced,
        // not added to.
        ASSERT_EQ(whole->GetData("school", 0, &set, false), S_OK);
        ASSERT_EQ(set.faces.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            IGBg* patch = set.faces[size_t(i)].picture.Get();
            ASSERT_TRUE(patch);
            // The patch keeps the 6 × 4 size of the frame's picture, whatever the size of the
            // rectangle.
            EXPECT_EQ(patch->GetSize()->cx, 6) << frame.right;
            EXPECT_EQ(patch->GetSize()->cy, 4) << frame.right;
            EXPECT_EQ(At(patch, 3, 2), kFrames[i]) << "the frame's picture at its top-left";
            EXPECT_EQ(set.faces[size_t(i)].rect, frame);
        }
    }
    // A frame without a picture of its own gets no patch: the body shows alone.
    WriteEdited("chara.stx", [](IGCDBNode* t) { t->RemoveData("LayerInfo/f1/0/filename"); });
    ref_ptr<GearStxFile> bare(new GearStxFile());
    ASSERT_EQ(bare->Open("edited.stx"), S_OK);
    ASSERT_EQ(bare->GetData("school", 0, &set, false), S_OK);
    ASSERT_EQ(set.faces.size(), 2u);
    EXPECT_TRUE(set.faces[0].picture);
    EXPECT_FALSE(set.faces[1].picture);
    EXPECT_EQ(set.faces[1].rect, (RECT{17, 28, 23, 32}));
    // Face 0 is reduced to f0 alone, placed at the bottom of the int range. With one frame the
    // merge path is taken, and so far off the canvas it draws nothing: no patches are made, and
    // the body at (8, 8) keeps its colour.
    WriteEdited("chara.stx", [=](IGCDBNode* t) {
        t->RemoveData("StxInfo/base/0/face/0");
        t->CreateStringArray("StxInfo/base/0/face/0")->SetValue("f0", 0);
        SetRect(t, "LayerInfo/f0/0/rect", {kMin, kMin, kMin + 6, kMin + 4});
    });
    ref_ptr<GearStxFile> far(new GearStxFile());
    ASSERT_EQ(far->Open("edited.stx"), S_OK);
    ASSERT_EQ(far->GetData("school", 0, &set, false), S_OK);
    EXPECT_TRUE(set.faces.empty());
    EXPECT_EQ(At(set.base.Get(), 8, 8), kBody);
}

}  // namespace
