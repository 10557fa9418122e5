// A frame of the stage with four standing characters (160 x 320, made by stx-tool's
// library), one of them blinking and one bobbing on a move, on the frame clock stepped
// 16 ms a frame: stepped and drawn through the dirty areas. Prints its time per frame
// as a multiple of a memcpy of the frame, timed in this process.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame_yardstick.h"
#include "pgx_file.h"
#include "engine/classes/class_table.h"
#include "engine/codec/bg_codec.h"
#include "engine/config/cdb_node.h"
#include "engine/image/bg_mng.h"
#include "engine/job/root_job.h"
#include "engine/registry/counter.h"
#include "engine/registry/interface_mng.h"
#include "engine/stage/stand_mng.h"
#include "engine/stage/stx_sprite.h"
#include "engine/stream/mem_stream.h"
#include "platform/clock.h"
#include "tools/stx_tool/stx_writer.h"

namespace {

namespace fs = std::filesystem;

// Writes a w by h picture in the given colour (its alpha byte is dropped) to a .pgx file at path,
// relative to the current directory.
void WritePgx(const std::string& path, int w, int h, uint32_t argb) {
    ref_ptr<IGBg> bg = NewBenchPicture(w, h);
    // A soft left and right edge, so the body blends where it meets the stage.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // edge counts columns to the nearer side: x = 3 in a 160-wide body gives 3, so alpha
            // 96, while columns 8 to 151 stay opaque.
            const int edge = std::min(x, w - 1 - x);
            bg->GetBits()[y * w + x] = (edge < 8 ? uint32_t(edge * 32) << 24 : 0xFF000000u) | (argb & 0xFFFFFF);
        }
    SavePgx(path, bg.Get());
}

// Builds the stage once, with four standing characters and their files in a folder of its own;
// each Frame call then steps the clock and the counter before drawing.
struct Stage {
    // The process id in the folder name keeps two runs at once from sharing files.
    Stage() : folder(fs::temp_directory_path() / ("bench_stand_" + std::to_string(::getpid()))) {
        GearSetClassRegistrar(GearRegisterFactories);
        GearCreateInterfaceMng();
        IGInterfaceMng* mng = GearGetInterfaceMng();
        counter = ref_ptr<IGCounter>(new GearCounter());
        // The counter is reset and read once before it is registered, so every frame measures time
        // from the virtual clock's zero.
        counter->Reset(0);
        counter->Update();
        mng->SetInstance(IID_IGCounter, counter.Get());
        mng->CreateInstance(CLSID_GearBgMng, images.ReceiveUnknown());
        mng->SetInstance(IID_IGBgMng, images.Get());
        root = ref_ptr<GearRootJob>(new GearRootJob());
        root->CreateDrawTarget(SIZE{800, 600});

        fs::create_directories(folder);
        // From here, every relative name (the pictures, c.txt, c.stx) resolves inside the folder.
        fs::current_path(folder);
        WritePgx("body.pgx", 160, 320, 0xFF3050C0);
        const uint32_t eyes[3] = {0xFF202020, 0xFF806050, 0xFFC03030};
        for (int i = 0; i < 3; ++i) WritePgx("eyes" + std::to_string(i) + ".pgx", 60, 16, eyes[i]);
        // Face 0 lists the three eye layers and face 1 only e0, which is what lets the first
        // character blink and not the others.
        std::ofstream("c.txt") << "canvas 0 0 160 320\nlayer body body.pgx 0 0 160 320\n"
                                  "layer e0 eyes0.pgx 50 50 110 66 option=eye\nlayer e1 eyes1.pgx 50 50 110 66\n"
                                  "layer e2 eyes2.pgx 50 50 110 66\ncloth 0 dress body\n"
                                  "face 0 0 e0 e1 e2\nface 1 0 e0\n";
        std::string error;
        MakeStxFile("c.txt", "c.stx", &error);

        stage = ref_ptr<GearSprite>(new GearSprite());
        root->AddChild(stage.Get(), 0);
        stands = ref_ptr<GearStandMng>(new GearStandMng(nullptr));
        stage->AddChild(stands.Get(), 0);
        ref_ptr<GearStxFile> file(new GearStxFile());
        file->Open("c.stx");
        ref_ptr<IGCDBNode> page(new GearCDBNode());
        stands->SetMode("scene");
        for (int slot = 0; slot < 4; ++slot) {
            ref_ptr<GearStxSprite> sprite(new GearStxSprite());
            sprite->SetFile(file.Get());
            sprite->Build("dress", slot == 0 ? 0 : 1, 0, 0);  // only the first one blinks
            IGCDBNode* stand = page->CreateNode(("plane/stand/" + std::to_string(slot)).c_str());
            stand->CreateString("name")->SetValue(("c" + std::to_string(slot)).c_str());
            IGCDBDataLongArray* pos = stand->CreateLongArray("plane_info/pos");
            // Index 0 of pos gets 320 and index 1 gets 0, for every slot alike.
            pos->SetValue(320, 0);
            pos->SetValue(0, 1);
            stands->SetStand(sprite.Get(), slot, 0, stand);
            stands->Mark(("c" + std::to_string(slot)).c_str());
            sprites.push_back(sprite);
        }
        // Two frames after arranging settle the first draws, so the timed frames start from a
        // drawn stage.
        stands->CollectLeaving();
        stands->Arrange();
        Frame();
        Frame();
        stands->ResetMode();
    }
    ~Stage() {
        // Leaves the folder before removing it; the error_code form of remove_all reports failure
        // there without throwing from the destructor.
        fs::current_path(fs::temp_directory_path());
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    void Frame() {
        clock.clock().Advance(16);
        counter->Update();
        // A new bob is queued for c3 whenever the last one has ended, so the moving character
        // keeps moving over any number of timed frames.
        if (!stands->IsMoving()) stands->AddMove("c3", "199,0|199,-40|199,0", "600", 2, 0);
        root->RunFrame();
    }

    // Declared first, so the clock exists before the constructor's calls to Frame advance it, and
    // is destroyed last.
    plat::ScopedVirtualClock clock{0};
    fs::path folder;
    ref_ptr<IGCounter> counter;
    ref_ptr<IGBgMng> images;
    ref_ptr<GearRootJob> root;
    ref_ptr<GearSprite> stage;
    ref_ptr<GearStandMng> stands;
    std::vector<ref_ptr<GearStxSprite>> sprites;
};

// Built on first call and shared by every run of the benchmark.
Stage& S() {
    static Stage stage;
    return stage;
}

void BM_FourStandingCharacters(benchmark::State& state) {
    Stage& s = S();
    // Called before the start time is taken, so whatever its first call does is not counted in
    // perFrame.
    FrameMemcpySeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) s.Frame();
    const double perFrame =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["frame/memcpy"] = perFrame / FrameMemcpySeconds();
}
BENCHMARK(BM_FourStandingCharacters);

}  // namespace
