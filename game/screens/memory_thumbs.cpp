/*
 * Decodes the pictures behind gallery thumbnails and implements the entry buttons that show them.
 * A picture is found by trying the JPEG loader on a data stream and falling back to the image
 * manager; it is then shrunk into a new picture of the frame's thumb size and covered. Setup runs
 * once per entry when the page is built and blocks entries with nothing seen; LoadThumbnail runs
 * later, once, and marks the entry loaded whether or not a picture came out. Missing table rows or
 * pictures leave the thumb empty rather than failing.
 */
#include "game/screens/memory_thumbs.h"

#include "engine/archive/i_stream_mng.h"
#include "engine/codec/bg_codec.h"
#include "engine/config/i_cdb_node.h"
#include "engine/image/bg.h"
#include "engine/image/bg_info.h"
#include "engine/registry/i_interface_mng.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_run_record.h"
#include "game/shell/app_class.h"
#include "game/shell/font_styles.h"
#include "game/shell/shrink_bg.h"

namespace {

// Reads the stream as JPEG, a JGX file as its plain picture; null when refused or broken.
ref_ptr<IGBg> DecodeAsJpeg(IGStream* stream) {
    ref_ptr<IGBg> picture;
    ref_ptr<IGBgLoader> loader;
    IGInterfaceMng* registry = GearGetInterfaceMng();
    // A missing stream, interface manager or loader gives a null picture.
    if (!stream || !registry || FAILED(registry->CreateInstance(CLSID_GearJPEGLoader, loader.ReceiveUnknown())) ||
        !loader.Get())
        return picture;
    loader->SetOption("<jgx force=jpeg>");
    if (loader->CanLoad(stream) < 0) return picture;
    // A failed load drops anything the loader left in the picture.
    if (FAILED(loader->Load(stream, reinterpret_cast<IGBg**>(picture.Receive()), false))) picture.Release();
    return picture;
}

}  // namespace

// Example: for file "x", "pic/x" is opened; only if it does not open is "pic/x.jpg" tried. When
// "pic/x" opens but is not JPEG, the fallback is the image manager's "pic/x", not the ".jpg"
// stream.
ref_ptr<IGBg> LoadMemoryCgPicture(const std::string& file) {
    const std::string path = "pic/" + file;
    ref_ptr<IGStream> stream = GearOpenDataStream(path.c_str());
    if (!stream.Get()) stream = GearOpenDataStream((path + ".jpg").c_str());
    ref_ptr<IGBg> picture = DecodeAsJpeg(stream.Get());
    if (!picture.Get()) picture = LoadGamePicture(path.c_str());
    return picture;
}

ref_ptr<IGBg> MakeMemoryThumbnail(IGCDBNode* cgRow, int w, int h) {
    ref_ptr<IGBg> small;
    IGCDBDataString* file = cgRow ? cgRow->CreateString("filename") : nullptr;
    ref_ptr<IGBg> picture = LoadMemoryCgPicture(file && file->GetValue() ? file->GetValue() : "");
    IGCDBDataString* cover = cgRow ? cgRow->CreateString("conceal") : nullptr;
    const std::string coverName = cover && cover->GetValue() ? cover->GetValue() : "";
    if (!picture.Get()) return small;
    small = ref_ptr<IGBg>(new GearBg());
    // A failed Create gives null, never an unfilled picture.
    if (FAILED(small->Create(w, h, false, false))) return {};
    ShrinkBg(picture.Get(), small.Get());
    if (!coverName.empty()) {
        // A cover that fails to load leaves the shrunk picture uncovered.
        if (ref_ptr<IGBg> veil = LoadGamePicture(("pic/" + coverName).c_str()); veil.Get()) {
            const SIZE size{w, h};
            small->Blt(veil.Get(), 0, 0, 255, nullptr, &size, nullptr, GEAR_BLT_NORMAL);
        }
    }
    return small;
}

MemoryThumbButton::MemoryThumbButton() : GearUIButton(GEAR_BUTTON_PUSH, true) {}

