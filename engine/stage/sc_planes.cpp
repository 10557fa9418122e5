// Plane composition: the page's background, event picture, standing pictures and overlap
// as sprites in the stage's layers, the pictures they load, and the letterbox zoom mode.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/app/i_app.h"
#include "engine/base/diagnostics.h"
#include "engine/base/format_string.h"
#include "engine/fader/scene_fader.h"
#include "engine/image/bg.h"
#include "engine/image/bg_info.h"
#include "engine/image/bg_mng.h"
#include "engine/job/root_job.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_limits.h"
#include "engine/scenario/sc_run_record.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/stage/focus_out_filter.h"
#include "engine/stage/sc_director.h"
#include "engine/stage/sc_node_read.h"
#include "engine/stage/sepia_sprite.h"
#include "engine/stage/stx_file.h"
#include "engine/stage/stx_sprite.h"

namespace {

// Screen and bar sizes in pixels; 4096 is a zoom of 1.0, so a zoomX of 6144 scales by 1.5.
constexpr int kScreenW = 800, kScreenH = 600;
constexpr int kCentreX = 400, kCentreY = 300;
constexpr int kBarH = 75;
constexpr int kPlaneUnitZoom = 4096;

// Gives an empty reference when there is no picture manager or the load fails.
ref_ptr<IGBg> LoadPlanePicture(const std::string& name) {
    ref_ptr<IGBg> picture;
    if (auto mng = GearFindService<IGBgMng>(IID_IGBgMng); mng.Get())
        if (FAILED(mng->Load(name.c_str(), reinterpret_cast<IGBg**>(picture.Receive()), 5))) picture.Release();
    return picture;
}

// Gives an empty reference when Create fails.
ref_ptr<IGBg> NewPicture(int w, int h, bool alpha) {
    ref_ptr<IGBg> bg(new GearBg());
    if (FAILED(bg->Create(w, h, alpha, false))) bg.Release();
    return bg;
}

// The 800 x 600 picture of the letterbox: transparent between two opaque black bars.
ref_ptr<IGBg> LetterboxPicture() {
    // Rows 0 to 75 and 525 to 600 are filled; the rest stays transparent.
    ref_ptr<IGBg> bg = NewPicture(kScreenW, kScreenH, true);
    if (!bg) return bg;
    const RECT top{0, 0, kScreenW, kBarH}, bottom{0, kScreenH - kBarH, kScreenW, kScreenH};
    bg->Fill(0xFF000000u, &top);
    bg->Fill(0xFF000000u, &bottom);
    return bg;
}

// Always gives a sprite, even when there is no picture, so callers need not test for null.
ref_ptr<GearSprite> PictureSprite(IGBg* picture) {
    ref_ptr<GearSpriteBg> sprite(new GearSpriteBg());
    if (picture) sprite->SetBg(picture);
    return ref_ptr<GearSprite>(sprite);
}

// A table's "defzoom" text; 1.0 when it has none.
float DefZoom(IGCDBNode* table, const char* kind, int number) {
    // The text is read through ScZoomOf.
    const std::string text = ScStringOf(table, GearFormatString("%s/%d/defzoom", kind, number).c_str());
    return text.empty() ? 1.0f : static_cast<float>(ScZoomOf(text));
}

// A side scaled, held inside int whatever the picture's size.
int ScaledSide(int side, float scale) {
    // Clamped to ±2^30 before the cast, so a huge zoom cannot overflow int.
    constexpr double kLimit = 1 << 30;
    return static_cast<int>(std::clamp(double(side) * double(scale), -kLimit, kLimit));
}

// Scales a plane about the screen centre moved by (x, y): an image sprite is redrawn once
// into a screen-sized picture, any other sprite gets a matrix.
void PlaceZoomed(GearSprite* sprite, const ScPlaneInfo& info, float defZoom) {
    // Trace with an 800-wide sprite, zoomX 8192 and defZoom 1: sx is 2 and sw 1600, so the source
    // is drawn at 400 + x - 800. The scaled picture is the sprite's own size, and the position is
    // baked into it.
    int w = 0, h = 0;
    sprite->GetSize(&w, &h);
    const float sx = defZoom * float(info.zoomX) / kPlaneUnitZoom, sy = defZoom * float(info.zoomY) / kPlaneUnitZoom;
    const int sw = ScaledSide(w, sx), sh = ScaledSide(h, sy);
    auto* image = dynamic_cast<GearSpriteBg*>(sprite);
    ref_ptr<IGBg> source;
    if (image && SUCCEEDED(image->GetBg(reinterpret_cast<IGBg**>(source.Receive()), nullptr)) && source) {
        ref_ptr<IGBg> scaled = NewPicture(w, h, false);
        if (!scaled) return;
        const SIZE size{sw, sh};
        scaled->Blt(source.Get(), kCentreX + info.x - sw / 2, kCentreY + info.y - sh / 2, 255, nullptr, &size, nullptr,
                    GEAR_BLT_SMOOTH);
        image->SetBg(scaled.Get());
        return;
    }
    if (image) return;  // an image sprite without a picture shows nothing either way
    // Other sprites are scaled about their centre from a reset matrix; x and y are not applied on
    // this path.
    sprite->SetAnchorPoint(w / 2, h / 2, 0);
    GearSpriteMatrix& matrix = sprite->MatrixBuilder();
    matrix = GearSpriteMatrix();
    matrix.SetScale(sx, sy);
    matrix.Apply(sprite);
}

struct StandSlot {
    std::string name, cloth;
    int face = 0;
};

StandSlot ReadSlot(IGCDBNode* node) {
    return {ScStringOf(node, "name"), ScStringOf(node, "cloth"), ScLongOf(node, "face")};
}

}  // namespace

