// What one character of a text sprite costs: a text of 1,000 and of 8,000 kanji is laid
// out, realised (every glyph sprite made), typed to the end and shown in two frames under
// a root job; the bytes it still holds afterwards, counted by this program's own operator
// new, and the time it took, each per character. Beside it, in the same process, the
// yardstick: the same text held as a std::string plus one 32-byte record per character.
// Times are the best of the runs, in processor time.
// The glyph cache is warm before either is measured: its images are shared by every text.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/job/root_job.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/text/text_sprite.h"
#include "engine/text/text_sprite_container.h"
#include "ratio_reporter.h"
#include "text_fonts.h"

namespace {

// Bytes asked of the heap and not yet given back (usable size, so that what a block
// really takes is counted), and the number of allocations.
std::atomic<long long> g_live{0};
std::atomic<long long> g_allocations{0};

void* Allocate(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    g_live += static_cast<long long>(malloc_usable_size(p));
    ++g_allocations;
    return p;
}

void Free(void* p) noexcept {
    if (!p) return;
    g_live -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }

namespace {

struct Fixture : TextFonts {
    Fixture() {
        root = ref_ptr<GearRootJob>(new GearRootJob());
        root->CreateDrawTarget(SIZE{800, 600});
        root->RunFrame();
        // Forty kanji over and over: the glyph cache holds them once.
        kanji = GearSjis("吾輩猫名前何処生見当付薄暗湿所泣居記憶始人間物書生種族中一番獰悪時々我捕煮食話考別恐思掌載持上");
    }
    std::string Text(size_t characters) const {
        std::string text;
        for (size_t i = 0; i < characters; ++i) text.append(kanji, (i * 2) % kanji.size(), 2);
        return text;
    }
    ref_ptr<GearRootJob> root;
    std::string kanji;
};

Fixture& F() {
    static Fixture f;
    return f;
}

// Processor time of this thread: steadier than wall time on a shared machine.
double ProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct Cost {
    double bytes = 0;
    double allocations = 0;
    double seconds = 0;
};

// The text shown whole; what is held once it stands, and what it took to get there.
Cost ShowText(const std::string& text) {
    Fixture& f = F();
    const long long bytes = g_live, allocations = g_allocations;
    const double start = ProcessorSeconds();
    ref_ptr<GearTextSprite> sprite(new GearTextSprite());
    sprite->SetSize(780, 30 * int(text.size() / 2 / 30 + 2));
    sprite->AddMarkup(text.c_str());
    f.root->AddChild(sprite.Get(), 0);
    f.root->RunFrame();  // attached, laid out, glyphs realised
    sprite->FinishTyping();
    f.root->RunFrame();
    f.root->RunFrame();
    Cost cost;
    cost.seconds = ProcessorSeconds() - start;
    cost.bytes = double(g_live - bytes);
    cost.allocations = double(g_allocations - allocations);
    sprite->Detach();
    f.root->RunFrame();
    return cost;
}

Cost Yardstick(const std::string& text, std::vector<std::array<char, 32>>* heldRecords, std::string* heldText) {
    const long long bytes = g_live, allocations = g_allocations;
    const double start = ProcessorSeconds();
    std::string copy(text);
    std::vector<std::array<char, 32>> records(copy.size() / 2);
    for (size_t i = 0; i < records.size(); ++i) records[i][0] = copy[i * 2];
    Cost cost;
    cost.seconds = ProcessorSeconds() - start;
    cost.bytes = double(g_live - bytes);
    cost.allocations = double(g_allocations - allocations);
    benchmark::DoNotOptimize(records.data());
    *heldRecords = std::move(records);
    *heldText = std::move(copy);
    return cost;
}

void BM_TextPerCharacter(benchmark::State& state) {
    const size_t characters = size_t(state.range(0));
    const std::string text = F().Text(characters);
    ShowText(text);  // the glyph cache warmed
    Cost ours, yard;
    double bestOurs = 1e30, bestYard = 1e30;
    for (auto _ : state) {
        const Cost o = ShowText(text);
        state.PauseTiming();
        std::vector<std::array<char, 32>> records;
        std::string copy;
        const Cost y = Yardstick(text, &records, &copy);
        state.ResumeTiming();
        ours = o, yard = y;
        bestOurs = std::min(bestOurs, o.seconds);
        bestYard = std::min(bestYard, y.seconds);
    }
    const double n = double(characters);
    state.counters["bytes_per_char"] = ours.bytes / n;
    state.counters["allocs_per_char"] = ours.allocations / n;
    state.counters["yardstick_bytes_per_char"] = yard.bytes / n;
    state.counters["bytes_ratio_vs_string_plus_32B_record"] = ours.bytes / yard.bytes;
    state.counters["us_per_char"] = bestOurs * 1e6 / n;
    state.counters["time_ratio_vs_string_plus_32B_record"] = bestOurs / bestYard;
}

BENCHMARK(BM_TextPerCharacter)->Arg(1000)->Arg(8000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The heap is kept between runs: a text given back to the system and faulted in again
    // would time this machine's page faults, not the text.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    return RunAndPrintRatios(argc, argv, [](std::map<std::string, double>&) {
        std::printf("sizeof: GearJob %zu, GearSprite %zu, GearSpriteBg %zu, GearTextSpriteContainer %zu, "
                    "GearTextRun %zu, GearSpriteState %zu\n",
                    sizeof(GearJob), sizeof(GearSprite), sizeof(GearSpriteBg), sizeof(GearTextSpriteContainer),
                    sizeof(GearTextRun), sizeof(GearSpriteState));
    });
}
