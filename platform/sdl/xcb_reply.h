// Answers of the window system read through xcb, which the caller frees.
#pragma once
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace plat {

template <class T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
XcbReply<T> TakeReply(T* reply) {
    return XcbReply<T>(reply, &std::free);
}

// The atom of name; with onlyIfExists, none when nobody made it yet.
inline xcb_atom_t InternAtom(xcb_connection_t* c, const char* name, bool onlyIfExists) {
    auto reply = TakeReply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace plat
