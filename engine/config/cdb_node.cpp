#include "engine/config/cdb_node.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/base/name_hash.h"

#include "engine/config/cdb_data.h"
#include "engine/base/diagnostics.h"
#include "platform/text_encoding.h"

// Open cursors point into the node's maps; both kinds share one record.
struct GearCDBCursor {
    GearCDBNode::ChildMap::const_iterator child{}, childEnd{};
    GearCDBNode::DataMap::const_iterator data{}, dataEnd{};
};

namespace {

bool IsSeparator(unsigned char c) { return c == '/' || c == '\\'; }

struct PathToken {
    std::string_view name;  // a piece of the walked text
    // A separator ended it; an empty name with a separator stands for the root.
    bool separated = false;
};

// Splits the next component off rest. A lead byte takes the byte after it, so a
// trail byte 0x5C never separates.
bool NextPathToken(std::string_view& rest, PathToken& token) {
    token.name = {};
    token.separated = false;
    if (rest.empty()) return false;
    size_t i = 0;
    while (i < rest.size()) {
        unsigned char c = static_cast<unsigned char>(rest[i]);
        if (plat::IsSjisLeadByte(c)) {
            i += rest.size() - i >= 2 ? 2 : 1;
        } else if (IsSeparator(c)) {
            token.name = rest.substr(0, i);
            token.separated = true;
            rest.remove_prefix(i + 1);
            return true;
        } else {
            ++i;
        }
    }
    token.name = rest;
    rest = {};
    return true;
}

// The length of the path up to and including its last separator (not the trail of a
// double-byte character); 0 without one.
size_t NodePathLength(std::string_view path) {
    size_t end = 0;
    for (size_t i = 0; i < path.size();) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (plat::IsSjisLeadByte(c)) {
            i += 2;
        } else {
            if (IsSeparator(c)) end = i + 1;
            ++i;
        }
    }
    return end;
}

bool EndsWithSeparator(std::string_view path) { return !path.empty() && NodePathLength(path) == path.size(); }

// A path of nodes (each component followed by a separator) and the key after it, both
// pieces of the text split.
struct SplitResult {
    std::string_view nodePath;
    std::string_view key;
};

SplitResult SplitPath(std::string_view path) {
    const size_t n = NodePathLength(path);
    return SplitResult{path.substr(0, n), path.substr(n)};
}

// A path closed by a separator; a copy only when it lacks one, on the stack when short.
// Settings are read by path every frame: the walk must not allocate.
class ClosedPath {
public:
    explicit ClosedPath(std::string_view path) {
        if (EndsWithSeparator(path)) {
            view_ = path;
        } else if (path.size() < sizeof small_) {
            path.copy(small_, path.size());
            small_[path.size()] = '/';
            view_ = std::string_view(small_, path.size() + 1);
        } else {
            big_.assign(path);
            big_.push_back('/');
            view_ = big_;
        }
    }
    ClosedPath(const ClosedPath&) = delete;
    ClosedPath& operator=(const ClosedPath&) = delete;
    std::string_view view() const { return view_; }

private:
    char small_[128];
    std::string big_;
    std::string_view view_;
};

