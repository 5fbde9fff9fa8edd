// Tests of the active edges' x arrays: the searches of an activation and the sort of a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "render/ActiveEdgeOrder.h"

namespace {

// Rows as the scanline loop leaves them before its sort: mostly in order,
// with runs of ties, neighbours that crossed and the odd edge far from its
// place; lengths about the blocks the searches and the sort test at once.
std::vector<std::vector<int32_t>> sampleRows() {
  std::vector<std::vector<int32_t>> rows = {{}, {7}, {3, 1}, {2, 2, 2}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}};
  std::mt19937 random(17);
  for (int32_t length : {7, 8, 9, 15, 16, 17, 18, 31, 33, 47, 64, 65, 200}) {
    for (int variant = 0; variant < 3; ++variant) {
      std::vector<int32_t> xs;
      int32_t x = -40;
      for (int32_t i = 0; i < length; ++i) {
        x += static_cast<int32_t>(random() % 4);  // ties one time in four
        xs.push_back(x);
      }
      const int32_t swaps = variant == 0 ? 0 : length / (variant == 1 ? 8 : 2);
      for (int32_t s = 0; s < swaps && length > 1; ++s) {
        const auto at = static_cast<size_t>(random() % static_cast<uint32_t>(length - 1));
        std::swap(xs[at], xs[at + 1]);
      }
      if (variant == 2) xs[static_cast<size_t>(length) / 3] = x + 5;  // far right of its place
      if (variant == 2) xs[static_cast<size_t>(length) - 1] = -50;     // far left
      rows.push_back(xs);
    }
  }
  return rows;
}

void fill(ActiveEdgeOrder& order, const std::vector<int32_t>& xs) {
  ASSERT_TRUE(order.reserve(static_cast<int32_t>(xs.size())));
  order.start();
  for (int32_t x : xs) order.append(x);
}

// The walks the list does, entry by entry.
int32_t walkRight(const std::vector<int32_t>& xs, int32_t from, int32_t x) {
  int32_t at = from;
  while (at < static_cast<int32_t>(xs.size()) && xs[static_cast<size_t>(at)] <= x) ++at;
  return at;
}
int32_t walkLeft(const std::vector<int32_t>& xs, int32_t before, int32_t x) {
  int32_t at = before;
  while (at > 0 && xs[static_cast<size_t>(at) - 1] > x) --at;
  return at;
}

TEST(ActiveEdgeOrder, SearchesStopWhereTheEntryByEntryWalksStop) {
  for (const std::vector<int32_t>& xs : sampleRows()) {
    ActiveEdgeOrder order;
    fill(order, xs);
    const auto count = static_cast<int32_t>(xs.size());
    for (int32_t x = -52; x <= (count > 0 ? *std::max_element(xs.begin(), xs.end()) : 0) + 1; ++x) {
      for (int32_t place = 0; place <= count; ++place) {
        ASSERT_EQ(order.firstAbove(place, x), walkRight(xs, place, x)) << "count " << count << " x " << x << " from " << place;
        ASSERT_EQ(order.startOfRunAbove(place, x), walkLeft(xs, place, x))
            << "count " << count << " x " << x << " before " << place;
      }
    }
  }
}

// The sort gives the stable order, and each entry keeps its record's slot.
TEST(ActiveEdgeOrder, SortOrdersByXKeepingEqualXInTheirOrder) {
  for (const std::vector<int32_t>& xs : sampleRows()) {
    ActiveEdgeOrder order;
    fill(order, xs);
    order.sort();
    std::vector<std::pair<int32_t, int32_t>> expected, got;
    for (size_t i = 0; i < xs.size(); ++i) expected.emplace_back(xs[i], static_cast<int32_t>(i));
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int32_t i = 0; i < order.count(); ++i) got.emplace_back(order.xs()[i], order.slots()[i]);
    ASSERT_EQ(got, expected) << "count " << xs.size();
  }
}

// Growth moves the records into a new table: each record lies on one cache
// line there (the walk fetches one line a record), and the records and the
// freed slots come along.
TEST(ActiveEdgeOrder, GrowthKeepsRecordsAndFreedSlotsOnCacheLines) {
  ActiveEdgeOrder order;
  ASSERT_TRUE(order.reserve(1));
  order.start();
  const auto onLine = [&order] { return reinterpret_cast<uintptr_t>(order.records()) % 64 == 0; };
  EXPECT_TRUE(onLine());
  const int32_t firstCapacity = order.capacity();
  for (int32_t i = 0; i < firstCapacity; ++i) order.append(i).endRow = 1000 + i;
  order.freeSlot(order.slots()[5]);
  order.freeSlot(order.slots()[9]);
  ASSERT_TRUE(order.reserve(firstCapacity + 1));
  ASSERT_GT(order.capacity(), firstCapacity);
  EXPECT_TRUE(onLine());
  for (int32_t i = 0; i < firstCapacity; ++i) ASSERT_EQ(order.record(i).endRow, 1000 + i) << "entry " << i;
  // The slot freed last is handed out first, then the other, then new ones.
  EXPECT_EQ(&order.append(-1), &order.records()[9]);
  EXPECT_EQ(&order.append(-2), &order.records()[5]);
  EXPECT_EQ(&order.append(-3), &order.records()[firstCapacity]);
}

}  // namespace
