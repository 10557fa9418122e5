// The game's modeless dialogs, each known by a small id. While one runs, the player's
// system tree holds "win_dialog/active" = 1 and its id in "win_dialog/hwnd", and the
// application hands every window message to the dialog first. An id, never a pointer,
// is what the 32-bit value carries.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/window.h"

namespace AvgModelessDialogs {
// The dialog's message filter: true when it consumed the message.
using Filter = std::function<bool(const plat::Message&)>;
// A new id (never 0) for the dialog.
int32_t Register(Filter filter);
void Unregister(int32_t id);
// False when no dialog has that id, or it did not consume the message.
bool Route(int32_t id, const plat::Message& message);
}  // namespace AvgModelessDialogs