std::string_view TextOf(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// Takes the key's entry out of the map and hands its reference over: the object goes
// only after the map no longer names it.
template <class Map>
typename Map::mapped_type TakeOut(Map& map, std::string_view key) {
    auto it = map.find(key);
    if (it == map.end()) return {};
    GearCDBNode::ForgetPaths();
    typename Map::mapped_type held = std::move(it->second);
    map.erase(it);
    return held;
}

// Settings are read by path many times a frame: what a path found, or that a value was
// not there, is remembered until an entry joins or leaves a map or a node goes.
std::atomic<uint64_t> g_pathEra{1};
std::atomic<uint64_t> g_changeCount{1};

struct PathMemo {
    const GearCDBNode* from = nullptr;
    void* found = nullptr;
    uint64_t era = 0;
    bool value = false;  // found is an IGCDBData, not a node
    char path[47] = {};
};

// Indexed by the text's length, first and last bytes and the node asked; the whole text is
// compared. Longer texts are not kept. Two to a set, the one asked last first: a frame asks
// a few dozen paths over and over, and two of them meeting in one place would otherwise
// push each other out every time.
constexpr size_t kPathMemoSets = 128;
struct PathMemoSet {
    PathMemo way[2];
};
thread_local PathMemoSet t_pathMemos[kPathMemoSets];

PathMemoSet* MemoFor(const GearCDBNode* from, const char* path, bool value) {
    const size_t n = std::strlen(path);
    if (n >= sizeof(PathMemo::path)) return nullptr;
    uint64_t head = 0, tail = 0;
    std::memcpy(&head, path, std::min<size_t>(n, 8));
    std::memcpy(&tail, path + (n > 8 ? n - 8 : 0), std::min<size_t>(n, 8));
    constexpr uint64_t kOdd = 0x9E3779B97F4A7C15u;
    const uint64_t mix =
        ((head * kOdd) ^ tail ^ (uint64_t{n} << 1) ^ (reinterpret_cast<uintptr_t>(from) >> 4) ^ value) * kOdd;
    return &t_pathMemos[mix >> 57];
}

bool SameQuestion(const PathMemo& m, const GearCDBNode* from, const char* path, bool value) {
    return m.from == from && m.value == value && std::strcmp(m.path, path) == 0;
}

// True when the path was asked from that node since the tree last changed its shape.
bool Recalled(PathMemoSet* set, const GearCDBNode* from, const char* path, bool value, void*& found) {
    if (!set) return false;
    const uint64_t era = g_pathEra.load(std::memory_order_relaxed);
    for (int i = 0; i < 2; ++i) {
        const PathMemo& m = set->way[i];
        if (m.era != era || !SameQuestion(m, from, path, value)) continue;
        found = m.found;
        if (i == 1) std::swap(set->way[0], set->way[1]);
        return true;
    }
    return false;
}

// A node path that found nothing may have been malformed, which is traced each time.
void Remember(PathMemoSet* set, const GearCDBNode* from, const char* path, bool value, void* found) {
    if (!set || (!found && !value)) return;
    // The same question, remembered before the tree changed, is answered anew in its place;
    // otherwise the older of the two gives way.
    if (!SameQuestion(set->way[0], from, path, value)) set->way[1] = set->way[0];
    PathMemo& m = set->way[0];
    m.from = from;
    m.found = found;
    m.value = value;
    std::memcpy(m.path, path, std::strlen(path) + 1);
    m.era = g_pathEra.load(std::memory_order_relaxed);
}

}  // namespace

void GearCDBNode::ForgetPaths() {
    g_pathEra.fetch_add(1, std::memory_order_relaxed);
    NoteValueChanged();
}

void GearCDBNode::NoteValueChanged() { g_changeCount.fetch_add(1, std::memory_order_relaxed); }

uint64_t GearCDBNode::ChangeCount() { return g_changeCount.load(std::memory_order_relaxed); }

// ---- keys ----

uint32_t keyName::HashOf(std::string_view text) { return GearNameHash(text); }

bool keyName::IsValid(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (plat::IsSjisLeadByte(c)) {
            i += 2;
        } else {
            if (IsSeparator(c)) return false;
            ++i;
        }
    }
    return true;
}

HRESULT keyName::Set(const char* text) {
    std::string_view t = TextOf(text);
    if (!IsValid(t)) {
        static const std::string format = GearSjis("キー名として異常です %s");
        g_gearErrorMessage.Show(format.c_str(), std::string(t).c_str());
        return E_FAIL;
    }
    text_ = t;
    hash_ = HashOf(t);
    return S_OK;
}

// ---- nodes ----

GearCDBNode::~GearCDBNode() {
    ForgetPaths();
    // Children someone else still holds become roots.
    for (auto& [key, child] : children_) child->parent_ = nullptr;
}

IGCDBNode* GearCDBNode::GetRoot() {
    GearCDBNode* n = this;
    while (n->parent_) n = n->parent_;
    return n;
}

GearCDBNode* GearCDBNode::FindChildKey(std::string_view key) {
    auto it = children_.find(key);
    return it == children_.end() ? nullptr : it->second.get();
}

