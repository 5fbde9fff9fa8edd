// The control tags of a played movie: placements and their optional
// fields, init actions, tab positions, video frames and start sounds, and
// tags that are damaged or name what is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "movie/display/ChildList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/Revision.h"
#include "runtime/objects/PropertySlot.h"
#include "sound/AudioMixer.h"
#include "tests/support/BytecodeAssembler.h"
#include "tests/support/LeakCheck.h"
#include "tests/support/MovieBuilder.h"
#include "tests/support/TestPlayer.h"

namespace {

// Shapes, sprites, sounds and streams share one id space, so each definition needs its own number.
// The ids that stand for nothing (50, 77 and 99) must stay clear of these.
constexpr uint16_t kShape = 1;
constexpr uint16_t kOtherShape = 2;
constexpr uint16_t kSprite = 3;
constexpr uint16_t kSound = 4;
constexpr uint16_t kVideo = 5;
constexpr int32_t kTagSound = 14;
constexpr int32_t kTagStartSound = 15;
constexpr int32_t kTagVideoStream = 60;
constexpr int32_t kTagVideoFrame = 61;
constexpr int32_t kTagTabIndex = 66;
constexpr int32_t kTagPlaceObject3 = 70;

ByteVector toBytes(BytecodeAssembler& code) {
  const std::vector<uint8_t> bytes = code.finish();
  return ByteVector(bytes.begin(), bytes.end());
}

// trail = trail + "x"
ByteVector markRun() {
  // The first "trail" is the name the final set-variable pops, and the second is replaced by the
  // variable's value. Each run therefore adds exactly one x. On a first run the unset variable may
  // turn into text such as "undefined", which holds no x and leaves the count right.
  BytecodeAssembler code;
  code.pushString("trail").pushString("trail").op(ActionOpcode::kGetVariable);
  code.pushString("x").op(ActionOpcode::kStringConcat).op(ActionOpcode::kSetVariable).end();
  return toBytes(code);
}

void defineShapes(MovieBuilder& builder) {
  ShapeBuilder shape;
  shape.setFill1(shape.addSolidFill(0xFF0000FF));
  shape.rectangle({0, 200, 0, 200});
  builder.defineShape(2, kShape, shape);
  builder.defineShape(2, kOtherShape, shape);
}

void defineSound(MovieBuilder& builder) {
  RecordWriter sound;
  sound.u16(kSound);
  sound.u8(0x3E);
  sound.u32(1);
  sound.u16(0);
  builder.tag(kTagSound, sound);
}

// A player, its stage and a movie fed through the stream loader.
struct PlayedMovie {
  // Members are initialised in declaration order, and creating the movie needs both the player and
  // the stage, so these three must stay in this order.
  Player* player = Player::create(8);
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = MovieInstance::createMovie(stage.get(), player, 0);
  ByteVector bytes;

