// A still scene of sprites in the real window, for the window smoke test to photograph:
// a dark backdrop, a picture made here, a box, the same picture turned and enlarged,
// and a white sprite at half opacity over the first picture. It runs frames until the
// window is closed or the process is asked to end, then exits 0.
#include <numbers>
#include <vector>

#include "engine/registry/interface_mng.h"
#include "engine/sprite/sprite_bg.h"
#include "tests/scenes/scene_main.h"

namespace {

class SpriteSceneApp final : public GearApp {
public:
    HRESULT Main() override {
        GearRootJob* root = GetRootJob();
        ref_ptr<IGBg> picture = Quadrants();

        Box(root, 0, {0, 0, 800, 600}, 0xFF403020u);  // 0x203040

        auto flat = Add<GearSpriteBg>(CLSID_GearSpriteBg, root, 1);
        flat->SetBg(picture.Get());
        flat->SetPosition(60, 60, 0);

        Box(root, 2, {260, 60, 440, 220}, 0xFF2080E0u);  // 0xE08020

        // About its centre (620, 200): a diamond with corners 170 from it.
        auto turned = Add<GearSpriteBg>(CLSID_GearSpriteBg, root, 3);
        turned->SetBg(picture.Get());
        turned->SetPosition(540, 120, 0);
        turned->MatrixBuilder().SetScale(1.5f, 1.5f);
        turned->MatrixBuilder().SetRotation(std::numbers::pi_v<float> / 4, 0, 0);
        turned->MatrixBuilder().Apply(turned.Get());

        auto veil = Box(root, 4, {140, 160, 440, 380}, 0xFFFFFFFFu);
        veil->SetAlpha(128);

        for (;;) FrameStep();
    }

private:
    // 160 x 160 in four coloured quarters: red, green / blue, yellow.
    static ref_ptr<IGBg> Quadrants() {
        ref_ptr<IGBg> bg;
        GearGetInterfaceMng()->CreateInstance(CLSID_GearBg, bg.ReceiveUnknown());
        bg->Create(160, 160, false, false);
        const RECT quarters[4] = {{0, 0, 80, 80}, {80, 0, 160, 80}, {0, 80, 80, 160}, {80, 80, 160, 160}};
        const uint32_t colours[4] = {0xE04040, 0x40C040, 0x4060E0, 0xE0C040};
        for (int i = 0; i < 4; ++i) bg->Fill(colours[i], &quarters[i]);
        return bg;
    }
    // The tree drops a child nobody else holds: the scene keeps its sprites.
    template <class T>
    ref_ptr<T> Add(const GUID& clsid, GearJob* parent, int key) {
        ref_ptr<T> job;
        GearGetInterfaceMng()->CreateInstance(clsid, job.ReceiveUnknown());
        parent->AddChild(job.Get(), key);
        held_.push_back(ref_ptr<GearJob>(job.Get()));
        return job;
    }
    ref_ptr<GearSpriteBox> Box(GearJob* parent, int key, RECT r, uint32_t abgr) {
        auto box = Add<GearSpriteBox>(CLSID_GearSpriteBox, parent, key);
        box->SetPosition(r.left, r.top, 0);
        box->SetSize(r.right - r.left, r.bottom - r.top);
        box->SetColor(abgr);
        return box;
    }

    std::vector<ref_ptr<GearJob>> held_;
};

}  // namespace

int main() { return RunScene<SpriteSceneApp>("sprite scene"); }