// The plane info at path, read for equality tests.
ScPlaneInfo GearScDirector::PlaneOf(IGCDBNode* page, const char* path) {
    ScPlaneInfo info;
    ReadPlaneInfo(ScNodeOf(page, path), &info);
    return info;
}

// True with no previous page or a changed number; the same nonzero CG also counts as changed when
// its plane info or view postfix differ.
bool GearScDirector::CgChanged(IGCDBNode* page, IGCDBNode* previous) {
    if (!previous) return true;
    const int cg = ScLongOf(page, "plane/cg/no");
    if (cg != ScLongOf(previous, "plane/cg/no")) return true;
    return cg != 0 && (!(PlaneOf(page, "plane/cg/plane_info") == PlaneOf(previous, "plane/cg/plane_info")) ||
                       ScStringOf(page, "plane/cg/view_postfix") != ScStringOf(previous, "plane/cg/view_postfix"));
}

// A previous CG counts as a change because the background layer was cleared under it.
bool GearScDirector::BgChanged(IGCDBNode* page, IGCDBNode* previous) {
    if (!previous || ScLongOf(previous, "plane/cg/no") != 0) return true;
    const int bg = ScLongOf(page, "plane/bg/no");
    if (bg != ScLongOf(previous, "plane/bg/no")) return true;
    return bg != 0 && !(PlaneOf(page, "plane/bg/plane_info") == PlaneOf(previous, "plane/bg/plane_info"));
}

// Gives -1 without a page, so it differs from every mode read, 0 included.
int GearScDirector::ZoomOf(IGCDBNode* page) { return page ? ScLongOf(page, "plane/zoom/mode") : -1; }

// Always gives S_OK; a null out is ignored.
HRESULT GearScDirector::ReadPlaneInfo(IGCDBNode* node, ScPlaneInfo* out) {
    if (out) *out = GearReadPlaneInfo(node);
    return S_OK;
}

ref_ptr<IGBg> GearScDirector::LoadBgImage(int background) {
    IGCDBNode* entry = ScNodeOf(player_ ? player_->GetTableNode() : nullptr, GearFormatString("bg/%d", background).c_str());
    if (!entry) return {};
    return LoadPlanePicture("pic/" + ScStringOf(entry, "filename"));
}