  // The whole movie goes in as one chunk, followed by the end-of-stream call. When the constructor
  // returns, the first frame's placements are already on the stage, so tests look at them without
  // advancing. Each later frame takes one advanceFrame call.
  explicit PlayedMovie(const MovieBuilder& builder) : bytes(builder.build()) {
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    onStreamDone(nullptr, stream);
  }
  // The movie was made from the stage and the player, so it goes first. The stage is reset by hand
  // because its unique_ptr would otherwise release it only after this body, when the player is
  // already gone. A test may delete the movie itself if it then sets the pointer to null.
  ~PlayedMovie() {
    delete movie;
    stage.reset();
    delete player;
  }
  // The depth is the number written in the placement tag, with no offset. A movie without a
  // display node gives null instead of a crash.
  DisplayNode* childAt(int32_t depth) const {
    return movie->displayNode() != nullptr ? ChildList::childAtDepth(*movie->displayNode(), depth) : nullptr;
  }
  // Playing a frame only queues its actions; a test that looks at their effect must call this
  // first.
  void runActions() { ActionInterpreter::run(*player->interpreterState(), NestedRun::kRefused); }
  // The marks a trail variable of the root clip holds.
  size_t runsOf(const char* name) {
    // A variable that was never set counts as zero runs, so "never ran" and "ran once" stay
    // distinct.
    PropertySlot* slot = movie->scriptObject()->findPropertyByCString(name);
    if (slot == nullptr) return 0;
    // The caller owns the returned text, so it is copied into a string before it is freed.
    char* text = player->valueToCString(slot->value());
    const std::string value = text != nullptr ? text : "";
    freeMemory(text);
    return static_cast<size_t>(std::count(value.begin(), value.end(), 'x'));
  }
  int32_t channels() const { return movie->mixer() != nullptr ? movie->mixer()->channelCount() : 0; }
};

// Only the depth is set. The builder derives the tag's flags from the fields a test fills in
// afterwards: an id gives 0x02, a matrix 0x04 and a move 0x01, so id plus matrix is 0x06 and move
// plus matrix is 0x05.
Placement at(uint16_t depth) {
  Placement p;
  p.depth = depth;
  return p;
}

TEST(ControlTags, PlacementsReadTheirOptionalFields) {
  ColourTransform half;
  half.setIdentity();
  // 256 is the neutral multiplier, so 128 halves the red.
  half.red.multiplier = 128;
  half.updateFlags();
  // A filter list of a blur (9 bytes) and a gradient glow of two stops
  // (2 x 5 + 19 bytes), before the blend and cache bytes.
  ByteVector filters = {2, 1};
  filters.insert(filters.end(), 9, 0);
  // 4 is the second filter's type and the 2 after it is its number of stops, which sets the
  // length: 2 x 5 + 19 = 29 bytes. The whole list is 42 bytes. Since the filter bodies are zeros,
  // a reader that skips too few bytes does not find the blend value 5 behind them.
  filters.push_back(4);
  filters.push_back(2);
  filters.insert(filters.end(), 2 * 5 + 19, 0);

  MovieBuilder builder(8);
  defineShapes(builder);
  builder.placeObject(kShape, 1, Matrix2D{});          // tag 4 without a colour transform
  builder.placeObject(kShape, 2, Matrix2D{}, &half);   // tag 4 with one
  Placement placeNew = at(3);
  placeNew.id = kShape;
  placeNew.matrix = Matrix2D{};
  builder.placeObject2(placeNew);                      // flags 0x06
  Placement blended = at(4);
  blended.id = kShape;
  blended.blendMode = 3;
  builder.placeObject3(blended);
  Placement filtered = at(5);
  filtered.id = kShape;
  filtered.filters = filters;
  filtered.blendMode = 5;
  filtered.cacheAsBitmap = 1;
  builder.placeObject3(filtered);
  builder.showFrame();
  Placement moved = at(3);
  moved.move = true;
  // Unit scale in 16.16 fixed point with a shift of 400; only the position differs from the first
  // placement.
  moved.matrix = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 400, 0);
  builder.placeObject2(moved);                         // flags 0x05
  builder.showFrame();
  PlayedMovie p(builder);

  struct Case {
    const char* what;
    int32_t depth;
    int16_t redMultiplier;
    uint8_t blend;
  };
  // Tags that carry no colour transform or blend must leave the neutral values, 256 and 1.
  const Case cases[] = {
      {"tag 4 without a colour transform", 1, 256, 1},
      {"tag 4 with one", 2, 128, 1},
      {"tag 26, flags 0x06", 3, 256, 1},
      {"tag 70, blend 3", 4, 256, 3},
      {"tag 70, blend read after a filter list", 5, 256, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayNode* node = p.childAt(c.depth);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->definition, p.movie->findDefinition(kShape));
    EXPECT_EQ(node->colourTransform().red.multiplier, c.redMultiplier);
    EXPECT_EQ(node->blendMode(), c.blend);
  }
  // The pointer is taken before the second frame plays, so that comparing it afterwards tells a
  // moved node from a new one placed at the same depth.
  DisplayNode* before = p.childAt(3);
  p.movie->advanceFrame(1, AdvanceMode::kIfPlaying);
  // Flags 0x05 move the node at the depth and keep its definition.
  EXPECT_EQ(p.childAt(3), before);
  EXPECT_EQ(p.childAt(3)->definition, p.movie->findDefinition(kShape));
  EXPECT_FALSE(p.stage->isAborted());
}

