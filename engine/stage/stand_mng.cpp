/*
 * Tracks the characters in a slot-sorted vector of entries, a name-keyed map of pending moves, and
 * entering and leaving name lists that carry one page's changes into Arrange and Step.
 * BeginCompare, like ClearMarks, clears every mark, so EndCompare and CollectLeaving judge only
 * the stands marked since then by CompareStand or Mark. Arrange gives each entry without a pending
 * move a layout move built from "x,y|x,y" text. Step advances every move through Advance and
 * removes a leaver once its move ends.
 */
#include "engine/stage/stand_mng.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "engine/base/diagnostics.h"
#include "engine/base/format_string.h"
#include "engine/config/cdb_node.h"
#include "engine/display/i_display.h"
#include "engine/display/i_scene_fader.h"
#include "engine/registry/new_instance.h"
#include "engine/registry/service.h"
#include "engine/scenario/sc_run_record.h"
#include "engine/stage/motion_curves.h"
#include "engine/scenario/sc_limits.h"
#include "engine/stage/sc_node_read.h"

namespace {

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// Returns null for a null node, a missing item, or an item that is not a long array.
IGCDBDataLongArray* LongArrayOf(IGCDBNode* node, const char* path) {
    IGCDBData* d = node ? node->FindData(path) : nullptr;
    return d && d->GetType() == GEAR_CDB_TYPE_LONGARRAY ? static_cast<IGCDBDataLongArray*>(d) : nullptr;
}

// Element i of a long array, or fallback past its end.
int Element(IGCDBDataLongArray* a, int i, int fallback) { return a && i < a->GetCount() ? a->GetValue(i) : fallback; }

// A keyframe missing from the node, or one with a short pos array, reads as 0 for each absent
// coordinate.
Point KeyPos(IGCDBNode* keys, int k) {
    IGCDBDataLongArray* pos = LongArrayOf(keys, GearFormatString("move/%d/pos", k).c_str());
    return {Element(pos, 0, 0), Element(pos, 1, 0)};
}

// A missing display service or scene fader counts as idle, so waiting moves start.
bool FaderBusy() {
    auto display = GearFindService<IGDisplay>(IID_IGDisplay);
    IGSceneFader* fader = display.Get() ? display->GetSceneFader() : nullptr;
    return fader && fader->IsBusy();
}

bool Contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// The value on the B-spline through the keyframes' values at u, scaled to 0..1 and back.
float SplineAt(const std::vector<float>& values, float u) {
    // Values are mapped so the smallest is 0 and the largest is 1. For example, {-500, 0} becomes
    // {0, 1}, and a spline result r maps back to -500 + 500 * r.
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    const float min = *lo, max = *hi;
    if (!(max > min)) return min;
    std::vector<float> scaled;
    scaled.reserve(values.size());
    for (float v : values) scaled.push_back((v - min) / (max - min));
    const auto [slo, shi] = std::minmax_element(scaled.begin(), scaled.end());
    return min + (max - min) * mv_bspline(&scaled, *shi, *slo).GetValue(u);
}

// Coordinates are truncated toward zero, alpha keeps its low byte, and the layer is always made
// visible.
void Place(GearScLayer* layer, float x, float y, int alpha) {
    layer->SetPosition(static_cast<int>(x), static_cast<int>(y), 0);
    layer->SetVisible(true);
    layer->SetAlpha(static_cast<uint8_t>(alpha));
}

}  // namespace

// Held as a row's cells are: a page from a saved game holds whatever its file held.
ScPlaneInfo GearReadPlaneInfo(IGCDBNode* node) {
    ScPlaneInfo info;
    if (!node) return info;
    // Clamping keeps stored positions and zooms in range whatever a saved file holds. A
    // one-element array keeps the default for its second value.
    auto pixels = [](int value) { return std::clamp(value, -kScPixelsMax, kScPixelsMax); };
    auto zoom = [](int value) { return std::clamp(value, -kScZoomUnitsMax, kScZoomUnitsMax); };
    if (IGCDBDataLongArray* pos = LongArrayOf(node, "pos")) {
        info.x = pixels(Element(pos, 0, info.x));
        info.y = pixels(Element(pos, 1, info.y));
    }
    if (IGCDBDataLong* alpha = node->FindLong("alpha")) info.alpha = static_cast<uint8_t>(alpha->GetValue());
    if (IGCDBDataLongArray* z = LongArrayOf(node, "zoom")) {
        info.zoomX = zoom(Element(z, 0, info.zoomX));
        info.zoomY = zoom(Element(z, 1, info.zoomY));
    }
    return info;
}

