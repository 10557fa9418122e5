// Rows run per second by the scenario player on a long scenario of pages and commands,
// with a director that only counts pages, beside a yardstick in the same process: one
// plain copy of the page tree per row. The director waits for the player in a real
// game, so the run loop must cost a small share of a frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "engine/config/cdb_node.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "engine/stream/mem_stream.h"
#include "platform/text_encoding.h"
#include "tests/support/quiet_director.h"

namespace {

constexpr int kBlocks = 2000;  // five rows each

class CountingDirector final : public QuietDirector {
public:
    GEAR_SC_SEQ_RESULT ShowPage() override {
        ++pages;
        return GEAR_SC_SEQ_DONE;
    }
    int32_t ShowMenu(IGCDBNode*) override { return 2; }
    int64_t pages = 0;
};

std::string LongScenario() {
    std::string text = "%line%,%seq%,%bg%,%music%,%voice%,%name%,%text%\r\n1,@long,,,,,\r\n";
    int line = 2;
    for (int i = 0; i < kBlocks; ++i) {
        auto row = [&](const std::string& cells) { text += std::to_string(line++) + "," + cells + "\r\n"; };
        row(",3,2,,Ann,The bell rang over the harbour and the boats came home one by one.");
        row("\"$fadd n,1\",,,,,");
        row("\"$cmp n,>,10\",,,,,");
        row(",,,voice_01,Ben,Again? It only rings when a ship is lost.");
        row("$fx_shake 3,,,,,");
    }
    return plat::Utf8ToCp932(text);
}

void BM_ScenarioRows(benchmark::State& state) {
    GearCreateInterfaceMng();
    {
        ref_ptr<GearScenario> player(new GearScenario());
        ref_ptr<IGCDBNode> system(new GearCDBNode());
        player->Initialize(system.Get(), false);
        player->DefineFlag("n", true, 0, true);
        const std::string bytes = LongScenario();
        ref_ptr<GearMemStream> stream(new GearMemStream());
        stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        stream->Seek(0);
        player->AppendFile(stream.Get(), "long");
        ref_ptr<CountingDirector> director(new CountingDirector());
        const int64_t rows = kBlocks * 5;

        // Yardstick: copying a page of the same scenario once per row.
        player->Restart("long");
        player->Run(director.Get());
        ref_ptr<IGCDBNode> copy(new GearCDBNode());
        const auto start = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < rows; ++i) copy->CopyFrom(player->GetCurrentPage());
        const double yardstick = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        double run = 0;
        for (auto _ : state) {
            player->Restart("long");
            const auto t0 = std::chrono::steady_clock::now();
            player->Run(director.Get());
            run += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        state.SetItemsProcessed(state.iterations() * rows);
        const double perRow = run / static_cast<double>(state.iterations() * rows);
        state.counters["rows_per_frame_60hz"] = (1.0 / 60.0) / perRow;
        state.counters["ratio_to_page_copy"] = perRow / (yardstick / static_cast<double>(rows));
    }
    GearReleaseInterfaceMng();
}
BENCHMARK(BM_ScenarioRows)->Unit(benchmark::kMillisecond);

}  // namespace
