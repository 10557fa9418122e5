/*
 * Keeps a sprite's part names as a collection filled from "|" lists and maps them to one of six
 * pattern states; the state is cached against a serial that every change bumps. GearSpritePattern
 * and GearSpritePatternEx pick, in Step, one cell of a picture's pattern strip for the current
 * state, and FillCells lets unset states borrow the off or on cell. Unless it is fixed size, the
 * Ex form rebuilds a nine-slice stretched picture whenever the cell or the sprite's size changes,
 * using margins from a "%zoom" layer.
 */
#include "engine/widget/sprite_parts.h"

#include <cstdio>
#include <strings.h>

#include "engine/image/bg_info.h"
#include "engine/parse/text_scanner.h"

namespace {

// Calls add for every non-empty name of a "|" list; the trail byte of a double-byte
// character is never taken for a separator.
template <class F>
void ForEachName(const char* list, F add) {
    if (!list) return;
    GearTextScanner scan(list);
    std::string name;
    while (!scan.IsEnd()) {
        if (scan.PeekChar() == '|') {
            // Empty names are skipped, so "a||b|" yields only a and b.
            if (!name.empty()) add(name);
            name.clear();
        } else {
            name += scan.PeekCharString();
        }
        scan.Next();
    }
    if (!name.empty()) add(name);
}

void FillCells(int out[6], const int in[6]) {
    // A null table leaves every cell at -1, so Step never changes the shown cell.
    for (int i = 0; i < 6; ++i) out[i] = in ? in[i] : -1;
    for (int i : {GEAR_PATTERN_OFF_DISABLE, GEAR_PATTERN_OFF_FOCUS, GEAR_PATTERN_ON})
        if (out[i] == -1) out[i] = out[GEAR_PATTERN_OFF];
    for (int i : {GEAR_PATTERN_ON_DISABLE, GEAR_PATTERN_ON_FOCUS})
        if (out[i] == -1) out[i] = out[GEAR_PATTERN_ON];
}

// The state the part names ask for; -1 when they name none.
int StateFor(GearSpriteParts* parts) {
    const bool focus = parts->HasPart("focus");
    // disable outranks on and off and ignores focus; on outranks off; with none of the three names
    // the state is -1.
    if (parts->HasPart("disable")) return parts->HasPart("on") ? GEAR_PATTERN_ON_DISABLE : GEAR_PATTERN_OFF_DISABLE;
    if (parts->HasPart("on")) return focus ? GEAR_PATTERN_ON_FOCUS : GEAR_PATTERN_ON;
    if (parts->HasPart("off")) return focus ? GEAR_PATTERN_OFF_FOCUS : GEAR_PATTERN_OFF;
    return -1;
}

RECT BaseRect(IGBg* image, int partsIndex) {
    RECT base{};
    if (!image) return base;
    GearBgInfo info(image);
    // Uses the "%parts" layer rectangle at partsIndex, else pattern 0's rectangle; no image gives
    // an empty rectangle.
    if (FAILED(info.GetLayerRect("%parts", partsIndex, &base))) info.GetPatternRect(0, &base);
    return base;
}

std::vector<RECT> CellRects(IGBg* image, const RECT& base) {
    std::vector<RECT> rects;
    if (!image) return {base};
    GearBgInfo info(image);
    const int n = info.GetPatternCount();
    for (int i = 0; i < n; ++i) {
        RECT strip{};
        info.GetPatternRect(i, &strip);
        // Each cell is base shifted right by the pattern's left edge, keeping base's rows: base
        // 0,0,32,16 with a pattern left of 64 gives 64,0,96,16.
        rects.push_back(RECT{base.left + strip.left, base.top, base.right + strip.left, base.bottom});
    }
    // At least one rectangle always exists, which CellRect and the constructors rely on.
    if (rects.empty()) rects.push_back(base);
    return rects;
}

const RECT& CellRect(const std::vector<RECT>& rects, int cell) {
    // A cell past the strip shows its last cell, as the strip's own lookup does.
    return rects[size_t(cell) < rects.size() ? size_t(cell) : rects.size() - 1];
}

}  // namespace

GearSpriteParts::GearSpriteParts() { SetFlags(GEAR_JOB_DRAW); }

HRESULT GearSpriteParts::SetParts(const char* list) {
    const std::string_view from = list ? list : "";
    // Repeating the last SetParts list does nothing while no Add or Remove has come between and
    // patternNames_ is empty; null and "" compare equal.
    if (setFromValid_ && from == setFrom_ && patternNames_.empty()) return S_OK;
    patternNames_.clear();
    parts_.clear();
    ++partsSerial_;
    AddParts(list);
    // Set after AddParts, because AddParts clears setFromValid_.
    setFrom_ = from;
    setFromValid_ = true;
    return S_OK;
}

