// The timeline list: pushing at the front, removing the first match and
// stepping a cursor.
#include "movie/timeline/MovieInstanceList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

TEST(MovieInstanceList, PushRemoveAndCursor) {
  // The list never looks at the instances, so addresses of plain words do.
  alignas(8) char storage[3];
  auto* a = reinterpret_cast<MovieInstance*>(&storage[0]);
  auto* b = reinterpret_cast<MovieInstance*>(&storage[1]);
  auto* c = reinterpret_cast<MovieInstance*>(&storage[2]);
  MovieInstanceList list;
  ASSERT_TRUE(list.push(a));
  ASSERT_TRUE(list.push(b));
  ASSERT_TRUE(list.push(a));
  ASSERT_TRUE(list.push(c));
  MovieInstanceList::Node* cursor = list.head();
  MovieInstanceList::Node* copy = nullptr;
  MovieInstanceList::copyWord(&copy, &cursor);
  EXPECT_EQ(MovieInstanceList::step(&cursor), c);
  EXPECT_EQ(MovieInstanceList::step(&cursor), a);
  EXPECT_EQ(MovieInstanceList::step(&copy), c);
  // Only the first node holding a goes.
  EXPECT_TRUE(list.remove(a));
  cursor = list.head();
  EXPECT_EQ(MovieInstanceList::step(&cursor), c);
  EXPECT_EQ(MovieInstanceList::step(&cursor), b);
  EXPECT_EQ(MovieInstanceList::step(&cursor), a);
  EXPECT_EQ(MovieInstanceList::step(&cursor), nullptr);
  EXPECT_EQ(MovieInstanceList::step(&cursor), nullptr);
  EXPECT_TRUE(list.contains(a));
  EXPECT_TRUE(list.remove(a));
  EXPECT_FALSE(list.remove(a));
  EXPECT_FALSE(list.contains(a));
}

// Against a plain model: many instances, some pushed twice, removed in a
// scattered order while the index grows and fills with tombstones.
TEST(MovieInstanceList, AgreesWithAWalkOverManyInstances) {
  constexpr int kCount = 3000;
  static char storage[kCount];
  std::vector<MovieInstance*> model;  // front first
  MovieInstanceList list;
  auto at = [](int i) { return reinterpret_cast<MovieInstance*>(&storage[i]); };
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(list.push(at(i)));
    model.insert(model.begin(), at(i));
    if (i % 7 == 0) {
      ASSERT_TRUE(list.push(at(i / 2)));
      model.insert(model.begin(), at(i / 2));
    }
  }
  uint32_t state = 12345;
  for (int round = 0; round < kCount; ++round) {
    state = state * 1103515245u + 12345u;
    MovieInstance* instance = at(static_cast<int>((state >> 8) % kCount));
    auto found = std::find(model.begin(), model.end(), instance);
    EXPECT_EQ(list.remove(instance), found != model.end());
    if (found != model.end()) model.erase(found);
    EXPECT_EQ(list.contains(instance), std::find(model.begin(), model.end(), instance) != model.end());
  }
  MovieInstanceList::Node* cursor = list.head();
  for (MovieInstance* expected : model) ASSERT_EQ(MovieInstanceList::step(&cursor), expected);
  EXPECT_EQ(MovieInstanceList::step(&cursor), nullptr);
  list.clear();
  EXPECT_FALSE(list.contains(model.empty() ? at(0) : model.front()));
  ASSERT_TRUE(list.push(at(1)));
  EXPECT_TRUE(list.contains(at(1)));
}

}  // namespace
