// Display properties of clips read and set by index through the get- and
// set-property opcodes: their effect on the display tree, the read-back
// units, the legacy-frame matrix arithmetic, the rename clean-up, the
// focus upkeep, the point conversions, and a moved clip on the drawn frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "movie/timeline/ActionRequests.h"
#include "net/SecurityContext.h"
#include "player/tests/ClipEventTestSupport.h"
#include "player/tests/StageRenderSupport.h"
#include "runtime/interpreter/CallFrame.h"

using namespace clipevents;
using Item = BytecodeAssembler::Item;
using Op = ActionOpcode;

namespace {

constexpr uint16_t kSquare = 1;
constexpr uint16_t kClipSprite = 10;
constexpr uint16_t kInnerSprite = 11;
constexpr uint16_t kField = 12;
constexpr uint16_t kBoxSprite = 13;

// Property indexes as scripts give them.
enum Property : int32_t {
  kX = 0,
  kY = 1,
  kXScale = 2,
  kYScale = 3,
  kCurrentFrame = 4,
  kTotalFrames = 5,
  kAlpha = 6,
  kVisible = 7,
  kWidth = 8,
  kHeight = 9,
  kRotation = 10,
  kTargetPath = 11,
  kFramesLoaded = 12,
  kName = 13,
  kDropTarget = 14,
  kUrl = 15,
  kQuality = 16,
  kFocusRectangle = 17,
  kSoundBufferTime = 18,
  kQualityName = 19,
  kMouseX = 20,
  kMouseY = 21,
};

Matrix2D translation(int32_t x, int32_t y) {
  Matrix2D m;
  m.tx = x;
  m.ty = y;
  return m;
}

void place(TimelineBuilder& builder, uint16_t id, uint16_t depth, const char* name, const Matrix2D& matrix) {
  Placement placement;
  placement.depth = depth;
  placement.id = id;
  placement.matrix = matrix;
  placement.name = name;
  builder.placeObject2(placement);
}

// A 20-pixel red square; "clip" (three frames) shows it at its origin and
// holds "inner" (the square again) 20 pixels to the right; the root shows
// "clip" at (50, 30) and "other" at (200, 30) pixels, an edit-text field
// "field" whose text rectangle starts at (5, 10) inside it, and "box", a
// sprite holding another field.
MovieBuilder propertiesMovie(int version) {
  MovieBuilder builder(version);
  ShapeBuilder square;
  square.setFill1(square.addSolidFill(0xFF0000FF));
  square.rectangle({0, 400, 0, 400});
  builder.defineShape(2, kSquare, square);
  TimelineBuilder inner;
  inner.placeObject(kSquare, 1, translation(0, 0));
  inner.showFrame();
  inner.end();
  builder.defineSprite(kInnerSprite, inner);
  TimelineBuilder clip;
  clip.placeObject(kSquare, 1, translation(0, 0));
  place(clip, kInnerSprite, 2, "inner", translation(400, 0));
  clip.showFrame();
  clip.showFrame();
  clip.showFrame();
  clip.end();
  builder.defineSprite(kClipSprite, clip);
  RecordWriter field;
  field.u16(kField);
  field.rect({100, 2100, 200, 600});
  field.u8(0);
  field.u8(0x01);
  builder.tag(37, field);
  TimelineBuilder box;
  place(box, kField, 1, "boxField", translation(0, 0));
  box.showFrame();
  box.end();
  builder.defineSprite(kBoxSprite, box);
  place(builder, kClipSprite, 1, "clip", translation(1000, 600));
  place(builder, kClipSprite, 2, "other", translation(4000, 600));
  place(builder, kField, 3, "field", translation(3000, 3000));
  place(builder, kBoxSprite, 4, "box", translation(6000, 3000));
  builder.showFrame();
  return builder;
}

// The player of propertiesMovie, with code run as frame actions.
struct Properties : PlayedMovie {
  explicit Properties(int version = 8) : PlayedMovie(propertiesMovie(version), version), version(version) {}

  int version;

