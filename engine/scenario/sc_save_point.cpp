// The save point taken at every new text line, its thumbnail, the play time, and
// screen captures to JPEG files.
#include <algorithm>
#include <string>

#include "engine/app/app.h"
#include "engine/base/diagnostics.h"
#include "engine/base/format_string.h"
#include "engine/codec/bg_codec.h"
#include "engine/display/i_display.h"
#include "engine/registry/interface_mng.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_limits.h"
#include "engine/scenario/sc_save_io.h"
#include "engine/scenario/sc_saves.h"
#include "engine/scenario/sc_tree.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/wall_clock.h"

namespace {

// The picture the display shows now, or null.
ref_ptr<IGBg> ScreenImage() {
    // Any step may come up empty: no display service, no draw target, or no picture. The result is
    // then an empty pointer.
    auto display = GearFindService<IGDisplay>(IID_IGDisplay);
    IGDrawTarget* target = display.Get() ? display->GetDrawTarget() : nullptr;
    IGBg* image = target ? target->GetBg() : nullptr;
    return image ? ref_ptr<IGBg>(image) : ref_ptr<IGBg>();
}

std::string SystemText(IGCDBNode* sys, const char* path) { return ScSettingText(sys, path); }

}  // namespace

int64_t ScSaves::PlaySeconds() const {
    const uint32_t elapsed = plat::CurrentClock().NowMs() - playStartMs_;
    // Whole seconds rounded to the nearest. 1499 ms gives (1499 + 500) / 1000 = 1 and 1500 ms
    // gives 2. The seconds carried from earlier play are added as they are.
    return playCarriedSeconds_ + (static_cast<int64_t>(elapsed) + 500) / 1000;
}

namespace {

// Blocks left open by "$go" or "$exit" pile up over a long game: only as many as a save may
// hold are kept, the newest, so that every save written loads.
void KeepOpenBlocks(IGCDBNode* frame, const std::vector<int32_t>& scopes) {
    // Keeps the top of the stack. With 5 open blocks and a limit of 3, kept is 3 and entries 2, 3
    // and 4 go to slots 0, 1 and 2, so the two bottom blocks are dropped.
    const size_t kept = std::min(scopes.size(), static_cast<size_t>(kScScopeDepthMax));
    // The array is created even when kept is 0. SetLineOffset relies on that to store an empty
    // "scopes" entry.
    IGCDBDataLongArray* open = frame->CreateLongArray("scopes");
    for (size_t i = 0; i < kept; ++i) open->SetValue(scopes[scopes.size() - kept + i], static_cast<int32_t>(i));
}

}  // namespace

// Replaces the whole save point with the state at the start of a text line. The page is copied,
// the local tree is stamped with the play time and serialized, the call stack is written frame by
// frame, the backlog is trimmed, and the thumbnail is marked due.
void ScSaves::NewPageRecord(IGCDBNode* page, IGCDBNode* local, const std::vector<ScCallFrame>& callStack,
                            const std::vector<int32_t>& scopes, const ScHistory& history) {
    // The tree is always new, so a null page leaves an empty page record rather than the previous
    // one. BuildSaveFile's "no page" refusal then applies only before the first call after
    // NewGame.
    savePoint_.page = ScNewTree();
    if (page) savePoint_.page->CopyFrom(page);

    if (local) {
        // The play time is written into the live local tree before serializing, so both the tree
        // and the snapshot carry it.
        local->CreateLong("game/playtime")->SetValue(static_cast<int32_t>(PlaySeconds()));
        savePoint_.local = ref_ptr<GearMemStream>(new GearMemStream());
        // The snapshot is taken now, so later changes to the local tree do not reach a save made
        // on this page. BuildSaveFile rewinds the stream and loads it.
        local->Save(savePoint_.local.Get());
    } else {
        // Without a local tree, BuildSaveFile writes an empty "local" node.
        savePoint_.local.Release();
    }

    savePoint_.sequence = ScNewTree();
    for (size_t i = 0; i < callStack.size(); ++i) {
        // Frames are named "0", "1" and so on from the bottom. SetLineOffset finds them again by
        // the same index.
        IGCDBNode* frame = savePoint_.sequence->CreateNode(GearFormatString("%d", static_cast<int>(i)).c_str());
        frame->CreateLong("lineno")->SetValue(callStack[i].lineNo);
        frame->CreateString("label")->SetValue(callStack[i].label.fullName.c_str());
        // A save without them loads with none open.
        if (i + 1 == callStack.size() && !scopes.empty()) KeepOpenBlocks(frame, scopes);
    }

    // The backlog is taken as it stood when the page began, so a save never holds lines shown
    // after its page.
    savePoint_.history = history.Newest(savePoint_.historyCopies);
    // UpdateThumbnail captures the screen and clears this flag.
    savePoint_.thumbnailDue = true;
}

// Records how far into its line the given frame stands. An offset of zero or less, no sequence, or
// an index NewPageRecord did not write all change nothing.
void ScSaves::SetLineOffset(size_t frame, int32_t offset, const std::vector<int32_t>& scopes) {
    if (offset <= 0 || !savePoint_.sequence.Get()) return;
    IGCDBNode* node = savePoint_.sequence->FindNode(GearFormatString("%d", static_cast<int>(frame)).c_str());
    if (!node) return;
    node->CreateLong("lineoffset")->SetValue(offset);
    // Kept also when none are open: a reader would otherwise take the blocks that the
    // line's rows opened before the offset.
    KeepOpenBlocks(node, scopes);
}

