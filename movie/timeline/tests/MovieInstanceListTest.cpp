// The timeline list: pushing at the front, removing the first match and
// stepping a cursor.
#include "movie/timeline/MovieInstanceList.h"

#include <gtest/gtest.h>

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

}  // namespace
