// The sample game's built data, read the way the game reads it: through the stream aliases
// mounted on the packed archives, with the picture loaders and the WAVE reader of the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/archive/i_stream_mng.h"
#include "engine/codec/alpha_map.h"
#include "engine/codec/bg_codec.h"
#include "engine/frame/config_info.h"
#include "engine/image/bg_info.h"
#include "engine/registry/if_singleton.h"
#include "engine/registry/interface_mng.h"
#include "engine/sound/wav_stream.h"
#include "platform/text_encoding.h"
#include "tests/support/registry_scope.h"
#include "tests/support/build_paths.h"
#include "tests/support/files.h"
#include "tools/art_tool/scenario_voices.h"

namespace {

namespace fs = std::filesystem;
// Evaluated at static initialisation, before any test runs.
const std::string kData = gear_test::SampleDataDir();

class SampleData : public gear_test::RegistryTest {
protected:
    void SetUp() override {
        // The stream manager is a singleton, so the mounts below stay set for every test that uses
        // it.
        mng = GearIfSingleton<IGStreamMng>::GetInstance(IID_IGStreamMng, CLSID_GearStreamMng);
        ASSERT_NE(mng, nullptr);
        // As the game mounts them from config.org: one archive per kind, "parts" inside "pic".
        const ConfigInfo settings(kData + "/config.org");
        // Each kind's archive path comes from config.org and must be data/<kind>.dat. It is
        // mounted under the kind's name, so a path such as "pic/bg/b.png" opens inside pic.dat.
        for (const char* kind : {"pic", "se", "voice", "music", "scenario"}) {
            const std::string place = settings.Get(std::string("archive/") + kind);
            ASSERT_EQ(place, std::string("data/") + kind + ".dat");
            mng->SetMount(kind, (kData + "/" + place).c_str());
        }
        // "parts" names a folder inside the pic archive. As a result, "parts/frame/waitcur.pgx"
        // reaches the same file as "pic/parts/frame/waitcur.pgx".
        mng->SetMount("parts", (kData + "/" + settings.Get("archive/pic") + "/parts/").c_str());
    }

    // Through the stream manager's plain open, as the game's loaders reach a mounted archive.
    ref_ptr<IGStream> Open(const std::string& path) {
        IGStream* raw = nullptr;
        // A failed open and a success with no stream both come back as an empty ref_ptr.
        if (FAILED(mng->Open(path.c_str(), &raw)) || !raw) return {};
        ref_ptr<IGStream> stream(raw);
        raw->Release();
        return stream;
    }

    // Returns an empty vector both for a file that cannot be opened and for an empty file, so
    // callers cannot tell the two apart.
    std::vector<uint8_t> Bytes(const std::string& path) {
        ref_ptr<IGStream> stream = Open(path);
        if (!stream.Get()) return {};
        std::vector<uint8_t> bytes(stream->GetSize());
        if (!bytes.empty()) stream->Read(bytes.data(), uint32_t(bytes.size()));
        return bytes;
    }

    // Tries the PGX, JPEG and PNG loaders in that order and uses the first whose CanLoad accepts
    // the stream. The stream is rewound before CanLoad and again before Load, since either may
    // move its position. If the accepting loader then fails to load, the result is empty and later
    // loaders are not tried. It is also empty when no loader accepts.
    ref_ptr<IGBg> Picture(const std::string& path) {
        ref_ptr<IGStream> stream = Open(path);
        if (!stream.Get()) return {};
        for (const GUID& clsid : {CLSID_GearPGXLoader, CLSID_GearJPEGLoader, CLSID_GearPNGLoader}) {
            ref_ptr<IGBgLoader> loader;
            // The result is not checked; a loader that could not be created is skipped on the next
            // line.
            GearGetInterfaceMng()->CreateInstance(clsid, loader.ReceiveUnknown());
            stream->Seek(0);
            if (!loader.Get() || FAILED(loader->CanLoad(stream.Get()))) continue;
            stream->Seek(0);
            IGBg* bg = nullptr;
            if (FAILED(loader->Load(stream.Get(), &bg, false)) || !bg) return {};
            ref_ptr<IGBg> picture(bg);
            bg->Release();
            return picture;
        }
        return {};
    }

