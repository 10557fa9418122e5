// Calls that wait for the window system's answer, and the loss of its connection. Xlib
// waits for some answers (a window's map or unmap) by reading events until the one it wants
// comes; once the connection is gone it reads nothing and never stops asking, and the
// libraries over it (SDL, GL) may go on with answers that never came. The loss, reported
// from Xlib's connection error handler, ends such a call where it stands, and later calls
// are not made at all: the program goes on with its quit without the window system.
#pragma once

namespace plat {

// Runs call unless the connection is known lost. False when it is lost, before the call or
// during it. A loss during the call leaves it without unwinding, so call (and whatever it
// calls) must own nothing that needs destroying: a plain call into the window system.
// Every call into the window system that can wait on it goes through here, on the thread
// that owns the window system (calls may nest).
//
// After such a jump the display's lock, which Xlib took for the call and releases only on
// its way out, stays held (xcb's own is free again: its read that saw the loss returned),
// and so do any locks GL held at a fault, with whatever Xlib, SDL or GL left half done: the
// display must never be touched again, by any thread. Another thread asking it would wait
// on that lock for ever, the same thread would deadlock on it; what SDL or GL made on it
// (windows, renderers, contexts, cursors) is let go without being destroyed, and SDL's
// video is not quit.
bool CallWaitingOnServer(void (*call)(void* context), void* context);

template <class Call>
bool CallWaitingOnServer(const Call& call) {
    return CallWaitingOnServer([](void* c) { (*static_cast<const Call*>(c))(); },
                               const_cast<void*>(static_cast<const void*>(&call)));
}

// The window system's socket. From then on a fault inside a waiting call while the socket
// is closed counts as the loss (the libraries over Xlib read answers on it that never came);
// other faults stay faults, and a SIGSEGV sent by kill or sigqueue ends the program as ever.
void WatchServerConnection(int fd);

// Marks the connection lost (saying so on stderr the first time), from any thread. On a thread inside CallWaitingOnServer it
// does not return but ends that call; elsewhere it returns, and Xlib's call that saw the
// loss returns to its caller.
void ServerConnectionLost();
bool IsServerConnectionLost();

}  // namespace plat