  // Runs code, as a frame action of the clip (the root without one).
  void run(const BytecodeAssembler& code, MovieInstance* on = nullptr) {
    if (on == nullptr) on = movie;
    BytecodeAssembler whole = code;
    whole.end();
    const ByteVector bytes = toBytes(whole);
    ActionRequest request;
    request.code = bytes.data();
    request.available = static_cast<int32_t>(bytes.size());
    request.target = on;
    request.targetObject = on->scriptObject();
    ActionQueue* queue = stage->actionQueue(StageQueue::kNormal);
    ASSERT_NE(queue, nullptr);
    ASSERT_TRUE(enqueueAction(*queue, player, request));
    PlayedMovie::run();
  }
  // Legacy movies push texts only; a text converts to the number.
  Item indexItem(int32_t index) const {
    return version < 5 ? Item::string(std::to_string(index).c_str()) : Item::integer(index);
  }
  void set(const char* path, int32_t index, const Item& value, MovieInstance* on = nullptr) {
    BytecodeAssembler code;
    code.push({Item::string(path), indexItem(index), value}).op(Op::kSetProperty);
    run(code, on);
  }
  void set(const char* path, int32_t index, double value) {
    set(path, index, version < 5 ? Item::string(numberText(value).c_str()) : Item::number(value));
  }
  // The property read by the opcode into "result" of the clip the code
  // runs on, as text.
  std::string get(const char* path, int32_t index, MovieInstance* on = nullptr) {
    BytecodeAssembler code;
    code.push({Item::string("result"), Item::string(path), indexItem(index)}).op(Op::kGetProperty);
    code.op(Op::kSetVariable);
    run(code, on);
    return variable(*player, (on != nullptr ? on : movie)->scriptObject(), "result");
  }
  double getNumber(const char* path, int32_t index) {
    (void)get(path, index);
    PropertySlot* slot = root()->findPropertyByCString("result");
    return slot != nullptr ? player->toNumber(slot->value()) : std::nan("");
  }
  static std::string numberText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
  }
  DisplayNode* node(const char* name) const {
    for (DisplayNode* n = movie->displayNode()->firstChild.get(); n != nullptr; n = n->nextSibling.get()) {
      if (nodeName(n) == name) return n;
    }
    return nullptr;
  }
  static std::string nodeName(const DisplayNode* n) {
    const ScriptValue name = n->name.value();
    if (!name.isAtom()) return "";
    char* text = name.stringToMultibyte();
    std::string out = text != nullptr ? text : "";
    freeMemory(text);
    return out;
  }
  MovieInstance* clip(const char* name) const {
    DisplayNode* n = node(name);
    return n != nullptr ? n->timeline : nullptr;
  }
  DisplayNode* innerNode() const {
    DisplayNode* clipNode = node("clip");
    for (DisplayNode* n = clipNode->firstChild.get(); n != nullptr; n = n->nextSibling.get()) {
      if (nodeName(n) == "inner") return n;
    }
    return nullptr;
  }
};

// ---------------------------------------------------------------------------
// Every settable property: the stored effect and the value read back
// ---------------------------------------------------------------------------

struct SetCase {
  const char* what;
  int32_t index;
  Item value;
  const char* readBack;
  std::function<void(Properties&, DisplayNode&)> check;
};