GearCDBNode* GearCDBNode::AddChildKey(std::string_view key) {
    auto* child = new GearCDBNode();
    child->AddRef();
    Counted<GearCDBNode> held(child);
    child->name_.Set(std::string(key).c_str());
    child->parent_ = this;
    ForgetPaths();
    keyName k = child->name_;
    children_.emplace(std::move(k), std::move(held));
    return child;
}

void GearCDBNode::RemoveChildKey(std::string_view key) {
    if (Counted<GearCDBNode> held = TakeOut(children_, key)) held->parent_ = nullptr;
}

GearCDBNode* GearCDBNode::FindChild(const char* name) {
    keyName key;
    if (FAILED(key.Set(name))) return nullptr;
    return FindChildKey(key.Text());
}

GearCDBNode* GearCDBNode::CreateChild(const char* name) {
    keyName key;
    if (FAILED(key.Set(name)) || FindChildKey(key.Text())) return nullptr;
    return AddChildKey(key.Text());
}

int32_t GearCDBNode::RemoveChild(const char* name) {
    keyName key;
    if (SUCCEEDED(key.Set(name))) RemoveChildKey(key.Text());
    return 0;
}

namespace {

// Follows path from node a name at a time: a leading "/" goes to the root, and step(at,
// name, last) answers the node under the next name, or null to stop there (the answer
// then). A name not ended by a separator makes the path malformed: traced with
// badFormat, and null.
template <class Step>
GearCDBNode* WalkNames(GearCDBNode* node, std::string_view path, const char* badFormat, Step step) {
    const ClosedPath closed(path);
    std::string_view rest = closed.view();
    PathToken token;
    GearCDBNode* current = node;
    while (current && NextPathToken(rest, token)) {
        if (!token.separated) {
            g_gearSilentTrace.Print(badFormat, std::string(closed.view()).c_str());
            return nullptr;
        }
        current = token.name.empty() ? static_cast<GearCDBNode*>(node->GetRoot())
                                     : step(current, token.name, rest.empty());
    }
    return current;
}

}  // namespace

GearCDBNode* GearCDBNode::Walk(std::string_view path, bool create) {
    if (path.empty()) return this;
    static const std::string format = GearSjis("パス名が異常%s");
    return WalkNames(this, path, format.c_str(), [create](GearCDBNode* at, std::string_view name, bool) {
        GearCDBNode* child = at->FindChildKey(name);
        return child || !create ? child : at->AddChildKey(name);
    });
}

GearCDBNode* GearCDBNode::WalkRemembered(const char* path, bool create) {
    if (!path || !*path) return this;
    PathMemoSet* memo = MemoFor(this, path, false);
    if (void* hit = nullptr; Recalled(memo, this, path, false, hit)) return static_cast<GearCDBNode*>(hit);
    GearCDBNode* node = Walk(path, create);
    Remember(memo, this, path, false, node);
    return node;
}

IGCDBNode* GearCDBNode::FindNode(const char* path) { return WalkRemembered(path, false); }

IGCDBNode* GearCDBNode::CreateNode(const char* path) { return WalkRemembered(path, true); }

HRESULT GearCDBNode::RemoveNode(const char* path) {
    const std::string_view p = TextOf(path);
    if (p.empty()) return S_OK;
    static const std::string format = GearSjis("パス名に異常 %s");
    HRESULT hr = S_OK;
    WalkNames(this, p, format.c_str(), [&hr](GearCDBNode* at, std::string_view name, bool last) -> GearCDBNode* {
        GearCDBNode* child = at->FindChildKey(name);
        if (!child) hr = E_FAIL;
        if (!child || !last) return child;
        at->RemoveChildKey(name);
        return nullptr;
    });
    return hr;
}

// ---- values ----

IGCDBData* GearCDBNode::FindDataKey(std::string_view key) {
    auto it = data_.find(key);
    return it == data_.end() ? nullptr : it->second.get();
}

