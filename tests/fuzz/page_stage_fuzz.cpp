// Rows of a scenario and of its picture tables from any text, shown on a small stage: each
// line that begins "_bg," or "_cg," is a row of that table (number, file, default zoom),
// every other line a row of a scenario whose columns are the planes (background, event
// picture, overlap), two standing pictures, effects and text. The player builds each
// page from its cells; the director composes the page's planes from it and the tables,
// places the standing pictures, plays the page's effects and transition, and the stage
// runs frames of a virtual clock over it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/diagnostics.h"
#include "engine/scenario/sc_tables.h"
#include "engine/scenario/scenario.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/stage/sc_director.h"
#include "engine/stream/mem_stream.h"
#include "engine/table/csv_read.h"
#include "stage_services.h"

namespace {

using fuzz_support::Shared;

constexpr const char* kScenarioHead =
    "%line%,%seq%,%bg%,%cg%,%ov%,%st0_name%,%st0_face%,%st0_pos%,%st1_name%,%st1_face%,%st1_pos%,%effect%,%text%\r\n"
    "0,@start,,,,,,,,,,,\r\n";
constexpr const char* kBgHead = "%no%,%filename%,%defzoom%\r\n";
constexpr const char* kCgHead = "%no%,%filename%,%thumbnail%,%defzoom%\r\n";

ref_ptr<GearMemStream> Stream(const std::string& bytes) {
    return ref_ptr<GearMemStream>(new GearMemStream(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                    static_cast<uint32_t>(bytes.size())));
}

// The player with the input's tables in place of the game's.
class PagePlayer final : public GearScenario {
public:
    IGCDBNode* GetTableNode() override { return tables.Tree(); }
    ScTables tables;
};

// The director as the page display drives it, without its waits: every picture is one of
// the stage's two, every character a plain picture.
class PageDirector final : public GearScDirector {
public:
    void SetupTextFonts() override {}
    GEAR_SC_SEQ_RESULT ShowPage() override {
        IGScPlayer* player = GetPlayer();
        if (!player) return GEAR_SC_SEQ_DONE;
        RunEffects(player->GetCurrentPage());
        IGCDBNode* page = player->GetCurrentPage();
        const int bits = ComposePlanes(page, player->GetPreviousPage(), 0);
        if (GearStandMng* stands = GetStandMng()) stands->Arrange();
        if (bits != 0) SceneFade(page, bits);
        for (int i = 0; i < 3; ++i) FrameStep();
        return GEAR_SC_SEQ_DONE;
    }
    ref_ptr<IGBg> LoadBgImage(int) override { return Shared().from; }
    ref_ptr<IGBg> LoadCgImage(int, bool, const char*) override { return Shared().to; }
    ref_ptr<GearSprite> CreateStandSprite(const char* name, const char*, int, bool, int) override {
        if (!name || !*name) return {};
        ref_ptr<GearSpriteBg> sprite(new GearSpriteBg());
        sprite->SetBg(Shared().to.Get());
        return ref_ptr<GearSprite>(sprite);
    }
    void RunSceneTransition(IGFaderPlugin* plugin, int ms, bool) override { fuzz_support::PlayTransition(plugin, ms); }
    void FrameStep() override { frames_.Step(); }

private:
    fuzz_support::GrowingFrames frames_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;  // a few pages; longer texts only repeat rows here
    Shared();
    g_gearErrorMessage.enabled = false;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();

    std::string scenario = kScenarioHead, bg = kBgHead, cg = kCgHead;
    for (size_t from = 0; from < text.size();) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        from = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("_bg,", 0) == 0)
            bg += line.substr(4) + "\r\n";
        else if (line.rfind("_cg,", 0) == 0)
            cg += line.substr(4) + "\r\n";
        else
            scenario += line + "\r\n";
    }

    ref_ptr<PagePlayer> player(new PagePlayer());
    player->tables.Load([&](const char* name, GearCsvRead& table) {
        const std::string wanted = name;
        if (wanted != "_bg" && wanted != "_cg") return false;
        ref_ptr<GearMemStream> in = Stream(wanted == "_bg" ? bg : cg);
        return table.Load(in.Get());
    });
    ref_ptr<GearMemStream> in = Stream(scenario);
    if (FAILED(player->AppendFile(in.Get(), "fuzz")) || FAILED(player->Restart("start"))) return 0;
    ref_ptr<PageDirector> director(new PageDirector());
    player->Run(director.Get());
    director->Stop();
    Shared().root->DetachAll();
    Shared().root->RunFrame();
    return 0;
}