// The postfix goes before the last dot: "ev01.png" with "_b" gives "ev01_b.png"; a name without a
// dot is left as it is. markSeen sets /cg/N to 1 in the global node.
ref_ptr<IGBg> GearScDirector::LoadCgImage(int picture, bool markSeen, const char* postfix) {
    IGCDBNode* entry = ScNodeOf(player_ ? player_->GetTableNode() : nullptr, GearFormatString("cg/%d", picture).c_str());
    if (!entry) return {};
    std::string file = ScStringOf(entry, "filename");
    if (postfix && *postfix)
        if (const size_t dot = file.rfind('.'); dot != std::string::npos) file.insert(dot, postfix);
    ref_ptr<IGBg> image = LoadPlanePicture("pic/" + file);
    if (markSeen)
        if (IGCDBNode* global = player_->GetGlobalNode())
            global->CreateLong(GearFormatString("/cg/%d", picture).c_str())->SetValue(1);
    return image;
}

// blur is the zoom mode from ComposePlanes; it only decides whether to blur and forms the cache
// key, while the filter strength stays 7.
ref_ptr<GearSprite> GearScDirector::CreateBgSprite(int background, int blur) {
    ref_ptr<IGBg> image = LoadBgImage(background);
    if (!image || blur <= 0) return PictureSprite(image.Get());
    auto mng = GearFindService<IGBgMng>(IID_IGBgMng);
    const std::string key = GearFormatString("boke_bg:%d:%d", background, blur);
    ref_ptr<IGBg> cached;
    if (mng.Get() && SUCCEEDED(mng->FindCache(key.c_str(), reinterpret_cast<IGBg**>(cached.Receive()))) && cached)
        return PictureSprite(cached.Get());
    int w = 0, h = 0;
    image->GetWidthHeight(&w, &h);
    // The centre 10/13 of the picture, halved, blurred and enlarged again.
    const int mx = int(float(w) * 0.2307692f * 0.5f), my = int(float(h) * 0.2307692f * 0.5f);
    ref_ptr<IGBg> half = NewPicture(w / 2, h / 2, false);
    ref_ptr<IGBg> blurred(new GearBg());
    // Any failure on the way gives the plain picture; only a finished result is cached.
    if (!half) return PictureSprite(image.Get());
    const RECT centre{mx, my, w - mx, h - my};
    const SIZE halfSize{w / 2, h / 2};
    half->Blt(image.Get(), 0, 0, 255, &centre, &halfSize, nullptr, GEAR_BLT_NORMAL);
    BgFocusOutFilter(half.Get(), 7).Apply(blurred.Get());
    const SIZE full{w, h};
    ref_ptr<IGBg> result;
    if (FAILED(ResampleBg(blurred.Get(), &full, reinterpret_cast<IGBg**>(result.Receive()))) || !result)
        return PictureSprite(image.Get());
    if (mng.Get()) mng->AddCache(key.c_str(), result.Get(), 5);
    return PictureSprite(result.Get());
}

ref_ptr<GearSprite> GearScDirector::CreateCgSprite(int picture, bool markSeen, const char* postfix) {
    return PictureSprite(LoadCgImage(picture, markSeen, postfix).Get());
}

// A missing "stx" entry gives an empty sprite; a file that opens neither way shows an error and
// gives null.
ref_ptr<GearSprite> GearScDirector::CreateStandSprite(const char* name, const char* cloth, int face, bool large,
                                                     int option) {
    ref_ptr<GearStxSprite> sprite(new GearStxSprite());
    IGCDBNode* table = player_ ? player_->GetTableNode() : nullptr;
    const std::string node = std::string("stand/") + (name ? name : "");
    IGCDBNode* entry = ScNodeOf(table, node.c_str());
    IGCDBDataString* stx = entry ? entry->FindString("stx") : nullptr;
    if (!stx) return ref_ptr<GearSprite>(sprite);
    const std::string path = std::string("pic/") + stx->GetValue();
    ref_ptr<GearStxFile> file(new GearStxFile());
    bool opened = false;
    if (large) {
        // The large file sits in the same folder with "l_" before its name: "pic/a/b.stx" becomes
        // "pic/a/l_b.stx"; the normal file is the fallback.
        const size_t slash = path.find_last_of("/\\");
        const std::string largePath =
            slash == std::string::npos ? "l_" + path : path.substr(0, slash) + "/l_" + path.substr(slash + 1);
        opened = SUCCEEDED(file->Open(largePath.c_str())) && file->HasInfo();
    }
    if (!opened) opened = SUCCEEDED(file->Open(path.c_str())) && file->HasInfo();
    if (!opened) {
        static const std::string message = GearSjis("STXファイルがオープンできません(%s)");
        g_gearErrorMessage.Show(message.c_str(), path.c_str());
        return {};
    }
    sprite->SetFile(file.Get());
    std::string costume = cloth ? cloth : "";
    if (costume == "default")
        if (IGCDBDataString* d = entry->FindString("default_cloth")) costume = d->GetValue();
    // Without a face-map entry for the costume and face, the sprite keeps its file but is never
    // built.
    if (IGCDBDataLong* pattern = table->FindLong(GearFormatString("%s/face_map/%s/%d", node.c_str(), costume.c_str(), face).c_str()))
        sprite->Build(costume.c_str(), pattern->GetValue(), option, 0);
    return ref_ptr<GearSprite>(sprite);
}

