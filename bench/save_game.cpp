// Saving and loading a game whose save point holds a 200-page backlog, in milliseconds,
// beside a yardstick in the same process: writing (and reading back) the same data
// tree's plain image, without packing or key-store transforms. Both must feel instant.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "engine/classes/class_table.h"
#include "engine/config/cdb_node.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "engine/stream/mem_stream.h"
#include "platform/text_encoding.h"
#include "tests/support/quiet_director.h"

namespace {

// The last page's save point holds the 200 pages before it, which matches the history limit set
// below.
constexpr int kPages = 201;  // the last page's save point holds the 200 before it

// Adds each page it shows to the player's history and returns at once. ShowMenu always answers 2.
class BacklogDirector final : public QuietDirector {
public:
    GEAR_SC_SEQ_RESULT ShowPage() override {
        player->AddHistory(player->GetCurrentPage(), true);
        return GEAR_SC_SEQ_DONE;
    }
    int32_t ShowMenu(IGCDBNode*) override { return 2; }
};

std::string Story() {
    // A header row and a first row whose seq is @long, then 201 rows numbered 2 to 202. The text
    // is converted to CP932 before the player reads it.
    std::string text = "%line%,%seq%,%bg%,%music%,%voice%,%name%,%text%\r\n1,@long,,,,,\r\n";
    for (int i = 0; i < kPages; ++i)
        text += std::to_string(i + 2) + ",,3,2,voice_" + std::to_string(i) +
                ",Ann,The bell rang over the harbour and the boats came home one by one.\r\n";
    return plat::Utf8ToCp932(text);
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_SaveAndLoad200PageHistory(benchmark::State& state) {
    GearSetClassRegistrar(GearRegisterFactories);  // the key store comes with the classes
    GearCreateInterfaceMng();
    {
        ref_ptr<GearScenario> player(new GearScenario());
        ref_ptr<IGCDBNode> system(new GearCDBNode());
        system->CreateString("app/name")->SetValue("bench");
        player->Initialize(system.Get(), false);
        const std::string bytes = Story();
        ref_ptr<GearMemStream> source(new GearMemStream());
        source->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        source->Seek(0);
        player->AppendFile(source.Get(), "long");
        player->Restart("long");
        // Caps the history at 200 entries before the play, so the save holds exactly that many.
        player->SetHistoryLimit(200, 0);
        ref_ptr<BacklogDirector> director(new BacklogDirector());
        // Plays through every page, which leaves the player on the last page with a full history.
        player->Run(director.Get());

        // Loading restarts the game, so a second player takes the loads.
        ref_ptr<GearScenario> reader(new GearScenario());
        reader->Initialize(system.Get(), false);
        source->Seek(0);
        reader->AppendFile(source.Get(), "long");

        // Yardstick: the data tree's plain image written and read back.
        ref_ptr<GearMemStream> file(new GearMemStream());
        // Saved once outside the loop, both to take the data tree for the yardstick and to report
        // file_kb.
        player->SaveGameToStream(file.Get(), "bench");
        ref_ptr<IGCDBNode> tree;
        file->Seek(0);
        player->ReadSaveData(file.Get(), nullptr, reinterpret_cast<IGCDBNode**>(tree.Receive()));
        // If the tree does not read back, the error is recorded and an empty node stands in, so
        // the yardstick loop below still runs.
        if (!tree.Get()) {
            state.SkipWithError("the save did not read back");
            tree = ref_ptr<IGCDBNode>(new GearCDBNode());
        }
        double plainSave = 0, plainLoad = 0;
        // Twenty untimed-by-the-framework rounds, averaged into mean seconds per plain save and
        // per plain load.
        for (int i = 0; i < 20; ++i) {
            ref_ptr<GearMemStream> plain(new GearMemStream());
            auto t0 = std::chrono::steady_clock::now();
            tree->Save(plain.Get());
            plainSave += Seconds(t0);
            plain->Seek(0);
            ref_ptr<IGCDBNode> back(new GearCDBNode());
            t0 = std::chrono::steady_clock::now();
            back->Load(plain.Get());
            plainLoad += Seconds(t0);
        }
        plainSave /= 20;
        plainLoad /= 20;

        double save = 0, load = 0;
        // Each iteration times saving into a fresh stream and then loading that stream through the
        // reader, separately, using steady_clock.
        for (auto _ : state) {
            ref_ptr<GearMemStream> out(new GearMemStream());
            auto t0 = std::chrono::steady_clock::now();
            player->SaveGameToStream(out.Get(), "bench");
            save += Seconds(t0);
            out->Seek(0);
            t0 = std::chrono::steady_clock::now();
            if (FAILED(reader->LoadGame(out.Get()))) state.SkipWithError("the save did not load");
            load += Seconds(t0);
        }
        const auto n = static_cast<double>(state.iterations());
        state.counters["save_ms"] = save / n * 1000.0;
        state.counters["load_ms"] = load / n * 1000.0;
        state.counters["history_pages"] = reader->GetHistoryCount();
        // Each ratio is the mean per iteration over the plain mean: a 2 ms save against a 0.5 ms
        // plain write gives 4.
        state.counters["save_ratio_to_plain_image"] = save / n / plainSave;
        state.counters["load_ratio_to_plain_image"] = load / n / plainLoad;
        state.counters["file_kb"] = file->GetSize() / 1024.0;
    }
    // The inner block ends first, so every ref_ptr releases its object before the interface
    // manager is released.
    GearReleaseInterfaceMng();
}
BENCHMARK(BM_SaveAndLoad200PageHistory)->Unit(benchmark::kMillisecond);

}  // namespace
