/*
 * Builds the slot buttons of the save/load screen and the helpers they share. Each AVGSaveList
 * holds ten AVGSaveDataItem buttons on a grid. A list is filled either with numbered save paths or
 * with the newest automatic saves found through the scenario player. An item reads its file lazily
 * in Load, which the list's Step calls while the list is visible and Reload calls after a save;
 * Load also switches the button between the empty and used slot pictures. MakeSlotThumbnail is
 * shared with the preview panel.
 */
#include "game/screens/save_slots.h"

#include <cstdio>
#include <map>
#include <utility>

#include "engine/base/diagnostics.h"
#include "engine/base/format_string.h"
#include "engine/font/font_maker.h"
#include "engine/image/bg_info.h"
#include "engine/registry/new_instance.h"
#include "engine/scenario/sc_player.h"
#include "engine/sprite/sprite_bg.h"
#include "engine/text/text_sprite.h"
#include "engine/widget/number_sprite.h"
#include "game/shell/app_class.h"
#include "game/shell/font_styles.h"
#include "game/shell/shrink_bg.h"
#include "platform/file_system.h"
#include "platform/local_time.h"

namespace {

constexpr char kEmptyPicture[] = "pic/parts/save/data_non.pgx";
constexpr char kUsedPicture[] = "pic/parts/save/data.pgx";
constexpr int kSlotStates[6] = {0, 1, 3, 3, 0, 1};
constexpr int kSlotCount = 10;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600LL;

RECT Layer(IGBg* picture, const char* layer, int index) {
    RECT r{0, 0, 0, 0};
    if (picture) GetBgLayerRect(picture, layer, index, &r);
    return r;
}

GearTextFontSet SlotFontSet(AvgSlotTitleSize size) {
    return AvgFontSet(10,
                      size == AvgSlotTitleSize::Large    ? GUID_AvgStyleSave16
                      : size == AvgSlotTitleSize::Middle ? GUID_AvgStyleSave12
                                                         : GUID_AvgStyleSave10,
                      GUID_GearFontStyleSmall);
}

// lower pushes the text that many pixels below the top of its layer.
ref_ptr<GearTextSprite> SlotText(const RECT& r, AvgSlotTitleSize size, int lower) {
    ref_ptr<GearTextSprite> text(new GearTextSprite());
    text->SetPosition(static_cast<int>(r.left), static_cast<int>(r.top) + lower, 0);
    text->SetSize(static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top));
    text->SetMargin(0, 0, 0, 0);
    text->SetFont(SlotFontSet(size));
    text->StoreDefaultAttrib();
    return text;
}

// The number's rectangle depends on whether the slot shows the empty or the used picture, so it is
// placed after that picture is chosen.
void PlaceNumber(NumberSprite* number, IGBg* picture) {
    if (!number) return;
    const RECT r = Layer(picture, "%num", 0);
    number->SetSize(static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top));
    number->SetPositionAndLayout(static_cast<float>(r.left), static_cast<float>(r.top), 0);
}

}  // namespace

PatternButtonEx::PatternButtonEx(IGBg* picture, int partsIndex, const int states[6], int patternFlag, int type,
                                 bool manual)
    : GearBasicButton(new GearSpritePatternEx(picture, partsIndex, states, patternFlag != 0), type, manual) {
    GearUINavigation links;
    links.up = links.down = links.left = links.right = -1;
    SetNavigation(&links);
}

// An empty name reads as no name at all: null, not an empty string.
const char* PatternButtonEx::GetName(int) { return name_.empty() ? nullptr : name_.c_str(); }

HRESULT PatternButtonEx::SetName(const char* name) {
    name_ = name ? name : "";
    return S_OK;
}

// The byte count picks the title size: under 17 bytes gives Large with no offset, 17 to 22 gives
// Middle lowered 2 pixels, and 23 or more gives Small lowered 6. A 20-byte title gives Middle and
// *lower = 2. lower may be null.
AvgSlotTitleSize SlotTitleSize(size_t bytes, int* lower) {
    AvgSlotTitleSize size = AvgSlotTitleSize::Large;
    int offset = 0;
    if (bytes >= 23) {
        size = AvgSlotTitleSize::Small;
        offset = 6;
    } else if (bytes >= 17) {
        size = AvgSlotTitleSize::Middle;
        offset = 2;
    }
    if (lower) *lower = offset;
    return size;
}