// Uses CreateNode so the plane nodes exist for the "#obi" writes; gives a mask of what was
// rebuilt.
int GearScDirector::ComposePlanes(IGCDBNode* page, IGCDBNode* previous, int fadeMs) {
    if (!page) return 0;
    IGCDBNode* plane = page->CreateNode("plane");
    IGCDBNode* previousPlane = previous ? previous->CreateNode("plane") : nullptr;
    const int zoom = ScLongOf(plane, "zoom/mode");
    const int previousZoom = previousPlane ? ScLongOf(previousPlane, "zoom/mode") : -1;
    // A zoom mode forces the band overlap into both pages, so the overlap test below and
    // SetOverlap see it.
    if (zoom != 0) plane->CreateString("overlap/name")->SetValue("#obi");
    if (previousPlane && previousZoom != 0) previousPlane->CreateString("overlap/name")->SetValue("#obi");
    IGCDBNode* table = player_ ? player_->GetTableNode() : nullptr;
    IGScLayer* bgLayer = FindLayer("bg");
    IGScLayer* cgLayer = FindLayer("cg");
    int bits = 0;

    const int cg = ScLongOf(plane, "cg/no");
    // A CG that became 0 still sets the bit; its layer is cleared in the else branch below.
    if (CgChanged(page, previous)) {
        if (cg != 0) {
            GearScNoteRan("cg");
            const std::string postfix = ScStringOf(plane, "cg/view_postfix");
            ref_ptr<GearSprite> sprite = CreateCgSprite(cg, true, postfix.empty() ? nullptr : postfix.c_str());
            const ScPlaneInfo info = PlaneOf(plane, "cg/plane_info");
            const float defZoom = DefZoom(table, "cg", cg);
            sprite->SetAlpha(info.alpha);
            // The zoom step is skipped only for no offset, unit zoom and a defZoom of 1.
            if (!(info.x == 0 && info.y == 0 && info.zoomX == kPlaneUnitZoom && info.zoomY == kPlaneUnitZoom && defZoom == 1.0f))
                PlaceZoomed(sprite.Get(), info, defZoom);
            if (cgLayer) cgLayer->SetSprite(sprite.Get(), fadeMs);
        }
        bits |= GEAR_SC_CHANGE_CG;
    }

    // Under a CG the background is cleared, and with no slot marked every standing picture is left
    // to CollectLeaving.
    if (cg != 0) {
        if (bgLayer) bgLayer->SetSprite(nullptr, fadeMs);
        if (stand_) {
            stand_->SetHide(true);
            stand_->ClearMarks();
            stand_->CollectLeaving();
        }
    } else {
        if (cgLayer) cgLayer->SetSprite(nullptr, fadeMs);
        // A zoom-mode change rebuilds the background too, since the blur follows the mode.
        if (zoom != previousZoom || BgChanged(page, previous)) {
            const int bg = ScLongOf(plane, "bg/no");
            if (bg == 0) {
                if (bgLayer) bgLayer->SetSprite(nullptr, fadeMs);
            } else {
                ref_ptr<GearSprite> sprite = CreateBgSprite(bg, zoom);
                const ScPlaneInfo info = PlaneOf(plane, "bg/plane_info");
                const float defZoom = DefZoom(table, "bg", bg);
                sprite->SetAlpha(info.alpha);
                if (info.zoomX != kPlaneUnitZoom || info.zoomY != kPlaneUnitZoom) GearScNoteRan("bg.zoom");
                if ((info.x != 0 || info.y != 0) && info.zoomX != kPlaneUnitZoom) GearScNoteRan("bg.position");
                // The background's position counts only when it is zoomed.
                if (!(info.zoomX == kPlaneUnitZoom && info.zoomY == kPlaneUnitZoom && defZoom == 1.0f))
                    PlaceZoomed(sprite.Get(), info, defZoom);
                if (bgLayer) bgLayer->SetSprite(sprite.Get(), fadeMs);
            }
            bits |= GEAR_SC_CHANGE_BG;
        }
        if (stand_) {
            stand_->SetHide(false);
            stand_->ClearMarks();
        }
        for (int slot = 0; slot < 10; ++slot) {
            const std::string key = GearFormatString("stand/%d", slot);
            IGCDBNode* node = ScNodeOf(plane, key.c_str());
            IGCDBNode* before = ScNodeOf(previousPlane, key.c_str());
            if (!node && !before) continue;
            // In a zoom mode only the first standing picture stays.
            const StandSlot now = node && (zoom == 0 || slot == 0) ? ReadSlot(node) : StandSlot{};
            // A slot that appears or vanishes is a change; plane info is compared only for a named
            // picture.
            bool changed = !node || !before;
            if (!changed) {
                const StandSlot was = ReadSlot(before);
                changed = now.name != was.name || now.cloth != was.cloth || now.face != was.face ||
                          (!now.name.empty() &&
                           !(PlaneOf(node, "plane_info") == PlaneOf(before, "plane_info")));
            }
            // A zoom-mode change rebuilds every standing picture, since the large files are used
            // in zoom modes.
            if (zoom != previousZoom || changed) {
                if (!now.name.empty() && stand_)
                    if (ref_ptr<GearSprite> sprite =
                            CreateStandSprite(now.name.c_str(), now.cloth.c_str(), now.face, zoom != 0, 0))
                        stand_->SetStand(sprite.Get(), slot, fadeMs, node);
                bits |= GEAR_SC_CHANGE_STAND;
            }
            // Every named slot is marked, rebuilt or not, before CollectLeaving runs.
            if (!now.name.empty() && stand_) stand_->Mark(now.name.c_str());
        }
        if (stand_) stand_->CollectLeaving();
    }

    if (ScStringOf(plane, "overlap/name") != ScStringOf(previousPlane, "overlap/name")) bits |= GEAR_SC_CHANGE_OVERLAP;
    SetOverlap(plane, zoom, fadeMs);
    return bits;
}

