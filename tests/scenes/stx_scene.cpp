// Two standing characters in the real window, for the window smoke test to photograph:
// their pictures are drawn here, made into standing-picture files by stx-tool's library,
// and put on the stage by the standing-picture manager. The one on the left blinks (three
// eye frames), the one on the right bobs up and down on a move that starts again
// whenever it ends. It runs frames until the window is closed or the process is asked to
// end, then exits 0.
#include <fstream>
#include <string>
#include <vector>

#include "engine/config/cdb_node.h"
#include "engine/registry/interface_mng.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/stage/stand_mng.h"
#include "engine/stage/stx_sprite.h"
#include "tests/scenes/scene_main.h"
#include "tests/scenes/scene_pictures.h"
#include "tools/stx_tool/stx_writer.h"

namespace {

// 160 × 320: a head over a dress of the given colour.
bool WriteBody(const std::string& path, uint32_t dress) {
    return WritePicture(path, 160, 320, {{{40, 0, 120, 120}, 0xF0C8A0}, {{0, 120, 160, 320}, dress}});
}

bool MakeCharacters() {
    const bool drawn = WriteBody("blinker_body.pgx", 0x3050C0) && WriteBody("mover_body.pgx", 0x40A060) &&
                       WritePicture("eyes_open.pgx", 60, 16, {{{0, 0, 60, 16}, 0x202020}}) &&
                       WritePicture("eyes_half.pgx", 60, 16, {{{0, 0, 60, 16}, 0x806050}}) &&
                       WritePicture("eyes_shut.pgx", 60, 16, {{{0, 0, 60, 16}, 0xC03030}}) &&
                       WritePicture("mouth.pgx", 40, 10, {{{0, 0, 40, 10}, 0xC03030}});
    std::ofstream("blinker.txt") << "canvas 0 0 160 320\n"
                                    "layer body blinker_body.pgx 0 0 160 320\n"
                                    "layer open eyes_open.pgx 50 50 110 66 option=eye\n"
                                    "layer half eyes_half.pgx 50 50 110 66\n"
                                    "layer shut eyes_shut.pgx 50 50 110 66\n"
                                    "cloth 0 dress body\n"
                                    "face 0 0 open half shut\n";
    std::ofstream("mover.txt") << "canvas 0 0 160 320\n"
                                  "layer body mover_body.pgx 0 0 160 320\n"
                                  "layer mouth mouth.pgx 60 90 100 100\n"
                                  "cloth 0 dress body\n"
                                  "face 0 0 mouth\n";
    std::string error;
    return drawn && MakeStxFile("blinker.txt", "blinker.stx", &error) && MakeStxFile("mover.txt", "mover.stx", &error);
}

class StxSceneApp final : public GearApp {
public:
    HRESULT Main() override {
        if (!MakeCharacters()) return E_FAIL;
        GearRootJob* root = GetRootJob();
        ref_ptr<GearSpriteBox> back(new GearSpriteBox());
        back->SetSize(800, 600);
        back->SetColor(0xFF403020u);  // 0x203040
        root->AddChild(back.Get(), 0);
        ref_ptr<GearSprite> stage(new GearSprite());
        root->AddChild(stage.Get(), 1);
        ref_ptr<GearStandMng> stands(new GearStandMng(nullptr));
        stage->AddChild(stands.Get(), 0);

        // The first page shows both at once; the mover then bobs without end.
        stands->SetMode("scene");
        ref_ptr<IGCDBNode> page(new GearCDBNode());
        std::vector<ref_ptr<GearStxSprite>> held;
        const char* cast[2] = {"blinker", "mover"};
        for (int slot = 0; slot < 2; ++slot) {
            ref_ptr<GearStxFile> file(new GearStxFile());
            if (FAILED(file->Open((std::string(cast[slot]) + ".stx").c_str()))) return E_FAIL;
            ref_ptr<GearStxSprite> sprite(new GearStxSprite());
            sprite->SetFile(file.Get());
            sprite->Build("dress", 0, 0, 0);
            IGCDBNode* stand = page->CreateNode(("plane/stand/" + std::to_string(slot)).c_str());
            stand->CreateString("name")->SetValue(cast[slot]);
            stand->CreateString("cloth")->SetValue("dress");
            IGCDBDataLongArray* pos = stand->CreateLongArray("plane_info/pos");
            pos->SetValue(400 - 80, 0);  // centred on the layer's place
            pos->SetValue(0, 1);
            stands->SetStand(sprite.Get(), slot, 0, stand);
            stands->Mark(cast[slot]);
            held.push_back(sprite);
        }
        stands->CollectLeaving();
        stands->Arrange();
        for (;;) {
            FrameStep();
            if (!stands->IsMoving()) {
                stands->ResetMode();
                stands->AddMove("mover", "200,0|200,-40|200,0", "600", 2, 0);
            }
        }
    }
};

}  // namespace

int main() { return RunScene<StxSceneApp>("stx scene"); }