TEST(DisplayProperties, EachPropertySetByScriptChangesTheTreeAndReadsBack) {
  const std::vector<SetCase> cases = {
      {"x in pixels", kX, Item::number(10.5), "10.5",
       [](Properties&, DisplayNode& n) {
         EXPECT_EQ(n.matrix.tx, 210);
         EXPECT_EQ(n.matrix.ty, 600);
       }},
      {"y in pixels", kY, Item::number(-3.25), "-3.25",
       [](Properties&, DisplayNode& n) { EXPECT_EQ(n.matrix.ty, -65); }},
      {"horizontal scale", kXScale, Item::number(50), "50",
       [](Properties&, DisplayNode& n) {
         EXPECT_EQ(n.xScale, 50);
         EXPECT_NEAR(n.matrix.getA(), 0.5, 1e-4);
         EXPECT_NEAR(n.matrix.getD(), 1.0, 1e-4);
       }},
      {"vertical scale", kYScale, Item::number(300), "300",
       [](Properties&, DisplayNode& n) { EXPECT_NEAR(n.matrix.getD(), 3.0, 1e-4); }},
      {"alpha 50 percent", kAlpha, Item::number(50), "50",
       [](Properties&, DisplayNode& n) {
         EXPECT_EQ(n.colourTransform().alpha.multiplier, 128);
         EXPECT_NE(n.colourTransform().flags & ColourTransform::kHasMultipliers, 0u);
       }},
      {"alpha beyond 16 bits keeps the low half", kAlpha, Item::number(20000), "-5600",
       [](Properties&, DisplayNode& n) { EXPECT_EQ(n.colourTransform().alpha.multiplier, -14336); }},
      {"visible 0 hides", kVisible, Item::integer(0), "false",
       [](Properties&, DisplayNode& n) {
         EXPECT_FALSE(n.hasFlag(DisplayNodeFlag::kVisible));
         EXPECT_TRUE(n.hasFlag(DisplayNodeFlag::kCompositeChanged));
       }},
      {"width in pixels", kWidth, Item::number(80), "80",
       [](Properties&, DisplayNode& n) { EXPECT_NEAR(n.xScale, 200, 1e-9); }},
      {"height in pixels", kHeight, Item::number(5), "5",
       [](Properties&, DisplayNode& n) { EXPECT_NEAR(n.yScale, 25, 1e-9); }},
      {"rotation 190 reads as -170", kRotation, Item::number(190), "-170",
       [](Properties&, DisplayNode& n) { EXPECT_EQ(n.rotation, 190); }},
      {"rotation 540 reads as 180", kRotation, Item::number(540), "180", nullptr},
      {"rotation -180 stays", kRotation, Item::number(-180), "-180", nullptr},
      {"rotation 90 turns the matrix", kRotation, Item::number(90), "90",
       [](Properties&, DisplayNode& n) {
         EXPECT_NEAR(n.matrix.getA(), 0.0, 1e-3);
         EXPECT_NEAR(n.matrix.getB(), 1.0, 1e-3);
         EXPECT_NEAR(n.matrix.getC(), -1.0, 1e-3);
       }},
      {"quality 0 is low", kQuality, Item::integer(0), "0", [](Properties& p, DisplayNode&) {
         EXPECT_EQ(p.player->quality(), 0);
         EXPECT_FALSE(p.player->autoQuality());
       }},
      {"quality 1 is high", kQuality, Item::integer(1), "1", [](Properties& p, DisplayNode&) {
         EXPECT_EQ(p.player->quality(), 2);
         EXPECT_FALSE(p.player->bestQuality());
       }},
      {"quality 1.5 is still high", kQuality, Item::number(1.5), "1", nullptr},
      {"quality 1.6 is best", kQuality, Item::number(1.6), "2",
       [](Properties& p, DisplayNode&) { EXPECT_TRUE(p.player->bestQuality()); }},
      {"quality by name", kQualityName, Item::string("LOW"), "low",
       [](Properties& p, DisplayNode&) { EXPECT_EQ(p.player->quality(), 0); }},
      {"an unknown quality name changes nothing", kQualityName, Item::string("fuzzy"), "high", nullptr},
      {"the clip's own focus rectangle off", kFocusRectangle, Item::boolean(false), "false",
       [](Properties& p, DisplayNode& n) {
         EXPECT_EQ(n.extras->focusHighlight, 0);
         EXPECT_TRUE(p.stage->highlightOn());
       }},
      {"null gives the focus rectangle back to the stage", kFocusRectangle, Item::null(), "null",
       [](Properties&, DisplayNode& n) { EXPECT_EQ(n.extras->focusHighlight, -1); }},
      {"sound buffer time in whole seconds", kSoundBufferTime, Item::number(12.9), "12",
       [](Properties& p, DisplayNode&) { EXPECT_EQ(p.player->soundBufferTime(), 12); }},
      // Read-only properties keep their values.
      {"current frame", kCurrentFrame, Item::integer(3), "1", nullptr},
      {"total frames", kTotalFrames, Item::integer(9), "3", nullptr},
      {"target path", kTargetPath, Item::string("/elsewhere"), "/clip", nullptr},
      {"frames loaded", kFramesLoaded, Item::integer(1), "3", nullptr},
      {"drop target", kDropTarget, Item::string("/other"), "", nullptr},
      {"mouse x", kMouseX, Item::integer(99), "-50", nullptr},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.what);
    Properties p;
    DisplayNode* clip = p.node("clip");
    ASSERT_NE(clip, nullptr);
    const uint32_t flagsBefore = clip->flags;
    const Matrix2D matrixBefore = clip->matrix;
    p.set("clip", c.index, c.value);
    EXPECT_EQ(p.get("clip", c.index), c.readBack);
    if (c.check) c.check(p, *clip);
    // Moves, scales and turns keep what script gave against the timeline.
    const bool transforms = c.index == kX || c.index == kY || c.index == kXScale || c.index == kYScale ||
                            c.index == kAlpha || c.index == kWidth || c.index == kHeight || c.index == kRotation;
    EXPECT_EQ(clip->hasFlag(DisplayNodeFlag::kScriptTransform), transforms);
    const bool readOnly = c.index == kCurrentFrame || c.index == kTotalFrames || c.index == kTargetPath ||
                          c.index == kFramesLoaded || c.index == kDropTarget || c.index == kMouseX;
    if (readOnly) {
      EXPECT_EQ(clip->flags, flagsBefore);
      EXPECT_EQ(clip->matrix, matrixBefore);
    }
  }
}

