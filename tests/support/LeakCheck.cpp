// LeakCheck: the scope's comparison and the operation runners.
#include "tests/support/LeakCheck.h"

namespace {

// Attempts beyond this many allocations are taken for a runaway loop.
constexpr size_t kMostAllocationsSwept = 1000000;

}  // namespace

// Both counts become signed before the subtraction, so 10 blocks at the start and 8 now give -2,
// not a huge unsigned number.
int64_t LeakCheckScope::blocksLeft() const {
  return static_cast<int64_t>(memoryUsage().blocks) - static_cast<int64_t>(m_start.blocks);
}

int64_t LeakCheckScope::bytesLeft() const {
  return static_cast<int64_t>(memoryUsage().bytes) - static_cast<int64_t>(m_start.bytes);
}

testing::AssertionResult LeakCheckScope::leftNothing() const {
  const int64_t blocks = blocksLeft();
  const int64_t bytes = bytesLeft();
  // Bytes are compared too, since freeing one block and allocating a larger one leaves the block
  // count unchanged.
  if (blocks == 0 && bytes == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << blocks << " engine block(s) of " << bytes << " byte(s) left behind";
}

testing::AssertionResult leavesNothingBehind(const std::function<void()>& operation, WarmUp warmUp) {
  if (warmUp == WarmUp::kRunOnceFirst) operation();
  LeakCheckScope scope;
  operation();
  return scope.leftNothing();
}

testing::AssertionResult failsCleanlyAtEveryAllocation(const std::function<bool(size_t failingAllocation)>& attempt,
                                                       const std::function<void()>& cleanUp, size_t* allocations) {
  if (attempt(0)) cleanUp();
  for (size_t failing = 1; failing <= kMostAllocationsSwept; ++failing) {
    LeakCheckScope scope;
    setAllocationFailureCountdown(failing);
    const bool succeeded = attempt(failing);
    // Read before the reset below, which would lose it. Zero means the chosen allocation was
    // reached. If an attempt makes 5 allocations, countdown 5 ends at 0 and countdown 6 ends at 1.
    const size_t left = allocationFailureCountdown();
    // Disarms the countdown so that cleanUp and the checks run with no failure pending.
    setAllocationFailureCountdown(0);
    const bool failureHappened = left == 0;
    if (!failureHappened && !succeeded) {
      return testing::AssertionFailure() << "the attempt failed with no allocation failing (" << failing - left
                                         << " allocation(s) made)";
    }
    if (succeeded) cleanUp();
    testing::AssertionResult clean = scope.leftNothing();
    if (!clean) {
      return testing::AssertionFailure() << "with allocation " << failing << " failing ("
                                         << (succeeded ? "succeeded" : "failed") << "): " << clean.message();
    }
    // The countdown outlasted the attempt, so every allocation has had its turn to fail. With 6
    // set and 1 left, 5 is reported.
    if (!failureHappened) {
      if (allocations != nullptr) *allocations = failing - left;
      return testing::AssertionSuccess();
    }
  }
  return testing::AssertionFailure() << "more than " << kMostAllocationsSwept << " allocations";
}