    IGStreamMng* mng = nullptr;
};

struct Layout {
    const char* path;
    // minCells is the number of side-by-side patterns the strip must hold; 0 skips the strip
    // check.
    int minCells;                             // patterns in the strip; 0: no strip needed
    std::vector<std::pair<const char*, int>> layers;  // name, entries needed
    std::vector<const char*> options;         // "option" texts of the "%btn" entries, in order
};

// Every picture a screen or window of the game loads, with the layers it reads.
const std::vector<Layout> kLayouts = {
    {"pic/parts/frame/textframe.pgx", 0,
     {{"%name", 1}, {"%text", 1}, {"%namewin_pos", 1}, {"%textwin_pos", 1}, {"%menubtn", 4}, {"%auto_win", 1}, {"%log_win", 1}}, {}},
    {"pic/parts/frame/textwin.pgx", 1, {}, {}},
    {"pic/parts/frame/namewin.pgx", 1, {}, {}},
    // The message window's buttons show off, on, focus and disabled.
    {"pic/parts/frame/btn_menu.pgx", 4, {}, {}},
    {"pic/parts/frame/btn_auto.pgx", 4, {}, {}},
    {"pic/parts/frame/btn_skip.pgx", 4, {}, {}},
    {"pic/parts/frame/btn_log.pgx", 4, {}, {}},
    {"pic/parts/frame/btn_stop.pgx", 4, {}, {}},
    {"pic/parts/frame/btn_left.pgx", 4, {}, {}},
    {"pic/parts/frame/btn_right.pgx", 4, {}, {}},
    {"pic/parts/frame/btn_play.pgx", 4, {}, {}},
    {"pic/parts/frame/auto_win.pgx", 0, {{"%btn", 1}}, {"stop"}},
    {"pic/parts/frame/log_win.pgx", 0, {{"%btn", 4}}, {"stop", "prev", "next", "play"}},
    {"parts/frame/waitcur.pgx", 3, {}, {}},
    {"pic/parts/frame/his_gray.pgx", 0, {}, {}},
    {"pic/parts/frame/win_menu_base.pgx", 5, {{"%text", 1}, {"%zoom", 1}}, {}},
    {"pic/parts/common/cmn_window.pgx", 0, {{"%text", 1}, {"%zoom", 1}}, {}},
    {"pic/parts/common/cmn_window2.pgx", 0, {{"%text", 1}}, {}},
    {"pic/parts/common/cmn_window_yesno.pgx", 0, {{"%text", 1}, {"%zoom", 1}, {"%yes", 1}, {"%no", 1}}, {}},
    {"pic/parts/common/cmn_buttons.pgx", 6, {{"%parts", 9}}, {}},
    {"pic/parts/common/cmn_select.pgx", 0, {{"%text", 1}, {"%zoom", 1}}, {}},
    {"pic/parts/history/history_base.pgx", 0,
     {{"%text", 1}, {"%up", 1}, {"%down", 1}, {"%exit", 1}, {"%play", 1}, {"%pick_up", 1}, {"%pick_down", 1}}, {}},
    {"pic/parts/history/history_btn_up.pgx", 6, {}, {}},
    {"pic/parts/history/history_btn_down.pgx", 6, {}, {}},
    {"pic/parts/history/history_btn_exit.pgx", 6, {}, {}},
    {"pic/parts/history/history_btn_play.pgx", 6, {}, {}},
    {"pic/parts/history/history_slider_pick.pgx", 4, {}, {}},
    {"pic/parts/history/history_select.pgx", 0, {}, {}},
    {"pic/parts/title/title.pgx", 0, {{"%logo", 1}, {"%tgver", 1}, {"%st", 1}, {"%btn", 2}, {"%cursor", 1}}, {}},
    {"pic/parts/title/btn.pgx", 2, {{"%parts", 5}}, {}},
    {"pic/parts/title/focus.pgx", 3, {}, {}},
    {"pic/parts/title/logo.pgx", 0, {}, {}},
    {"pic/parts/title/st.pgx", 0, {}, {}},
    {"pic/parts/title/tgver.pgx", 0, {}, {}},
    {"parts/title/brand_logo.pgx", 0, {}, {}},
    {"pic/parts/save/load.pgx", 0,
     {{"%close", 1}, {"%page", 7}, {"%grid", 1}, {"%list", 1}, {"%info", 1}, {"%info_num", 1}, {"%info_thumb", 1},
      {"%info_title", 1}, {"%info_text", 1}, {"%exec", 1}}, {}},
    {"pic/parts/save/btn_close.pgx", 3, {{"%parts", 2}}, {}},
    {"pic/parts/save/btn_page.pgx", 4, {{"%parts", 12}}, {}},
    {"pic/parts/save/data.pgx", 4, {{"%num", 1}, {"%thumb", 1}, {"%info", 2}}, {}},
    {"pic/parts/save/data_non.pgx", 4, {{"%num", 1}, {"%info", 2}}, {}},
    {"pic/parts/save/dig_s.pgx", 10, {}, {}},
    {"pic/parts/save/dig_s_save.pgx", 10, {}, {}},
    {"pic/parts/save/dig_l.pgx", 10, {}, {}},
    {"pic/parts/save/dig_l_save.pgx", 10, {}, {}},
    {"pic/parts/save/info_frm.pgx", 2, {}, {}},
    {"pic/parts/save/btn_exec.pgx", 4, {{"%parts", 2}}, {}},
    {"pic/parts/memory/memory.pgx", 0,
     {{"win", 1}, {"%btn_common", 6}, {"%btn_close", 1}, {"%percent", 1}, {"%comp_win", 1}, {"%list", 1}}, {}},
    {"pic/parts/memory/btn_memories.pgx", 3, {{"%parts", 6}}, {}},
    {"pic/parts/memory/btn_memory_return.pgx", 3, {{"%parts", 1}}, {}},
    {"pic/parts/memory/btn_light.pgx", 0, {}, {}},
    {"pic/parts/memory/digit.pgx", 10, {}, {}},
    {"pic/parts/memory/win_comp.pgx", 0, {}, {}},
    {"pic/parts/memory/thumb.pgx", 4, {{"%thumb", 1}}, {}},
    {"pic/parts/memory/thumb_full.pgx", 4, {{"%thumb", 1}}, {}},
    {"parts/gaiji/heart12.pgx", 0, {}, {}},
    {"parts/gaiji/heart16.pgx", 0, {}, {}},
    {"parts/gaiji/heart24.pgx", 0, {}, {}},
    {"parts/gaiji/dash.pgx", 0, {}, {}},
    {"parts/gaiji/sweat.pgx", 0, {}, {}},
    {"parts/gaiji/tear.pgx", 0, {}, {}},
    {"parts/gaiji/dot.pgx", 0, {}, {}},
    {"pic/sys/sep.pgx", 0, {}, {}},
    {"pic/sys/mono.pgx", 0, {}, {}},
    {"pic/bg/b.png", 0, {}, {}},
    {"pic/bg/w.png", 0, {}, {}},
    {"pic/ov/spec_01.jpg", 0, {}, {}},
    {"pic/ov/spec_02.jpg", 0, {}, {}},
};

// For each listed picture, the test checks that it loads with a positive size. A picture with a
// strip must have at least minCells patterns that exactly fill its width. Each required layer
// entry must lie inside the first cell, and any "%btn" options must match in order.
TEST_F(SampleData, EveryPictureTheGameLoadsIsThereWithItsLayers) {
    for (const Layout& layout : kLayouts) {
        SCOPED_TRACE(layout.path);
        ref_ptr<IGBg> picture = Picture(layout.path);
        ASSERT_TRUE(picture.Get());
        int width = 0, height = 0;
        picture->GetWidthHeight(&width, &height);
        EXPECT_GT(width, 0);
        EXPECT_GT(height, 0);
        GearBgInfo info(picture.Get());
        if (layout.minCells > 0) {
            EXPECT_GE(info.GetPatternCount(), layout.minCells);
            RECT cell{};
            info.GetPatternRect(0, &cell);
            // Pattern 0 is taken to start at x 0, so its right edge is the cell width. For
            // example, 4 cells 30 pixels wide need a picture width of 120.
            EXPECT_EQ(cell.right * info.GetPatternCount(), width) << "cells fill the strip";
        }
        // Layer rectangles are checked against pattern 0. Without a strip, that pattern is the
        // whole picture.
        RECT cell{};
        info.GetPatternRect(0, &cell);
        for (const auto& [name, entries] : layout.layers) {
            EXPECT_GE(info.GetLayerCount(name), entries) << name;
            for (int i = 0; i < entries; ++i) {
                RECT r{};
                ASSERT_EQ(info.GetLayerRect(name, i, &r), S_OK) << name << " " << i;
                // A place inside the picture's first cell (the whole picture without a strip).
                EXPECT_LE(0, r.left) << name << " " << i;
                EXPECT_LE(0, r.top) << name << " " << i;
                EXPECT_LT(r.left, r.right) << name << " " << i;
                EXPECT_LT(r.top, r.bottom) << name << " " << i;
                EXPECT_LE(r.right, cell.right) << name << " " << i;
                EXPECT_LE(r.bottom, cell.bottom) << name << " " << i;
            }
        }
        // Options are read by entry index. Log_win, for example, needs "stop", "prev", "next" and
        // "play" on its four "%btn" entries.
        for (size_t i = 0; i < layout.options.size(); ++i) {
            const char* option = info.GetLayerOption("%btn", int(i));
            ASSERT_NE(option, nullptr) << i;
            EXPECT_STREQ(option, layout.options[i]);
        }
    }
}

// Each button of a toolbar or a screen shows a picture of its own.
TEST_F(SampleData, ButtonsSideBySideLookDifferent) {
    // Copies each row through the line table, so only width pixels per row are taken and any row
    // padding is left out. The result is empty when the picture does not load.
    auto pixels = [&](const std::string& path) {
        std::vector<uint32_t> all;
        ref_ptr<IGBg> picture = Picture(path);
        if (!picture.Get()) return all;
        int width = 0, height = 0;
        picture->GetWidthHeight(&width, &height);
        for (int y = 0; y < height; ++y)
            all.insert(all.end(), picture->GetLineTableConst()[y], picture->GetLineTableConst()[y] + width);
        return all;
    };
    const std::vector<std::vector<std::string>> rows = {
        {"pic/parts/frame/btn_stop.pgx", "pic/parts/frame/btn_left.pgx", "pic/parts/frame/btn_right.pgx",
         "pic/parts/frame/btn_play.pgx"},
        {"pic/parts/history/history_btn_up.pgx", "pic/parts/history/history_btn_down.pgx",
         "pic/parts/history/history_btn_exit.pgx", "pic/parts/history/history_btn_play.pgx"},
    };
    // Each unordered pair within a row is compared once, so four buttons give six comparisons.
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i)
            for (size_t j = i + 1; j < row.size(); ++j) {
                const std::vector<uint32_t> a = pixels(row[i]), b = pixels(row[j]);
                ASSERT_FALSE(a.empty()) << row[i];
                EXPECT_NE(a, b) << row[i] << " and " << row[j];
            }
}