// What scripts read without setting it: frames, paths, name, URL, drop
// target, quality and the stage's focus setting.
TEST(DisplayProperties, StateOfTheClipAndThePlayerReads) {
  Properties p;
  MovieInstance* clip = p.clip("clip");
  ASSERT_NE(clip, nullptr);
  clip->gotoFrame(2);
  ASSERT_TRUE(p.movie->url().setText("http://example.test/movies/props.pmv"));
  static char dropPath[] = "/other";
  p.node("clip")->setDropTargetPath(dropPath);
  const struct {
    const char* path;
    int32_t index;
    const char* text;
  } rows[] = {
      {"clip", kCurrentFrame, "3"},
      {"clip", kTotalFrames, "3"},
      {"clip", kFramesLoaded, "3"},
      {"", kFramesLoaded, "1"},
      {"clip", kTargetPath, "/clip"},
      {"clip/inner", kTargetPath, "/clip/inner"},
      {"clip.inner", kName, "inner"},
      {"clip", kUrl, "http://example.test/movies/props.pmv"},
      {"clip", kDropTarget, "/other"},
      {"other", kDropTarget, ""},
      {"clip", kQuality, "1"},
      {"clip", kQualityName, "high"},
      {"clip", kSoundBufferTime, "5"},
      {"clip", kFocusRectangle, "null"},
      {"", kFocusRectangle, "true"},
      {"clip", kWidth, "40"},
      {"clip", kHeight, "20"},
      {"clip", kX, "50"},
      {"clip/inner", kX, "20"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(p.get(row.path, row.index), row.text) << row.path << " " << row.index;
  }
  p.node("clip")->setDropTargetPath(nullptr);
}

// Below version 6 the focus rectangle is the stage's setting, a number.
TEST(DisplayProperties, BelowVersion6TheFocusRectangleIsTheStagesNumber) {
  Properties p(5);
  EXPECT_EQ(p.get("clip", kFocusRectangle), "1");
  p.set("clip", kFocusRectangle, Item::integer(0));
  EXPECT_FALSE(p.stage->highlightOn());
  EXPECT_EQ(p.node("clip")->extras->focusHighlight, -1);
  EXPECT_EQ(p.get("other", kFocusRectangle), "0");
}

// ---------------------------------------------------------------------------
// Bad input
// ---------------------------------------------------------------------------

TEST(DisplayProperties, IndexesOutsideTheTableReadUndefinedAndSetNothing) {
  Properties p;
  DisplayNode* clip = p.node("clip");
  const Matrix2D matrix = clip->matrix;
  const uint32_t flags = clip->flags;
  for (const Item& index : {Item::integer(22), Item::integer(-1), Item::integer(1000), Item::string("x"),
                            Item::number(std::numeric_limits<double>::infinity())}) {
    BytecodeAssembler set;
    set.push({Item::string("clip"), index, Item::integer(5)}).op(Op::kSetProperty);
    p.run(set);
    BytecodeAssembler get;
    get.push({Item::string("result"), Item::string("clip"), index}).op(Op::kGetProperty).op(Op::kSetVariable);
    p.run(get);
    EXPECT_EQ(p.rootVariable("result"), "undefined");
  }
  EXPECT_EQ(clip->matrix, matrix);
  EXPECT_EQ(clip->flags, flags);
  ScriptValue out = ScriptValue::null();
  EXPECT_FALSE(p.player->getDisplayProperty(*p.clip("clip"), 22, &out));
  EXPECT_TRUE(out.isUndefined());
  // An index is truncated toward zero.
  p.set("clip", kX, Item::number(7));
  BytecodeAssembler fractional;
  fractional.push({Item::string("result"), Item::string("clip"), Item::number(0.9)}).op(Op::kGetProperty);
  p.run(fractional.op(Op::kSetVariable));
  EXPECT_EQ(p.rootVariable("result"), "7");
}

// NaN is no number to set: undefined, texts that are no numbers and NaN
// itself leave every numeric property alone, at every version.
TEST(DisplayProperties, NotANumberChangesNothing) {
  for (int version : {6, 8}) {
    SCOPED_TRACE(version);
    Properties p(version);
    DisplayNode* clip = p.node("clip");
    const Matrix2D matrix = clip->matrix;
    for (int32_t index : {kX, kY, kXScale, kYScale, kAlpha, kVisible, kWidth, kHeight, kRotation, kQuality,
                          kSoundBufferTime}) {
      for (const Item& value : {Item::string("seven"), Item::number(std::nan("")), Item::undefined()}) {
        p.set("clip", index, value);
      }
    }
    EXPECT_EQ(clip->matrix, matrix);
    EXPECT_TRUE(clip->hasFlag(DisplayNodeFlag::kVisible));
    EXPECT_EQ(clip->colourTransform().alpha.multiplier, 256);
    EXPECT_EQ(p.player->quality(), 2);
    EXPECT_EQ(p.player->soundBufferTime(), 5);
    EXPECT_FALSE(clip->hasFlag(DisplayNodeFlag::kScriptTransform));
  }
}

// Infinite positions take the conversion's indefinite value; infinite
// scales and sizes leave a matrix that still draws.
TEST(DisplayProperties, InfiniteValuesStoreTheIndefiniteConversion) {
  Properties p;
  DisplayNode* clip = p.node("clip");
  const double infinity = std::numeric_limits<double>::infinity();
  p.set("clip", kX, infinity);
  EXPECT_EQ(clip->matrix.tx, INT32_MIN);
  EXPECT_EQ(p.getNumber("clip", kX), INT32_MIN / 20.0);
  p.set("clip", kY, -infinity);
  EXPECT_EQ(clip->matrix.ty, INT32_MIN);
  for (int32_t index : {kXScale, kYScale, kWidth, kHeight, kRotation}) p.set("clip", index, infinity);
  (void)p.get("clip", kWidth);
  (void)p.get("clip", kRotation);
  p.set("clip", kSoundBufferTime, infinity);
  EXPECT_EQ(p.player->soundBufferTime(), INT32_MIN);
}

TEST(DisplayProperties, ANegativeWidthOrHeightIsIgnored) {
  Properties p;
  DisplayNode* clip = p.node("clip");
  p.set("clip", kWidth, -10);
  p.set("clip", kHeight, -0.5);
  EXPECT_EQ(clip->xScale, 100);
  EXPECT_EQ(clip->yScale, 100);
  EXPECT_FALSE(clip->hasFlag(DisplayNodeFlag::kScriptTransform));
  EXPECT_EQ(p.get("clip", kWidth), "40");
  p.set("clip", kWidth, 0);
  EXPECT_EQ(p.get("clip", kWidth), "0");
}

// A path that names no clip reads undefined and sets nothing.
TEST(DisplayProperties, APathToNoClipReadsUndefined) {
  Properties p;
  EXPECT_EQ(p.get("nothing", kX), "undefined");
  EXPECT_EQ(p.get("clip/nothing", kName), "undefined");
  p.set("nothing", kX, 3);
  EXPECT_EQ(p.node("clip")->matrix.tx, 1000);
}

// ---------------------------------------------------------------------------
// Paths and clips of other kinds
// ---------------------------------------------------------------------------

// The empty path is the clip the code runs on.
TEST(DisplayProperties, TheEmptyPathIsTheTargetClip) {
  Properties p;
  MovieInstance* clip = p.clip("clip");
  p.set("", kX, Item::number(12), clip);
  EXPECT_EQ(p.node("clip")->matrix.tx, 240);
  EXPECT_EQ(p.get("", kName, clip), "clip");
  EXPECT_EQ(p.get("", kX), "0");
  EXPECT_EQ(p.get("inner", kX, clip), "20");
}

// A clip value names its clip by its dot path.
TEST(DisplayProperties, AClipValueNamesItsClip) {
  Properties p;
  BytecodeAssembler set;
  set.pushString("clip").op(Op::kGetVariable).push({Item::integer(kX), Item::integer(8)}).op(Op::kSetProperty);
  p.run(set);
  EXPECT_EQ(p.node("clip")->matrix.tx, 160);
  BytecodeAssembler get;
  get.pushString("result").pushString("clip").op(Op::kGetVariable).pushString("inner").op(Op::kGetMember);
  get.pushInteger(kTargetPath).op(Op::kGetProperty).op(Op::kSetVariable);
  p.run(get);
  EXPECT_EQ(p.rootVariable("result"), "/clip/inner");
}

// An edit text's clip has no frames: its frame properties and drop target
// read undefined. Its position is that of its text rectangle's corner.
TEST(DisplayProperties, AnEditTextIsPlacedByTheCornerOfItsText) {
  Properties p;
  DisplayNode* field = p.node("field");
  ASSERT_NE(field, nullptr);
  ASSERT_NE(field->timeline, nullptr);
  for (int32_t index : {kCurrentFrame, kTotalFrames, kFramesLoaded, kDropTarget}) {
    EXPECT_EQ(p.get("field", index), "undefined") << index;
  }
  EXPECT_EQ(p.get("field", kName), "field");
  EXPECT_EQ(p.get("field", kX), "155");
  EXPECT_EQ(p.get("field", kY), "160");
  p.set("field", kX, 200);
  EXPECT_EQ(field->matrix.tx, 4000 - 100);
  EXPECT_EQ(p.get("field", kX), "200");
  // An edit text has no field to resize.
  p.set("field", kWidth, 300);
  EXPECT_EQ(field->xScale, 100);
}

// ---------------------------------------------------------------------------
// Legacy frames
// ---------------------------------------------------------------------------

// Code of movies before version 5 measures and rebuilds the matrix itself.
TEST(DisplayProperties, LegacyFramesWorkOnTheMatrixColumns) {
  Properties p(4);
  DisplayNode* clip = p.node("clip");
  ASSERT_NE(clip, nullptr);
  p.set("clip", kXScale, 200);
  EXPECT_FALSE(clip->matrix.isFloat());
  EXPECT_EQ(Matrix2D::asFixed(clip->matrix.a), 0x20000);
  EXPECT_EQ(Matrix2D::asFixed(clip->matrix.b), 0);
  p.set("clip", kYScale, 50);
  EXPECT_EQ(Matrix2D::asFixed(clip->matrix.d), 0x8000);
  EXPECT_EQ(p.getNumber("clip", kXScale), 200);
  EXPECT_EQ(p.getNumber("clip", kYScale), 50);
  // A turn keeps both lengths.
  p.set("clip", kRotation, 90);
  EXPECT_LE(std::abs(Matrix2D::asFixed(clip->matrix.a)), 16);
  EXPECT_NEAR(Matrix2D::asFixed(clip->matrix.b), 0x20000, 16);
  EXPECT_NEAR(Matrix2D::asFixed(clip->matrix.c), -0x8000, 16);
  EXPECT_LE(std::abs(Matrix2D::asFixed(clip->matrix.d)), 16);
  EXPECT_NEAR(p.getNumber("clip", kRotation), 90, 0.01);
  EXPECT_NEAR(p.getNumber("clip", kXScale), 200, 0.01);
  EXPECT_NEAR(p.getNumber("clip", kYScale), 50, 0.01);
  EXPECT_TRUE(clip->hasFlag(DisplayNodeFlag::kScriptTransform));
}

// A change within the tolerance leaves the matrix exactly as it was, so
// writing back what was read does not wear it down.
TEST(DisplayProperties, LegacyChangesWithinTheToleranceKeepTheMatrix) {
  Properties p(4);
  DisplayNode* clip = p.node("clip");
  clip->matrix = Matrix2D::makeFixed(0x10003, 5, -3, 0x0FFFE, 1000, 600);
  const Matrix2D before = clip->matrix;
  p.set("clip", kXScale, 100.01);
  p.set("clip", kYScale, 99.99);
  p.set("clip", kRotation, 0.001);
  EXPECT_EQ(clip->matrix, before);
  p.set("clip", kXScale, 100.1);
  EXPECT_NE(clip->matrix, before);
}

// A huge column reads capped, and a float matrix is read in fixed form,
// converted in place.
TEST(DisplayProperties, LegacyScalesOfHugeColumnsAreCapped) {
  Properties p(4);
  DisplayNode* clip = p.node("clip");
  clip->matrix = Matrix2D::makeFixed(0x7FFF0000, 0, 0, 0x10000, 0, 0);
  EXPECT_EQ(p.getNumber("clip", kXScale), 21474836 * 100 / 65536.0);
  // A column longer than the largest 32-bit length caps the same way.
  clip->matrix = Matrix2D::makeFixed(0x7FFF0000, -0x7FFF0000, 0, 0x10000, 0, 0);
  EXPECT_EQ(p.getNumber("clip", kXScale), 21474836 * 100 / 65536.0);
  clip->matrix = Matrix2D::makeFloat(2.5f, 0, 0, 1, 0, 0);
  EXPECT_EQ(p.getNumber("clip", kXScale), 250);
  EXPECT_FALSE(clip->matrix.isFloat());
  // Outside legacy frames the decomposed scale is read.
  Properties modern(8);
  modern.node("clip")->matrix = Matrix2D::makeFixed(0x7FFF0000, 0, 0, 0x10000, 0, 0);
  modern.node("clip")->decomposeMatrix();
  EXPECT_NEAR(modern.getNumber("clip", kXScale), 3276700, 1);
}

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

// Version 6 keeps the paths it built; a rename forgets them.
TEST(DisplayProperties, ARenamedClipIsFoundByItsNewName) {
  for (int version : {6, 8}) {
    SCOPED_TRACE(version);
    Properties p(version);
    EXPECT_EQ(p.get("clip/inner", kTargetPath), "/clip/inner");
    EXPECT_EQ(p.get("clip", kTargetPath), "/clip");
    p.set("clip", kName, Item::string("renamed"));
    EXPECT_EQ(Properties::nodeName(p.node("renamed")), "renamed");
    EXPECT_EQ(p.get("renamed", kName), "renamed");
    // Undefined reads as the empty text below version 7.
    EXPECT_EQ(p.get("clip", kName), version < 7 ? "" : "undefined");
    EXPECT_EQ(p.get("renamed", kTargetPath), "/renamed");
    EXPECT_EQ(p.get("renamed/inner", kTargetPath), "/renamed/inner");
    // A number is a name too.
    p.set("renamed", kName, Item::integer(7));
    EXPECT_EQ(p.get("7", kTargetPath), "/7");
  }
}

// Frames whose set-target override names the clip lose it on any rename;
// a null name ends there and keeps the old name.
TEST(DisplayProperties, RenamingDetachesTheFramesThatTargetTheClip) {
  for (bool toNull : {true, false}) {
    SCOPED_TRACE(toNull);
    Properties p;
    MovieInstance* clip = p.clip("clip");
    MovieInstance* other = p.clip("other");
    InterpreterState& state = p.state();
    CallFrame* targeting = CallFrame::createForCall(*p.player);
    CallFrame* elsewhere = CallFrame::createForCall(*p.player);
    ASSERT_NE(targeting, nullptr);
    ASSERT_NE(elsewhere, nullptr);
    targeting->setTarget = clip;
    targeting->setTargetActive = true;
    elsewhere->setTarget = other;
    state.pushCallFrame(targeting);
    state.pushCallFrame(elsewhere);
    ScriptValue name = toNull ? ScriptValue::null() : p.player->intern("fresh");
    p.player->setDisplayProperty(*clip, kName, name);
    EXPECT_EQ(targeting->setTarget.get(), nullptr);
    EXPECT_TRUE(targeting->setTargetActive);
    EXPECT_EQ(elsewhere->setTarget.get(), other);
    EXPECT_EQ(Properties::nodeName(clip->displayNode()), toNull ? "clip" : "fresh");
    state.popCallFrame();
    state.popCallFrame();
  }
}

// Edit texts under a renamed clip bind their variables again; those
// elsewhere are left alone.
TEST(DisplayProperties, RenamingRebindsTheTextFieldsInsideTheClip) {
  struct Recorder final : DisplayListClient {
    std::vector<DisplayNode*> rebound;
    void rebindEditText(DisplayNode& node) override { rebound.push_back(&node); }
  };
  Properties p;
  Recorder recorder;
  p.stage->displayList().setClient(&recorder);
  DisplayNode* box = p.node("box");
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->firstChild.get(), nullptr);
  p.set("box", kName, Item::string("crate"));
  p.set("clip", kName, Item::string("shapes"));
  p.set("other", kName, Item::null());
  p.stage->displayList().setClient(nullptr);
  ASSERT_EQ(recorder.rebound.size(), 1u);
  EXPECT_EQ(recorder.rebound[0], box->firstChild.get());
}

