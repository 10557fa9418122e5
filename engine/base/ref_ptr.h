// Shared references: ref_ptr<T> keeps its counts in a separate holder, which owns the
// object (a COM-like object through one Release, a plain object through delete).
#pragma once
#include <cstdint>
#include <type_traits>

#include "engine/base/object.h"

// One holder per shared object.
class ref_object_base {
public:
    virtual ~ref_object_base() = default;
    // Destroys the held object in the holder's own way; nothing when already gone.
    virtual void DestroyObject() = 0;
    virtual void* Get() = 0;

    int32_t strongCount = 0;
    int32_t totalCount = 0;
    bool owns = false;
};

// Holds a COM-like object; the object's own count decides when it goes.
class com_ref_object final : public ref_object_base {
public:
    explicit com_ref_object(IUnknown* object = nullptr) : object_(object) {}
    void DestroyObject() override {
        if (!object_) return;
        IUnknown* object = object_;
        object_ = nullptr;
        object->Release();
    }
    void* Get() override { return object_; }
    // The creating-call idiom writes the new object straight into the holder.
    IUnknown** Slot() { return &object_; }

private:
    IUnknown* object_;
};

template <class T>
class nonarray_ref_object final : public ref_object_base {
public:
    explicit nonarray_ref_object(T* object) : object_(object) {}
    void DestroyObject() override {
        T* object = object_;
        object_ = nullptr;
        delete object;
    }
    void* Get() override { return object_; }

private:
    T* object_;
};

template <class T>
class array_ref_object final : public ref_object_base {
public:
    explicit array_ref_object(T* array) : object_(array) {}
    void DestroyObject() override {
        T* array = object_;
        object_ = nullptr;
        delete[] array;
    }
    void* Get() override { return object_; }

private:
    T* object_;
};

class ref_ptr_base {
public:
    ref_ptr_base() = default;
    virtual ~ref_ptr_base() { Release(); }

    // Drops this reference and leaves it empty; the object goes before its holder.
    void Release() {
        if (!holder_) return;
        if (!weak_ && holder_->strongCount > 0) --holder_->strongCount;
        --holder_->totalCount;
        if (holder_->strongCount == 0 && holder_->owns) holder_->DestroyObject();
        if (holder_->totalCount == 0) delete holder_;
        cached_ = nullptr;
        holder_ = nullptr;
        weak_ = false;
    }

    ref_object_base* Holder() const { return holder_; }
    bool IsWeak() const { return weak_; }

protected:
    ref_ptr_base& Assign(const ref_ptr_base& other, bool sameType) {
        if (this == &other) return *this;
        Release();
        if (!other.cached_) {
            ref_object_base* h = other.holder_;
            if (!h || h->totalCount <= 0 || !h->Get()) return *this;
        }
        // A reference of another static type re-reads the holder, as pointers may need adjusting.
        cached_ = sameType ? other.cached_ : nullptr;
        holder_ = other.holder_;
        weak_ = other.weak_;
        if (holder_) {
            if (!weak_) ++holder_->strongCount;
            ++holder_->totalCount;
        }
        return *this;
    }

    void AttachHolder(ref_object_base* holder, bool owns) {
        holder->strongCount = 1;
        holder->totalCount = 1;
        holder->owns = owns;
        holder_ = holder;
        cached_ = nullptr;
        weak_ = false;
    }

    void* cached_ = nullptr;
    ref_object_base* holder_ = nullptr;
    bool weak_ = false;

    template <class>
    friend class ref_ptr;
};

template <class T>
class ref_ptr : public ref_ptr_base {
    static constexpr bool kCom = std::is_base_of_v<IUnknown, T>;

public:
    ref_ptr() = default;

    // A COM-like object is AddRef'd and wrapped; a plain object is owned through delete.
    explicit ref_ptr(T* object, bool owns = true, ref_object_base* holder = nullptr) {
        if constexpr (kCom) {
            if (!object) return;
            if (!holder) {
                object->AddRef();
                holder = new com_ref_object(static_cast<IUnknown*>(object));
                owns = true;
            }
            Attach(object, owns, holder);
        } else {
            Attach(object, owns, holder);
        }
    }

    ref_ptr(const ref_ptr& other) : ref_ptr_base() { Assign(other, true); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ref_ptr(const ref_ptr<U>& other) : ref_ptr_base() {
        Assign(other, false);
    }
    ref_ptr& operator=(const ref_ptr& other) {
        Assign(other, true);
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    ref_ptr& operator=(const ref_ptr<U>& other) {
        Assign(other, false);
        return *this;
    }
    ~ref_ptr() override { Release(); }

    // Makes a fresh reference; meant for an empty reference. A given holder must be fresh.
    void Attach(T* object, bool owns, ref_object_base* holder) {
        if (!holder) {
            if constexpr (kCom)
                holder = new com_ref_object(static_cast<IUnknown*>(object));
            else
                holder = new nonarray_ref_object<T>(object);
        }
        AttachHolder(holder, owns);
        cached_ = Convert(holder->Get());
    }

    // The caching read.
    T* Get() {
        if (cached_) return static_cast<T*>(cached_);
        if (holder_ && holder_->totalCount > 0) cached_ = Convert(holder_->Get());
        return static_cast<T*>(cached_);
    }
    // The same read without storing anything.
    T* Peek() const {
        if (cached_) return static_cast<T*>(cached_);
        if (holder_ && holder_->totalCount > 0) return static_cast<T*>(Convert(holder_->Get()));
        return nullptr;
    }

    // Out-parameter idiom: the call stores an object it already AddRef'd; the holder keeps that count.
    void** Receive() {
        static_assert(kCom, "Receive takes COM-like objects");
        Release();
        auto* holder = new com_ref_object(nullptr);
        AttachHolder(holder, true);
        return reinterpret_cast<void**>(holder->Slot());
    }
    IUnknown** ReceiveUnknown() { return reinterpret_cast<IUnknown**>(Receive()); }

    T* operator->() { return Get(); }
    T& operator*() { return *Get(); }
    explicit operator bool() const { return Peek() != nullptr; }

private:
    // Holders of COM-like objects hand out IUnknown*; adjust to T.
    static void* Convert(void* p) {
        if (!p) return nullptr;
        if constexpr (kCom)
            return static_cast<T*>(static_cast<IUnknown*>(p));
        else
            return p;
    }
};

// Array holder convenience: ref_ptr<uint8_t> owning a new[] block.
template <class T>
ref_ptr<T> MakeArrayRef(T* array) {
    ref_ptr<T> r;
    r.Attach(array, true, new array_ref_object<T>(array));
    return r;
}