GearStandMng::GearStandMng(IGScPlayer* player) : player_(player) {}

GearStandMng::~GearStandMng() { DropAll(); }

// The end of any move, skipped or not, drops the wait level to 0.
void GearStandMng::OnMoveEnd(const char* /*name*/, bool /*skipped*/) { waitLevel_ = 0; }

void GearStandMng::DropAll() {
    for (StandEntry& e : stands_)
        if (e.layer) e.layer->Detach();
    stands_.clear();
    moves_.clear();
    entering_.clear();
    leaving_.clear();
}

void GearStandMng::Reset() {
    DropAll();
    mode_ = GEAR_STAND_MODE_STMOVE;
}

void GearStandMng::Clear() { DropAll(); }

int GearStandMng::SetMode(const char* mode) {
    if (!mode) return 1;
    if (std::strcmp(mode, "scene") == 0)
        mode_ = GEAR_STAND_MODE_SCENE;
    else if (std::strcmp(mode, "stmove") == 0)
        mode_ = GEAR_STAND_MODE_STMOVE;
    else if (std::strcmp(mode, "history") == 0)
        mode_ = GEAR_STAND_MODE_HISTORY;
    else
        return 1;
    return 0;
}

void GearStandMng::ChooseModeForPage(IGCDBNode* page, IGCDBNode* previous) {
    // Counts the named stands in slots 0..9. A null page counts 0.
    auto count = [](IGCDBNode* p) {
        int n = 0;
        for (int slot = 0; p && slot < 10; ++slot)
            if (IGCDBNode* stand = p->FindNode(GearFormatString("plane/stand/%d", slot).c_str()))
                n += ScStringOf(stand, "name").empty() ? 0 : 1;
        return n;
    };
    // Only a switch between an empty and a non-empty stage changes the mode, for example 2 stands
    // followed by 0. Otherwise the mode stays as it was.
    if ((count(page) == 0) != (count(previous) == 0)) mode_ = GEAR_STAND_MODE_SCENE;
}

StandEntry* GearStandMng::Find(const std::string& name) {
    for (StandEntry& e : stands_)
        if (e.name == name) return &e;
    return nullptr;
}

void GearStandMng::Sort() {
    std::stable_sort(stands_.begin(), stands_.end(), [](const StandEntry& a, const StandEntry& b) { return a.slot < b.slot; });
}

void GearStandMng::BeginCompare() {
    changed_ = false;
    ClearMarks();
}

void GearStandMng::CompareStand(int /*slot*/, IGCDBNode* stand) {
    const std::string name = ScStringOf(stand, "name");
    StandEntry* e = Find(name);
    if (!e) {
        // An unknown name counts as a change only in history mode. An empty name never does.
        if (mode_ == GEAR_STAND_MODE_HISTORY && !name.empty()) changed_ = true;
        return;
    }
    e->marked = true;
    // A known stand has changed when its cloth, face or plane_info values differ from the entry's.
    if (e->cloth != ScStringOf(stand, "cloth") || e->face != ScLongOf(stand, "face") ||
        !(e->plane == GearReadPlaneInfo(stand ? stand->FindNode("plane_info") : nullptr)))
        changed_ = true;
}

bool GearStandMng::EndCompare() {
    if (mode_ == GEAR_STAND_MODE_HISTORY)
        for (const StandEntry& e : stands_) changed_ = changed_ || !e.marked;
    if (mode_ == GEAR_STAND_MODE_SCENE) changed_ = true;
    return changed_;
}

void GearStandMng::ClearMarks() {
    for (StandEntry& e : stands_) e.marked = false;
}

void GearStandMng::Mark(const char* name) {
    if (StandEntry* e = Find(name ? name : "")) e->marked = true;
}

