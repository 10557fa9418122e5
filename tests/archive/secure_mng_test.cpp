/*
 * Exercises the secure-transform manager: the class registry hands out one shared instance, each
 * shipped transform round-trips buffers of assorted sizes without touching its input, and the
 * shipped set has distinct GUIDs and distinct outputs. Further tests check that Register places
 * secondary entries ahead of primary ones, that an unknown GUID fails without growing the table,
 * and that secondary picks repeat under a fixed clock tick and never overlap primary picks.
 * MakeBuffer copies a byte vector into a fresh GearBuffer, which the tests pass to
 * GearSecureEncode and GearSecureDecode.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/classes/class_table.h"
#include "engine/archive/secure_mng.h"
#include "platform/clock.h"
#include "tests/support/registry_scope.h"
#include "tests/support/stream_bytes.h"

namespace {

using SecureMng = gear_test::RegistryTest;
using gear_test::BufferBytes;

ref_ptr<IGBuffer> MakeBuffer(const std::vector<uint8_t>& bytes) {
    ref_ptr<IGBuffer> b(new GearBuffer());
    b->Alloc(static_cast<uint32_t>(bytes.size()));
    // The copy is skipped for an empty vector, so a zero-length buffer is only allocated.
    if (!bytes.empty()) std::memcpy(b->GetData(), bytes.data(), bytes.size());
    return b;
}

// A transform that only remembers the GUID it was given.
class StubSecure final : public GearUnknownImpl<IGSecure> {
public:
    // Encode and Decode just fail, so the stub serves only the registration and lookup checks.
    HRESULT Encode(IGBuffer*, IGBuffer**) override { return E_FAIL; }
    HRESULT Decode(IGBuffer*, IGBuffer**) override { return E_FAIL; }
    const GUID* GetGUID() override { return &guid_; }
    void SetGUID(const GUID* guid) override { guid_ = *guid; }

private:
    GUID guid_{};
};

TEST_F(SecureMng, RegistryMakesOneSharedManager) {
    ref_ptr<IUnknown> a, b;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearSecureMng, a.ReceiveUnknown()), S_OK);
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearSecureMng, b.ReceiveUnknown()), S_OK);
    ASSERT_NE(dynamic_cast<GearSecureMng*>(a.Get()), nullptr);
    // Two creations yielding the same pointer show that the registry returns one shared manager.
    EXPECT_EQ(a.Get(), b.Get());
    // Both casts are needed because the IGSecureMng sub-object address may differ from the
    // IUnknown one, so the raw pointers cannot be compared directly.
    EXPECT_EQ(GearGetSecureMng().Get(), static_cast<IGSecureMng*>(static_cast<GearSecureMng*>(a.Get())));
}

// Every shipped transform keeps the length, undoes itself, leaves its input alone and
// actually changes the bytes; the lengths straddle the 16-byte shuffle groups.
TEST_F(SecureMng, ShippedTransformsRoundTrip) {
    ref_ptr<IGSecureMng> mng = GearGetSecureMng();
    ASSERT_TRUE(mng);
    ASSERT_GT(mng->GetCount(), 4);
    // The LCG state carries over across transforms and sizes, so each case gets fresh bytes;
    // taking bits from the upper half avoids the short-period low bits.
    uint32_t state = 12345;
    for (int i = 0; i < mng->GetCount(); ++i) {
        const GUID* guid = mng->GetGUID(i);
        ref_ptr<IGSecure> secure;
        ASSERT_EQ(mng->GetSecure(guid, reinterpret_cast<IGSecure**>(secure.Receive())), S_OK);
        EXPECT_EQ(*secure->GetGUID(), *guid);
        for (size_t size : {0u, 1u, 15u, 16u, 17u, 255u, 256u, 257u, 1000u, 131072u}) {
            std::vector<uint8_t> data(size);
            for (auto& b : data) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 16);
            ref_ptr<IGBuffer> in = MakeBuffer(data);
            ref_ptr<IGBuffer> enc = GearSecureEncode(secure.Get(), in.Get());
            ASSERT_TRUE(enc);
            ASSERT_EQ(enc->GetSize(), size);
            EXPECT_EQ(BufferBytes(in.Get()), data);
            // Shorter inputs are not required to change, since a zero- or one-byte buffer may come
            // out identical.
            if (size >= 16) {
                EXPECT_NE(BufferBytes(enc.Get()), data) << "transform " << i << " size " << size;
            }
            ref_ptr<IGBuffer> dec = GearSecureDecode(secure.Get(), enc.Get());
            ASSERT_TRUE(dec);
            EXPECT_EQ(BufferBytes(dec.Get()), data) << "transform " << i << " size " << size;
        }
    }
}

TEST_F(SecureMng, ShippedSetIsWellFormed) {
    ref_ptr<IGSecureMng> mng = GearGetSecureMng();
    std::set<uint32_t> hashes;
    // Counting distinct hashes checks that no two registered GUIDs collide.
    for (int i = 0; i < mng->GetCount(); ++i) hashes.insert(GearGUID::Hash(*mng->GetGUID(i)));
    EXPECT_EQ(hashes.size(), static_cast<size_t>(mng->GetCount()));
    EXPECT_NE(mng->PickPrimaryGUID(), nullptr);
    EXPECT_NE(mng->PickSecondaryGUID(), nullptr);
    ref_ptr<IGSecure> header;
    EXPECT_EQ(mng->GetSecure(&kGearArchiveHeaderGUID, reinterpret_cast<IGSecure**>(header.Receive())), S_OK);
    // Different transforms give different bytes for the same input.
    std::set<std::vector<uint8_t>> outputs;
    // A constant 64-byte input makes any difference between outputs come from the transforms
    // themselves.
    std::vector<uint8_t> data(64, 0x41);
    for (int i = 0; i < mng->GetCount(); ++i) {
        ref_ptr<IGSecure> s;
        mng->GetSecure(mng->GetGUID(i), reinterpret_cast<IGSecure**>(s.Receive()));
        ref_ptr<IGBuffer> in = MakeBuffer(data);
        outputs.insert(BufferBytes(GearSecureEncode(s.Get(), in.Get()).Get()));
    }
    EXPECT_EQ(outputs.size(), static_cast<size_t>(mng->GetCount()));
}

TEST_F(SecureMng, RegisterOrdersSecondaryBeforePrimary) {
    ref_ptr<GearSecureMng> held(new GearSecureMng());
    GearSecureMng& mng = *held;
    std::set<uint32_t> picked;
    // 2000 draws are taken to reach every secondary entry, so the set size serves as the secondary
    // count.
    for (int k = 0; k < 2000; ++k) picked.insert(GearGUID::Hash(*mng.PickSecondaryGUID()));
    const int secondary = static_cast<int>(picked.size());
    // Checks that the secondary entries occupy indices 0 through secondary-1.
    for (int i = 0; i < secondary; ++i) EXPECT_EQ(picked.count(GearGUID::Hash(*mng.GetGUID(i))), 1u);
    const int before = mng.GetCount();
    const int primary = before - secondary;

    constexpr GUID a = MakeGUID("{A0000000-0000-0000-0000-000000000001}");
    constexpr GUID b = MakeGUID("{B0000000-0000-0000-0000-000000000002}");
    constexpr GUID c = MakeGUID("{C0000000-0000-0000-0000-000000000003}");
    auto* sa = new StubSecure();
    // keepA holds a reference so that sa can still be compared after registration.
    ref_ptr<IGSecure> keepA(sa);
    EXPECT_EQ(mng.Register(&a, sa, true), S_OK);
    // The temporary ref_ptr drops its reference once the statement ends.
    EXPECT_EQ(mng.Register(&b, ref_ptr<IGSecure>(new StubSecure()).Get(), false), S_OK);
    EXPECT_EQ(mng.Register(&c, ref_ptr<IGSecure>(new StubSecure()).Get(), false), S_OK);

    EXPECT_EQ(mng.GetCount(), before + 3);
    // Example: with secondary 3, primary 5 and before 8, b lands at 3, c at 4 and a at 3+2+5=10,
    // the last index.
    EXPECT_EQ(*mng.GetGUID(secondary), b);
    EXPECT_EQ(*mng.GetGUID(secondary + 1), c);
    EXPECT_EQ(*mng.GetGUID(secondary + 2 + primary), a);
    // Both one past the end and a negative index return nullptr.
    EXPECT_EQ(mng.GetGUID(before + 3), nullptr);
    EXPECT_EQ(mng.GetGUID(-1), nullptr);

    ref_ptr<IGSecure> got;
    ASSERT_EQ(mng.GetSecure(&a, reinterpret_cast<IGSecure**>(got.Receive())), S_OK);
    EXPECT_EQ(got.Get(), static_cast<IGSecure*>(sa));
    EXPECT_EQ(*got->GetGUID(), a);
}

TEST_F(SecureMng, UnknownGUIDFailsAndAddsNothing) {
    ref_ptr<GearSecureMng> mng(new GearSecureMng());
    const size_t table = mng->TableSize();
    constexpr GUID foreign = MakeGUID("{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
    IGSecure* out = nullptr;
    EXPECT_EQ(mng->GetSecure(&foreign, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(mng->GetSecure(&foreign, &out), E_FAIL);
    // The unchanged size shows that a failed lookup inserts no placeholder entry.
    EXPECT_EQ(mng->TableSize(), table);
}

TEST_F(SecureMng, PicksComeFromTheirListAndFollowTheTickSeed) {
    auto picks = [](uint32_t tick) {
        // The virtual clock fixes the tick, so two managers built under tick 777 must give the
        // same 300 picks.
        plat::ScopedVirtualClock clock(tick);
        ref_ptr<GearSecureMng> mng(new GearSecureMng());
        std::vector<GUID> out;
        for (int i = 0; i < 300; ++i) out.push_back(*mng->PickSecondaryGUID());
        return out;
    };
    std::vector<GUID> first = picks(777);
    std::vector<GUID> again = picks(777);
    EXPECT_TRUE(first == again);

    ref_ptr<GearSecureMng> mng(new GearSecureMng());
    std::set<uint32_t> primaryHashes;
    for (int i = 0; i < 300; ++i) primaryHashes.insert(GearGUID::Hash(*mng->PickPrimaryGUID()));
    std::set<uint32_t> secondaryHashes;
    for (const GUID& g : first) {
        secondaryHashes.insert(GearGUID::Hash(g));
        EXPECT_EQ(primaryHashes.count(GearGUID::Hash(g)), 0u);
    }
    EXPECT_GT(secondaryHashes.size(), 1u);
    // 300 draws from each list are taken to cover every entry, so together the two sets must
    // account for all registered transforms.
    EXPECT_EQ(primaryHashes.size() + secondaryHashes.size(), static_cast<size_t>(mng->GetCount()));
}

}  // namespace
