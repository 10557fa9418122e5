// art-tool's parts: layer rects taken from SVG text, the score synthesiser and the voices.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/registry/interface_mng.h"
#include "engine/sound/wav_stream.h"
#include "engine/stream/mem_stream.h"
#include "tests/support/registry_scope.h"
#include "tools/art_tool/scenario_voices.h"
#include "tools/art_tool/score_synth.h"
#include "tools/art_tool/svg_picture.h"
#include "tools/art_tool/synth_voice.h"
#include "tools/art_tool/wave_file.h"

namespace {

// Rects whose class includes "layer" are cut out of the SVG text and returned as layers with their
// id, index, option and bounds. Ordinary rects stay. "%btn.1" gets index 1 after "%btn" at 0. A
// width of 40.4 from x = 2 gives right 42. A rect with no x or y starts at 0, and both
// self-closing and paired rect tags are removed.
TEST(SvgLayers, NamedRectsBecomeLayersAndLeaveTheDrawing) {
    std::string svg =
        "<svg width=\"240\" height=\"40\" data-cells=\"2\">"
        "<rect x=\"1\" y=\"1\" width=\"10\" height=\"10\" fill=\"red\"/>"
        "<rect class=\"layer\" id=\"%btn\" x=\"2\" y=\"3\" width=\"40.4\" height=\"20\" data-option=\"stop\"/>"
        "<rect class=\"layer box\" id=\"%btn.1\" x=\"50\" y=\"3\" width=\"40\" height=\"20\"></rect>"
        "<rect class=\"layer\" id=\"win\" width=\"120\" height=\"40\"/></svg>";
    std::vector<SvgLayer> layers;
    int cells = 0;
    std::string error;
    ASSERT_TRUE(TakeSvgLayers(&svg, &layers, &cells, &error)) << error;
    EXPECT_EQ(cells, 2);
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0].name, "%btn");
    EXPECT_EQ(layers[0].index, 0);
    EXPECT_EQ(layers[0].option, "stop");
    EXPECT_EQ((std::vector<int>{layers[0].left, layers[0].top, layers[0].right, layers[0].bottom}),
              (std::vector<int>{2, 3, 42, 23}));
    EXPECT_EQ(layers[1].index, 1);
    EXPECT_EQ(layers[2].name, "win");
    EXPECT_EQ((std::vector<int>{layers[2].left, layers[2].top, layers[2].right, layers[2].bottom}),
              (std::vector<int>{0, 0, 120, 40}));
    // Only the drawing stays.
    EXPECT_EQ(svg, "<svg width=\"240\" height=\"40\" data-cells=\"2\"><rect x=\"1\" y=\"1\" width=\"10\" height=\"10\" fill=\"red\"/></svg>");
}

