/*
 * Exercises ref_ptr, the engine's shared pointer, and the GearUnknownImpl object model. Copies of
 * a ref_ptr share one holder that keeps strong and total counts, while the object carries its own
 * reference count. Wrapping a raw pointer raises that count once, unless the ref_ptr is told to
 * adopt an existing one. Probe and PlainProbe count their destructions through an int owned by the
 * test, and WatchedHolder logs the order in which it releases the object and is destroyed itself.
 * Weak references, receiving from a creating call and GUID parsing are covered as well.
 */
#include <gtest/gtest.h>

#include "engine/base/ref_ptr.h"

namespace {

// Counts its destructions so the tests can see an object go exactly once.
class Probe final : public GearUnknownImpl<IUnknown> {
public:
    explicit Probe(int* destroyed) : destroyed_(destroyed) {}
    ~Probe() override { ++*destroyed_; }

private:
    // Points at a counter owned by the test, which must outlive the probe.
    int* destroyed_;
};

// Counts destructions the same way as Probe, but for a type derived from GearObject rather than an
// IUnknown implementation, so that ref_ptr is checked with both kinds.
class PlainProbe : public GearObject {
public:
    explicit PlainProbe(int* destroyed) : destroyed_(destroyed) {}
    ~PlainProbe() override { ++*destroyed_; }

private:
    int* destroyed_;
};

// A holder that reports when it is freed, to check the object goes before its holder.
class WatchedHolder final : public ref_object_base {
public:
    WatchedHolder(IUnknown* object, std::vector<std::string>* log) : object_(object), log_(log) {}
    ~WatchedHolder() override { log_->push_back("holder"); }
    // Releases the object at most once: the pointer is cleared before Release, so a second call
    // returns early and logs nothing.
    void DestroyObject() override {
        if (!object_) return;
        log_->push_back("object");
        IUnknown* o = object_;
        object_ = nullptr;
        o->Release();
    }
    void* Get() override { return object_; }

private:
    IUnknown* object_;
    std::vector<std::string>* log_;
};

TEST(RefPtr, CopiesShareOneHolderAndOneObjectCount) {
    int destroyed = 0;
    auto* probe = new Probe(&destroyed);
    {
        ref_ptr<Probe> a(probe);
        // Wrapping adds the only count on the object, so a newly made Probe starts from zero.
        EXPECT_EQ(probe->RefCount(), 1);
        ref_ptr<Probe> b(a);
        ASSERT_EQ(a.Holder(), b.Holder());
        // Copying raises both holder counts to 2, while the object's own count stays at 1.
        EXPECT_EQ(a.Holder()->strongCount, 2);
        EXPECT_EQ(a.Holder()->totalCount, 2);
        EXPECT_EQ(probe->RefCount(), 1);  // copies touch only the holder
        // Dropping a leaves strongCount at 1 in the shared holder, so the object lives on through
        // b.
        a.Release();
        EXPECT_EQ(destroyed, 0);
        EXPECT_EQ(b.Holder()->strongCount, 1);
        a.Release();  // twice: still empty, nothing changes
        EXPECT_EQ(a.Holder(), nullptr);
        EXPECT_EQ(a.Get(), nullptr);
    }
    // When b, the last strong copy, leaves scope, the object is destroyed exactly once.
    EXPECT_EQ(destroyed, 1);
}

TEST(RefPtr, ObjectGoesBeforeItsHolder) {
    int destroyed = 0;
    std::vector<std::string> log;
    auto* probe = new Probe(&destroyed);
    // This manual count is the one WatchedHolder releases; passing true makes the ref_ptr adopt it
    // rather than add another, which is why destroyed ends at 1.
    probe->AddRef();
    {
        ref_ptr<Probe> a(probe, true, new WatchedHolder(probe, &log));
        ref_ptr<Probe> b = a;
    }
    // Once both copies are gone, the holder releases the object first and only then is destroyed
    // itself.
    EXPECT_EQ(log, (std::vector<std::string>{"object", "holder"}));
    EXPECT_EQ(destroyed, 1);
}

TEST(RefPtr, SelfAssignKeepsCounts) {
    int destroyed = 0;
    ref_ptr<Probe> a(new Probe(&destroyed));
    ref_ptr<Probe>& alias = a;
    // Self-assignment leaves both counts at 1 and the object alive.
    a = alias;
    EXPECT_EQ(a.Holder()->strongCount, 1);
    EXPECT_EQ(a.Holder()->totalCount, 1);
    EXPECT_NE(a.Get(), nullptr);
    EXPECT_EQ(destroyed, 0);
}

TEST(RefPtr, TwoSeparateWrapsHoldOneCountEach) {
    int destroyed = 0;
    auto* probe = new Probe(&destroyed);
    // Two independent wraps of one raw pointer make two holders, each adding a count on the
    // object, so the object survives until both are gone.
    auto first = std::make_unique<ref_ptr<Probe>>(probe);
    ref_ptr<Probe> second(probe);
    EXPECT_NE(first->Holder(), second.Holder());
    EXPECT_EQ(probe->RefCount(), 2);
    first.reset();
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(probe->RefCount(), 1);
    second.Release();
    EXPECT_EQ(destroyed, 1);
}

TEST(RefPtr, ReceiveAfterAFailingCallReadsNullAndReleasesCleanly) {
    ref_ptr<IUnknown> r;
    // ReceiveUnknown hands out a slot for a creating call's out-parameter; Peek and Get read
    // whatever was stored there.
    IUnknown** out = r.ReceiveUnknown();
    ASSERT_NE(out, nullptr);
    // The creating call failed and stored nothing.
    EXPECT_EQ(r.Peek(), nullptr);
    EXPECT_EQ(r.Get(), nullptr);
    EXPECT_FALSE(r);
    // Releasing with an empty slot leaves no holder behind.
    r.Release();
    EXPECT_EQ(r.Holder(), nullptr);
}

TEST(RefPtr, ReceiveTakesOverTheCallersCount) {
    int destroyed = 0;
    auto* probe = new Probe(&destroyed);
    {
        ref_ptr<IUnknown> r;
        IUnknown** out = r.ReceiveUnknown();
        probe->AddRef();  // what a creating call does before it stores the object
        *out = probe;
        EXPECT_EQ(r.Get(), probe);
        // The count the creating call added is adopted rather than raised again, so leaving scope
        // brings it to zero and destroys the probe.
        EXPECT_EQ(probe->RefCount(), 1);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(RefPtr, PlainObjectsAndArrays) {
    int destroyed = 0;
    {
        ref_ptr<PlainProbe> a(new PlainProbe(&destroyed));
        ref_ptr<PlainProbe> b = a;
        a.Release();
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);

    // MakeArrayRef wraps an array allocation; the brace initialiser sets the first three bytes and
    // zeroes the rest.
    ref_ptr<uint8_t> bytes = MakeArrayRef(new uint8_t[16]{1, 2, 3});
    EXPECT_EQ(bytes.Get()[2], 3);
}

TEST(RefPtr, WeakReferenceDoesNotKeepTheObject) {
    // The engine makes no weak references itself; this builds one by hand to check the flag.
    struct WeakMaker : ref_ptr<Probe> {
        // Shares the strong pointer's holder but raises only totalCount, which is what makes this
        // reference weak.
        void MakeWeakCopyOf(ref_ptr<Probe>& strong) {
            holder_ = strong.Holder();
            weak_ = true;
            ++holder_->totalCount;
        }
    };
    int destroyed = 0;
    ref_ptr<Probe> strong(new Probe(&destroyed));
    WeakMaker weak;
    weak.MakeWeakCopyOf(strong);
    // Copying a weak ref_ptr gives another weak one.
    ref_ptr<Probe> copyOfWeak(static_cast<ref_ptr<Probe>&>(weak));
    EXPECT_TRUE(copyOfWeak.IsWeak());
    // Only one strong count exists, so releasing it destroys the probe even though weak references
    // still hold the holder.
    strong.Release();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(weak.Peek(), nullptr);
    // Copying a weak reference whose object is gone gives an empty ref_ptr with no holder.
    ref_ptr<Probe> fromDead(static_cast<ref_ptr<Probe>&>(weak));
    EXPECT_EQ(fromDead.Holder(), nullptr);
}

TEST(ObjectModel, QueryInterfaceFailsAndLeavesOutAlone) {
    int destroyed = 0;
    ref_ptr<Probe> p(new Probe(&destroyed));
    // A recognisable non-null value shows that a failing QueryInterface writes nothing to out.
    void* out = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(p->QueryInterface(GUID{}, &out), static_cast<HRESULT>(0x80004005u));
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
}

TEST(ObjectModel, GuidLiteral) {
    // MakeGUID is constexpr, so the braced text is parsed at compile time: the first three groups
    // fill Data1 to Data3, and the last two groups give the eight Data4 bytes in order.
    constexpr GUID g = MakeGUID("{24A6B92C-EA8E-44C5-A0E4-6692EE8613FB}");
    EXPECT_EQ(g.Data1, 0x24A6B92Cu);
    EXPECT_EQ(g.Data2, 0xEA8E);
    EXPECT_EQ(g.Data3, 0x44C5);
    const uint8_t d4[8] = {0xA0, 0xE4, 0x66, 0x92, 0xEE, 0x86, 0x13, 0xFB};
    EXPECT_EQ(std::memcmp(g.Data4, d4, 8), 0);
}

}  // namespace