// "#sep" and "#mono" give a tone sprite, "#obi" the band, and the empty name clears the layer only
// outside a zoom mode; other names read as "file,x,y,alpha".
void GearScDirector::SetOverlap(IGCDBNode* plane, int zoomMode, int fadeMs) {
    IGScLayer* layer = FindLayer("ov");
    if (!layer) return;
    const std::string name = ScStringOf(plane, "overlap/name");
    if (name == "#sep" || name == "#mono") {
        GearScNoteRan(name == "#sep" ? "overlap.sepia" : "overlap.mono");
        ref_ptr<IGBg> tone = LoadPlanePicture(name == "#sep" ? "pic/sys/sep.pgx" : "pic/sys/mono.pgx");
        ref_ptr<GearScSepiaSprite> sepia(new GearScSepiaSprite(tone.Get()));
        sepia->SetSize(kScreenW, kScreenH);
        layer->SetSprite(sepia.Get(), fadeMs);
    } else if (name == "#obi") {
        GearScNoteRan("overlap.band");
        layer->SetSprite(PictureSprite(LetterboxPicture().Get()).Get(), fadeMs);
    } else if (name.empty()) {
        if (zoomMode == 0) layer->SetSprite(nullptr, fadeMs);
    } else {
        GearScNoteRan("overlap.picture");
        // For "fog.png, 10, -20, 128" the leading spaces are cut and the picture is centred at
        // (410, 280) through ScPixelsOf; a fourth field keeps any further commas.
        std::vector<std::string> f = ScSplitFields(name, 4);
        for (size_t i = 1; i < f.size(); ++i) f[i].erase(0, f[i].find_first_not_of(' '));
        const int x = f.size() > 1 ? ScPixelsOf(f[1]) : 0;
        const int y = f.size() > 2 ? ScPixelsOf(f[2]) : 0;
        const int alpha = f.size() > 3 ? ScAlphaOf(f[3]) : kScAlphaMax;
        ref_ptr<GearSprite> sprite = PictureSprite(LoadPlanePicture("pic/" + f[0]).Get());
        int w = 0, h = 0;
        sprite->GetSize(&w, &h);
        sprite->SetAnchorMode(GEAR_SPRITE_ANCHOR_CENTER | GEAR_SPRITE_ANCHOR_MIDDLE);
        sprite->SetOrigin(w / 2, h / 2);
        sprite->SetPosition(kCentreX + x, kCentreY + y, 0);
        sprite->SetAlpha(static_cast<uint8_t>(alpha));
        layer->SetSprite(sprite.Get(), fadeMs);
    }
}