// The gallery spreads five columns and five rows of its frame's cells over "%list": no
// gap between them may be negative, or the cells of the next row lie over the last.
TEST_F(SampleData, TheGalleryGridsCellsFitItsList) {
    ref_ptr<IGBg> screen = Picture("pic/parts/memory/memory.pgx");
    ASSERT_TRUE(screen.Get());
    RECT list{};
    ASSERT_EQ(GearBgInfo(screen.Get()).GetLayerRect("%list", 0, &list), S_OK);
    for (const char* frame : {"pic/parts/memory/thumb.pgx", "pic/parts/memory/thumb_full.pgx"}) {
        ref_ptr<IGBg> picture = Picture(frame);
        ASSERT_TRUE(picture.Get()) << frame;
        RECT cell{};
        GearBgInfo(picture.Get()).GetPatternRect(0, &cell);
        // The gap between columns is the spare width split over four spaces. For example, a list
        // 600 wide with cells 110 wide gives (600 − 550) / 4 = 12.
        EXPECT_GE((list.right - list.left - 5 * (cell.right - cell.left)) / 4, 0) << frame;
        EXPECT_GE((list.bottom - list.top - 5 * (cell.bottom - cell.top)) / 4, 0) << frame;
    }
}

// The gallery's tabs choose three pages of pictures, then three pages of scenes: the
// labels drawn on the tabs' first cells (the source's first six texts) say which.
TEST_F(SampleData, TheGalleryTabsNameTheirPages) {
    // The labels come from the SVG source beside the sample, not from the archive. If that file is
    // missing, the string is empty and the size assertion below fails.
    std::ifstream in(std::string(gear_test::TestDataDir()) + "/../../sample/pic/parts/memory/btn_memories.svg");
    const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> labels;
    // Each label is the text between the '>' that closes an opening text tag and the next closing
    // text tag. The search stops after six labels.
    for (size_t at = svg.find("<text"); at != std::string::npos && labels.size() < 6; at = svg.find("<text", at + 1)) {
        const size_t from = svg.find('>', at) + 1;
        labels.push_back(svg.substr(from, svg.find("</text>", from) - from));
    }
    ASSERT_EQ(labels.size(), 6u);
    for (size_t i = 0; i < labels.size(); ++i)
        EXPECT_NE(labels[i].find(i < 3 ? "絵" : "場面"), std::string::npos) << "tab " << i << ": " << labels[i];
}

