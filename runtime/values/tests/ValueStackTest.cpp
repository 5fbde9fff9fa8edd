// ValueStack: growth from 128 with the root range following the items, pop rules, and value arrays.
#include "runtime/values/ValueStack.h"

#include <gtest/gtest.h>

#include "runtime/memory/Collector.h"
#include "tests/support/CollectorFixture.h"

namespace {

// Exercises the stack against a real collector: the tests push small integers to force growth at
// known item counts, then read back capacity, range and places. Places above the top must read
// undefined, whether never filled or popped. One test runs a collection to show that the
// registered range alone keeps heap numbers alive.
class ValueStackTest : public CollectorFixture {};

TEST_F(ValueStackTest, GrowsTo128ThenDoublesAndReregistersTheRootRange) {
  ValueStack stack;
  EXPECT_EQ(stack.capacity(), 0);
  ASSERT_TRUE(stack.push(ScriptValue::smallInteger(0)));
  EXPECT_EQ(stack.capacity(), 128);
  EXPECT_EQ(stack.rangeBytes(), 128 * sizeof(ScriptValue));
  // With the 0 pushed above, this makes exactly 128 items, so a full stack must not grow until one
  // more arrives.
  for (int32_t i = 1; i < 128; ++i) ASSERT_TRUE(stack.push(ScriptValue::smallInteger(i)));
  EXPECT_EQ(stack.capacity(), 128);
  const void* firstRange = stack.rangeStart();

  // Item 129 forces the doubling; the old range address is kept only to compare, as the items must
  // have moved.
  ASSERT_TRUE(stack.push(ScriptValue::smallInteger(128)));
  EXPECT_EQ(stack.top(), 129);
  EXPECT_EQ(stack.capacity(), 256);
  EXPECT_EQ(stack.rangeBytes(), 256 * sizeof(ScriptValue));
  EXPECT_NE(stack.rangeStart(), firstRange);
  for (int32_t i = 0; i < 129; ++i) EXPECT_EQ(stack.itemAt(i), ScriptValue::smallInteger(i)) << i;
  // The whole range is registered, so the 127 unused places must hold undefined too.
  for (int32_t i = 129; i < 256; ++i) EXPECT_TRUE(stack.itemAt(i).isUndefined()) << i;
}

TEST_F(ValueStackTest, PopResetsThePlaceAndAnEmptyStackGivesUndefined) {
  ValueStack stack;
  EXPECT_TRUE(stack.pop().isUndefined());
  EXPECT_EQ(stack.top(), 0);
  ASSERT_TRUE(stack.push(ScriptValue::smallInteger(5)));
  ASSERT_TRUE(stack.push(ScriptValue::boolean(true)));
  EXPECT_EQ(stack.pop(), ScriptValue::boolean(true));
  EXPECT_TRUE(stack.itemAt(1).isUndefined());
  EXPECT_EQ(stack.pop(), ScriptValue::smallInteger(5));
  EXPECT_TRUE(stack.pop().isUndefined());
  EXPECT_EQ(stack.top(), 0);
}

TEST_F(ValueStackTest, CollectorKeepsWhatOnlyTheStackHolds) {
  ValueStack stack;
  // The values go in after the first growth and across the second, so the
  // re-registered range must be the one scanned.
  const ScriptValue early = numberValue(collector(), 0.5);
  ASSERT_TRUE(stack.push(early));
  // The early number sits at index 0, so i = 127 lands at index 128 and triggers the second
  // growth; the late number then goes to index 201.
  for (int32_t i = 0; i < 200; ++i) ASSERT_TRUE(stack.push(ScriptValue::smallInteger(i)));
  const ScriptValue late = numberValue(collector(), 1.5);
  ASSERT_TRUE(stack.push(late));
  const ScriptValue loose = numberValue(collector(), 2.5);  // held by nothing the collector sees
  ASSERT_TRUE(collector().isLive(loose.objectPointer()));

  collector().collect();
  EXPECT_TRUE(collector().isLive(early.objectPointer()));
  EXPECT_TRUE(collector().isLive(late.objectPointer()));
  EXPECT_FALSE(collector().isLive(loose.objectPointer()));
  EXPECT_EQ(stack.pop().numberValue(), 1.5);
  EXPECT_EQ(stack.itemAt(0).numberValue(), 0.5);
}

TEST_F(ValueStackTest, ValueArraysStartUndefinedAndRefuseAbsurdCounts) {
  ValueSlot* values = ValueStack::allocateValueArray(collector(), 300);
  ASSERT_NE(values, nullptr);
  for (int i = 0; i < 300; ++i) EXPECT_TRUE(values[i].value().isUndefined()) << i;
  values[299].store(ScriptValue::smallInteger(3));
  EXPECT_EQ(values[299].value(), ScriptValue::smallInteger(3));
  // With slots wider than 4 bytes, the byte size of this count no longer fits size_t, so null is
  // expected.
  EXPECT_EQ(ValueStack::allocateValueArray(collector(), SIZE_MAX / 4), nullptr);
}

}  // namespace
