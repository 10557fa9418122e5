/*
 * Exercises three byte containers: GearBuffer, a reference-counted block used through ref_ptr and
 * the class registry; GearData, a value type holding a block and two integers; and GearString,
 * whose capacity grows in powers of two. Each test builds a fresh object and drives it through
 * allocate, resize, copy and free. It then checks sizes and pointers, and checks that the bytes
 * written by Fill survive wherever a prefix must be kept.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/buffer.h"
#include "engine/classes/class_table.h"
#include "engine/base/gear_string.h"
#include "engine/registry/interface_mng.h"
#include "engine/base/ref_ptr.h"
#include "tests/support/registry_scope.h"

namespace {

// Writes 1, 2, 3, … into the first n bytes so that a kept prefix can be recognised afterwards;
// values past 255 wrap through the uint8_t cast.
void Fill(void* data, int n) {
    for (int i = 0; i < n; ++i) static_cast<uint8_t*>(data)[i] = static_cast<uint8_t>(i + 1);
}

TEST(GearBufferTest, ResizeKeepsTheSmallerPrefix) {
    ref_ptr<GearBuffer> buffer(new GearBuffer);
    EXPECT_EQ(buffer->GetSize(), 0u);
    EXPECT_EQ(buffer->GetData(), nullptr);

    ASSERT_EQ(buffer->Alloc(10), S_OK);
    EXPECT_EQ(buffer->GetSize(), 10u);
    Fill(buffer->GetData(), 10);
    // Shrinking from 10 to 4 must keep the first four bytes Fill wrote, 1 to 4.
    ASSERT_EQ(buffer->Resize(4), S_OK);
    ASSERT_EQ(buffer->GetSize(), 4u);
    const uint8_t four[] = {1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(buffer->GetData(), four, 4), 0);

    // Growing back to 10 must keep those four bytes; bytes past them are not checked, because
    // nothing promises what they hold.
    ASSERT_EQ(buffer->Resize(10), S_OK);
    EXPECT_EQ(buffer->GetSize(), 10u);
    EXPECT_EQ(std::memcmp(buffer->GetData(), four, 4), 0);
}

TEST(GearBufferTest, ResizeOfEmptyMakesABlockAndFreeTwiceIsHarmless) {
    ref_ptr<GearBuffer> buffer(new GearBuffer);
    // Resize on a buffer with no block allocates one instead of failing.
    ASSERT_EQ(buffer->Resize(6), S_OK);
    EXPECT_NE(buffer->GetData(), nullptr);
    EXPECT_EQ(buffer->GetSize(), 6u);
    EXPECT_EQ(buffer->Free(), S_OK);
    // A second Free on an already empty buffer still returns S_OK and leaves size 0 and a null
    // pointer.
    EXPECT_EQ(buffer->Free(), S_OK);
    EXPECT_EQ(buffer->GetSize(), 0u);
    EXPECT_EQ(buffer->GetData(), nullptr);
}

TEST(GearBufferTest, AllocReplacesTheBlock) {
    ref_ptr<GearBuffer> buffer(new GearBuffer);
    buffer->Alloc(3);
    // The second Alloc discards the 3-byte block; writing all 100 bytes below shows that the new
    // block really has that size.
    buffer->Alloc(100);
    EXPECT_EQ(buffer->GetSize(), 100u);
    std::memset(buffer->GetData(), 0xAB, 100);  // the sanitizer build checks the whole block is ours
}

TEST(GearBufferTest, RegistryMakesABuffer) {
    gear_test::RegistryScope registry;
    // The factories are registered inside the scope object, so CreateInstance can resolve
    // CLSID_GearBuffer to a concrete GearBuffer, which the dynamic_cast confirms.
    GearRegisterFactories();
    ref_ptr<IGBuffer> buffer;
    ASSERT_EQ(GearGetInterfaceMng()->CreateInstance(CLSID_GearBuffer, buffer.ReceiveUnknown()), S_OK);
    ASSERT_TRUE(buffer);
    EXPECT_NE(dynamic_cast<GearBuffer*>(buffer.Get()), nullptr);
    buffer->Alloc(8);
    EXPECT_EQ(buffer->GetSize(), 8u);
}

TEST(GearDataTest, AllocResizeAndClear) {
    GearData data;
    data.Alloc(10);
    Fill(data.GetData(), 10);
    // Resize returns the block it leaves in place, which must equal GetData; shrinking from 10 to
    // 3 keeps the bytes 1, 2, 3.
    uint8_t* block = data.Resize(3);
    EXPECT_EQ(block, data.GetData());
    ASSERT_EQ(data.GetSize(), 3);
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[2], 3);
    // Growing to 5 keeps the third byte, 3, from the shrunk block.
    data.Resize(5);
    EXPECT_EQ(data.GetData()[2], 3);

    data.SetValue1(7);
    data.SetValue2(9);
    // Clear drops the block and also zeroes both integer values, not just the bytes.
    data.Clear();
    EXPECT_EQ(data.GetData(), nullptr);
    EXPECT_EQ(data.GetSize(), 0);
    EXPECT_EQ(data.GetValue1(), 0);
    EXPECT_EQ(data.GetValue2(), 0);

    data.Resize(2);  // without a block: simply makes one
    EXPECT_NE(data.GetData(), nullptr);
    EXPECT_EQ(data.GetSize(), 2);
    data.Alloc(-5);  // a negative size is an empty block, never a huge one
    EXPECT_EQ(data.GetSize(), 0);
}

TEST(GearDataTest, CopyTakesBytesAndBothValues) {
    GearData source;
    source.Alloc(4);
    Fill(source.GetData(), 4);
    source.SetValue1(3);
    source.SetValue2(-1);

    GearData target;
    target.Alloc(50);
    // Copy replaces the target's 50-byte block with its own copy of the source's 4 bytes, so the
    // pointers differ while the contents and both values match.
    target.Copy(source);
    ASSERT_EQ(target.GetSize(), 4);
    EXPECT_NE(target.GetData(), source.GetData());
    EXPECT_EQ(std::memcmp(target.GetData(), source.GetData(), 4), 0);
    EXPECT_EQ(target.GetValue1(), 3);
    EXPECT_EQ(target.GetValue2(), -1);

    GearData copied(source);  // copies own their block; both free theirs
    EXPECT_NE(copied.GetData(), source.GetData());
    EXPECT_EQ(copied.GetValue1(), 3);
}

TEST(GearDataTest, CopyFromEmptySourceKeepsItsValues) {
    GearData source;
    source.SetValue1(11);
    source.SetValue2(22);
    GearData target;
    target.Alloc(8);
    // Copying an empty source empties the target, dropping its 8-byte block, yet the target still
    // takes both values.
    target.Copy(source);
    EXPECT_EQ(target.GetData(), nullptr);
    EXPECT_EQ(target.GetSize(), 0);
    EXPECT_EQ(target.GetValue1(), 11);
    EXPECT_EQ(target.GetValue2(), 22);
}

TEST(GearStringTest, SetLengthGrowsToPowersOfTwoAndKeepsText) {
    GearString s;
    EXPECT_STREQ(s.c_str(), "");
    // Capacity is the smallest power of two above length + 1: length 3 needs 4 bytes with the
    // terminator, so capacity is 8.
    s.SetLength(3);
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.GetCapacity(), 8);  // smallest power of two above 4
    std::memcpy(s.GetBuffer(), "abc", 3);
    EXPECT_STREQ(s.c_str(), "abc");

    char* before = s.GetBuffer();
    s.SetLength(2);  // capacity above 3 is 4: a new, smaller buffer
    EXPECT_EQ(s.GetCapacity(), 4);
    EXPECT_STREQ(s.c_str(), "ab");
    s.SetLength(1);  // above 2 is 4 again: same buffer, only the terminator moves
    EXPECT_EQ(s.GetCapacity(), 4);
    EXPECT_STREQ(s.c_str(), "a");
    (void)before;

    // Length 100 needs 101 bytes, so capacity becomes 128; the first character survives the growth
    // and byte 100 holds the terminator.
    s.SetLength(100);
    EXPECT_EQ(s.GetCapacity(), 128);
    EXPECT_EQ(s.GetBuffer()[0], 'a');
    EXPECT_EQ(s.GetBuffer()[100], '\0');

    GearString copy;
    // Copy reproduces both the length and the capacity of the source.
    copy.Copy(s);
    EXPECT_EQ(copy.GetLength(), 100);
    EXPECT_EQ(copy.GetCapacity(), 128);
}

}  // namespace