void GearStandMng::SetStand(IUnknown* sprite, int slot, int fadeMs, IGCDBNode* stand) {
    const std::string name = ScStringOf(stand, "name");
    const std::string cloth = ScStringOf(stand, "cloth");
    const int face = ScLongOf(stand, "face");
    g_gearSilentTrace.Print("STAND::SET() %s, %s, %d", name.c_str(), cloth.c_str(), face);
    IGCDBNode* plane = stand ? stand->FindNode("plane_info") : nullptr;
    StandEntry* e = Find(name);
    if (e && e->slot != -1) {
        if (e->slot != slot) {
            e->slot = slot;
            e->layer->SetSprite(sprite, fadeMs);
            // Sort reorders the vector, so the pointer may now name another entry. That is why the
            // entry is looked up again.
            Sort();
            e = Find(name);
        }
        if (e->cloth != cloth) GearScNoteRan("stand.costume");
        if (e->face != face) GearScNoteRan("stand.face");
        e->cloth = cloth;
        e->face = face;
        // After a slot change this ends the fade just begun: a moved character switches at once.
        e->layer->SetSprite(sprite, fadeMs);
        e->plane = GearReadPlaneInfo(plane);
        e->layer->SetPlaneInfo(e->plane);
        return;
    }
    if (name.empty()) return;
    GearScNoteRan("stand.enter");
    StandEntry entry;
    entry.slot = slot;
    entry.name = name;
    entry.cloth = cloth;
    entry.face = face;
    entry.layer = ref_ptr<GearScLayer>(new GearScLayer());
    entry.layer->SetSprite(sprite, fadeMs);
    if (GearJob* stage = GetParent()) stage->AddChild(entry.layer.Get(), 0);
    entry.plane = GearReadPlaneInfo(plane);
    entry.layer->SetPlaneInfo(entry.plane);
    // Scene mode shows newcomers at once. Otherwise they stay hidden until a move's Place shows
    // them.
    entry.layer->SetVisible(mode_ == GEAR_STAND_MODE_SCENE);
    stands_.push_back(std::move(entry));
    Sort();
    entering_.push_back(name);
}

void GearStandMng::CollectLeaving() {
    for (StandEntry& e : stands_) {
        if (e.marked) continue;
        // Unmarked entries stay in stands_ until their leaving move ends in Step. The list holds
        // each name once.
        if (!Contains(leaving_, e.name)) leaving_.push_back(e.name);
        if (mode_ == GEAR_STAND_MODE_SCENE) e.layer->SetVisible(false);
    }
}

void GearStandMng::SetHide(bool hide) {
    for (StandEntry& e : stands_) e.layer->SetVisible(!hide);
}

IGScLayer* GearStandMng::GetLayer(int slot) {
    for (StandEntry& e : stands_)
        if (e.slot == slot) return e.layer.Get();
    return nullptr;
}

