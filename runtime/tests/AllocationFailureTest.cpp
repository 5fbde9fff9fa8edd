// The allocation-failure switch, and the factories of the runtime that
// must fail cleanly at each of their allocations.
#include <gtest/gtest.h>

#include "runtime/Collector.h"
#include "runtime/Memory.h"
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

}  // namespace
