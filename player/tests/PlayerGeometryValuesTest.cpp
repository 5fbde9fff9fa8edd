// The player's readers of rectangles, points and matrices out of objects.
#include <gtest/gtest.h>

#include "base/IntRect.h"
#include "tests/support/ObjectTestSupport.h"

namespace {

class PlayerGeometryValuesTest : public ObjectFixture {};

TEST_F(PlayerGeometryValuesTest, ObjectReadersNeedEveryMember) {
  ScriptObject* object = newObject();
  ASSERT_TRUE(object->putNumberByCString("x", 10.7));
  ASSERT_TRUE(object->putNumberByCString("y", -2.5));
  ASSERT_TRUE(object->putNumberByCString("width", 100));
  IntRect rect;
  // With height still missing, the read fails even though the other three members are present.
  EXPECT_FALSE(player->valueToRect(objectValue(object), rect));
  ASSERT_TRUE(object->putNumberByCString("height", 50));
  ASSERT_TRUE(player->valueToRect(objectValue(object), rect));
  EXPECT_EQ(rect.xmin, 10);
  // Fractions drop toward zero: 10.7 gives 10 and -2.5 gives -2, where rounding down would give
  // -3.
  EXPECT_EQ(rect.ymin, -2);
  EXPECT_EQ(rect.xmax, 110);
  // The origin is truncated before the size is added: -2 + 50 is 48, while -2.5 + 50 would
  // truncate to 47.
  EXPECT_EQ(rect.ymax, 48);
}

}  // namespace