HRESULT GearSpriteParts::AddParts(const char* list) {
    setFromValid_ = false;
    // Every call bumps the serial even when nothing changes, so PatternState recomputes.
    ++partsSerial_;
    ForEachName(list, [this](const std::string& name) { parts_.insert(name); });
    return S_OK;
}

HRESULT GearSpriteParts::RemoveParts(const char* list) {
    setFromValid_ = false;
    ++partsSerial_;
    ForEachName(list, [this](const std::string& name) { parts_.erase(name); });
    return S_OK;
}

const char* GearSpriteParts::GetPart(int index) {
    if (index < 0 || size_t(index) >= parts_.size()) return nullptr;
    auto it = parts_.begin();
    // Walks parts_ in its own iteration order.
    std::advance(it, index);
    return it->c_str();
}

bool GearSpriteParts::HasPart(const char* name) { return name && parts_.count(name) > 0; }

int GearSpriteParts::PatternState() {
    if (stateSerial_ != partsSerial_) {
        state_ = StateFor(this);
        stateSerial_ = partsSerial_;
    }
    return state_;
}

GearSpritePattern::GearSpritePattern(IGBg* image, int partsIndex, const int cells[6]) : image_(image) {
    FillCells(cells_, cells);
    const RECT base = BaseRect(image, partsIndex);
    cellRects_ = CellRects(image, base);
    child_ = GearMakeSpriteBg();
    child_->SetBgRect(image, &cellRects_[0]);
    SetSize(child_->GetSize()[0], child_->GetSize()[1]);
    AddChild(child_.Get(), 0);
}

void GearSpritePattern::Step() {
    const int state = PatternState();
    // With no named state, or a state without a cell, the shown cell stays as it is.
    if (state < 0 || cells_[state] < 0) return;
    child_->SetSourceRect(&CellRect(cellRects_, cells_[state]));
}

GearSpritePatternEx::GearSpritePatternEx(IGBg* image, int partsIndex, const int cells[6], bool fixedSize)
    : fixedSize_(fixedSize), image_(image) {
    FillCells(cells_, cells);
    const RECT base = BaseRect(image, partsIndex);
    if (!fixedSize && image) {
        GearBgInfo info(image);
        RECT zoom = base;
        const int n = info.GetLayerCount("%zoom");
        // Uses the first "%zoom" layer that lies wholly inside base; with none, zoom stays at base
        // and every margin is 0.
        for (int i = 0; i < n; ++i) {
            RECT z{};
            if (FAILED(info.GetLayerRect("%zoom", i, &z))) continue;
            if (z.left < base.left || z.top < base.top || z.right > base.right || z.bottom > base.bottom) continue;
            zoom = z;
            char first[256] = "", second[256] = "";
            if (const char* option = info.GetLayerOption("%zoom", i))
                std::sscanf(option, "%255[^;];%255s", first, second);
            // Each flag is true unless its field of the option, split at ";", reads false in any
            // letter case; an absent option leaves both true.
            stretchEdges_ = strcasecmp(first, "false") != 0;
            stretchCentre_ = strcasecmp(second, "false") != 0;
            break;
        }
        // Every margin from the base rectangle's own edges, so a base away from the
        // picture's origin keeps its corners.
        margins_[0] = zoom.left - base.left;
        // Base 10,10,74,42 and zoom 18,16,66,36 give margins 8, 6, 8 and 6.
        margins_[1] = zoom.top - base.top;
        margins_[2] = base.right - zoom.right;
        margins_[3] = base.bottom - zoom.bottom;
    }
    cellRects_ = CellRects(image, base);
    child_ = GearMakeSpriteBg();
    child_->SetBgRect(image, &cellRects_[0]);
    SetSize(child_->GetSize()[0], child_->GetSize()[1]);
    AddChild(child_.Get(), 0);
}

void GearSpritePatternEx::Step() {
    const int state = PatternState();
    if (state < 0 || cells_[state] < 0) return;
    const int cell = cells_[state];
    const RECT& rect = CellRect(cellRects_, cell);
    if (fixedSize_) {
        child_->SetSourceRect(&rect);
        return;
    }
    const int w = GetSize()[0], h = GetSize()[1];
    int sw = 0, sh = 0;  // no stretched image counts as 0 x 0
    if (IGBg* now = stretched_.Get()) now->GetWidthHeight(&sw, &sh);
    // Rebuilt only when the cell or the sprite's size has changed; the first Step builds it unless
    // the sprite is 0 x 0.
    if (cell != currentCell_ || sw != w || sh != h) {
        ref_ptr<IGBg> made;
        if (SUCCEEDED(CreateNineSliceBg(image_.Get(), &rect, w, h, margins_[0], margins_[1], margins_[2], margins_[3],
                                        stretchEdges_, stretchCentre_, reinterpret_cast<IGBg**>(made.Receive())))) {
            // A failed build keeps the previous stretched picture.
            stretched_ = made;
            child_->SetBg(stretched_.Get());
        }
    }
    currentCell_ = cell;
}