// Every emotion mark the story writes has the picture its font code draws with.
TEST_F(SampleData, EveryEmotionMarkOfTheStoryHasItsPicture) {
    const struct {
        const char* mark;
        const char* picture;
    } marks[] = {{"（驚）", "parts/gaiji/surprise.pgx"}, {"（怒）", "parts/gaiji/anger.pgx"},
                 {"（汗）", "parts/gaiji/sweat.pgx"},    {"（泣）", "parts/gaiji/tear.pgx"},
                 {"（照）", "parts/gaiji/blush.pgx"},    {"（笑）", "parts/gaiji/smile.pgx"},
                 {"（俯）", "parts/gaiji/down.pgx"},     {"――", "parts/gaiji/dash.pgx"}};
    const std::vector<uint8_t> bytes = Bytes("scenario/main.csv");
    // The story is stored as Shift-JIS, so it is converted to UTF-8 before the UTF-8 marks are
    // searched for.
    const std::string story = plat::Cp932ToUtf8(std::string(bytes.begin(), bytes.end()));
    int used = 0;
    for (const auto& m : marks) {
        // A mark the story never uses needs no picture, but at least two marks must be used for
        // the test to mean anything.
        if (story.find(m.mark) == std::string::npos) continue;
        ++used;
        ref_ptr<IGBg> picture = Picture(m.picture);
        ASSERT_TRUE(picture.Get()) << m.mark << " " << m.picture;
        int width = 0, height = 0;
        picture->GetWidthHeight(&width, &height);
        EXPECT_EQ(height, 24) << m.picture << ": the message window's main font";
    }
    EXPECT_GE(used, 2);
}

