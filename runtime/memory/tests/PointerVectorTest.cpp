// PointerVector: the growth rule and the bounds of insertion, access and removal.
#include "runtime/memory/PointerVector.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// The results are only compared, never dereferenced. Each n from 0 up gives a distinct non-null
// value, for example 3 gives 0x1018, so none can be mistaken for the nullptr that a refused access
// returns.
void* pointerFor(int n) { return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + n * 8)); }

TEST(PointerVectorTest, GrowthTakesOneStepOfTheFixedRule) {
  const int32_t expected[] = {8, 16, 32, 64, 120, 216, 384};
  int32_t capacity = 0;
  for (int32_t next : expected) {
    // Each result is fed back in as the next input, so a wrong step would also throw off the ones
    // after it.
    capacity = PointerVector::nextCapacity(capacity);
    EXPECT_EQ(capacity, next);
  }
  // Seven below the int32_t maximum no further step fits, and -1 reports that instead of a wrapped
  // capacity.
  EXPECT_EQ(PointerVector::nextCapacity(0x7FFFFFF8), -1);
}

TEST(PointerVectorTest, NewVectorHasCapacityEightAndReserveIgnoresTheRequest) {
  PointerVector vector;
  EXPECT_EQ(vector.count(), 0);
  EXPECT_EQ(vector.capacity(), 8);
  vector.clear();
  EXPECT_EQ(vector.capacity(), 0);
  // The request only decides whether to grow: 1000 exceeds the capacity, so each call takes one
  // step, 0 to 8 and then 8 to 16. A true result therefore does not promise room for 1000 items.
  ASSERT_TRUE(vector.reserve(1000));
  EXPECT_EQ(vector.capacity(), 8);
  ASSERT_TRUE(vector.reserve(1000));
  EXPECT_EQ(vector.capacity(), 16);
  // 16 already fits, so no step is taken.
  ASSERT_TRUE(vector.reserve(16));
  EXPECT_EQ(vector.capacity(), 16);
}

TEST(PointerVectorTest, AppendsThroughSeveralGrowthStepsKeepOrder) {
  PointerVector vector;
  for (int i = 0; i < 300; ++i) ASSERT_EQ(vector.append(pointerFor(i)), i);
  EXPECT_EQ(vector.count(), 300);
  // 300 items overflow the 216 step, so the capacity ends at 384.
  EXPECT_EQ(vector.capacity(), 384);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(vector.at(i), pointerFor(i)) << i;
}

TEST(PointerVectorTest, InsertAndRemoveShiftTheLaterItems) {
  PointerVector vector;
  for (int i = 0; i < 4; ++i) ASSERT_GE(vector.append(pointerFor(i)), 0);
  ASSERT_TRUE(vector.insertAt(0, pointerFor(10)));
  ASSERT_TRUE(vector.insertAt(3, pointerFor(11)));
  ASSERT_TRUE(vector.insertAt(6, pointerFor(12)));  // at the count: appends
  const std::vector<void*> afterInserts = {pointerFor(10), pointerFor(0), pointerFor(1), pointerFor(11),
                                           pointerFor(2),  pointerFor(3), pointerFor(12)};
  ASSERT_EQ(vector.count(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(vector.at(i), afterInserts[i]) << i;

  // Each index counts in the list left by the removal before it: pointerFor(12) starts at 6 and
  // has moved down to 4 by the third call.
  EXPECT_EQ(vector.removeAt(3), pointerFor(11));
  EXPECT_EQ(vector.removeAt(0), pointerFor(10));
  EXPECT_EQ(vector.removeAt(4), pointerFor(12));
  ASSERT_EQ(vector.count(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(vector.at(i), pointerFor(i)) << i;
}

TEST(PointerVectorTest, IndexesOutsideTheItemsAreRefusedWithoutChange) {
  PointerVector vector;
  ASSERT_EQ(vector.append(pointerFor(1)), 0);
  ASSERT_EQ(vector.append(pointerFor(2)), 1);
  EXPECT_FALSE(vector.insertAt(-1, pointerFor(3)));
  // With two items, insertion accepts 0 to 2, while access and removal accept only 0 and 1.
  EXPECT_FALSE(vector.insertAt(3, pointerFor(3)));
  EXPECT_EQ(vector.at(-1), nullptr);
  EXPECT_EQ(vector.at(2), nullptr);
  EXPECT_EQ(vector.removeAt(2), nullptr);  // the index equal to the count
  EXPECT_EQ(vector.removeAt(-1), nullptr);
  EXPECT_EQ(vector.count(), 2);
  EXPECT_EQ(vector.at(0), pointerFor(1));
  EXPECT_EQ(vector.at(1), pointerFor(2));
}

TEST(PointerVectorTest, ClearedVectorGrowsAgainOnInsert) {
  PointerVector vector;
  ASSERT_EQ(vector.append(pointerFor(1)), 0);
  vector.clear();
  EXPECT_EQ(vector.count(), 0);
  EXPECT_EQ(vector.at(0), nullptr);
  // Clearing left a capacity of 0, so this append has to grow first, back to 8.
  ASSERT_EQ(vector.append(pointerFor(2)), 0);
  EXPECT_EQ(vector.capacity(), 8);
  EXPECT_EQ(vector.at(0), pointerFor(2));
}

}  // namespace
