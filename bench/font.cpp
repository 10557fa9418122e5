// Glyphs of the default text style (white, soft black edge) on the system's IPA faces:
// made cold through MakeCharImage, and a page of 400 characters from the font maker's
// cache, each beside a yardstick in the same process: copying the same glyph pixels. And
// the glyphs' coverage from the 4x bitmap beside FreeType rendering the same glyphs grey at
// the final size from the same face.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <chrono>
#include <cstring>
#include <vector>

#include "engine/base/diagnostics.h"
#include "engine/classes/class_table.h"
#include "engine/font/gear_font.h"
#include "engine/font/gear_font_maker.h"
#include "engine/image/bg.h"
#include "engine/registry/interface_mng.h"
#include "platform/text_encoding.h"
#include "side_by_side.h"
#include "text_fonts.h"

namespace {

// Caps the number of codes PageCodes gathers; BM_PageFromCache fetches exactly this many glyphs
// per iteration.
constexpr int kPage = 400;
// Each style GUID is the key under which the Fixture registers one font in the maker;
// BM_PageFromCache picks this one when its argument is 16 and the other otherwise.
constexpr GUID kStyle16 = MakeGUID("{84CAAA5C-8287-4391-96C9-C7CE51436963}");
constexpr GUID kStyle10 = MakeGUID("{9A9688FC-CCF0-41E8-83F7-E4718A65C93B}");

// The codes of a page: kana, common kanji and Latin text, as a scenario page mixes them.
std::vector<int> PageCodes() {
    // The text is converted to CP932 so that every character is either one byte or a lead/trail
    // pair, the form the codes passed to the font maker take.
    const std::string text = plat::Utf8ToCp932(
        "吾輩はまだ名前のない猫である。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
        "泣いていた事だけは記憶している。Morning light over the river, said she quietly. 「雨だね」と"
        "彼女は窓の外を見ながら言った。駅の鐘が三度鳴り、列車は霧の中へ消えていった。");
    std::vector<int> codes;
    // The walk wraps to the start of the text until kPage codes are gathered, so a non-empty text
    // always yields exactly kPage codes; an empty text yields none.
    for (size_t i = 0; i < text.size() && codes.size() < size_t(kPage);) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A lead byte L followed by a trail byte T becomes the code L << 8 | T, for example 0x82
        // and 0xA0 give 0x82A0; a lead byte that is the last byte of the text is taken alone as a
        // one-byte code.
        if (plat::IsSjisLeadByte(c) && i + 1 < text.size()) {
            codes.push_back(c << 8 | static_cast<unsigned char>(text[i + 1]));
            i += 2;
        } else {
            codes.push_back(c);
            i += 1;
        }
        // Wrapping here, rather than stopping, repeats the text to fill the page.
        if (i >= text.size()) i = 0;
    }
    return codes;
}

// Built once, it holds two fonts of the same face at sizes 16 and 10; fonts[0] is the 16-pixel
// font, and each is registered in the maker under its own style GUID with the same style.
struct Fixture {
    Fixture() {
        GearSetClassRegistrar(GearRegisterFactories);
        GearCreateInterfaceMng();
        maker = ref_ptr<GearFontMaker>(new GearFontMaker());
        style = EdgedWhiteStyle();
        for (int i = 0; i < 2; ++i) {
            fonts[i] = ref_ptr<GearFont>(new GearFont());
            fonts[i]->Create(i == 0 ? 16 : 10, GearSjis("ＭＳ Ｐゴシック").c_str(), 4);
            maker->RegisterFont(i == 0 ? &kStyle16 : &kStyle10, fonts[i].Get(), &style);
        }
        codes = PageCodes();
    }
    ref_ptr<GearFontMaker> maker;
    ref_ptr<GearFont> fonts[2];
    GearFontStyle style;
    std::vector<int> codes;
};

// Function-local static: the first benchmark to call it builds the fixture, and every benchmark in
// the file shares it.
Fixture& F() {
    static Fixture f;
    return f;
}

// Seconds per copy of the pixels of the given images, timed here.
double CopySeconds(const std::vector<ref_ptr<IGBg>>& images) {
    // Starting at 1 keeps the target buffer non-empty even when no image is given; the buffer is
    // sized for the largest image so any of them fits.
    size_t pixels = 1;
    for (auto& image : images) {
        const SIZE* size = image.Peek()->GetSize();
        pixels = std::max<size_t>(pixels, size_t(size->cx) * size->cy);
    }
    std::vector<uint32_t> target(pixels);
    constexpr int kRounds = 200;
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRounds; ++r)
        for (auto& image : images) {
            IGBg* bg = const_cast<ref_ptr<IGBg>&>(image).Get();
            std::memcpy(target.data(), bg->GetBitsConst(), size_t(bg->GetSize()->cx) * bg->GetSize()->cy * 4);
            benchmark::ClobberMemory();
        }
    // Each round copies every image once, so the result is seconds per copy of the whole set, not
    // per image.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

