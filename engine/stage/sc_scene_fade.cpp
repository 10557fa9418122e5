/*
 * Picks and runs the scene transition for a page change. GearScSceneFade reads the transition
 * type, duration and wait setting from the page, adjusts the duration by the player's
 * screen-effect setting, builds the matching fader plug-in from the page's "param" entries and
 * hands it to the host's RunSceneTransition. CrossFade, RotateFlags and ZoomFade turn those string
 * parameters into plug-in arguments, and LoadRuleAlphaMap reads a rule picture as an alpha map for
 * the cross fade. A type that matches none of the known names falls back to a plain cross fade.
 */
#include "engine/stage/sc_scene_fade.h"

#include <cctype>
#include <strings.h>

#include "engine/archive/i_stream_mng.h"
#include "engine/fader/sf_block_fade.h"
#include "engine/fader/sf_cross_fade.h"
#include "engine/fader/sf_panel_fade.h"
#include "engine/fader/sf_shading_off_fade.h"
#include "engine/fader/sf_wipe.h"
#include "engine/image/bg_mng.h"
#include "engine/registry/interface_mng.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_player.h"
#include "engine/scenario/sc_run_record.h"
#include "engine/scenario/sc_limits.h"
#include "engine/stage/sc_layer.h"
#include "engine/stage/sc_node_read.h"
#include "engine/stage/stand_mng.h"

namespace {

constexpr int kCrossCurve = 4;

// Lower-cased first character, or '\0' for an empty string, so a switch on it is case-insensitive
// and treats an empty value as no choice.
char First(const std::string& text) { return text.empty() ? '\0' : char(std::tolower(static_cast<unsigned char>(text[0]))); }

ref_ptr<IGFaderPlugin> CrossFade(const std::string& file, const std::string& trans, const std::string& range) {
    // trans gives the curve of every plug-in built here except the last fallback, which uses
    // kCrossCurve instead.
    const int curve = ScIntOf(trans);
    if (file.empty()) return ref_ptr<IGFaderPlugin>(new SfCrossFade(curve));
    // The range is clamped to ±kScRuleRangeMax and its sign picks the direction: "-32" gives r 32
    // with reverse set.
    int r = ScIntIn(range, -kScRuleRangeMax, kScRuleRangeMax);
    const bool reverse = r < 0;
    if (reverse) r = -r;
    const std::string path = "pic/" + file;
    // The rule file is tried first as an alpha map, then as a picture through the background
    // manager; only when both fail does the plain fallback below run.
    if (ref_ptr<IGAlphaMap> rule = LoadRuleAlphaMap(path.c_str()); rule.Get())
        return ref_ptr<IGFaderPlugin>(new SfCrossFade(rule.Get(), r, reverse, nullptr, curve));
    if (auto images = GearFindService<IGBgMng>(IID_IGBgMng); images.Get()) {
        ref_ptr<IGBg> picture;
        if (SUCCEEDED(images->Load(path.c_str(), reinterpret_cast<IGBg**>(picture.Receive()), 5)) && picture.Get())
            return ref_ptr<IGFaderPlugin>(new SfCrossFade(picture.Get(), r, reverse, nullptr, curve));
    }
    return ref_ptr<IGFaderPlugin>(new SfCrossFade(kCrossCurve));
}

// Packs the rotate parameters into bits by first letter, ignoring case: zoom n/p/b sets
// 0x10/0x20/0x30, rotate n/p/b sets 1/2/3, a reverse starting with 't' sets 4 and an interpol
// starting with 'b' sets 0x40; any other letter adds nothing. Zoom "both", rotate "normal" and
// reverse "true" give 0x30|1|4 = 0x35.
int RotateFlags(const std::string& zoom, const std::string& rotate, const std::string& reverse, const std::string& interpol) {
    int flags = 0;
    switch (First(zoom)) {
        case 'n': flags |= 0x10; break;
        case 'p': flags |= 0x20; break;
        case 'b': flags |= 0x30; break;
        default: break;
    }
    switch (First(rotate)) {
        case 'n': flags |= 1; break;
        case 'p': flags |= 2; break;
        case 'b': flags |= 3; break;
        default: break;
    }
    if (First(reverse) == 't') flags |= 4;
    if (First(interpol) == 'b') flags |= 0x40;
    return flags;
}

// One camera view of the zoom transition.
SfZoomView View(IGCDBNode* page, const char* plane, ref_ptr<IGBg> picture) {
    const ScPlaneInfo info = GearReadPlaneInfo(page ? page->FindNode(plane) : nullptr);
    SfZoomView view;
    view.x = info.x;
    view.y = info.y;
    // Plane zoom is fixed point with 4096 as 1.0, so 2048 becomes 0.5.
    view.zoomX = float(info.zoomX) / 4096.0f;
    view.zoomY = float(info.zoomY) / 4096.0f;
    view.image = std::move(picture);
    return view;
}

ref_ptr<IGFaderPlugin> ZoomFade(GearScEffectHost* director) {
    IGScPlayer* player = director->GetPlayer();
    IGCDBNode* prev = player ? player->GetPreviousPage() : nullptr;
    IGCDBNode* cur = player ? player->GetCurrentPage() : nullptr;
    const int prevCg = ScLongOf(prev, "plane/cg/no"), prevBg = ScLongOf(prev, "plane/bg/no");
    const int curCg = ScLongOf(cur, "plane/cg/no"), curBg = ScLongOf(cur, "plane/bg/no");
    SfZoomView from;
    // from uses the previous page's cg plane if it had a cg, else its bg plane. Its image is
    // loaded only when it differs from what the current page shows there (a bg also when the
    // current page shows a cg); otherwise the view gets an empty image.
    if (prevCg != 0)
        from = View(prev, "plane/cg/plane_info", prevCg != curCg ? director->LoadCgImage(prevCg, false, "") : ref_ptr<IGBg>());
    else
        from = View(prev, "plane/bg/plane_info", (prevBg != curBg || curCg != 0) ? director->LoadBgImage(prevBg) : ref_ptr<IGBg>());
    // to always loads the current page's cg, or its bg when it has no cg.
    const SfZoomView to = curCg != 0 ? View(cur, "plane/cg/plane_info", director->LoadCgImage(curCg, false, ""))
                                     : View(cur, "plane/bg/plane_info", director->LoadBgImage(curBg));
    return ref_ptr<IGFaderPlugin>(new SfZoomFade(from, to, 0));
}

}  // namespace