// A time of 0 or less becomes 1800, and nothing happens when the mode is unchanged.
void GearScDirector::ChangeZoomMode(IGCDBNode* page, IGCDBNode* previous) {
    const int mode = ScLongOf(page, "plane/zoom/mode");
    const int previousMode = ScLongOf(previous, "plane/zoom/mode");
    int time = ScLongOf(page, "plane/zoom/time");
    if (time <= 0) time = 1800;
    if (mode == previousMode) return;
    auto root = GearFindService<GearRootJob>(IID_GearRootJob);
    if (!root.Get()) return;
    GearScTextWindow* window = GetTextWindow();
    // The window moves under the root job for the animation and goes back to the stage at the end.
    if (window) root->AddChild(window, kZoomWindowKey);
    ref_ptr<GearSpriteBox> bars[2];
    for (auto& bar : bars) {
        bar = ref_ptr<GearSpriteBox>(new GearSpriteBox());
        bar->SetSize(kScreenW, kBarH);
        bar->SetColor(0xFF000000u);
        bar->SetPosition(0, kScreenH, 0);
        root->AddChild(bar.Get(), kRaisedWindowKey);
    }
    const bool entering = mode != 0;
    ref_ptr<GearSprite> letterbox;
    if (entering) {
        letterbox = PictureSprite(LetterboxPicture().Get());
        root->AddChild(letterbox.Get(), kLetterboxKey);
    } else {
        if (IGScLayer* ov = FindLayer("ov")) ov->SetSprite(nullptr, 0);
        page->CreateString("/plane/overlap/name")->SetValue("");
    }
    GearTimeCounter timer;
    // The bars move only while the scene fader runs. Entering at half time, s is 0.707, so the top
    // bar sits at -21 and the bottom at 546, ending at 0 and 525.
    while (FaderBusy()) {
        const int t = std::clamp(timer.GetTime(), 0, time);
        const float s = std::sin(3.141592f / 2.0f * float(t) / float(time));
        const float top = entering ? -kBarH * (1.0f - s) : -kBarH * s;
        const float bottom = entering ? kScreenH * (1.0f - s) + (kScreenH - kBarH) * s
                                      : (kScreenH - kBarH) * (1.0f - s) + kScreenH * s;
        bars[0]->SetPosition(0, int(top), 0);
        bars[1]->SetPosition(0, int(bottom), 0);
        Frame();
    }
    Frame();
    // The finished screen is frozen, the bars removed and the band handed to the overlap layer
    // before the instant cross fade.
    if (IGSceneFader* fader = SceneFader()) fader->Freeze();
    Frame();
    for (auto& bar : bars) bar->Detach();
    if (letterbox)
        if (IGScLayer* ov = FindLayer("ov")) ov->SetSprite(letterbox.Get(), 0);
    RunCrossFade(0, true);
    if (window && stage_) stage_->AddChild(window, kTextWindowKey);
}
