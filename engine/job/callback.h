// Callback objects: an (object, member function) pair, or any callable, behind the
// callback interfaces. A callback without a callable does nothing (and answers R{}).
#pragma once
#include <functional>
#include <utility>

#include "engine/base/object.h"
#include "engine/job/i_callback_proc.h"

// Adapts either a ready std::function or an (object, member function) pair to the counted callback
// interfaces, keeping both forms as a single std::function. Each Invoke forwards its arguments to
// that function. With no callable, the void forms do nothing and the result forms answer a
// value-initialized R. The member-pointer constructors capture the raw object pointer and take no
// reference on it, so the object must outlive the callback.
template <class A1>
class GearClassCallBackProc_mv1 final : public GearUnknownImpl<IGCallbackProc_v1<A1>> {
public:
    explicit GearClassCallBackProc_mv1(std::function<void(A1)> fn) : fn_(std::move(fn)) {}
    template <class T>
    GearClassCallBackProc_mv1(T* object, void (T::*member)(A1))
        : fn_([object, member](A1 a1) { (object->*member)(a1); }) {}
    void Invoke(A1 a1) override {
        if (fn_) fn_(a1);
    }

private:
    std::function<void(A1)> fn_;
};

template <class A1, class A2>
class GearClassCallBackProc_mv2 final : public GearUnknownImpl<IGCallbackProc_v2<A1, A2>> {
public:
    explicit GearClassCallBackProc_mv2(std::function<void(A1, A2)> fn) : fn_(std::move(fn)) {}
    template <class T>
    GearClassCallBackProc_mv2(T* object, void (T::*member)(A1, A2))
        : fn_([object, member](A1 a1, A2 a2) { (object->*member)(a1, a2); }) {}
    void Invoke(A1 a1, A2 a2) override {
        if (fn_) fn_(a1, a2);
    }

private:
    std::function<void(A1, A2)> fn_;
};

template <class R, class A1, class A2, class A3, class A4, class A5>
class GearClassCallBackProc_mr5 final : public GearUnknownImpl<IGCallbackProc_r5<R, A1, A2, A3, A4, A5>> {
public:
    explicit GearClassCallBackProc_mr5(std::function<R(A1, A2, A3, A4, A5)> fn) : fn_(std::move(fn)) {}
    template <class T>
    GearClassCallBackProc_mr5(T* object, R (T::*member)(A1, A2, A3, A4, A5))
        : fn_([object, member](A1 a1, A2 a2, A3 a3, A4 a4, A5 a5) {
              // With a non-reference A5 the fifth argument is moved into the member call; the
              // first four go as named lvalues.
              return (object->*member)(a1, a2, a3, a4, std::forward<A5>(a5));
          }) {}
    R Invoke(A1 a1, A2 a2, A3 a3, A4 a4, A5 a5) override {
        // An empty fn_ answers R{}: 0 for an integer result, nullptr for a pointer. R must
        // therefore be default-constructible.
        return fn_ ? fn_(a1, a2, a3, a4, std::forward<A5>(a5)) : R{};
    }

private:
    std::function<R(A1, A2, A3, A4, A5)> fn_;
};

template <class R, class A1, class A2, class A3>
class GearClassCallBackProc_mr3 final : public GearUnknownImpl<IGCallbackProc_r3<R, A1, A2, A3>> {
public:
    explicit GearClassCallBackProc_mr3(std::function<R(A1, A2, A3)> fn) : fn_(std::move(fn)) {}
    template <class T>
    GearClassCallBackProc_mr3(T* object, R (T::*member)(A1, A2, A3))
        : fn_([object, member](A1 a1, A2 a2, A3 a3) { return (object->*member)(a1, a2, a3); }) {}
    // As with the five-argument form, an empty callback yields R{} rather than throwing
    // std::bad_function_call.
    R Invoke(A1 a1, A2 a2, A3 a3) override { return fn_ ? fn_(a1, a2, a3) : R{}; }

private:
    std::function<R(A1, A2, A3)> fn_;
};