TEST_F(SampleData, TonePicturesHoldOneToneForEachGreyLevel) {
    for (const char* path : {"pic/sys/sep.pgx", "pic/sys/mono.pgx"}) {
        ref_ptr<IGBg> tone = Picture(path);
        ASSERT_TRUE(tone.Get()) << path;
        int width = 0, height = 0;
        tone->GetWidthHeight(&width, &height);
        // One pixel for each of the 256 grey levels, whatever the picture's shape.
        EXPECT_EQ(width * height, 256) << path;
        // Dark stays dark and light stays light.
        const uint32_t* px = static_cast<const uint32_t*>(tone->GetBitsConst());
        // Averages the three low bytes of the pixel. For example, 0x00102030 gives (16 + 32 + 48)
        // / 3 = 32.
        auto grey = [](uint32_t c) { return ((c >> 16 & 255) + (c >> 8 & 255) + (c & 255)) / 3; };
        // Pixel 0 and pixel 255 are the first and last of the bits, taken as one contiguous run.
        EXPECT_LT(grey(px[0]), 64u) << path;
        EXPECT_GT(grey(px[255]), 192u) << path;
    }
}

TEST_F(SampleData, EverySoundTheGameOpensIsAWaveFileAndMusicLoops) {
    std::set<uint16_t> forms;
    struct Sound {
        const char* path;
        bool loops;
    };
    for (const Sound& s : {Sound{"se/se_select01.wav", false}, Sound{"se/se_confirm01.wav", false},
                           Sound{"se/21_chime_md.wav", false}, Sound{"music/bgm90.wav", true},
                           Sound{"music/bgm01.wav", true}, Sound{"music/BGM01.wav", true},
                           Sound{"voice/sys_Kessa_brand.wav", false}, Sound{"voice/sys_Moiri_brand.wav", false},
                           Sound{"voice/sys_Kessa_title.wav", false}, Sound{"voice/sys_Moiri_title.wav", false},
                           Sound{"voice/sys_Kessa_vol.wav", false}, Sound{"voice/sys_Moiri_vol.wav", false},
                           Sound{"voice/v_rin_01.wav", false}, Sound{"voice/v_rin_02.wav", false}}) {
        SCOPED_TRACE(s.path);
        ref_ptr<IGStream> stream = Open(s.path);
        ASSERT_TRUE(stream.Get());
        ref_ptr<GearWavStream> wav(new GearWavStream());
        ASSERT_TRUE(wav->Parse(stream.Get()));
        EXPECT_GT(wav->GetSize(), 0u);
        uint32_t loop = 0;
        // A "loop" label must be present exactly for the music files.
        EXPECT_EQ(wav->FindLabel("loop", loop), s.loops);
        forms.insert(wav->Format()->wFormatTag);
    }
    // PCM, IMA ADPCM and Ogg Vorbis all appear, so every decoder of the engine runs.
    EXPECT_EQ(forms, (std::set<uint16_t>{1, 0x11, 0x674f}));
}