IGCDBData* GearCDBNode::FindData(const char* path) {
    if (!path) return nullptr;
    PathMemoSet* memo = MemoFor(this, path, true);
    if (void* hit = nullptr; Recalled(memo, this, path, true, hit)) return static_cast<IGCDBData*>(hit);
    SplitResult split = SplitPath(path);
    GearCDBNode* node = Walk(split.nodePath, false);
    IGCDBData* found = node ? node->FindDataKey(split.key) : nullptr;
    Remember(memo, this, path, true, found);
    return found;
}

IGCDBData* GearCDBNode::CreateDataKey(std::string_view key, int32_t type) {
    auto it = data_.find(key);
    if (it != data_.end() && it->second->GetType() == type) return it->second.get();
    IGCDBData* item = GearMakeCDBData(type);
    if (!item) return nullptr;
    item->AddRef();
    Counted<IGCDBData> held(item);
    std::string k(key);
    item->SetName(k.c_str());
    ForgetPaths();
    if (it != data_.end()) {
        it->second = std::move(held);
    } else {
        keyName name;
        name.Set(k.c_str());
        data_.emplace(std::move(name), std::move(held));
    }
    return item;
}

IGCDBData* GearCDBNode::CreateDataAt(const char* path, int32_t type) {
    PathMemoSet* memo = path ? MemoFor(this, path, true) : nullptr;
    if (void* hit = nullptr; Recalled(memo, this, path, true, hit) && hit && static_cast<IGCDBData*>(hit)->GetType() == type)
        return static_cast<IGCDBData*>(hit);
    SplitResult split = SplitPath(TextOf(path));
    GearCDBNode* node = Walk(split.nodePath, true);
    IGCDBData* made = node ? node->CreateDataKey(split.key, type) : nullptr;
    Remember(memo, this, path, true, made);
    return made;
}

IGCDBDataLong* GearCDBNode::CreateLong(const char* path) {
    return static_cast<IGCDBDataLong*>(CreateDataAt(path, GEAR_CDB_TYPE_LONG));
}

IGCDBDataString* GearCDBNode::CreateString(const char* path) {
    return static_cast<IGCDBDataString*>(CreateDataAt(path, GEAR_CDB_TYPE_STRING));
}

IGCDBDataBinary* GearCDBNode::CreateBinary(const char* path) {
    return static_cast<IGCDBDataBinary*>(CreateDataAt(path, GEAR_CDB_TYPE_BINARY));
}

IGCDBDataLongArray* GearCDBNode::CreateLongArray(const char* path) {
    return static_cast<IGCDBDataLongArray*>(CreateDataAt(path, GEAR_CDB_TYPE_LONGARRAY));
}

IGCDBDataStringArray* GearCDBNode::CreateStringArray(const char* path) {
    return static_cast<IGCDBDataStringArray*>(CreateDataAt(path, GEAR_CDB_TYPE_STRINGARRAY));
}

HRESULT GearCDBNode::RemoveData(const char* path) {
    SplitResult split = SplitPath(TextOf(path));
    if (GearCDBNode* node = Walk(split.nodePath, false)) TakeOut(node->data_, split.key);
    return S_OK;
}

// ---- enumeration ----

GearCDBCursor* GearCDBNode::BeginChildren() {
    auto* cursor = new GearCDBCursor();
    cursor->child = children_.cbegin();
    cursor->childEnd = children_.cend();
    return cursor;
}

IGCDBNode* GearCDBNode::NextChild(GearCDBCursor* cursor) {
    if (!cursor || cursor->child == cursor->childEnd) return nullptr;
    return (cursor->child++)->second.get();
}

int32_t GearCDBNode::EndChildren(GearCDBCursor* cursor) {
    delete cursor;
    return 0;
}

GearCDBCursor* GearCDBNode::BeginData() {
    auto* cursor = new GearCDBCursor();
    cursor->data = data_.cbegin();
    cursor->dataEnd = data_.cend();
    return cursor;
}

IGCDBData* GearCDBNode::NextData(GearCDBCursor* cursor) {
    if (!cursor || cursor->data == cursor->dataEnd) return nullptr;
    return (cursor->data++)->second.get();
}

int32_t GearCDBNode::EndData(GearCDBCursor* cursor) {
    delete cursor;
    return 0;
}
