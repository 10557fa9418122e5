// The toolkit's fonts, which hold only the characters shown so far, drawn by the toolkit
// itself without a window: what a frame shows must come out in its own glyphs in that very
// frame (never the toolkit's stand-in for a missing one), also when the frame itself
// brought the text (typed into an edit box), and a frame drawn again for new glyphs must
// not take its input twice.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <functional>
#include <string>

#include "platform/sdl/toolkit_fonts.h"

namespace {

using plat::DrawToolkitFrame;
using plat::NoteShownText;
using plat::ToolkitFonts;

class ToolkitGlyphs : public testing::Test {
protected:
    void SetUp() override {
        face_ = plat::JapaneseFaceFile();
        if (face_.empty()) GTEST_SKIP() << "no Japanese face installed";
        context_ = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800.0f, 600.0f);
        io.DeltaTime = 1.0f / 60.0f;
        fonts_ = std::make_unique<ToolkitFonts>(*io.Fonts, face_, 15.0f, 13.0f);
        io.UserData = fonts_.get();
    }
    void TearDown() override {
        if (context_) ImGui::DestroyContext(context_);
    }

    // One frame as the overlay draws it: the atlas's picture is made when it is missing,
    // as the renderer makes its texture.
    void Frame(const std::function<void()>& draw) {
        DrawToolkitFrame(
            [] {
                unsigned char* pixels = nullptr;
                int width = 0, height = 0;
                ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
                ImGui::NewFrame();
            },
            [&draw] {
                ImGui::SetNextWindowPos(ImVec2(100.0f, 100.0f));
                ImGui::SetNextWindowSize(ImVec2(400.0f, 200.0f));
                ImGui::Begin("dialog", nullptr, ImGuiWindowFlags_NoSavedSettings);
                draw();
                ImGui::End();
            },
            [this] { ++pictures_; });
    }

    // Glyph quads of the last frame's draw data that show the toolkit's stand-in glyph: a
    // corner at its picture's top left, the next corner at its top right.
    int StandIns() const {
        int found = 0;
        for (ImFont* font : ImGui::GetIO().Fonts->Fonts) {
            const ImFontGlyph* glyph = font->FallbackGlyph;
            if (!glyph) continue;
            const ImDrawData* data = ImGui::GetDrawData();
            for (int list = 0; list < data->CmdListsCount; ++list) {
                const ImVector<ImDrawVert>& v = data->CmdLists[list]->VtxBuffer;
                for (int i = 0; i + 1 < v.Size; ++i)
                    if (v[i].uv.x == glyph->U0 && v[i].uv.y == glyph->V0 && v[i + 1].uv.x == glyph->U1 &&
                        v[i + 1].uv.y == glyph->V0)
                        ++found;
            }
        }
        return found;
    }

    static bool Has(unsigned codepoint) {
        return ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(static_cast<ImWchar>(codepoint)) != nullptr;
    }

    std::string face_;
    ImGuiContext* context_ = nullptr;
    std::unique_ptr<ToolkitFonts> fonts_;
    int pictures_ = 0;
};

TEST_F(ToolkitGlyphs, TextNotedBeforeItsFrameShowsInItsGlyphsAndTheAtlasHoldsNoOthers) {
    const char* caption = "名前を入力してください";
    fonts_->Note(caption);
    Frame([caption] {
        ImGui::TextUnformatted(caption);
        ImGui::TextUnformatted("OK ... é");
    });
    EXPECT_EQ(StandIns(), 0);
    EXPECT_EQ(pictures_, 1);  // made anew once, before the frame
    EXPECT_TRUE(Has(0x540D));  // 名
    EXPECT_FALSE(Has(0x9418)) << "a character nothing showed was made";  // 鐘
    // Both sizes, the dialogs' too, hold what was noted.
    ASSERT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 2);
    EXPECT_NE(ImGui::GetIO().Fonts->Fonts[1]->FindGlyphNoFallback(0x540D), nullptr);

    // Nothing new: the atlas and its picture stay.
    Frame([caption] { ImGui::TextUnformatted(caption); });
    EXPECT_EQ(pictures_, 1);
    EXPECT_EQ(StandIns(), 0);
}

