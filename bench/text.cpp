// A page of 400 characters with ruby laid out and realised (every glyph sprite made),
// cold (empty glyph cache) and warm, beside a yardstick in the same process: fetching
// the same glyphs straight from the font maker's warm cache; and eight such pages in one
// sprite beside one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "engine/base/diagnostics.h"
#include "engine/text/text_sprite.h"
#include "engine/text/text_sprite_container.h"
#include "side_by_side.h"
#include "text_fonts.h"

namespace {

struct Fixture : TextFonts {
    Fixture() {
        // 40 pieces of ten characters, every fourth with a ruby group.
        for (int i = 0; i < 40; ++i)
            page += GearSjis(i % 4 == 0 ? "<漢字=かんじ>のある文、「声」" : "吾輩は猫である。名前");
    }
    std::string page;
};

Fixture& F() {
    static Fixture f;
    return f;
}

// Lays the page out and makes every glyph sprite; seconds taken.
double Page(bool cold) {
    if (cold) F().maker->ClearCache();
    const auto start = std::chrono::steady_clock::now();
    ref_ptr<GearTextSprite> sprite(new GearTextSprite());
    sprite->SetSize(780, 600);
    sprite->AddMarkup(F().page.c_str());
    sprite->Step();
    for (const GearTextRun& run : sprite->Runs())
        if (run.container.Peek()) run.container.Peek()->Step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Yardstick() {
    const auto start = std::chrono::steady_clock::now();
    ref_ptr<GearTextSprite> sprite(new GearTextSprite());
    sprite->AddMarkup(F().page.c_str());
    for (const GearTextRun& run : sprite->Runs()) {
        ref_ptr<IGBg> image;
        const GUID& style = run.flags & GEAR_TEXT_RUN_RUBY ? kTextRubyStyle : kTextMainStyle;
        F().maker->GetFont(run.code, &style, reinterpret_cast<IGBg**>(image.Receive()), nullptr, nullptr);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Run(benchmark::State& state, bool cold) {
    F();
    Page(false);  // warms the cache for the yardstick
    double yard = 0, ours = 0;
    for (auto _ : state) {
        state.PauseTiming();
        yard += Yardstick();
        state.ResumeTiming();
        ours += Page(cold);
    }
    state.counters["ms"] = ours * 1000 / double(state.iterations());
    state.counters["ratio_vs_cached_glyph_fetch"] = ours / yard;
}

void BM_TextPageCold(benchmark::State& state) { Run(state, true); }
void BM_TextPageWarm(benchmark::State& state) { Run(state, false); }

// The same page eight times over (3,200 characters) beside the page once (400), warm, in a
// sprite outside the tree: the layout grows with the characters, so the ratio stays near 8;
// "vs_linear" is the ratio over 8 (1: linear; a cost per character that grows with the
// characters before it shows as a figure well above 1).
double Pages(int copies) {
    std::string text;
    for (int i = 0; i < copies; ++i) text += F().page;
    const auto start = std::chrono::steady_clock::now();
    ref_ptr<GearTextSprite> sprite(new GearTextSprite());
    sprite->SetSize(780, 600 * copies);
    sprite->AddMarkup(text.c_str());
    sprite->Step();
    for (const GearTextRun& run : sprite->Runs())
        if (run.container.Peek()) run.container.Peek()->Step();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_TextEightPagesBesideOne(benchmark::State& state) {
    F();
    Pages(1);
    SideBySide(state, [] { Pages(8); }, [] { Pages(1); }, 5);
    state.counters["vs_linear"] = state.counters["ratio"] / 8;
}

}  // namespace

BENCHMARK(BM_TextEightPagesBesideOne)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPageCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextPageWarm)->Unit(benchmark::kMillisecond);
