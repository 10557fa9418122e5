// GearCountedPtr: one counted reference to a COM-like object, in one pointer. It AddRefs
// what it takes and releases what it lets go. ref_ptr stays the engine's general holder;
// this one is for members of objects made by the thousand (the glyphs of a text), where
// ref_ptr's size and its separately allocated holder would cost more than the object.
#pragma once
#include <utility>

template <class T>
class GearCountedPtr {
public:
    GearCountedPtr() = default;
    explicit GearCountedPtr(T* object) : object_(object) {
        if (object_) object_->AddRef();
    }
    GearCountedPtr(const GearCountedPtr& other) : GearCountedPtr(other.object_) {}
    GearCountedPtr(GearCountedPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GearCountedPtr& operator=(GearCountedPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GearCountedPtr() { Release(); }

    // Drops the reference and leaves the pointer empty.
    void Release() {
        if (T* object = std::exchange(object_, nullptr)) object->Release();
    }
    // Out parameter: the callee stores an object it already AddRef'd.
    T** Receive() {
        Release();
        return &object_;
    }
    T* Get() const { return object_; }
    T* Peek() const { return object_; }  // as ref_ptr reads without caching
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};
