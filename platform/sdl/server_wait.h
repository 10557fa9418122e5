// Calls that wait for the window system's answer, and the loss of its connection. Xlib
// waits for some answers (a window's map or unmap) by reading events until the one it wants
// comes; once the connection is gone it reads nothing and never stops asking. The loss,
// reported from the connection's error handler, ends such a call where it stands, and later
// calls are not made at all: the program goes on with its quit without the window system.
#pragma once

namespace plat {

// Runs call unless the connection is known lost. False when it is lost, before the call or
// during it. A loss during the call leaves it without unwinding, so call (and whatever it
// calls) must own nothing that needs destroying: a plain call into the window system.
bool CallWaitingOnServer(void (*call)(void* context), void* context);

template <class Call>
bool CallWaitingOnServer(const Call& call) {
    return CallWaitingOnServer([](void* c) { (*static_cast<const Call*>(c))(); },
                               const_cast<void*>(static_cast<const void*>(&call)));
}

// Marks the connection lost; inside CallWaitingOnServer it does not return but ends that call.
void ServerConnectionLost();
bool IsServerConnectionLost();

}  // namespace plat