TEST_F(SampleData, EveryFileTheTablesNameIsThere) {
    // The tables' file names are ASCII, so the Shift-JIS tables parse as they are.
    auto rows = [&](const char* table) {
        const std::vector<uint8_t> bytes = Bytes(std::string("scenario/") + table + ".csv");
        return ParseCsv(std::string(bytes.begin(), bytes.end()));
    };
    auto column = [](const std::vector<std::string>& header, const char* name) {
        for (size_t i = 0; i < header.size(); ++i)
            if (header[i] == name) return i;
        // A missing column fails the test but falls back to column 0, so the loop below still
        // runs.
        ADD_FAILURE() << "no column " << name;
        return size_t(0);
    };
    struct Table {
        const char* name;
        const char* column;
        const char* folder;
    };
    // _cg is checked three times, once for each of its file, thumbnail and conceal columns.
    std::vector<Table> tables = {{"_bg", "%filename%", "pic/"}, {"_cg", "%filename%", "pic/"}, {"_music", "%filename%", "music/"}};
    tables.push_back({"_stand", "%stx%", "pic/"});
    tables.push_back({"_cg", "%thumbnail%", "pic/"});
    tables.push_back({"_cg", "%conceal%", "pic/"});
    for (const Table& table : tables) {
        const auto cells = rows(table.name);
        ASSERT_GT(cells.size(), 1u) << table.name;
        const size_t c = column(cells[0], table.column);
        int named = 0;
        for (size_t r = 1; r < cells.size(); ++r) {
            // Rows that are too short or have an empty cell name no file and are skipped. Each
            // table must still name at least one file.
            if (c >= cells[r].size() || cells[r][c].empty()) continue;
            EXPECT_TRUE(Open(table.folder + cells[r][c]).Get()) << table.name << ": " << cells[r][c];
            ++named;
        }
        EXPECT_GT(named, 0) << table.name;
    }
}