// ---------------------------------------------------------------------------
// Access
// ---------------------------------------------------------------------------

// A clip of a privileged context takes changes only from its own code or
// from code that runs under no context.
TEST(DisplayProperties, APrivilegedClipRefusesOtherContexts) {
  Properties p;
  MovieInstance* clip = p.clip("clip");
  ScriptObject* face = clip->scriptObject();
  SecurityContext* original = face->ownSecurityContext();
  SecurityContext privileged(8);
  privileged.setPrivileged(true);
  SecurityContext stranger(8);
  face->setSecurityContext(&privileged);
  SecurityContext* running = p.player->currentSecurityContext();
  const ScriptValue five = ScriptValue::smallInteger(5);
  p.player->setCurrentSecurityContext(&stranger);
  p.player->setDisplayProperty(*clip, kX, five);
  EXPECT_EQ(clip->displayNode()->matrix.tx, 1000);
  p.player->setCurrentSecurityContext(&privileged);
  p.player->setDisplayProperty(*clip, kX, five);
  EXPECT_EQ(clip->displayNode()->matrix.tx, 100);
  p.player->setCurrentSecurityContext(nullptr);
  p.player->setDisplayProperty(*clip, kY, five);
  EXPECT_EQ(clip->displayNode()->matrix.ty, 100);
  // Reading is not refused.
  ScriptValue out;
  p.player->setCurrentSecurityContext(&stranger);
  EXPECT_TRUE(p.player->getDisplayProperty(*clip, kX, &out));
  EXPECT_EQ(p.player->toNumber(out), 5);
  p.player->setCurrentSecurityContext(running);
  face->setSecurityContext(original);
}