// Tag 70 with the later revision's flags: a class name before the id, and
// a definition that must be a bitmap. The base revision has neither flag.
TEST(ControlTags, LaterRevisionPlacementFlags) {
  MovieBuilder builder(8);
  defineShapes(builder);
  RecordWriter named;  // flags2 0x08: class name, then the id
  named.u8(0x02);
  named.u8(0x08);
  named.u16(1);
  // A reader that ignores the class-name flag takes the first two letters as the id: 'W' is 0x57
  // and 'i' is 0x69, low byte first, which makes 0x6957.
  named.string("Widget");
  named.u16(kShape);
  builder.tag(kTagPlaceObject3, named);
  RecordWriter bitmapOnly;  // flags2 0x10 naming a shape
  bitmapOnly.u8(0x02);
  bitmapOnly.u8(0x10);
  bitmapOnly.u16(2);
  bitmapOnly.u16(kShape);
  builder.tag(kTagPlaceObject3, bitmapOnly);
  builder.showFrame();
  PlayedMovie p(builder);
  if (isLaterRevision()) {
    ASSERT_NE(p.childAt(1), nullptr);
    EXPECT_EQ(p.childAt(1)->definition, p.movie->findDefinition(kShape));
    EXPECT_EQ(p.childAt(2), nullptr);
  } else {
    // The name's bytes are read as the id: nothing with that id exists.
    EXPECT_EQ(p.childAt(1), nullptr);
    // Without the bitmap-only check, the second tag is an ordinary placement of a shape.
    EXPECT_NE(p.childAt(2), nullptr);
  }
}

TEST(ControlTags, InitActionsOfOneSpriteRunOnceAndTabIndexesReachTheirNode) {
  MovieBuilder builder(8);
  defineShapes(builder);
  TimelineBuilder sprite;
  sprite.showFrame();
  builder.defineSprite(kSprite, sprite);
  // The sprite itself is never placed; its init actions run all the same.
  builder.initActions(kSprite, markRun());
  builder.placeObject(kShape, 7, Matrix2D{});
  RecordWriter tab;
  tab.u16(7);
  tab.u16(42);
  builder.tag(kTagTabIndex, tab);
  RecordWriter tabNowhere;  // a depth with nothing on it
  tabNowhere.u16(9);
  tabNowhere.u16(1);
  builder.tag(kTagTabIndex, tabNowhere);
  builder.showFrame();
  // The same sprite is named again in the second frame. If these actions ran too, the trail would
  // hold two marks.
  builder.initActions(kSprite, markRun());
  builder.showFrame();
  PlayedMovie p(builder);
  // The first frame's actions run before the movie advances, so both frames get their own chance
  // to leave a mark.
  p.runActions();
  p.movie->advanceFrame(1, AdvanceMode::kIfPlaying);
  p.runActions();
  EXPECT_EQ(p.runsOf("trail"), 1u);
  ASSERT_NE(p.childAt(7), nullptr);
  EXPECT_EQ(p.childAt(7)->extras->tabIndex, 42);
}