std::string SlotDateText(uint32_t writeTimeLow, uint32_t writeTimeHigh) {
    // The write time counts 100 ns ticks since 1601. Dividing by 10,000,000 gives seconds, and
    // subtracting the epoch difference gives seconds since 1970, so 116444736000000000 ticks map
    // to 0. A time that cannot be converted leaves the date blank.
    const uint64_t ticks = static_cast<uint64_t>(writeTimeHigh) << 32 | writeTimeLow;
    plat::LocalTime t;
    if (!plat::ToLocalTime(static_cast<int64_t>(ticks / 10000000u) - kEpochDifference, &t)) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%-2d月%02d日%02d時%02d分", t.month, t.day, t.hour, t.minute);
    return GearSjis(text);
}

ref_ptr<IGBg> MakeSlotThumbnail(IGBg* saved, int cg, int width, int height, IGScPlayer* player) {
    ref_ptr<IGBg> result;
    int sw = 0, sh = 0;
    // No picture, or a zero or negative size on either side, gives a null result, which callers
    // take as no thumbnail.
    if (!saved || FAILED(saved->GetWidthHeight(&sw, &sh)) || sw <= 0 || sh <= 0 || width <= 0 || height <= 0)
        return result;
    IGBg* source = saved;
    ref_ptr<IGBg> covered;
    // A CG is looked up only when its number is positive and a player exists, under the key
    // cg/<n>/conceal. A non-empty value names a cover picture under pic/, which is drawn at the
    // origin over a copy of the saved picture. If the cover fails to load or the copy fails, the
    // uncovered picture is used.
    IGCDBNode* table = player && cg > 0 ? player->GetTableNode() : nullptr;
    const std::string key = GearFormatString("cg/%d/conceal", cg);
    IGCDBDataString* conceal = table ? table->FindString(key.c_str()) : nullptr;
    if (conceal && conceal->GetValue() && *conceal->GetValue()) {
        const std::string name = std::string("pic/") + conceal->GetValue();
        if (ref_ptr<IGBg> cover = LoadGamePicture(name.c_str()); cover.Get()) {
            covered = GearNewInstance<IGBg>(CLSID_GearBg);
            if (covered.Get() && SUCCEEDED(covered->Copy(saved))) {
                covered->Blt(cover.Get(), 0, 0, 255, nullptr, nullptr, nullptr, GEAR_BLT_NORMAL);
                source = covered.Get();
            }
        }
    }
    result = GearNewInstance<IGBg>(CLSID_GearBg);
    // The picture is shrunk into a fresh width × height picture; the saved picture itself is never
    // drawn on.
    if (!result.Get() || FAILED(result->Create(width, height, false, false))) return {};
    ShrinkBg(source, result.Get());
    return result;
}

AVGSaveDataItem::AVGSaveDataItem(int partsIndex, int slotNumber)
    : PatternButtonEx(LoadGamePicture(kEmptyPicture).Get(), partsIndex, kSlotStates, 1, GEAR_BUTTON_MOMENTARY, true),
      partsIndex_(partsIndex) {
    info_.slotNumber = slotNumber;
}

AVGSaveDataItem::~AVGSaveDataItem() = default;

// Load builds these parts anew each time, so the old ones come off first and a reload never stacks
// them.
void AVGSaveDataItem::DropChildren() {
    for (GearSprite* child : {static_cast<GearSprite*>(number_.Get()), static_cast<GearSprite*>(thumb_.Get()),
                              static_cast<GearSprite*>(date_.Get()), static_cast<GearSprite*>(title_.Get())})
        if (child) child->Detach();
    number_.Release();
    thumb_.Release();
    date_.Release();
    title_.Release();
}