// ---------------------------------------------------------------------------
// Focus
// ---------------------------------------------------------------------------

// Hiding a clip that holds the focus drops it with its highlight; hiding
// another clip, or showing one, does not.
TEST(DisplayProperties, HidingTheFocusedClipOrItsParentDropsTheFocus) {
  for (const char* hidden : {"clip", "inner"}) {
    SCOPED_TRACE(hidden);
    Properties p;
    DisplayList& list = p.stage->displayList();
    DisplayNode* inner = p.innerNode();
    list.setFocusNode(inner);
    p.stage->setFocusRect(IntRect{10, 20, 10, 20});
    p.set("other", kVisible, 0);
    p.set("clip", kVisible, 1);
    EXPECT_EQ(list.focusNode(), inner);
    EXPECT_FALSE(p.stage->focusRect().isEmpty());
    p.set(std::string(hidden) == "inner" ? "clip/inner" : "clip", kVisible, 0);
    EXPECT_EQ(list.focusNode(), nullptr);
    EXPECT_TRUE(p.stage->focusRect().isEmpty());
  }
}

// A highlight shown around the focus follows a move of the focused clip
// or of one above it; a clip whose own setting hides it keeps the old one.
TEST(DisplayProperties, TheFocusHighlightFollowsAMovedClip) {
  Properties p;
  DisplayList& list = p.stage->displayList();
  DisplayNode* inner = p.innerNode();
  list.setFocusNode(inner);
  const IntRect placeholder{1, 2, 1, 2};
  p.stage->setFocusRect(placeholder);
  p.set("clip", kX, 100);
  const IntRect first = p.stage->focusRect();
  ASSERT_FALSE(first.isEmpty());
  EXPECT_NE(first, placeholder);
  p.set("clip", kX, 110);
  IntRect moved = first;
  const int32_t step = (p.stage->focusRect().xmin - first.xmin);
  moved.offset(step, 0);
  EXPECT_GT(step, 0);
  EXPECT_EQ(p.stage->focusRect(), moved);
  // Ten pixels more move it as far again.
  p.set("clip", kX, 120);
  EXPECT_EQ(p.stage->focusRect().xmin, first.xmin + 2 * step);
  // Moving another clip, or a clip whose highlight is switched off, leaves it.
  p.set("other", kX, 0);
  EXPECT_EQ(p.stage->focusRect().xmin, first.xmin + 2 * step);
  inner->setFocusHighlight(0);
  p.set("clip", kX, 300);
  EXPECT_EQ(p.stage->focusRect().xmin, first.xmin + 2 * step);
}