// A frame number beyond the stream's length wraps round: with 10 frames, number 12 lands in slot
// 12 - 10 = 2, while number 4 stays in slot 4.
TEST(ControlTags, VideoFramesFillTheSlotOfTheirNumber) {
  MovieBuilder builder(8);
  defineShapes(builder);
  RecordWriter stream;
  stream.u16(kVideo);
  stream.u16(10);  // frames
  stream.u16(16);
  stream.u16(16);
  stream.u8(0);
  stream.u8(2);
  builder.tag(kTagVideoStream, stream);
  struct Frame {
    uint16_t id;
    uint16_t number;
    ByteVector data;
  };
  const Frame frames[] = {
      {kVideo, 12, {1, 2, 3}},        // slot 2
      {kVideo, 4, {4, 5}},            // slot 4
      {kShape, 1, {9}},               // not a stream: ignored
      {77, 1, {9}},                   // nothing with that id
  };
  for (const Frame& f : frames) {
    RecordWriter frame;
    frame.u16(f.id);
    frame.u16(f.number);
    frame.bytes(f.data);
    builder.tag(kTagVideoFrame, frame);
  }
  builder.showFrame();
  PlayedMovie p(builder);
  const DefinitionRecord* video = p.movie->findDefinition(kVideo);
  ASSERT_NE(video, nullptr);
  ASSERT_EQ(video->kind, DefinitionKind::kVideoStream);
  for (int32_t slot = 0; slot < 10; ++slot) {
    SCOPED_TRACE(slot);
    // The expected value is the length of the data: three bytes in slot 2, two in slot 4. Every
    // other slot must have length zero and a null pointer, which also shows that the two frames
    // with unsuitable ids left no trace.
    const int32_t expected = slot == 2 ? 3 : slot == 4 ? 2 : 0;
    EXPECT_EQ(video->video.frameLength[slot], expected);
    EXPECT_EQ(video->video.frameData[slot] != nullptr, expected != 0);
  }
  EXPECT_EQ(video->video.frameData[2][0], 1);
  EXPECT_EQ(video->video.frameData[4][1], 5);
}

