// Tests of global memory blocks: zeroed blocks by handle, and frees that a
// stale or null handle cannot turn into someone else's.
#include "winplatform/os/GlobalMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(GlobalMemoryTest, BlocksAreZeroedAndLiveUntilFreed) {
  const int32_t before = liveGlobalBlocks();
  const GlobalHandle block = globalAlloc(40);
  ASSERT_NE(block, 0u);
  EXPECT_EQ(globalSize(block), 40u);
  const auto* bytes = static_cast<const uint8_t*>(globalData(block));
  ASSERT_NE(bytes, nullptr);
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(liveGlobalBlocks(), before + 1);
  globalFree(block);
  EXPECT_EQ(liveGlobalBlocks(), before);
  EXPECT_EQ(globalData(block), nullptr);
  EXPECT_EQ(globalSize(block), 0u);
}

TEST(GlobalMemoryTest, FreeingTwiceOrNullLeavesOtherBlocksAlone) {
  const GlobalHandle first = globalAlloc(8);
  globalFree(first);
  // The next block never takes a freed block's handle, so the stale free
  // below cannot free it.
  const GlobalHandle second = globalAlloc(8);
  ASSERT_NE(second, 0u);
  EXPECT_NE(second, first);
  std::memset(globalData(second), 0x5A, 8);
  const int32_t live = liveGlobalBlocks();
  globalFree(first);
  globalFree(0);
  EXPECT_EQ(liveGlobalBlocks(), live);
  EXPECT_EQ(static_cast<const uint8_t*>(globalData(second))[7], 0x5A);
  globalFree(second);
}

}  // namespace
