// Clip values in conversions and comparisons: their text is the clip's
// dot path, they are true and not numbers, and they compare by the clip
// they name or its path. Also the colour-transform records of objects and
// display properties by number.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "movie/script/ClipReference.h"
#include "movie/tests/ClipStageFixture.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/objects/NativeMembers.h"
#include "runtime/objects/ScriptObject.h"

using namespace clipstage;

namespace {

struct ClipValues : ClipStage {
  ScriptValue rooted[4];
  GcRoot root;

  ClipValues() : ClipStage(twoFrameMovie()) { root.setRange(rooted, sizeof rooted); }
  ~ClipValues() {
    for (ScriptValue& value : rooted) value = ScriptValue::undefined();
    root.unregister();
  }
  // The clip value of the clip at the path, kept in a rooted slot.
  ScriptValue clipValue(int slot, std::initializer_list<const char*> names) {
    ClipScriptObject* clipFace = face(names);
    EXPECT_NE(clipFace, nullptr);
    if (clipFace == nullptr) return ScriptValue::undefined();
    rooted[slot] = clipReferenceValue(*clipFace);
    return rooted[slot];
  }
  std::string text(ScriptValue value) {
    char* chars = player->valueToCString(value);
    std::string result = chars;
    freeMemory(chars);
    return result;
  }
};

TEST(ClipValueConversion, AClipValueReadsAsItsDotPathUntilTheClipGoes) {
  ClipValues values;
  EXPECT_EQ(values.text(values.clipValue(0, {"a", "b"})), "_layer0.a.b");
  EXPECT_EQ(values.text(values.clipValue(1, {})), "_layer0");
  const ScriptValue removed = values.clipValue(2, {"c"});
  EXPECT_EQ(values.text(removed), "_layer0.c");
  values.advance();  // frame 2 removes "c"
  EXPECT_EQ(values.text(removed), "");
  // The script-string form goes through the same text.
  char* chars = values.player->valueToScriptString(values.rooted[0])->toMultibyte();
  EXPECT_STREQ(chars, "_layer0.a.b");
  freeMemory(chars);
}

TEST(ClipValueConversion, AClipValueIsTrueAndNoNumber) {
  ClipValues values;
  const ScriptValue clip = values.clipValue(0, {"a"});
  Player& player = *values.player;
  EXPECT_TRUE(player.valueToBoolean(clip));
  EXPECT_TRUE(std::isnan(player.toNumber(clip)));
  // In a legacy frame the fallback number is 0.
  player.setCallFrameVersion(4);
  EXPECT_EQ(player.toNumber(clip), 0.0);
  player.setCallFrameVersion(0);
  EXPECT_EQ(player.lessThan(clip, ScriptValue::smallInteger(1)), -1);
  ScriptValue primitive;
  ASSERT_TRUE(player.valueToPrimitive(clip, &primitive, PrimitiveHint::kNumber));
  EXPECT_EQ(primitive, clip);
}

TEST(ClipValueConversion, ClipValuesCompareByClipOrPath) {
  ClipValues values;
  Player& player = *values.player;
  const ScriptValue a = values.clipValue(0, {"a"});
  const ScriptValue ab = values.clipValue(1, {"a", "b"});
  // The second clip named "a" (depth 3) has the same path as the first.
  MovieInstance* second = values.movie->displayNode()->firstChild.get()->nextSibling.get()->nextSibling.get()->timeline;
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, values.clip({"a"}));
  values.rooted[2] = clipReferenceValue(*second->scriptObject());
  const ScriptValue sameName = values.rooted[2];
  const ScriptValue c = values.clipValue(3, {"c"});
  const ScriptValue pathText =
      ScriptStringRef::fromText(player.atoms(), "_layer0.a", player.runningVersion()).asStringValue();
  const struct {
    ScriptValue left;
    ScriptValue right;
    bool equal;
    const char* what;
  } rows[] = {
      {a, a, true, "the same value"},
      {a, ab, false, "a clip and its child"},
      {a, sameName, true, "two clips of one path"},
      {a, c, false, "two clips of different paths"},
      {a, pathText, false, "a clip and the text of its path"},
      {a, ScriptValue::undefined(), false, "a clip and undefined"},
      {a, ScriptValue::boolean(true), false, "a clip and true"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(player.valuesEqual(row.left, row.right), row.equal) << row.what;
    EXPECT_EQ(player.valuesEqual(row.right, row.left), row.equal) << row.what;
  }
  // A clip that went away equals only its own value.
  values.advance();
  EXPECT_TRUE(player.valuesEqual(c, c));
  EXPECT_FALSE(player.valuesEqual(c, values.clipValue(0, {"a"})));
}

TEST(ClipValueConversion, AClipValueAsAnObjectIsTheFaceOfItsClip) {
  ClipValues values;
  Player& player = *values.player;
  const ScriptValue clip = values.clipValue(0, {"a", "b"});
  ScriptValue object;
  ASSERT_TRUE(player.toObjectValue(clip, &object));
  EXPECT_EQ(object.tag(), ValueTag::kObject);
  EXPECT_EQ(object.countedObject(), values.face({"a", "b"}));
  // A clip that went away has no object.
  const ScriptValue removed = values.clipValue(1, {"c"});
  values.advance();
  object = ScriptValue::undefined();
  EXPECT_FALSE(player.toObjectValue(removed, &object));
  EXPECT_TRUE(object.isUndefined());
}

// ---------------------------------------------------------------------------
// Colour-transform records and display properties

TEST(ColourTransformRecord, OnlyAColourTransformObjectWithItsRecordIsCopied) {
  ClipValues values;
  Player& player = *values.player;
  ColourTransformRecord source;
  for (size_t i = 0; i < sizeof source.bytes; ++i) source.bytes[i] = static_cast<uint8_t>(i * 3 + 1);
  ScriptObject* colour = player.newScriptObject(4);
  ScriptObject* bare = player.newScriptObject(4);
  ScriptObject* plain = player.newScriptObject(4);
  ASSERT_TRUE(colour != nullptr && bare != nullptr && plain != nullptr);
  colour->setKind(ObjectKind::kColourTransform);
  colour->setNativeData(reinterpret_cast<intptr_t>(&source));
  bare->setKind(ObjectKind::kColourTransform);
  plain->setNativeData(reinterpret_cast<intptr_t>(&source));
  values.rooted[0].assignObject(colour);
  values.rooted[1].assignObject(bare);
  values.rooted[2].assignObject(plain);
  const struct {
    ScriptValue value;
    bool copied;
    const char* what;
  } rows[] = {
      {values.rooted[0], true, "a colour transform object"},
      {values.rooted[1], false, "one without its record"},
      {values.rooted[2], false, "another kind of object"},
      {ScriptValue::smallInteger(37), false, "a number"},
      {values.clipValue(3, {"a"}), false, "a clip"},
  };
  for (const auto& row : rows) {
    ColourTransformRecord out{};
    EXPECT_EQ(player.copyColourTransformRecord(row.value, &out), row.copied) << row.what;
    EXPECT_EQ(std::memcmp(out.bytes, source.bytes, sizeof out.bytes) == 0, row.copied) << row.what;
  }
  EXPECT_FALSE(player.copyColourTransformRecord(values.rooted[0], nullptr));
  for (ScriptValue& value : values.rooted) value.clear();
}

// A property reads as its number; an index outside the table is not
// available and reads as zero.
TEST(DisplayPropertyNumber, APropertyReadsAsItsNumberAndAMissingOneAsZero) {
  ClipValues values;
  MovieInstance* clip = values.clip({"a"});
  ASSERT_NE(clip, nullptr);
  const struct {
    int32_t index;
    bool available;
    double number;
  } rows[] = {
      {0, true, 0.0},     // x: placed at the origin
      {2, true, 100.0},   // horizontal scale
      {4, true, 1.0},     // current frame
      {6, true, 100.0},   // alpha
      {7, true, 1.0},     // visible
      {8, true, 10.0},    // width: the 200-twip square inside
      {21, true, 0.0},    // mouse y: the pointer at the stage origin
      {-1, false, 0.0},
      {22, false, 0.0},
  };
  for (const auto& row : rows) {
    ScriptValue out = ScriptValue::null();
    EXPECT_EQ(values.player->getDisplayProperty(*clip, row.index, &out), row.available) << row.index;
    if (!row.available) {
      EXPECT_TRUE(out.isUndefined()) << row.index;
    }
    EXPECT_EQ(values.player->displayPropertyNumber(*clip, row.index), row.number) << row.index;
  }
}

}  // namespace