void AVGSaveDataItem::Load() {
    DropChildren();
    uint64_t written = 0;
    // A slot exists only when its path is non-empty, a regular file is there and its write time
    // can be read. The saved picture and data from any earlier load are dropped either way.
    info_.exists = !info_.path.empty() && plat::IsFile(info_.path) && plat::GetWriteTime(info_.path, &written);
    info_.info.Release();
    info_.thumbnail.Release();

    // Automatic saves, listed with slot number 0, get no number. partsIndex 1, the save mode the
    // list passes in, picks the save-mode digits.
    if (info_.slotNumber > 0) {
        number_ = ref_ptr<NumberSprite>(new NumberSprite(
            ref_ptr<IGFactory>(new GearSimpleDigitFactory()).Get(),
            partsIndex_ == 1 ? "pic/parts/save/dig_s_save.pgx" : "pic/parts/save/dig_s.pgx", 0, 0));
        number_->SetAlign(0);
        number_->SetDigitPitch(15, 0);
        number_->SetDigitCount(2);
        number_->SetValue(info_.slotNumber, false);
        AddChild(number_.Get(), 5);
    }
    if (!info_.exists) {
        ref_ptr<IGBg> empty = LoadGamePicture(kEmptyPicture);
        // A file gone since the last look: the slot shows empty again.
        if (usedLook_) SetParts(new GearSpritePatternEx(empty.Get(), partsIndex_, kSlotStates, true));
        usedLook_ = false;
        PlaceNumber(number_.Get(), empty.Get());
        info_.loaded = true;
        return;
    }

    ref_ptr<IGBg> used = LoadGamePicture(kUsedPicture);
    SetParts(new GearSpritePatternEx(used.Get(), partsIndex_, kSlotStates, true));
    usedLook_ = true;
    // The 64-bit write time is kept as two 32-bit halves, which SlotDateText joins again.
    info_.writeTimeLow = static_cast<uint32_t>(written);
    info_.writeTimeHigh = static_cast<uint32_t>(written >> 32);

    IGScPlayer* player = GetScPlayer();
    ScSaveHeader header;
    const bool read = player && SUCCEEDED(player->ReadSaveInfoFile(
                                    info_.path.c_str(), &header, reinterpret_cast<IGBg**>(info_.thumbnail.Receive()),
                                    reinterpret_cast<IGCDBNode**>(info_.info.Receive())));
    // Without both the picture and the data, the slot keeps the used look but shows no thumbnail,
    // date or title, and both are released.
    if (read && info_.thumbnail.Get() && info_.info.Get()) {
        const RECT thumbRect = Layer(used.Get(), "%thumb", 0);
        IGCDBDataLong* cg = info_.info->FindLong("page/plane/cg/no");
        if (ref_ptr<IGBg> small = MakeSlotThumbnail(info_.thumbnail.Get(), cg ? cg->GetValue() : 0,
                                                    static_cast<int>(thumbRect.right - thumbRect.left),
                                                    static_cast<int>(thumbRect.bottom - thumbRect.top), player);
            small.Get()) {
            thumb_ = ref_ptr<GearSpriteBg>(new GearSpriteBg());
            thumb_->SetBg(small.Get());
            thumb_->SetPosition(static_cast<int>(thumbRect.left), static_cast<int>(thumbRect.top), 0);
            AddChild(thumb_.Get(), 5);
        }

        date_ = SlotText(Layer(used.Get(), "%info", 0), AvgSlotTitleSize::Large, 0);
        date_->AddMarkupF("%s", SlotDateText(info_.writeTimeLow, info_.writeTimeHigh).c_str());
        AddChild(date_.Get(), 5);

        // The title is markup: a writer's chapter title may colour or style itself.
        IGCDBDataString* title = info_.info->FindString("game/chapter/title");
        const std::string text = title && title->GetValue() ? title->GetValue() : "";
        int lower = 0;
        const AvgSlotTitleSize size = SlotTitleSize(text.size(), &lower);
        title_ = SlotText(Layer(used.Get(), "%info", 1), size, lower);
        title_->AddMarkupF("%s", text.c_str());
        AddChild(title_.Get(), 5);
    } else {
        info_.thumbnail.Release();
        info_.info.Release();
    }
    PlaceNumber(number_.Get(), used.Get());
    // Once loaded is set, the list's Step never loads this item again; Reload calls Load directly.
    info_.loaded = true;
}

