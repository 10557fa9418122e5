/*
 * Exercises the engine's interface registry. It checks that factories registered per class id make
 * fresh objects and that services published per id can be replaced, withdrawn and looked up. It
 * also drives the typed singleton containers, the instance list, the resource tracker and the
 * module factory table through their edge cases. The Registry fixture's tests take the live
 * manager in SetUp and reset a destruction counter; the test classes' destructors bump that
 * counter, so each check on it shows exactly when the registry or a container let an object go.
 * Tests written with plain TEST set up the manager themselves.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

#include "engine/classes/class_table.h"
#include "engine/registry/if_singleton.h"
#include "engine/registry/interface_mng.h"
#include "engine/registry/service.h"
#include "platform/message_box.h"
#include "tests/support/registry_scope.h"

namespace {

constexpr GUID kClassA = MakeGUID("{11111111-0000-0000-0000-000000000001}");
constexpr GUID kClassNull = MakeGUID("{11111111-0000-0000-0000-000000000002}");
constexpr GUID kServiceA = MakeGUID("{22222222-0000-0000-0000-000000000001}");
constexpr GUID kServiceB = MakeGUID("{22222222-0000-0000-0000-000000000002}");

// Bumped by the destructors of ThingA, ThingB and NotAThing; SetUp zeroes it so each fixture test
// counts only its own releases.
int g_destroyed = 0;

struct IThing : IUnknown {
    virtual int Id() = 0;
};

class ThingA final : public GearUnknownImpl<IThing> {
public:
    ~ThingA() override { ++g_destroyed; }
    int Id() override { return 1; }
};
class ThingB final : public GearUnknownImpl<IThing> {
public:
    ~ThingB() override { ++g_destroyed; }
    int Id() override { return 2; }
};

class NullFactory final : public GearUnknownImpl<IGFactory> {
public:
    IUnknown* CreateInstance() override { return nullptr; }
};

// Its tests expect a manager to exist already, as the second-create test confirms; SetUp only
// fetches it.
class Registry : public gear_test::RegistryTest {
protected:
    void SetUp() override {
        g_destroyed = 0;
        mng = GearGetInterfaceMng();
    }
    IGInterfaceMng* mng = nullptr;
};

TEST_F(Registry, SecondCreateFailsAndKeepsTheFirst) {
    // Creating while a manager exists returns E_FAIL, and the existing manager stays the one
    // handed out.
    EXPECT_EQ(GearCreateInterfaceMng(), E_FAIL);
    EXPECT_EQ(GearGetInterfaceMng(), mng);
}

TEST_F(Registry, FirstFactoryWins) {
    GearRegisterFactory(kClassA, new GearFactory<ThingA>());
    // A second factory under the same class id is ignored, so instances still come from ThingA's
    // factory.
    GearRegisterFactory(kClassA, new GearFactory<ThingB>());
    ref_ptr<IThing> made;
    ASSERT_EQ(mng->CreateInstance(kClassA, made.ReceiveUnknown()), S_OK);
    EXPECT_EQ(made->Id(), 1);
    // The new object carries only the caller's reference; the registry keeps none of it.
    EXPECT_EQ(static_cast<ThingA*>(made.Get())->RefCount(), 1);
    ref_ptr<IThing> other;
    // Each CreateInstance asks the factory again, so a second call yields a distinct object.
    mng->CreateInstance(kClassA, other.ReceiveUnknown());
    EXPECT_NE(other.Get(), made.Get());
}

TEST_F(Registry, CreateFailuresLeaveOutUntouched) {
    GearRegisterFactory(kClassNull, new NullFactory());
    // A sentinel pointer shows whether any failing call writes to out.
    IUnknown* out = reinterpret_cast<IUnknown*>(0x10);
    // An unknown class and a factory that returns null give different failure codes, and neither
    // touches out.
    EXPECT_EQ(mng->CreateInstance(kClassA, &out), static_cast<HRESULT>(0x80004005u));
    EXPECT_EQ(mng->CreateInstance(kClassNull, &out), static_cast<HRESULT>(0x80010002u));
    EXPECT_EQ(out, reinterpret_cast<IUnknown*>(0x10));
    EXPECT_EQ(mng->GetInstance(kServiceA, &out), E_FAIL);
    EXPECT_EQ(out, reinterpret_cast<IUnknown*>(0x10));
}

TEST_F(Registry, SetInstanceReplacesAndNullRemoves) {
    mng->SetInstance(kServiceA, static_cast<IThing*>(new ThingA()));
    // Replacing under the same id releases the previous instance, which here had no other holder.
    mng->SetInstance(kServiceA, static_cast<IThing*>(new ThingB()));
    EXPECT_EQ(g_destroyed, 1);  // the first went with the replacement
    ref_ptr<IThing> got;
    ASSERT_EQ(mng->GetInstance(kServiceA, got.ReceiveUnknown()), S_OK);
    EXPECT_EQ(got->Id(), 2);
    // The lookup's reference is dropped first, so the withdrawal below leaves ThingB with no
    // holder and the count reaches 2.
    got.Release();
    mng->SetInstance(kServiceA, nullptr);
    EXPECT_EQ(g_destroyed, 2);
    IUnknown* out = nullptr;
    EXPECT_EQ(mng->GetInstance(kServiceA, &out), E_FAIL);
}

// Services are looked up every frame: one found a moment ago and then replaced or
// withdrawn is not handed out again.
TEST_F(Registry, LookupAfterReplacementOrWithdrawalFindsWhatStandsNow) {
    // Yields the Id of whatever stands under kServiceA now, or 0 when the lookup fails.
    auto id = [&]() -> int {
        ref_ptr<IThing> got;
        return mng->GetInstance(kServiceA, got.ReceiveUnknown()) == S_OK ? got->Id() : 0;
    };
    mng->SetInstance(kServiceA, static_cast<IThing*>(new ThingA()));
    EXPECT_EQ(id(), 1);
    // A repeated lookup must give the same answer.
    EXPECT_EQ(id(), 1);
    mng->SetInstance(kServiceA, static_cast<IThing*>(new ThingB()));
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(id(), 2);
    mng->SetInstance(kServiceB, static_cast<IThing*>(new ThingA()));  // another service changes
    // Publishing under another id leaves kServiceA's answer unchanged.
    EXPECT_EQ(id(), 2);
    mng->SetInstance(kServiceA, nullptr);
    EXPECT_EQ(g_destroyed, 2);
    // After withdrawal the lookup fails every time, not just the first.
    EXPECT_EQ(id(), 0);
    EXPECT_EQ(id(), 0);
}

TEST_F(Registry, GuidsWithEqualHashesStayApart) {
    // Data1 and Data3 trade places: the sum, and so the hash, stays the same.
    constexpr GUID a = MakeGUID("{00000005-0000-0003-0000-000000000000}");
    constexpr GUID b = MakeGUID("{00000003-0000-0005-0000-000000000000}");
    // With Data1, Data2, Data3 of 5, 0, 3 and 3, 0, 5, both sums are 8, so only a full GUID
    // compare can tell the two ids apart.
    ASSERT_EQ(GearGUID::Hash(a), GearGUID::Hash(b));
    mng->SetInstance(a, static_cast<IThing*>(new ThingA()));
    mng->SetInstance(b, static_cast<IThing*>(new ThingB()));
    // Neither publish replaced the other.
    EXPECT_EQ(g_destroyed, 0);
    // Two rounds check that the first lookup of each id does not disturb the next.
    for (int round = 0; round < 2; ++round) {
        ref_ptr<IThing> ga, gb;
        mng->GetInstance(a, ga.ReceiveUnknown());
        mng->GetInstance(b, gb.ReceiveUnknown());
        EXPECT_EQ(ga->Id(), 1);
        EXPECT_EQ(gb->Id(), 2);
    }
}

TEST(GuidHash, FollowsTheEngineFormula) {
    constexpr GUID g = MakeGUID("{00000001-0002-0003-0102-030405060708}");
    // 1 + 2·2^16 + 3 + 0x01020304 + 0x05060708
    EXPECT_EQ(GearGUID::Hash(g), 1u + 0x20000u + 3u + 0x01020304u + 0x05060708u);
    constexpr GUID wrap = MakeGUID("{FFFFFFFF-0000-0001-0000-000000000000}");
    // 0xFFFFFFFF + 0 + 1 = 2^32, which wraps to 0 in the 32-bit hash.
    EXPECT_EQ(GearGUID::Hash(wrap), 0u);
}

// A singleton container stand-in that records the order in which it is let go.
std::vector<int>* g_releaseOrder = nullptr;
// ReleaseInstance records its id in g_releaseOrder, which must point at a vector while it runs,
// and destroys nothing.
class OrderedInstance final : public GearUnknownImpl<IGInstance> {
public:
    explicit OrderedInstance(int id) : id_(id) {}
    HRESULT ReleaseInstance() override {
        g_releaseOrder->push_back(id_);
        return S_OK;
    }

private:
    int id_;
};

TEST(InstanceMng, ReleaseAllNewestFirstAndReAddMovesToEnd) {
    std::vector<int> order;
    g_releaseOrder = &order;
    ref_ptr<GearInstanceMng> instances(new GearInstanceMng());
    ref_ptr<OrderedInstance> one(new OrderedInstance(1)), two(new OrderedInstance(2)), three(new OrderedInstance(3));
    instances->Add(one.Get());
    instances->Add(two.Get());
    instances->Add(three.Get());
    instances->Add(one.Get());  // released once through Remove, then listed last
    // Re-adding calls ReleaseInstance on the earlier entry, so the order already holds 1.
    EXPECT_EQ(order, (std::vector<int>{1}));
    // The ref_ptr holds one reference and the list one more; the re-add left no second list
    // reference.
    EXPECT_EQ(one->RefCount(), 2);
    // The list now reads two, three, one; ReleaseAll goes newest first, adding 1, 3, 2 after the
    // earlier 1, and drops the list's references.
    instances->ReleaseAll();
    EXPECT_EQ(order, (std::vector<int>{1, 1, 3, 2}));
    EXPECT_EQ(instances->Count(), 0u);
    EXPECT_EQ(one->RefCount(), 1);
    g_releaseOrder = nullptr;
}

TEST(IfDebug, ReportsOnlyWhenMoreThanOneResourceIsLeft) {
    plat::ScopedRecordingSink boxes;
    {
        // A tracker with a single live resource at its end shows no box.
        ref_ptr<GearIfDebug> tracker(new GearIfDebug());
        tracker->AddResource(7);
    }
    EXPECT_TRUE(boxes.sink().shown.empty());
    {
        ref_ptr<GearIfDebug> tracker(new GearIfDebug());
        tracker->AddResource(7);
        tracker->AddResource(7);  // twice live: the creation anomaly
        tracker->AddResource(9);
        tracker->RemoveResource(11);  // never live: the release anomaly
        tracker->AddResource(12);
    }
    // The two anomaly boxes come first and the leftover report third; 7 counts once despite its
    // double add, so 7, 9 and 12 make three.
    ASSERT_EQ(boxes.sink().shown.size(), 3u);
    EXPECT_EQ(boxes.sink().shown[2].text, "InterfaceResource Left:( 3 )");
}

// ---- singletons

using ThingSingleton = GearIfSingleton<IThing>;

TEST_F(Registry, SingletonFetchedBeforePublishingStaysNull) {
    // The first fetch finds nothing and creates an empty container, which later fetches keep
    // returning even after a publish.
    EXPECT_EQ(ThingSingleton::GetInstance(kServiceA), nullptr);
    mng->SetInstance(kServiceA, static_cast<IThing*>(new ThingA()));
    EXPECT_EQ(ThingSingleton::GetInstance(kServiceA), nullptr);  // the empty container stays
}

TEST_F(Registry, SingletonAnswersItsFirstServiceWhateverGuid) {
    mng->SetInstance(kServiceA, static_cast<IThing*>(new ThingA()));
    mng->SetInstance(kServiceB, static_cast<IThing*>(new ThingB()));
    ASSERT_NE(ThingSingleton::GetInstance(kServiceA), nullptr);
    // The container filled by the first fetch answers every later fetch, so asking with kServiceB
    // still yields ThingA.
    EXPECT_EQ(ThingSingleton::GetInstance(kServiceB)->Id(), 1);
}

TEST_F(Registry, SingletonSetTwiceReleasesTheFirst) {
    ThingSingleton::SetInstance(kServiceA, static_cast<IThing*>(new ThingA()));
    EXPECT_EQ(ThingSingleton::GetInstance(kServiceA)->Id(), 1);
    // Setting through the singleton updates both its container and the registry entry.
    ThingSingleton::SetInstance(kServiceA, static_cast<IThing*>(new ThingB()));
    EXPECT_EQ(g_destroyed, 1);  // released by the container and by the registry
    EXPECT_EQ(ThingSingleton::GetInstance(kServiceA)->Id(), 2);
    // Null empties the container and withdraws the registry entry, releasing ThingB.
    ThingSingleton::SetInstance(kServiceA, nullptr);
    EXPECT_EQ(g_destroyed, 2);
    EXPECT_EQ(ThingSingleton::GetInstance(kServiceA), nullptr);
    IUnknown* out = nullptr;
    EXPECT_EQ(mng->GetInstance(kServiceA, &out), E_FAIL);
}

TEST_F(Registry, SingletonMadeFromItsClassWhenNothingIsPublished) {
    GearRegisterFactory(kClassA, new GearFactory<ThingA>());
    // With nothing published, the class id's factory makes the instance, which is kept in the
    // container and also published under the service id.
    IThing* first = ThingSingleton::GetInstance(kServiceA, kClassA);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ThingSingleton::GetInstance(kServiceA, kClassA), first);
    ref_ptr<IThing> published;
    ASSERT_EQ(mng->GetInstance(kServiceA, published.ReceiveUnknown()), S_OK);
    EXPECT_EQ(published.Get(), first);
}

// Something registered under the service's class that is not the service.
struct INotAThing : IUnknown {};
class NotAThing final : public GearUnknownImpl<INotAThing> {
public:
    ~NotAThing() override { ++g_destroyed; }
};

TEST_F(Registry, SingletonMadeFromAClassOfAnotherTypeIsNeitherPublishedNorKept) {
    GearRegisterFactory(kClassA, new GearFactory<NotAThing>());
    // The made object lacks IThing, so the fetch yields null and the object is destroyed at once
    // rather than kept or published.
    EXPECT_EQ(ThingSingleton::GetInstance(kServiceA, kClassA), nullptr);
    EXPECT_EQ(g_destroyed, 1);
    IUnknown* out = nullptr;
    EXPECT_EQ(mng->GetInstance(kServiceA, &out), E_FAIL);
}

TEST_F(Registry, APublishedServiceIsFoundAsItsType) {
    ref_ptr<ThingA> thing(new ThingA());
    EXPECT_EQ(GearPublishService<IThing>(kServiceA, thing.Get()), S_OK);
    EXPECT_EQ(GearFindService<IThing>(kServiceA)->Id(), 1);
    // Publishing null withdraws the service just as SetInstance does.
    EXPECT_EQ(GearPublishService<IThing>(kServiceA, nullptr), S_OK);
    EXPECT_EQ(GearFindService<IThing>(kServiceA).Get(), nullptr);
}

#ifndef NDEBUG
TEST_F(Registry, FindingAServiceAsAnotherTypeStopsADebugBuild) {
    ref_ptr<NotAThing> other(new NotAThing());
    mng->SetInstance(kServiceA, other.Get());
    // Only debug builds check the found object's type; a NotAThing under the id must end the
    // process.
    EXPECT_DEATH(GearFindService<IThing>(kServiceA), "");
}
#endif

// Shutdown order: services fetched later go first.
std::vector<int> g_serviceOrder;
// A type of its own, so GearIfSingleton<IOther> keeps a container apart from
// GearIfSingleton<IThing>.
struct IOther : IThing {};
// A service of interface I that writes down its id when it goes.
template <class I>
class OrderedService final : public GearUnknownImpl<I> {
public:
    explicit OrderedService(int id) : id_(id) {}
    ~OrderedService() override { g_serviceOrder.push_back(id_); }
    int Id() override { return id_; }

private:
    int id_;
};

TEST(RegistryShutdown, SingletonsGoNewestFirstAndContainersEmpty) {
    g_serviceOrder.clear();
    // Outside the fixture, this test makes the manager itself and expects success.
    ASSERT_EQ(GearCreateInterfaceMng(), S_OK);
    GearIfSingleton<IThing>::SetInstance(kServiceA, new OrderedService<IThing>(1));
    GearIfSingleton<IOther>::SetInstance(kServiceB, new OrderedService<IOther>(2));
    // Drop the registry's published references, so only the containers hold the services.
    GearGetInterfaceMng()->SetInstance(kServiceA, nullptr);
    GearGetInterfaceMng()->SetInstance(kServiceB, nullptr);
    EXPECT_TRUE(g_serviceOrder.empty());
    // Releasing the manager lets the singletons go newest first, so 2 is destroyed before 1, and
    // removes every container, the IGIfDebug one included.
    GearReleaseInterfaceMng();
    EXPECT_EQ(g_serviceOrder, (std::vector<int>{2, 1}));
    EXPECT_FALSE(GearIfSingleton<IThing>::HasContainer());
    EXPECT_FALSE(GearIfSingleton<IOther>::HasContainer());
    EXPECT_FALSE(GearIfSingleton<IGIfDebug>::HasContainer());
}

// ---- factory table

struct RecordingRegistry final : GearUnknownImpl<IGInterfaceMng> {
    // Records each class id in registration order and accepts it; the other members answer with
    // fixed failures or nothing.
    HRESULT RegisterFactory(const GUID& clsid, IGFactory*) override {
        order.push_back(clsid);
        return S_OK;
    }
    HRESULT CreateInstance(const GUID&, IUnknown**) override { return E_FAIL; }
    IGFactory* FindFactory(const GUID&) override { return nullptr; }
    HRESULT LoadModule(const char*) override { return E_FAIL; }
    HRESULT SetInstance(const GUID&, IUnknown*) override { return S_OK; }
    HRESULT GetInstance(const GUID&, IUnknown**) override { return E_FAIL; }
    void* Alloc(uint32_t) override { return nullptr; }
    void Free(void*) override {}
    IGIfDebug* GetIfDebug() override { return nullptr; }
    std::vector<GUID> order;
};

TEST(FactoryTable, RegistersBuiltClassesInTableOrder) {
    // No manager may exist, so the entry below works only with the test's own registry.
    ASSERT_EQ(GearGetInterfaceMng(), nullptr);
    RecordingRegistry host;
    host.AddRef();  // ours
    host.AddRef();  // the one the release below takes back
    // A module's entry takes the host's registry and registers the table into it.
    EXPECT_EQ(GearInterfaceInitProc(&host), S_OK);
    EXPECT_EQ(GearInterfaceInitProc(&host), E_FAIL);  // a second call still registers
    // Expected ids are those of table rows that have a make function, in table order; rows without
    // one are skipped.
    std::vector<GUID> expected;
    for (const GearFactoryRow& row : GearFactoryTable())
        if (row.make) expected.push_back(row.clsid);
    std::vector<GUID> twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    // Both calls registered the whole list, so it appears twice in a row.
    EXPECT_EQ(host.order, twice);
    // Pins the table's length and the names at its first, 27th and last rows.
    ASSERT_EQ(GearFactoryTable().size(), 35u);
    EXPECT_STREQ(GearFactoryTable()[0].className, "GearBuffer");
    EXPECT_STREQ(GearFactoryTable()[26].className, "GearBg");
    EXPECT_STREQ(GearFactoryTable()[34].className, "GearSecureMng");
    GearReleaseInterfaceMng();
    EXPECT_EQ(GearGetInterfaceMng(), nullptr);
}

}  // namespace
