// Callbacks: a small counted interface with one Invoke. Job-tree walks take the
// one-argument form and only borrow it; window hooks take the three-argument form with
// a result (window, message, record), and a window keeps a reference to each hook it holds.
#pragma once
#include "engine/base/object.h"

template <class A1>
struct IGCallbackProc_v1 : IUnknown {
    virtual void Invoke(A1 a1) = 0;
};

// Two arguments, no result: menu commands take it over (parameter, item).
template <class A1, class A2>
struct IGCallbackProc_v2 : IUnknown {
    virtual void Invoke(A1 a1, A2 a2) = 0;
};

template <class R, class A1, class A2, class A3>
struct IGCallbackProc_r3 : IUnknown {
    virtual R Invoke(A1 a1, A2 a2, A3 a3) = 0;
};

template <class R, class A1, class A2, class A3, class A4, class A5>
struct IGCallbackProc_r5 : IUnknown {
    virtual R Invoke(A1 a1, A2 a2, A3 a3, A4 a4, A5 a5) = 0;
};