// ---------------------------------------------------------------------------
// Coordinates
// ---------------------------------------------------------------------------

// Points and bounds go through the matrices of the node and its ancestors.
TEST(DisplayProperties, PointsAndBoundsGoThroughTheAncestorsMatrices) {
  Properties p;
  p.set("clip", kXScale, 200);
  DisplayNode* inner = p.innerNode();
  IntPoint point{10, 20};
  p.player->nodeToStagePoint(*inner, &point, Player::StageSpace::kTwips);
  EXPECT_EQ(point, (IntPoint{1000 + 2 * (400 + 10), 600 + 20}));
  p.player->stageToNodePoint(*inner, &point, Player::StageSpace::kTwips);
  EXPECT_EQ(point, (IntPoint{10, 20}));
  IntRect bounds;
  p.player->nodeBoundsInSpace(*inner, &bounds, Player::StageSpace::kTwips);
  EXPECT_EQ(bounds, (IntRect{1800, 2600, 600, 1000}));
  p.player->nodeBoundsInSpace(*p.node("clip"), &bounds, Player::StageSpace::kTwips);
  EXPECT_EQ(bounds, (IntRect{1000, 2600, 600, 1000}));
}

// The mouse position in window pixels, seen from inside a clip.
TEST(DisplayProperties, TheMousePositionIsReadInTheClipsSpace) {
  stage_render::PlayedStage shown(propertiesMovie(8).build(), 550, 400);
  ASSERT_NE(shown.root, nullptr);
  Player& player = *shown.player;
  MovieInstance* clip = nullptr;
  for (DisplayNode* n = shown.root->displayNode()->firstChild.get(); n != nullptr; n = n->nextSibling.get()) {
    if (Properties::nodeName(n) == "clip") clip = n->timeline;
  }
  ASSERT_NE(clip, nullptr);
  player.setMousePoint(IntPoint{60, 40});
  EXPECT_EQ(player.displayPropertyNumber(*clip, kMouseX), 10);
  EXPECT_EQ(player.displayPropertyNumber(*clip, kMouseY), 10);
  player.setDisplayPropertyNumber(*clip, kXScale, 200);
  EXPECT_EQ(player.displayPropertyNumber(*clip, kMouseX), 5);
  IntPoint corner{0, 0};
  player.nodeToStagePoint(*clip->displayNode(), &corner, Player::StageSpace::kWindow);
  EXPECT_EQ(corner, (IntPoint{50, 30}));
}

