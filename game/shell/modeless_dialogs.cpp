/*
 * Keeps a process-wide map from positive ids to message filters: Register stores a filter under
 * the next free id, Unregister drops it, and Route runs an id's filter, answering false when the
 * id is absent or its filter is empty.
 */
#include "game/shell/modeless_dialogs.h"

#include <map>

namespace {

std::map<int32_t, AvgModelessDialogs::Filter>& Dialogs() {
    static std::map<int32_t, AvgModelessDialogs::Filter> dialogs;
    return dialogs;
}

int32_t g_nextId = 1;

}  // namespace

int32_t AvgModelessDialogs::Register(Filter filter) {
    while (g_nextId <= 0 || Dialogs().count(g_nextId)) g_nextId = g_nextId <= 0 ? 1 : g_nextId + 1;
    const int32_t id = g_nextId++;
    Dialogs()[id] = std::move(filter);
    return id;
}

void AvgModelessDialogs::Unregister(int32_t id) { Dialogs().erase(id); }

bool AvgModelessDialogs::Route(int32_t id, const plat::Message& message) {
    auto it = Dialogs().find(id);
    if (it == Dialogs().end() || !it->second) return false;
    // The filter may unregister its dialog while it runs.
    Filter filter = it->second;
    return filter(message);
}
