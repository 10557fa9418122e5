// Two copies of the game sharing one global save file that holds 100,000 read marks, in
// milliseconds: a save of one copy after the other wrote (the file read, joined and written
// anew), and a save when no one else wrote since; beside a yardstick in the same process,
// the same global tree sealed and written into place without any join. A quit saves twice;
// each must stay well under half a second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "engine/classes/class_table.h"
#include "engine/config/cdb_node.h"
#include "engine/registry/interface_mng.h"
#include "engine/scenario/scenario.h"
#include "engine/stream/seal_stream.h"
#include "platform/file.h"

namespace {

constexpr int kMarks = 100000;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_GlobalSaveJoin100000ReadMarks(benchmark::State& state) {
    GearSetClassRegistrar(GearRegisterFactories);
    GearCreateInterfaceMng();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("gear-bench-gsave-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "gsave.dat").string();
    {
        ref_ptr<IGCDBNode> system(new GearCDBNode());
        system->CreateString("app/name")->SetValue("bench");
        system->CreateString("global_savedata/filename")->SetValue(file.c_str());
        ref_ptr<GearScenario> first(new GearScenario());
        first->Initialize(system.Get(), false);
        for (int i = 0; i < kMarks; ++i)
            first->GetGlobalNode()->CreateLong(("labels/chapter" + std::to_string(i % 40) + ".scene_" + std::to_string(i)).c_str())
                ->SetValue(i % 500 + 1);
        first->SaveGlobal();
        ref_ptr<GearScenario> second(new GearScenario());
        second->Initialize(system.Get(), false);
        if (!second->GetGlobalNode()->FindLong("labels/chapter1.scene_1"))
            state.SkipWithError("the second copy did not read the marks");

        // Yardstick: the tree sealed and written into place as it is.
        double plain = 0;
        for (int i = 0; i < 5; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            ref_ptr<GearSealStream> sealed(new GearSealStream());
            sealed->Seek(0);
            second->GetGlobalNode()->Save(sealed.Get());
            const std::vector<uint8_t> bytes = sealed->Seal();
            plat::SaveFileAtomically((folder / "plain.dat").string(), bytes.data(), bytes.size());
            plain += Seconds(t0);
        }
        plain /= 5;

        double joined = 0, unchanged = 0;
        int n = 0;
        for (auto _ : state) {
            first->GetGlobalNode()->CreateLong(("labels/first_" + std::to_string(n)).c_str())->SetValue(3);
            first->SaveGlobal();
            second->GetGlobalNode()->CreateLong(("labels/second_" + std::to_string(n)).c_str())->SetValue(4);
            auto t0 = std::chrono::steady_clock::now();
            second->SaveGlobal();  // takes in the first copy's mark
            joined += Seconds(t0);
            t0 = std::chrono::steady_clock::now();
            second->SaveGlobal();  // nothing written since
            unchanged += Seconds(t0);
            ++n;
        }
        if (!second->GetGlobalNode()->FindLong(("labels/first_" + std::to_string(n - 1)).c_str()))
            state.SkipWithError("the first copy's mark was not joined");
        state.counters["joined_save_ms"] = joined / n * 1000.0;
        state.counters["unchanged_save_ms"] = unchanged / n * 1000.0;
        state.counters["plain_write_ms"] = plain * 1000.0;
        state.counters["joined_ratio_to_plain"] = joined / n / plain;
        state.counters["file_kb"] = static_cast<double>(std::filesystem::file_size(file)) / 1024.0;
        system->CreateString("global_savedata/filename")->SetValue("");  // no saves on the way out
    }
    std::filesystem::remove_all(folder);
    GearReleaseInterfaceMng();
}
BENCHMARK(BM_GlobalSaveJoin100000ReadMarks)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