void GearStandMng::Arrange() {
    const int n = static_cast<int>(stands_.size());
    // remain counts the stands left once leavers go, and old counts those present before the
    // newcomers. For example, 3 entries with 1 entering and 1 leaving give remain 2 and old 2.
    const int remain = n - static_cast<int>(leaving_.size());
    const int old = n - static_cast<int>(entering_.size());
    // Scene and history modes place at once with a one-keyframe move. Stmove animates from start
    // to target.
    const bool placeAtOnce = mode_ != GEAR_STAND_MODE_STMOVE;
    const char* time = mode_ == GEAR_STAND_MODE_HISTORY ? "300" : "700";
    int i = 0;
    // A copy: a derived OnMoveStart may change the entries.
    std::vector<StandEntry> order = stands_;
    for (StandEntry& e : order) {
        // A move that is already pending, such as a scenario's, is kept, and layout adds none for
        // that name.
        const bool hasMove = moves_.count(e.name) != 0;
        const bool entering = Contains(entering_, e.name);
        const bool leaving = Contains(leaving_, e.name);
        int kind = 0;
        std::optional<Point> start, target;
        if (entering) {
            // A lone newcomer who is the only stand remaining appears at the centre and fades in
            // there.
            if (entering_.size() == 1 && remain == 1) {
                start = Point{0, 0};
                kind = 1;
            }
        } else {
            const float* p = e.layer->GetPosition();
            start = Point{static_cast<int>(p[0]), static_cast<int>(p[1])};
        }
        if (leaving) {
            // When the single earlier stand is also the single leaver, it heads to the centre
            // while fading out.
            if (old == 1 && leaving_.size() == 1) {
                target = Point{0, 0};
                kind = 2;
            }
        } else {
            // Stayers spread over -200..200 in slot order. Remain 3 gives -200, 0 and 200. Remain
            // 4 gives a step of 400/3 = 133, so -200, -67 and 66.
            target = Point{remain == 1 ? 0 : (400 / (remain - 1)) * i - 200, 0};
            ++i;
        }
        if (!start) {
            // Other newcomers start off screen on the side of their target. A target at x 0 enters
            // from +500.
            start = Point{target->x < 0 ? -500 : 500, 0};
            kind = 1;
        }
        if (!target) {
            target = Point{start->x < 0 ? -500 : 500, 0};
            kind = 2;
        }
        if (!hasMove) {
            std::string keys;
            if (placeAtOnce) {
                keys = GearFormatString("%d,%d", target->x, target->y);
                e.layer->SetPosition(target->x, target->y, 0);
                e.layer->SetAlpha(kind == 2 ? 0 : 255);
            } else {
                keys = GearFormatString("%d,%d|%d,%d", start->x, start->y, target->x, target->y);
            }
            AddMove(e.name.c_str(), keys.c_str(), time, 1, kind);
        }
        if (!(*start == *target)) OnMoveStart(e.name.c_str());
    }
    entering_.clear();
}

void GearStandMng::AddMove(const char* name, const char* keys, const char* timeMs, int priority, int kind) {
    const std::string who = name ? name : "";
    moves_.erase(who);
    StandMove move;
    move.keys = GearNewInstance<IGCDBNode>(CLSID_GearCDBNode);
    if (!move.keys) return;
    // Held as the row's text is read: a move's products of times and its positions stay in range.
    const int time = ScDurationOf(timeMs ? timeMs : "");
    const std::string text = keys ? keys : "";
    int count = 0;
    // Each '|'-separated piece is one keyframe index. A piece without a comma gets no pos or time
    // but is still counted. So "10,20|30,40" gives move/num 2, and empty text gives move/num 1
    // with no keyframe, which reads as 0,0.
    for (size_t from = 0;; ++count) {
        const size_t bar = text.find('|', from);
        const std::string piece = text.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        const size_t comma = piece.find(',');
        if (comma != std::string::npos) {
            IGCDBDataLongArray* pos = move.keys->CreateLongArray(GearFormatString("move/%d/pos", count).c_str());
            pos->SetValue(ScPixelsOf(piece.substr(0, comma)), 0);
            pos->SetValue(ScPixelsOf(piece.substr(comma + 1)), 1);
            move.keys->CreateLong(GearFormatString("move/%d/time", count).c_str())->SetValue(time);
        }
        if (bar == std::string::npos) {
            ++count;
            break;
        }
        from = bar + 1;
    }
    move.keys->CreateLong("move/num")->SetValue(count);
    // Phase -1 holds the move until Advance starts it.
    move.timer.Set(0, -1);
    move.priority = priority;
    move.kind = kind;
    moves_.emplace(who, std::move(move));
}

void GearStandMng::FinishMoves(int level) {
    for (auto& [name, move] : moves_) {
        // Moves whose priority is at most level jump to their last keyframe. Level 1 finishes
        // layout moves and leaves priority-2 moves running.
        if (move.priority > level) continue;
        const int n = ScLongOf(move.keys.Get(), "move/num");
        if (StandEntry* e = Find(name)) {
            const Point last = KeyPos(move.keys.Get(), n - 1);
            Place(e->layer.Get(), float(last.x), float(last.y), 255);
        }
        // Phase n lies past the last segment, so the next Advance ends the move as skipped.
        move.timer.Set(0, n);
    }
}