TEST(ControlTags, StartSoundsPlayOnlySounds) {
  struct Case {
    const char* what;
    uint16_t id;
    bool soundsOff;
    int32_t started;
  };
  const Case cases[] = {
      {"a sound", kSound, false, 1},
      {"a shape", kShape, false, 0},
      {"nothing with that id", 99, false, 0},
      {"a sound while the movie's sounds are off", kSound, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovieBuilder builder(8);
    defineShapes(builder);
    defineSound(builder);
    builder.showFrame();
    SoundInfoRecord info;
    info.inPoint = 10;
    info.loopCount = 2;
    // The sound starts in the second frame, which leaves time after loading to switch sounds off
    // and count the channels.
    builder.startSound(c.id, info);
    builder.showFrame();
    PlayedMovie p(builder);
    p.movie->setSoundsOff(c.soundsOff);
    const int32_t before = p.channels();
    p.movie->advanceFrame(1, AdvanceMode::kIfPlaying);
    EXPECT_EQ(p.channels() - before, c.started);
    // The movie's channels go with it.
    AudioMixer* mixer = p.movie->mixer();
    delete p.movie;
    // Keeps the destructor from deleting the movie a second time. The mixer was fetched beforehand
    // because it can no longer be reached through the movie, which it outlives.
    p.movie = nullptr;
    if (mixer != nullptr) EXPECT_EQ(mixer->channelCount(), before);
  }
}

// Damaged or impossible control tags change nothing and stop nothing: the
// movie plays on to its last frame.
TEST(ControlTags, ImpossibleAndDamagedTagsDoNothing) {
  struct Case {
    const char* what;
    int32_t code;
    ByteVector body;
  };
  // The bodies are raw bytes with 16-bit values low byte first: {50, 0} is id 50, and {0x34, 0x12}
  // is depth 0x1234. The damaged filter list announces three filters with two bytes left, and the
  // cut sound record sets four flags but has one byte after them.
  const Case cases[] = {
      {"tag 4 naming an absent id", 4, {50, 0, 1, 0, 0}},
      {"tag 4 cut inside its ids", 4, {1}},
      {"tag 26 naming an absent id", 26, {0x02, 1, 0, 50, 0}},
      {"tag 26 whose matrix is cut off", 26, {0x06, 1, 0, 1, 0}},
      {"tag 26 moving a depth with nothing on it", 26, {0x05, 0xFF, 0xFF, 0}},
      {"tag 70 whose filter list runs past the tag", 70, {0x02, 0x01, 2, 0, 1, 0, 3, 0, 0}},
      {"tag 70 whose clip actions are one byte", 70, {0x82, 0x00, 3, 0, 1, 0, 0xFF}},
      {"tag 5 at an empty depth", 5, {1, 0, 0x34, 0x12}},
      {"tag 28 cut short", 28, {1}},
      {"tag 66 cut short", kTagTabIndex, {1, 0}},
      {"tag 59 naming an absent id", 59, {50, 0, 0}},
      {"tag 61 without a frame number", kTagVideoFrame, {5}},
      {"tag 15 cut inside its sound-info record", kTagStartSound, {kSound, 0, 0x0F, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The scope opens outside the inner block so that the builder, movie, stage and player are all
    // gone before the leak check below.
    LeakCheckScope leaks;
    {
      MovieBuilder builder(8);
      defineShapes(builder);
      defineSound(builder);
      builder.showFrame();
      // The damaged tag sits between two good frames, so reaching the last one proves that reading
      // went on after it.
      builder.tag(c.code, c.body);
      builder.showFrame();
      builder.showFrame();
      PlayedMovie p(builder);
      p.movie->advanceFrame(1, AdvanceMode::kIfPlaying);
      p.movie->advanceFrame(1, AdvanceMode::kIfPlaying);
      p.runActions();
      // Frames count from zero: two advances from frame 0 end on frame 2, the third and last.
      EXPECT_EQ(p.movie->currentFrame(), 2);
      EXPECT_FALSE(p.stage->isAborted());
      // Depth 3 is where the tag with the one-byte clip actions would place its shape. Either
      // outcome is accepted, a dropped placement or a complete node, but not a node without a
      // definition.
      EXPECT_EQ(p.childAt(3) == nullptr || p.childAt(3)->definition != nullptr, true);
    }
    EXPECT_TRUE(leaks.leftNothing());
  }
}

// A tag that runs past the end of its sprite holds that sprite alone; the
// root timeline, and the player, play on.
TEST(ControlTags, ATagPastTheEndOfASpriteHoldsOnlyThatSprite) {
  MovieBuilder builder(8);
  TimelineBuilder sprite;
  sprite.showFrame();
  // The first two bytes read as 0x007F: tag code 1 in the upper ten bits and 0x3F in the lower
  // six, which says that a 32-bit length follows. That length is 0x00000100, or 256, far more than
  // the sprite has left.
  sprite.rawBytes({0x7F, 0x00, 0x00, 0x01, 0x00, 0x00});  // a 256-byte show frame the sprite lacks
  sprite.showFrame();
  builder.defineSprite(kSprite, sprite);
  builder.placeObject(kSprite, 1, Matrix2D{});
  for (int i = 0; i < 4; ++i) builder.showFrame();
  PlayedMovie p(builder);
  DisplayNode* node = p.childAt(1);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->timeline, nullptr);
  for (int i = 0; i < 3; ++i) {
    p.movie->advanceFrame(1, AdvanceMode::kIfPlaying);
    // The sprite's timeline is advanced as often as the root's, so its standing at frame 0 comes
    // from the bad tag and not from a lack of calls.
    node->timeline->advanceFrame(1, AdvanceMode::kIfPlaying);
  }
  EXPECT_EQ(p.movie->currentFrame(), 3);
  EXPECT_EQ(node->timeline->currentFrame(), 0);
  EXPECT_FALSE(p.stage->isAborted());
}

}  // namespace