// The overlay drawn smaller (a window smaller than the picture) makes its glyphs at the
// size they show at, texel for pixel, while its texts measure as before: the layout of
// every dialog stays, and its strokes are not sampled away.
TEST_F(ToolkitGlyphs, ScaledTheGlyphsAreMadeAtTheSizeTheyShowAtAndMeasureAsBefore) {
    const char* caption = "画面演出";
    fonts_->Note(caption);
    ImVec2 size;
    const auto draw = [&] { size = ImGui::CalcTextSize(caption); };
    Frame(draw);
    const ImVec2 whole = size;
    const ImFontGlyph* glyph = ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(0x6F14);  // 演
    ASSERT_NE(glyph, nullptr);
    const float wholeTexels = (glyph->V1 - glyph->V0) * static_cast<float>(ImGui::GetIO().Fonts->TexHeight);
    fonts_->SetScale(0.8f);
    Frame(draw);
    EXPECT_EQ(pictures_, 2) << "the atlas was not made anew at the new size";
    EXPECT_NEAR(size.x, whole.x, 1.0f);
    EXPECT_NEAR(size.y, whole.y, 1.0f);
    glyph = ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(0x6F14);
    ASSERT_NE(glyph, nullptr);
    const float texels = (glyph->V1 - glyph->V0) * static_cast<float>(ImGui::GetIO().Fonts->TexHeight);
    EXPECT_NEAR(texels, wholeTexels * 0.8f, 1.5f);
    Frame(draw);
    EXPECT_EQ(pictures_, 2) << "the same scale again made the atlas anew";
}

TEST_F(ToolkitGlyphs, CharactersTypedIntoAnEditBoxShowInTheFrameThatTookThem) {
    std::array<char, 64> buffer{};
    bool focus = true;
    auto edit = [&buffer, &focus] {
        if (focus) ImGui::SetKeyboardFocusHere();
        focus = false;
        ImGui::InputText("##name", buffer.data(), buffer.size());
        NoteShownText(buffer.data());
    };
    Frame(edit);
    Frame(edit);
    ASSERT_NE(context_->ActiveId, 0u) << "the edit box did not take the keyboard";
    // A kanji outside the common set, as a player's name may have it, and a kana.
    ImGui::GetIO().AddInputCharactersUTF8("鴎ぁ");
    Frame(edit);
    EXPECT_STREQ(buffer.data(), "鴎ぁ");
    EXPECT_TRUE(Has(0x9D0E));
    EXPECT_EQ(StandIns(), 0) << "a typed character showed as the stand-in glyph";
}

TEST_F(ToolkitGlyphs, AFrameDrawnAgainForNewGlyphsTakesAClickOnce) {
    int presses = 0;
    // Each frame shows a name it has not shown before (as a folder's listing brings them).
    const std::array<const char*, 3> names = {"保存", "記録", "設定"};
    int frame = 0;
    ImVec2 button;
    auto draw = [&] {
        ImGui::TextUnformatted(names[static_cast<size_t>(frame)]);
        NoteShownText(names[static_cast<size_t>(frame)]);
        if (ImGui::Button("OK", ImVec2(80.0f, 24.0f))) ++presses;
        button = ImVec2(ImGui::GetItemRectMin().x + 40.0f, ImGui::GetItemRectMin().y + 12.0f);
    };
    ImGuiIO& io = ImGui::GetIO();
    Frame(draw);
    io.MousePos = button;
    io.MouseDown[0] = true;
    ++frame;
    Frame(draw);
    io.MouseDown[0] = false;
    ++frame;
    Frame(draw);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(StandIns(), 0);
}

}  // namespace