bool GearStandMng::Advance(const std::string& name, StandMove& move, StandEntry& entry, bool faderBusy) {
    IGCDBNode* keys = move.keys.Get();
    const int n = ScLongOf(keys, "move/num");
    const int phase = move.timer.GetPhase();
    const int t = move.timer.GetTime();
    GearScLayer* layer = entry.layer.Get();
    // The backlog's replay wants every character at the end of its move at once.
    if (mode_ == GEAR_STAND_MODE_HISTORY && n >= 1) {
        const Point last = KeyPos(keys, n - 1);
        Place(layer, float(last.x), float(last.y), move.kind == 2 ? 0 : 255);
        return true;
    }
    // Before the start, phase 0 is set once keyframes exist and no transition runs. Timing begins
    // on a later frame.
    if (phase == -1) {
        if (n != 0 && !faderBusy) move.timer.Set(0, 0);
        return false;
    }
    // A phase past the last segment, as FinishMoves sets it, ends the move at its last keyframe
    // and reports it as skipped.
    if (phase > n - 1) {
        const Point last = KeyPos(keys, n - 1);
        Place(layer, float(last.x), float(last.y), 255);
        OnMoveEnd(name.c_str(), true);
        return true;
    }
    // A single keyframe is a placement: the layer is shown there at once, and a leaver is made
    // transparent.
    if (n == 1) {
        const Point only = KeyPos(keys, 0);
        Place(layer, float(only.x), float(only.y), move.kind == 2 ? 0 : 255);
        return true;
    }
    const int seg = phase;
    const int segTime = ScLongOf(keys, GearFormatString("move/%d/time", seg).c_str());
    const Point b = KeyPos(keys, seg + 1);
    // In 64 bits: a move may have as many keyframes as its text has pieces.
    const int64_t total = int64_t(segTime) * (n - 1);
    // All segments share one duration. With 3 keyframes of 700 ms, total is 1400, and segment 1 at
    // t 350 gives progress 1050 and u 0.75. A zero total puts u at 1.
    const int64_t progress = int64_t(segTime) * seg + t;
    std::vector<float> xs, ys;
    for (int k = 0; k < n; ++k) {
        const Point p = KeyPos(keys, k);
        xs.push_back(float(p.x));
        ys.push_back(float(p.y));
    }
    float u = total > 0 ? static_cast<float>(progress) / static_cast<float>(total) : 1.0f;
    u = std::clamp(u, 0.0f, 1.0f);
    float x = SplineAt(xs, u), y = SplineAt(ys, u);
    int alpha = 255;
    // Alpha follows u, rising for an entering move and falling for a leaving one, so u 0.5 gives
    // 127 in both cases. Once progress reaches total, alpha is exactly 255 or 0.
    if (move.kind == 1) alpha = progress >= total ? 255 : static_cast<int>(255.0f * u);
    if (move.kind == 2) alpha = progress >= total ? 0 : static_cast<int>(255.0f * (1.0f - u));
    bool finished = false;
    // At the end of a segment the timer moves to the next one. After the last segment, the layer
    // snaps to the final keyframe and the move ends.
    if (t >= segTime) {
        if (seg + 1 < n - 1) {
            move.timer.Set(0, seg + 1);
        } else {
            x = float(b.x);
            y = float(b.y);
            OnMoveEnd(name.c_str(), false);
            finished = true;
        }
    }
    Place(layer, x, y, alpha);
    return finished;
}

void GearStandMng::Step() {
    const bool faderBusy = FaderBusy();
    std::vector<std::string> finished;
    // Finished names are collected here and erased after the loop, so the map is not changed while
    // it is being iterated.
    for (auto& [name, move] : moves_) {
        StandEntry* e = Find(name);
        if (!e) {
            // Nobody to move: the move ends at once instead of holding every wait on moves.
            OnMoveEnd(name.c_str(), true);
            finished.push_back(name);
        } else if (Advance(name, move, *e, faderBusy)) {
            finished.push_back(name);
        }
    }
    for (const std::string& name : finished) {
        moves_.erase(name);
        // Only leavers lose their entry: the sprite is released and the layer leaves the stage.
        if (!Contains(leaving_, name)) continue;
        leaving_.erase(std::find(leaving_.begin(), leaving_.end(), name));
        auto it = std::find_if(stands_.begin(), stands_.end(), [&](const StandEntry& e) { return e.name == name; });
        if (it == stands_.end()) continue;
        it->layer->SetSprite(nullptr, 0);
        it->layer->Detach();
        stands_.erase(it);
    }
}