void ScSaves::NewGame() {
    // After Reset the page is empty, so BuildSaveFile refuses until NewPageRecord runs again.
    // Reset keeps the history copy count, so it is restored here separately.
    savePoint_.Reset();
    savePoint_.historyCopies = ScSavePoint::kDefaultHistoryCopies;
    playStartMs_ = plat::CurrentClock().NowMs();
    playCarriedSeconds_ = 0;
}

void ScSaves::FindFolder() {
    // The folder stays empty when the current app is not a GearApp or has no special folder.
    // SetSaveFilter then ignores titles and FindNextSave lists nothing.
    saveFolder_.clear();
    if (auto* app = dynamic_cast<GearApp*>(GearGetCurrentApp()))
        if (GearSpecialFolder* folders = app->GetSpecialFolder()) saveFolder_ = folders->GetPath("");
}

void ScSaves::CaptureThumbnail() {
    ref_ptr<IGBg> screen = ScreenImage();
    if (!screen.Get()) return;
    IGCDBDataLong* wanted = system_ ? system_.Peek()->FindLong("savedata/thumbnail") : nullptr;
    // A setting "savedata/thumbnail" of 0 turns capture off. Without the setting, capture goes
    // ahead.
    if (wanted && wanted->GetValue() == 0) return;
    int w = 0, h = 0, tw = -1, th = -1;
    screen->GetWidthHeight(&w, &h);
    if (savePoint_.thumbnail.Get()) savePoint_.thumbnail->GetWidthHeight(&tw, &th);
    // A held thumbnail of the screen's size is overwritten in place by a blit. Any other size, or
    // no thumbnail yet, gets a new picture.
    if (savePoint_.thumbnail.Get() && tw == w && th == h) {
        savePoint_.thumbnail->Blt(screen.Get(), 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
        return;
    }
    ref_ptr<IGBg> copy;
    IGInterfaceMng* registry = GearGetInterfaceMng();
    // When no new picture can be made, the previous thumbnail, if any, stays as the page's
    // thumbnail.
    if (!registry || FAILED(registry->CreateInstance(CLSID_GearBg, copy.ReceiveUnknown())) || !copy.Get()) return;
    copy->Copy(screen.Get());
    savePoint_.thumbnail = copy;
}

HRESULT ScSaves::UpdateThumbnail() {
    CaptureThumbnail();
    // The flag is cleared even when nothing was captured, and S_OK is returned either way.
    savePoint_.thumbnailDue = false;
    return S_OK;
}

std::string ScSaves::CaptureOptions(IGCDBNode* settings) {
    const std::string quality = ScSettingText(settings, "system/jpeg_quality");
    // "economy", "standard" and "fine" map to 20, 50 and 80. Any other value, including a missing
    // setting, gives 100.
    const int q = quality == "economy" ? 20 : quality == "standard" ? 50 : quality == "fine" ? 80 : 100;
    IGCDBNode* sys = system_.Peek();
    // The format text is converted once, on the first call, and takes the product name at its one
    // %s.
    static const std::string comment = GearSjis("この画像は「%s」のスクリーンキャプチャーです。");
    std::string options = GearFormatString("<jpeg quality=%d baseline=enable method=float>", q);
    options += "<exif";
    // Each EXIF field comes from the system tree. A missing setting gives an empty field, not a
    // missing one.
    options += GearFormatString(" description=\"'%s' screenshot.\"", SystemText(sys, "app/productname_a").c_str());
    options += GearFormatString(" maker=\"%s\"", SystemText(sys, "app/manufacture").c_str());
    options += GearFormatString(" software=\"%s\"", SystemText(sys, "app/productname_a").c_str());
    options += GearFormatString(" copyright=\"%s\"", SystemText(sys, "app/copyright").c_str());
    options += GearFormatString(" artist=\"%s\"", SystemText(sys, "app/manufactureURL").c_str());
    options += " usercomment=\"" + GearFormatString(comment.c_str(), SystemText(sys, "app/productname").c_str()) + "\"";
    // The wall clock's seconds, cast to int.
    options += GearFormatString(" time=%d", static_cast<int>(plat::CurrentWallClock().NowSeconds()));
    options += ">";

    return options;
}

HRESULT ScSaves::SaveScreenCapture(IGCDBNode* settings) {
    ref_ptr<IGBg> screen = ScreenImage();
    if (!screen.Get()) return E_FAIL;
    const plat::LocalTime t = plat::CurrentWallClock().Local();
    // Six two-digit fields: year modulo 100, month, day, hour, minute, second.
    const std::string stamp = GearFormatString("%02d%02d%02d_%02d%02d%02d", t.year % 100, t.month, t.day, t.hour,
                                               t.minute, t.second);
    GearSpecialFolder* folders = nullptr;
    if (auto* app = dynamic_cast<GearApp*>(GearGetCurrentApp())) folders = app->GetSpecialFolder();
    std::string path;
    // Tries suffixes 0 to 9 and stops at the first name not yet taken. When all ten exist the loop
    // ends on suffix 9, and that path is written over.
    for (int n = 0; n <= 9; ++n) {
        const std::string name = GearFormatString("cap%s%d.jpg", stamp.c_str(), n);
        // Without special folders the bare file name is used as the path.
        path = folders ? folders->GetScreenshotPath(name.c_str()) : name;
        if (!plat::PathExists(path)) break;
    }

    std::vector<uint8_t> bytes;
    // Nothing is written when encoding fails, so a failed capture leaves no empty file.
    if (FAILED(ScEncodePicture(CLSID_GearJPEGSaver, CaptureOptions(settings), screen.Get(), &bytes))) return E_FAIL;
    return plat::SaveFileAtomically(path, bytes.data(), bytes.size()) ? S_OK : E_FAIL;
}