// Opens the path as a data stream and loads it into a newly created alpha map; a null path is
// opened as "". A failure to open, create or load gives an empty pointer.
ref_ptr<IGAlphaMap> LoadRuleAlphaMap(const char* path) {
    ref_ptr<IGStream> stream = GearOpenDataStream(path ? path : "");
    if (!stream.Get()) return {};
    ref_ptr<IGAlphaMap> map;
    if (IGInterfaceMng* mng = GearGetInterfaceMng()) mng->CreateInstance(CLSID_GearAlphaMap, map.ReceiveUnknown());
    if (!map.Get() || FAILED(map->Load(stream.Get()))) return {};
    return map;
}

HRESULT GearScSceneFade(GearScEffectHost* director, IGCDBNode* page, int flags) {
    if (!director) return S_OK;
    const std::string type = ScStringOf(page, "page_setting/scene_fade/type");
    const bool nonwait = ScLongOf(page, "page_setting/scene_fade/nonwait") != 0;
    int time = ScLongOf(page, "page_setting/scene_fade/time");
    // With no time set, 400 when bit 4 is set and bits 1 and 2 are clear, else 1000: flags 4 gives
    // 400, flags 5 gives 1000.
    if (time == 0) time = (!(flags & 1) && !(flags & 2) && (flags & 4)) ? 400 : 1000;

    IGScPlayer* player = director->GetPlayer();
    const std::string screenEffect = ScStringOf(player ? player->GetUserConfig() : nullptr, "view/screen_effect");
    // With effects off, an instant cross fade of time 0 runs first and the chosen transition still
    // runs below; "high" halves the time, 1000 to 500.
    if (screenEffect == "none") {
        ref_ptr<IGFaderPlugin> instant(new SfCrossFade(kCrossCurve));
        director->RunSceneTransition(instant.Get(), 0, !nonwait);
    } else if (screenEffect == "high") {
        time /= 2;
    }

    // Reads page_setting/scene_fade/param/<key>; the fallback applies only when the page or key is
    // missing or has no value, so an empty value stays empty.
    auto param = [page](const char* key, const char* fallback) {
        IGCDBDataString* item = page ? page->FindString((std::string("page_setting/scene_fade/param/") + key).c_str()) : nullptr;
        return item && item->GetValue() ? std::string(item->GetValue()) : std::string(fallback);
    };
    ref_ptr<IGFaderPlugin> plugin;
    if (type == "cross") {
        // The note depends on whether a rule file is named.
        GearScNoteRan(param("file", "").empty() ? "transition.crossfade" : "transition.rule");
        plugin = CrossFade(param("file", ""), param("trans", "1"), param("range", "32"));
    } else if (type == "shadeoff") {
        GearScNoteRan("transition.shading");
        // First letter of the type: 'n' gives mode 0, 'r' gives 1, anything else 2; flush is
        // compared with "true" ignoring case.
        const char c = First(param("type", "normal"));
        plugin = ref_ptr<IGFaderPlugin>(
            new SfShadingOffFade(c == 'n' ? 0 : c == 'r' ? 1 : 2, strcasecmp(param("flush", "false").c_str(), "true") == 0));
    } else if (type == "rotate") {
        GearScNoteRan("transition.rotate");
        const std::string round = param("round", "180");
        // Degrees become turns, clamped to ±kScTurnDegreesMax: "90" gives 0.25, and an explicitly
        // empty value gives 0.5, like the "180" default.
        const float turns = round.empty() ? 0.5f : float(ScRealIn(round, -kScTurnDegreesMax, kScTurnDegreesMax) / 360.0);
        // Scenarios also spell it "reverce"; the right spelling wins when both are there.
        const std::string reverse = param("reverse", "").empty() ? param("reverce", "f") : param("reverse", "f");
        plugin = ref_ptr<IGFaderPlugin>(
            new SfRotateFade(RotateFlags(param("zoom", "n"), param("rotate", "n"), reverse, param("interpol", "n")), turns));
    } else if (type == "zoom") {
        GearScNoteRan("transition.zoom");
        plugin = ZoomFade(director);
    } else if (type == "panel") {
        GearScNoteRan("transition.panel");
        plugin = ref_ptr<IGFaderPlugin>(new SfPanelFade(ScIntOf(param("type", "0"))));
    } else if (type == "block") {
        GearScNoteRan("transition.block");
        // Unlike flush above, rotate here counts only an exact lower-case "true".
        plugin = ref_ptr<IGFaderPlugin>(new SfBlockFade(ScSideOf(param("size", "10"), kScBlockSizeMin), ScPixelsOf(param("move", "100")),
                                                        ScPixelsOf(param("float", "20")),
                                                        float(ScRealIn(param("time_ratio", "0.5"), 0.0, 1.0)),
                                                        param("rotate", "true") == "true", param("dir", "").c_str()));
    } else if (type == "wipe") {
        GearScNoteRan("transition.wipe");
        plugin = ref_ptr<IGFaderPlugin>(
            new SfWipe(ScPixelsOf(param("width", "800")), param("dir", "").c_str(), ScPixelsOf(param("sudare", "0"))));
    } else if (type == "raster") {
        GearScNoteRan("transition.raster");
        plugin = ref_ptr<IGFaderPlugin>(new SfRasterFade(ScDurationOf(param("t", "1500")), ScPixelsOf(param("l", "150")),
                                                         ScPixelsOf(param("as", "500")), ScPixelsOf(param("ad", "800"))));
    } else {
        plugin = ref_ptr<IGFaderPlugin>(new SfCrossFade(kCrossCurve));
        if (time == 0) time = 700;
    }
    director->RunSceneTransition(plugin.Get(), time, !nonwait);
    // A non-waiting shading fade is followed by three frame steps of the host before this returns.
    if (nonwait && type == "shadeoff")
        for (int i = 0; i < 3; ++i) director->FrameStep();
    return S_OK;
}
