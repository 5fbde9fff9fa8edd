// The allocation-failure switch, and the factories of the runtime that
// must fail cleanly at each of their allocations.
#include <gtest/gtest.h>

#include "runtime/memory/Collector.h"
#include "runtime/memory/EngineArray.h"
#include "runtime/memory/Memory.h"
#include "tests/support/LeakCheck.h"

namespace {

TEST(AllocationFailure, OnlyTheCountedCallFails) {
  setAllocationFailureCountdown(3);
  void* first = allocMemory(24);
  void* second = allocMemory(5000);
  EXPECT_EQ(allocationFailureCountdown(), 1u);
  LeakCheckScope scope;
  EXPECT_EQ(allocMemory(24), nullptr);
  EXPECT_TRUE(scope.leftNothing());
  EXPECT_EQ(allocationFailureCountdown(), 0u);
  void* fourth = allocMemory(24);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_NE(fourth, nullptr);
  freeMemory(first);
  freeMemory(second);
  freeMemory(fourth);
}

// The zeroed allocation is counted by the same switch, in both paths.
TEST(AllocationFailure, ZeroedAllocationsAreCountedToo) {
  for (size_t size : {size_t{24}, size_t{5000}}) {
    setAllocationFailureCountdown(2);
    void* first = allocZeroedMemory(size);
    LeakCheckScope scope;
    EXPECT_EQ(allocZeroedMemory(size), nullptr) << size;
    EXPECT_TRUE(scope.leftNothing()) << size;
    EXPECT_EQ(allocationFailureCountdown(), 0u) << size;
    EXPECT_NE(first, nullptr) << size;
    freeMemory(first);
  }
}

TEST(AllocationFailure, ZeroDisarmsTheSwitch) {
  setAllocationFailureCountdown(1);
  setAllocationFailureCountdown(0);
  void* block = allocMemory(8);
  EXPECT_NE(block, nullptr);
  freeMemory(block);
}

TEST(AllocationFailure, AFailedCollectorCreateReturnsNullAndKeepsNothing) {
  // The first create makes the process's page-kind map, which stays.
  Collector* made = nullptr;
  size_t allocations = 0;
  EXPECT_TRUE(failsCleanlyAtEveryAllocation(
      [&made](size_t) {
        made = Collector::create(nullptr);
        return made != nullptr;
      },
      [&made] {
        delete made;
        made = nullptr;
      },
      &allocations));
  EXPECT_GE(allocations, 1u);
}

// A standard container under the engine allocator could only throw here and
// end the process; the engine's array reports the failure and keeps what it
// held, and grows again once memory is there.
TEST(AllocationFailure, AFailedArrayGrowthReportsFalseAndKeepsTheItems) {
  EngineArray<int32_t> items;
  for (int32_t value = 0; value < 8; ++value) ASSERT_TRUE(items.append(value));
  struct Case {
    const char* what;
    bool (*grow)(EngineArray<int32_t>&);
  } cases[] = {
      {"append past the capacity", [](EngineArray<int32_t>& array) { return array.append(99); }},
      {"assign of more items", [](EngineArray<int32_t>& array) { return array.assign(1000, -1); }},
      {"reserve", [](EngineArray<int32_t>& array) { return array.reserve(64); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LeakCheckScope scope;
    setAllocationFailureCountdown(1);
    EXPECT_FALSE(c.grow(items));
    EXPECT_EQ(allocationFailureCountdown(), 0u);
    EXPECT_TRUE(scope.leftNothing());
    ASSERT_EQ(items.size(), 8u);
    for (int32_t value = 0; value < 8; ++value) EXPECT_EQ(items[static_cast<size_t>(value)], value);
  }
  ASSERT_TRUE(items.append(8));
  EXPECT_EQ(items.size(), 9u);
  EXPECT_EQ(items.back(), 8);
}

}  // namespace