// Without a frame picture, both rectangles stay zero, so the button and its thumb area have no
// size. The picture sprite has no image until ShowThumbnailOf.
void MemoryThumbButton::SetupFrame(const char* framePicture) {
    ref_ptr<IGBg> frame = LoadGamePicture(framePicture);
    frame_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    frame_->SetBg(frame.Get());
    AddChild(frame_.Get(), 0);
    RECT thumb{0, 0, 0, 0}, cell{0, 0, 0, 0};
    if (frame.Get()) {
        GearBgInfo info(frame.Get());
        info.GetLayerRect("%thumb", 0, &thumb);
        info.GetPatternRect(0, &cell);
    }
    picture_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
    picture_->SetPosition(thumb.left, thumb.top, 0);
    picture_->SetSize(thumb.right - thumb.left, thumb.bottom - thumb.top);
    AddChild(picture_.Get(), 1);
    SetSize(cell.right - cell.left, cell.bottom - cell.top);
}

void MemoryThumbButton::Step() {
    GearUIButton::Step();
    if (frame_.Get()) frame_->SelectPattern((IsFocused() ? 2 : 0) + (IsOn() ? 1 : 0));
}

bool MemoryThumbButton::ShowThumbnailOf(IGCDBNode* cgRow) {
    const int* size = picture_->GetSize();
    ref_ptr<IGBg> small = MakeMemoryThumbnail(cgRow, size[0], size[1]);
    if (!small.Get()) return false;
    picture_->SetBg(small.Get());
    // SetBg takes the picture's size; the thumbnail keeps the frame's "%thumb" size.
    picture_->SetSize(size[0], size[1]);
    return true;
}

void MemoryCgThumb::Setup(MemoryCgGroup* group) {
    group_ = group;
    // Example: numbers {101, 102, 103, 0} with seen 0b101 give first 101 but not all seen (102 is
    // missing), so the plain frame is used; seen 0b111 gives the full frame. The walk stops at the
    // first 0.
    bool allSeen = true;
    int first = -1;
    if (!group || group->seen == 0) {
        anySeen_ = false;
        allSeen = false;
        SetBlocked(true);
    } else {
        GearScNoteRan("gallery.unlock");
        anySeen_ = true;
        for (int i = 0; i < 10 && group->numbers[i] != 0; ++i) {
            if (!(group->seen & (1u << i)))
                allSeen = false;
            else if (first == -1)
                first = group->numbers[i];
        }
    }
    SetupFrame(allSeen ? kMemoryThumbFrameFull : kMemoryThumbFrame);
    // With nothing seen, firstSeen_ stays 0, which LoadThumbnail treats as no picture.
    if (first != -1) firstSeen_ = first;
}

bool MemoryCgThumb::LoadThumbnail() {
    // loaded_ is set before any check, so an entry whose load fails is not tried again.
    loaded_ = true;
    if (firstSeen_ < 1) {
        group_ = nullptr;
        SetBlocked(true);
        return false;
    }
    IGScPlayer* player = GetScPlayer();
    IGCDBNode* tables = player ? player->GetTableNode() : nullptr;
    IGCDBNode* row = tables ? tables->FindNode(("cg/" + std::to_string(firstSeen_)).c_str()) : nullptr;
    if (!row) return false;
    return ShowThumbnailOf(row);
}

void MemoryEventItem::Setup(MemoryEventRecord* record) {
    record_ = record;
    seen_ = record && record->seen;
    if (seen_) GearScNoteRan("gallery.unlock");
    if (!seen_) SetBlocked(true);
    SetupFrame(kMemoryThumbFrame);
}

void MemoryEventItem::LoadThumbnail() {
    loaded_ = true;
    // An unseen record is dropped and the entry blocked.
    if (!record_ || !record_->seen) {
        record_ = nullptr;
        SetBlocked(true);
        return;
    }
    IGScPlayer* player = GetScPlayer();
    IGCDBNode* tables = player ? player->GetTableNode() : nullptr;
    // Example: event 12 whose "cg" is 105 shows the row "cg/105". A missing event, "cg" value or
    // row leaves the entry without a picture.
    IGCDBNode* event = tables ? tables->FindNode(("event/" + std::to_string(record_->number)).c_str()) : nullptr;
    IGCDBDataLong* cg = event ? event->FindLong("cg") : nullptr;
    IGCDBNode* row = cg ? tables->FindNode(("cg/" + std::to_string(cg->GetValue())).c_str()) : nullptr;
    if (row) ShowThumbnailOf(row);
}