TEST_F(SampleData, EveryFileTheStoryNamesIsThere) {
    const std::vector<uint8_t> bytes = Bytes("scenario/main.csv");
    const auto cells = ParseCsv(plat::Cp932ToUtf8(std::string(bytes.begin(), bytes.end())));
    ASSERT_GT(cells.size(), 1u);
    const std::vector<std::string>& header = cells[0];
    // Yields an empty string when the header lacks the column or the row is shorter than the
    // header.
    auto cell = [&](const std::vector<std::string>& row, const char* name) {
        for (size_t i = 0; i < header.size() && i < row.size(); ++i)
            if (header[i] == name) return row[i];
        return std::string();
    };
    // An attribute of an effect tag, written name=value or name='value'.
    auto attributes = [](const std::string& effects, const std::string& name) {
        std::vector<std::string> values;
        for (size_t at = effects.find(" " + name + "="); at != std::string::npos; at = effects.find(" " + name + "=", at + 1)) {
            // The value starts after the space and the '='. Unquoted, it runs to the next space or
            // '>'; quoted, it runs to the closing quote. For example, " file='a b.wav'" gives "a
            // b.wav".
            size_t from = at + name.size() + 2;
            const bool quoted = effects[from] == '\'';
            if (quoted) ++from;
            values.push_back(effects.substr(from, effects.find_first_of(quoted ? "'" : " >", from) - from));
        }
        return values;
    };
    std::set<std::string> files;
    for (size_t r = 1; r < cells.size(); ++r) {
        const std::vector<std::string>& row = cells[r];
        // Rows whose %seq% starts with '#' are skipped entirely.
        if (cell(row, "%seq%").rfind('#', 0) == 0) continue;
        const std::string voices = cell(row, "%voice%");
        // Voices are separated by the full-width '＠', which takes three bytes in UTF-8, so each
        // step skips past it. For example, "v1＠v2" adds voice/v1 and voice/v2. The loop ends once
        // from passes the string's end.
        for (size_t from = 0, at = 0; !voices.empty() && from <= voices.size(); from = at + strlen("＠")) {
            at = std::min(voices.find("＠", from), voices.size());
            files.insert("voice/" + voices.substr(from, at - from));
        }
        const std::string effects = cell(row, "%effect%");
        for (const std::string& se : attributes(effects, "file")) files.insert("se/" + se);
        for (const std::string& param : attributes(effects, "param"))
            if (param.rfind("file=", 0) == 0) files.insert("pic/" + param.substr(5, param.find('&') - 5));
        const std::string overlap = cell(row, "%ov%");
        // Only the first comma-separated field of %ov% names a file, and a value starting with '#'
        // names none.
        if (!overlap.empty() && overlap[0] != '#') files.insert("pic/" + overlap.substr(0, overlap.find(',')));
    }
    // At least 20 distinct files must be collected, so a parse that finds nothing fails.
    EXPECT_GE(files.size(), 20u);
    for (const std::string& file : files) EXPECT_TRUE(Open(file).Get()) << file;
}