// The code points of a Shift-JIS code, through UTF-8.
char32_t CodePoint(int code) {
    std::string sjis;
    if (code > 0xFF) sjis += static_cast<char>(code >> 8);
    sjis += static_cast<char>(code & 0xFF);
    const std::string u = plat::Cp932ToUtf8(sjis);
    // The decoder handles UTF-8 sequences of one to three bytes and returns 0 otherwise; for
    // example the bytes E3 81 82 give 3 << 12 | 1 << 6 | 2 = 0x3042.
    const auto b = [&](size_t i) { return char32_t(static_cast<unsigned char>(u[i])); };
    if (u.empty()) return 0;
    if (b(0) < 0x80) return b(0);
    if (b(0) < 0xE0 && u.size() >= 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    if (u.size() >= 3) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    return 0;
}

// The glyph indices are looked up once before timing, so the FreeType side times only loading and
// rendering each glyph, while the engine side produces coverage for the same codes through
// GetGlyphAlpha.
void BM_GlyphAlphaBesideFreeTypeGrey(benchmark::State& state) {
    GearFont* font = F().fonts[0].Get();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) ||
        FT_New_Face(library, "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf", 0, &face) ||
        FT_Set_Pixel_Sizes(face, 0, 16)) {
        state.SkipWithError("the face did not open");
        return;
    }
    std::vector<FT_UInt> glyphs;
    for (int code : F().codes) glyphs.push_back(FT_Get_Char_Index(face, CodePoint(code)));
    SideBySide(
        state,
        [&] {
            for (int code : F().codes) {
                IGBuffer* alpha = nullptr;
                // The buffer is released only when the call succeeded and returned one.
                if (SUCCEEDED(font->GetGlyphAlpha(code, &alpha, nullptr)) && alpha) alpha->Release();
            }
        },
        [&] {
            for (FT_UInt g : glyphs)
                if (!FT_Load_Glyph(face, g, FT_LOAD_DEFAULT)) FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
        });
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_GlyphAlphaBesideFreeTypeGrey)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MakeCharImageCold(benchmark::State& state) {
    // An argument of 16 selects fonts[0]; any other argument selects the 10-pixel font.
    GearFont* font = F().fonts[state.range(0) == 16 ? 0 : 1].Get();
    size_t next = 0;
    std::vector<ref_ptr<IGBg>> made;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ref_ptr<IGBg> image;
        F().maker->MakeCharImage(F().codes[next], font, &F().style, reinterpret_cast<IGBg**>(image.Receive()), nullptr,
                                 nullptr);
        // Keeps at most one image per page code; these are the glyphs CopySeconds later copies as
        // the yardstick.
        if (made.size() < F().codes.size()) made.push_back(image);
        // Cycles through the page codes.
        next = (next + 1) % F().codes.size();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["glyphs_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // Time per glyph over time per copy of a glyph's pixels.
    if (!made.empty())
        state.counters["x_copy"] = seconds / double(state.iterations()) / (CopySeconds(made) / double(made.size()));
}
BENCHMARK(BM_MakeCharImageCold)->Arg(16)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_PageFromCache(benchmark::State& state) {
    const GUID& style = state.range(0) == 16 ? kStyle16 : kStyle10;
    std::vector<ref_ptr<IGBg>> page(F().codes.size());
    // The warm-up fills the cache and keeps a reference to each glyph image in page, which later
    // serves as the copying yardstick.
    for (size_t i = 0; i < F().codes.size(); ++i)  // warm
        F().maker->GetFont(F().codes[i], &style, reinterpret_cast<IGBg**>(page[i].Receive()), nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (size_t i = 0; i < F().codes.size(); ++i) {
            IGBg* image = nullptr;
            RECT rect;
            GearGlyphMetrics metrics;
            // The timed fetches ask for the rectangle and metrics as well, as a drawing caller
            // would, and release each image they get.
            F().maker->GetFont(F().codes[i], &style, &image, &rect, &metrics);
            benchmark::DoNotOptimize(image);
            if (image) image->Release();
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(F().codes.size()));
    state.counters["glyphs_per_s"] =
        benchmark::Counter(double(state.iterations()) * double(F().codes.size()), benchmark::Counter::kIsRate);
    // Time per page over time per copy of the page's glyph pixels.
    state.counters["x_copy"] = seconds / double(state.iterations()) / CopySeconds(page);
    state.counters["page_us"] = seconds / double(state.iterations()) * 1e6;
}
BENCHMARK(BM_PageFromCache)->Arg(16)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