// ---------------------------------------------------------------------------
// Drawn frames
// ---------------------------------------------------------------------------

constexpr int32_t kStageWidth = 160;
constexpr int32_t kStageHeight = 120;
constexpr uint32_t kBackground = 0x00C08040;  // red 0x40, green 0x80, blue 0xC0

BytecodeAssembler setCode(const char* path, int32_t index, double value) {
  BytecodeAssembler code;
  code.push({Item::string(path), Item::integer(index), Item::number(value)}).op(Op::kSetProperty).end();
  return code;
}

// Frame 1 shows a red square at (20, 20) pixels; frame 2's script moves
// the clip to x 100; frame 3's hides it; frame 4's shows it again at an
// infinite x, far off the stage.
MovieBuilder movingClipMovie() {
  MovieBuilder builder(8, IntRect{0, kStageWidth * 20, 0, kStageHeight * 20});
  builder.backgroundColour(kBackground);
  ShapeBuilder square;
  square.setFill1(square.addSolidFill(0xFF0000FF));
  square.rectangle({0, 400, 0, 400});
  builder.defineShape(32, kSquare, square);
  TimelineBuilder sprite;
  sprite.placeObject(kSquare, 1, translation(0, 0));
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kClipSprite, sprite);
  place(builder, kClipSprite, 1, "clip", translation(400, 400));
  builder.showFrame();
  builder.doAction(toBytes(setCode("clip", kX, 100)));
  builder.showFrame();
  builder.doAction(toBytes(setCode("clip", kVisible, 0)));
  builder.showFrame();
  builder.doAction(toBytes(setCode("clip", kVisible, 1)));
  builder.doAction(toBytes(setCode("clip", kX, std::numeric_limits<double>::infinity())));
  builder.showFrame();
  return builder;
}

bool isRed(const PixelBuffer& buffer, int x, int y) {
  const uint8_t* pixel = stage_render::enginePixel(buffer, x, y);
  return pixel[2] == 0xFF && pixel[1] == 0 && pixel[0] == 0;
}
bool isBackground(const PixelBuffer& buffer, int x, int y) {
  const uint8_t* pixel = stage_render::enginePixel(buffer, x, y);
  return pixel[2] == 0x40 && pixel[1] == 0x80 && pixel[0] == 0xC0;
}

// The frames as the frame tool writes them: the stage's buffer brought up
// to date after each frame step.
TEST(DisplayProperties, AClipMovedByScriptMovesOnTheDrawnFrame) {
  stage_render::PlayedStage shown(movingClipMovie().build(), kStageWidth, kStageHeight);
  ASSERT_NE(shown.root, nullptr);
  shown.root->clearFlags(TimelineFlag::kLoop);
  PixelBuffer* frame = shown.draw();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->lockBits());
  EXPECT_TRUE(isRed(*frame, 30, 30));
  EXPECT_TRUE(isBackground(*frame, 110, 30));
  frame->unlockBits();
  frame = shown.step();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->lockBits());
  EXPECT_TRUE(isBackground(*frame, 30, 30));
  EXPECT_TRUE(isRed(*frame, 101, 21));
  EXPECT_TRUE(isRed(*frame, 110, 30));
  EXPECT_TRUE(isRed(*frame, 119, 39));
  EXPECT_TRUE(isBackground(*frame, 121, 30));
  EXPECT_TRUE(isBackground(*frame, 99, 30));
  frame->unlockBits();
  frame = shown.step();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->lockBits());
  EXPECT_TRUE(isBackground(*frame, 110, 30));
  frame->unlockBits();
  frame = shown.step();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->lockBits());
  for (int x = 0; x < kStageWidth; x += 7) {
    for (int y = 0; y < kStageHeight; y += 7) EXPECT_TRUE(isBackground(*frame, x, y)) << x << ", " << y;
  }
  frame->unlockBits();
}

}  // namespace
