// LeakCheck: shows that an operation left no block of the engine allocator
// behind, which AddressSanitizer cannot see inside the engine's own arena.
#pragma once

#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "runtime/memory/Memory.h"

// Records memoryUsage() when made; leftNothing() compares with it later.
//
//   LeakCheckScope scope;
//   feedTheBadMovieAndTearItDown();
//   EXPECT_TRUE(scope.leftNothing());
//
// Only blocks of allocMemory count: collected objects live on the
// collector's own pages and are not seen here. The figures are
// process-wide, so no other thread may allocate or free during the scope.
//
// One-time caches (tables built on first use, atoms or names interned for
// the life of the process) are allocated by the first run of an operation
// and never freed, and would read as a leak. When the measured operation
// can fill such a cache, run it once before the scope is made, so that the
// scope sees only what a repeated run leaves behind; leavesNothingBehind
// below does this for a self-contained operation.
class LeakCheckScope {
 public:
  LeakCheckScope() : m_start(memoryUsage()) {}
  LeakCheckScope(const LeakCheckScope&) = delete;
  LeakCheckScope& operator=(const LeakCheckScope&) = delete;

  // Blocks and bytes allocated since the scope was made and not yet freed
  // (negative when blocks older than the scope were freed).
  int64_t blocksLeft() const;
  int64_t bytesLeft() const;

  // Success when the counts equal those at the start; the failure message
  // gives the blocks and bytes left behind.
  testing::AssertionResult leftNothing() const;

 private:
  MemoryUsage m_start;
};

// Whether the operation runs once, unmeasured, before the measured run.
enum class WarmUp : uint8_t {
  kRunOnceFirst,  // the operation may fill one-time caches
  kNone,          // the operation must be measured on its first run
};

// Runs the operation (first unmeasured when warmUp asks for it), then once
// inside a LeakCheckScope; success when that run left nothing behind.
testing::AssertionResult leavesNothingBehind(const std::function<void()>& operation,
                                             WarmUp warmUp = WarmUp::kRunOnceFirst);

// For the allocation-failure tests: runs attempt once unmeasured (for the
// caches), then with the n-th allocation failing, for n = 1, 2, ... until
// an attempt makes fewer than n allocations. attempt receives n and returns
// whether it succeeded. A failed attempt must leave nothing behind; after
// a successful one (an attempt may survive a failure it can do without)
// cleanUp runs and must free all the attempt made. *allocations receives
// the allocations of a complete attempt.
testing::AssertionResult failsCleanlyAtEveryAllocation(const std::function<bool(size_t failingAllocation)>& attempt,
                                                       const std::function<void()>& cleanUp,
                                                       size_t* allocations = nullptr);