void AVGSaveDataItem::SetVisible(bool visible) {
    PatternButtonEx::SetVisible(visible);
    if (thumb_.Get()) thumb_->SetVisible(visible);
}

bool AVGSaveDataItem::OnInput(int32_t flags, IGMouse* mouse, IGInput* input) {
    // Returns true whatever the base returned, so the slot reports every input as handled.
    PatternButtonEx::OnInput(flags, mouse, input);
    return true;
}

AVGSaveList::AVGSaveList(int page, int saveMode) : page_(page), saveMode_(saveMode) { items_.resize(kSlotCount); }

AVGSaveList::~AVGSaveList() = default;

AVGSaveDataItem* AVGSaveList::Place(size_t i, int slotNumber, int columns, int cellWidth, int cellHeight) {
    // A replaced item is detached first, so refilling a list leaves one button per cell.
    if (items_[i].Get()) items_[i]->Detach();
    items_[i] = ref_ptr<AVGSaveDataItem>(new AVGSaveDataItem(saveMode_, slotNumber));
    const int perRow = columns > 0 ? columns : 1;
    const int index = static_cast<int>(i);
    // Cells fill row by row: with 5 columns of 100 × 80, item 7 sits at (200, 80). A column count
    // of 0 or less is taken as 1.
    items_[i]->SetPosition(cellWidth * (index % perRow), cellHeight * (index / perRow), 0);
    items_[i]->SetVisible(false);
    AddChild(items_[i].Get(), 0);
    return items_[i].Get();
}

void AVGSaveList::SetPaths(const std::vector<std::string>& paths, int columns, int, int cellWidth, int cellHeight) {
    // The paths must number exactly ten, or nothing changes. Slot numbers follow from the page:
    // page 2 gives slots 21 to 30.
    if (paths.size() != items_.size()) return;
    for (size_t i = 0; i < items_.size(); ++i)
        Place(i, 10 * page_ + static_cast<int>(i) + 1, columns, cellWidth, cellHeight)->Info().path = paths[i];
}

void AVGSaveList::SetAutosaves(const char* title, int columns, int, int cellWidth, int cellHeight) {
    // By time, then name: two saves written in the same tick are both listed.
    std::map<std::pair<uint64_t, std::string>, std::string> found;
    if (IGScPlayer* player = GetScPlayer()) {
        player->SetSaveFilter(title);
        ScSaveFindData data;
        while (player->FindNextSave(&data)) {
            const uint64_t time = static_cast<uint64_t>(data.writeTimeHigh) << 32 | data.writeTimeLow;
            found[{time, data.path}] = data.path;
        }
        player->EndFindSave();
    }
    // Walking the map backwards lists the newest save first. Cells beyond the saves found keep an
    // empty path, which Load treats as an empty slot.
    auto newest = found.rbegin();
    for (size_t i = 0; i < items_.size(); ++i) {
        AVGSaveDataItem* item = Place(i, 0, columns, cellWidth, cellHeight);
        if (newest != found.rend()) item->Info().path = (newest++)->second;
    }
}

AVGSaveDataInfo* AVGSaveList::GetDecided() {
    // Returns the first item that is on, in cell order, or null when none is.
    for (auto& item : items_)
        if (item.Get() && item->IsOn()) return &item->Info();
    return nullptr;
}

AVGSaveDataInfo* AVGSaveList::Reload(int slotNumber) {
    for (auto& item : items_)
        if (item.Get() && item->Info().slotNumber == slotNumber) {
            item->Load();
            return &item->Info();
        }
    return nullptr;
}

void AVGSaveList::SetVisible(bool visible) {
    GearSprite::SetVisible(visible);
    for (auto& item : items_)
        if (item.Get()) item->SetVisible(visible);
}

void AVGSaveList::Step() {
    // Items load only while the list is visible. Once a pass finds every item loaded, guard_ stays
    // set and later steps return at once. A pass that loads any item clears guard_, so the next
    // step checks again.
    if (!IsVisible() || guard_) return;
    guard_ = true;
    for (auto& item : items_)
        if (item.Get() && !item->Info().loaded) {
            item->Load();
            guard_ = false;
        }
}