// A replay starts at its event's label with nothing on the stage, so the rows from the label
// to its first page must bring a background or an event picture of their own: a row that
// leaves the story's picture standing shows black in the gallery.
TEST_F(SampleData, EveryReplayOpensOnAPictureOfItsOwn) {
    auto table = [&](const char* name) {
        const std::vector<uint8_t> bytes = Bytes(std::string("scenario/") + name + ".csv");
        return ParseCsv(plat::Cp932ToUtf8(std::string(bytes.begin(), bytes.end())));
    };
    const auto story = table("main");
    const auto events = table("_event");
    ASSERT_GT(story.size(), 1u);
    ASSERT_GT(events.size(), 1u);
    auto column = [](const std::vector<std::string>& header, const char* name) {
        const auto at = std::find(header.begin(), header.end(), name);
        EXPECT_NE(at, header.end()) << name;
        return size_t(at - header.begin());
    };
    const size_t seq = column(story[0], "%seq%"), bg = column(story[0], "%bg%"), cg = column(story[0], "%cg%"),
                 text = column(story[0], "%text%"), label = column(events[0], "%label%");
    auto cell = [](const std::vector<std::string>& row, size_t c) { return c < row.size() ? row[c] : std::string(); };
    for (size_t e = 1; e < events.size(); ++e) {
        const std::string name = cell(events[e], label);
        // A label such as "ch1.start" is split at its dot. The story is scanned for the row whose
        // %seq% is "@ch1", then onward from there for "*start".
        const size_t dot = name.find('.');
        ASSERT_NE(dot, std::string::npos) << name;
        size_t r = 1;
        while (r < story.size() && cell(story[r], seq) != "@" + name.substr(0, dot)) ++r;
        while (r < story.size() && cell(story[r], seq) != "*" + name.substr(dot + 1)) ++r;
        ASSERT_LT(r, story.size()) << name;
        bool picture = false;
        // Starting after the label row, a background or event picture on any row counts, up to and
        // including the first row with text, where the first page ends.
        for (++r; r < story.size(); ++r) {
            picture = picture || !cell(story[r], bg).empty() || !cell(story[r], cg).empty();
            if (!cell(story[r], text).empty()) break;
        }
        // If no row with text follows, r is past the end and the message names row 0's first cell
        // instead.
        EXPECT_TRUE(picture) << name << ": its first page, row " << cell(story[r < story.size() ? r : 0], 0);
    }
}

// The game writes its settings back with CR LF, as the file came on the system it was made
// for; the copy a first start makes of config.org keeps every line of it.
TEST(SampleSettings, EveryLineOfConfigOrgEndsInCrLf) {
    const std::vector<uint8_t> bytes = gear_test::ReadFileBytes(kData + "/config.org");
    ASSERT_FALSE(bytes.empty());
    std::vector<int> otherEnds;
    int line = 1;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const bool crlf = bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
        if ((bytes[i] == '\r' && !crlf) || (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')))
            otherEnds.push_back(line);
        if (bytes[i] == '\n') ++line;
    }
    EXPECT_EQ(otherEnds, std::vector<int>{}) << "lines not ending in CR LF";
    // The earlier assertion that the file is not empty makes back() valid here.
    EXPECT_EQ(bytes.back(), '\n') << "the last line ends too";
}

TEST_F(SampleData, ArchivesHoldTheSameBytesAsTheFolders) {
    size_t compared = 0;
    for (const char* kind : {"pic", "se", "voice", "music", "scenario"}) {
        // Walks the source folder of each kind and compares every regular file with what the
        // mounted archive returns for the same relative path, using '/' separators.
        for (const auto& entry : fs::recursive_directory_iterator(kData + "/" + kind)) {
            if (!entry.is_regular_file()) continue;
            const std::string relative = fs::relative(entry.path(), kData + "/" + kind).generic_string();
            std::ifstream in(entry.path(), std::ios::binary);
            const std::vector<uint8_t> folder((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(Bytes(std::string(kind) + "/" + relative), folder) << kind << "/" << relative;
            ++compared;
        }
    }
    // At least as many files must be compared as there are pictures in kLayouts, so an empty or
    // missing folder fails.
    EXPECT_GE(compared, kLayouts.size());
}

}  // namespace
