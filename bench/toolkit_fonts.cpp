// The dialogs' fonts before the first start's question can show: made for the texts of the
// question and of the save-folder dialog behind it, their picture taken as the renderer
// takes it, beside a yardstick in the same process: the toolkit making the same two sizes
// of the same face for its whole Japanese set (with the punctuation and shapes the game's
// texts use), as a font for every text to come would hold. Prints the ratio and the size
// of each picture.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <memory>

#include "game/screens/save_folder_dialogs.h"
#include "platform/sdl/toolkit_fonts.h"
#include "platform/text_encoding.h"
#include "ratio_reporter.h"

namespace {

constexpr float kSize = 15.0f, kDialogSize = 13.0f;

const std::string& Face() { return plat::JapaneseFaceFile(); }

// The picture's bytes, as the renderer asks for it.
size_t TakePicture(ImFontAtlas& atlas) {
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    benchmark::DoNotOptimize(pixels);
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

size_t questionBytes = 0, wholeSetBytes = 0;

void QuestionsTexts(benchmark::State& state) {
    if (Face().empty()) {
        state.SkipWithError("no Japanese face installed");
        return;
    }
    for (auto _ : state) {
        ImFontAtlas atlas;
        plat::ToolkitFonts fonts(atlas, Face(), kSize, kDialogSize);
        fonts.Note("セーブデータ保存フォルダー選択");
        for (const plat::ui::PageTemplate& page : {AvgSaveFolderIntroTemplate(), AvgSaveFolderChooseTemplate()})
            for (const plat::ui::ControlTemplate& control : page.controls) fonts.Note(plat::Cp932ToUtf8(control.textSjis));
        fonts.Note("ゲーム中のセーブデータは、現在プログラムを実行しているユーザーの個人データフォルダーに保存されます。"
                   "特別の理由がない限りは「デフォルト設定でゲームを起動」ボタンを押してゲームを起動してください。");
        fonts.Update();
        questionBytes = TakePicture(atlas);
    }
}
BENCHMARK(QuestionsTexts)->Unit(benchmark::kMillisecond);

void WholeJapaneseSet(benchmark::State& state) {
    if (Face().empty()) {
        state.SkipWithError("no Japanese face installed");
        return;
    }
    for (auto _ : state) {
        ImFontAtlas atlas;
        ImVector<ImWchar> ranges;
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(atlas.GetGlyphRangesJapanese());
        static const ImWchar more[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x25A0, 0x25FF, 0};
        builder.AddRanges(more);
        builder.BuildRanges(&ranges);
        // One copy of the file, read into memory, serves both sizes.
        size_t bytes = 0;
        void* data = ImFileLoadToMemory(Face().c_str(), "rb", &bytes);
        atlas.AddFontFromMemoryTTF(data, static_cast<int>(bytes), kSize, nullptr, ranges.Data);
        ImFontConfig shared;
        shared.FontDataOwnedByAtlas = false;
        atlas.AddFontFromMemoryTTF(data, static_cast<int>(bytes), kDialogSize, &shared, ranges.Data);
        ImFontConfig& second = atlas.ConfigData.back();
        IM_FREE(second.FontData);
        second.FontData = data;
        second.FontDataOwnedByAtlas = false;
        wholeSetBytes = TakePicture(atlas);
    }
}
BENCHMARK(WholeJapaneseSet)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunAndPrintRatios(argc, argv, [](std::map<std::string, double>& seconds) {
        if (!seconds.count("QuestionsTexts") || !seconds.count("WholeJapaneseSet")) return;
        std::printf("the question's fonts / the whole set: %.3f of the time; pictures of %.2f MB and %.2f MB\n",
                    seconds["QuestionsTexts"] / seconds["WholeJapaneseSet"], questionBytes / 1048576.0,
                    wholeSetBytes / 1048576.0);
    });
}