TEST(SvgLayers, MalformedLayerRectsAreRefused) {
    // Refused cases: a transform; a missing height; "%a" and "%a.0", which both take index 0;
    // indices 2 and 0 with 1 missing; a layer rect with no id; data-cells of 0.
    const char* cases[] = {
        "<svg><rect class=\"layer\" id=\"%a\" width=\"1\" height=\"1\" transform=\"scale(2)\"/></svg>",
        "<svg><rect class=\"layer\" id=\"%a\" width=\"1\"/></svg>",
        "<svg><rect class=\"layer\" id=\"%a\" width=\"1\" height=\"1\"/><rect class=\"layer\" id=\"%a.0\" width=\"1\" height=\"1\"/></svg>",
        "<svg><rect class=\"layer\" id=\"%a.2\" width=\"1\" height=\"1\"/><rect class=\"layer\" id=\"%a\" width=\"1\" height=\"1\"/></svg>",
        "<svg><rect class=\"layer\" width=\"1\" height=\"1\"/></svg>",
        "<svg data-cells=\"0\"></svg>",
    };
    for (const char* text : cases) {
        std::string svg = text;
        std::vector<SvgLayer> layers;
        int cells = 0;
        std::string error;
        EXPECT_FALSE(TakeSvgLayers(&svg, &layers, &cells, &error)) << text;
        // Every refusal also fills the error text.
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(Voices, LengthFollowsTheText) {
    const Speaker speaker{200, 100, 1.0, 0.05};
    const int rate = 22050;
    const std::string one = "あいうえお", two = "あいうえおあいうえお";
    const std::vector<int16_t> a = RenderBabble(speaker, one, rate), b = RenderBabble(speaker, two, rate);
    // BabbleLength predicts the exact sample count RenderBabble produces.
    EXPECT_EQ(a.size(), BabbleLength(speaker, one, rate));
    // Five more characters add five syllables of 100 ms.
    EXPECT_NEAR(double(b.size() - a.size()) / rate, 0.5, 0.001);
    // A full stop rests longer than a comma; quotes and spaces take no time.
    EXPECT_GT(BabbleLength(speaker, "あい。", rate), BabbleLength(speaker, "あい、", rate));
    EXPECT_GT(BabbleLength(speaker, "あい、", rate), BabbleLength(speaker, "あい", rate));
    EXPECT_EQ(BabbleLength(speaker, "「あい」　", rate), BabbleLength(speaker, "あい", rate));
    // The same line sounds the same every time; another speaker sounds different.
    EXPECT_EQ(RenderBabble(speaker, one, rate), a);
    // Changing the speaker's values changes the rendered samples.
    const Speaker other{320, 100, 1.3, 0.05};
    EXPECT_NE(RenderBabble(other, one, rate), a);
    // It is not silence.
    int peak = 0;
    // The peak absolute sample must pass 3000, so the output carries real sound.
    for (int16_t s : a) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 3000);
}

TEST(Voices, ScenarioRowsNameTheFilesSpeakersAndTexts) {
    // A row whose first field is empty and whose next field starts with '#' is a comment and is
    // skipped. A row with no voice gives no line. "＠" splits one row into one line per file and
    // speaker. Each file gets ".wav" when it lacks it, and "<!hero>" is replaced from the defines.
    // The four data rows therefore give three lines.
    const std::string scenario =
        "%line%,%seq%,%voice%,%name%,%text%\n"
        ",#a comment, with commas,x,y,z\n"
        "1,,v_a,<!hero>,\"こんにちは、世界\"\n"
        "2,,,<!hero>,声のない行\n"
        "3,,v_b.wav＠v_c,<!hero>＠守,二人で\n";
    const auto lines = VoiceLinesOf(scenario, DefinesOf("%name%,%replace%\nhero,凛\n"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].file, "v_a.wav");
    EXPECT_EQ(lines[0].speaker, "凛");
    EXPECT_EQ(lines[0].text, "こんにちは、世界");
    EXPECT_EQ(lines[1].file, "v_b.wav");
    EXPECT_EQ(lines[2].file, "v_c.wav");
    EXPECT_EQ(lines[2].speaker, "守");
}

TEST(Voices, TheTrueNameSpeaksWhereTheShownNameIsATemplate) {
    const std::string scenario =
        "%line%,%seq%,%voice%,%truename%,%name%,%text%\n"
        "1,,v_a,主人公,<!hero>,やあ\n"
        "2,,v_b＠v_c,Kessa＠Moiri,ふたり,おかえり\n"
        "3,,v_d,,守,名前だけ\n";
    // Both a filled true-name column and the "＠" split still apply, so the pair row gives two
    // lines and four lines come out in all.
    const auto lines = VoiceLinesOf(scenario, DefinesOf("%name%,%replace%\nhero,＜凛＠名＞\n"));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].speaker, "主人公");
    EXPECT_EQ(lines[1].speaker, "Kessa");
    EXPECT_EQ(lines[2].speaker, "Moiri");
    EXPECT_EQ(lines[3].speaker, "守");  // no true name: the shown name speaks
}

TEST(Scores, NotesRenderAndTheLoopCueLandsWhereTheScoreSaysInEveryForm) {
    const char* text =
        "tempo 120\n"
        "instrument bell wave=bell attack=2 decay=100 sustain=0.3 release=100 volume=0.5  # a bell\n"
        "note 0 1 bell F#4\n"
        "note 1 1 bell 440 0.5\n"
        "loop 1\n"
        "length 4\n";
    Score score;
    std::string error;
    // At tempo 120 a beat is 0.5 s. Length 4 gives 2 s, or 2 * rate samples, and loop 1 puts the
    // cue one beat in, at rate / 2.
    ASSERT_TRUE(RenderScore(text, &score, &error)) << error;
    EXPECT_EQ(score.sound.samples.size(), size_t(2 * score.sound.rate));  // four beats at 120
    EXPECT_EQ(score.sound.loopSample, score.sound.rate / 2);
    gear_test::RegistryScope registry;
    for (WaveForm form : {WaveForm::Pcm, WaveForm::ImaAdpcm, WaveForm::Vorbis}) {
        const std::vector<uint8_t> bytes = EncodeWave(score.sound, form);
        ref_ptr<IGStream> stream(new GearMemStream());
        stream->Write(bytes.data(), uint32_t(bytes.size()));
        // Rewinding lets Parse read the encoded bytes from their start.
        stream->Seek(0);
        ref_ptr<GearWavStream> wav(new GearWavStream());
        ASSERT_TRUE(wav->Parse(stream.Get()));
        uint32_t loop = 0;
        // Each encoding form must carry a "loop" label at the same sample.
        ASSERT_TRUE(wav->FindLabel("loop", loop));
        EXPECT_EQ(loop, uint32_t(score.sound.rate / 2));
    }
    // Refused scores: an undeclared instrument, an unknown wave, the note name "H4", tempo 0, and
    // a score holding only a tempo line.
    for (const char* bad : {"note 0 1 nobody C4\n", "instrument a wave=hum\n", "instrument a wave=sine\nnote 0 1 a H4\n",
                            "tempo 0\n", "tempo 120\n"}) {
        Score s;
        EXPECT_FALSE(RenderScore(bad, &s, &error)) << bad;
    }
}

}  // namespace
