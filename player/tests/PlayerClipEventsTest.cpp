// Clip events and clip construction on a player's stage: handler blocks of
// placements, handler methods, unload handlers on removal, construction by
// a registered class and init objects, observed through script variables.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/PlacementRecord.h"
#include "movie/display/StageView.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/ClipEventList.h"
#include "movie/timeline/ClipEventNames.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "player/Player.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/NativeMembers.h"
#include "runtime/objects/PropertySlot.h"
#include "tests/support/BytecodeAssembler.h"
#include "tests/support/LeakCheck.h"
#include "tests/support/MovieBuilder.h"

namespace {

constexpr uint16_t kSprite = 10;

ByteVector toBytes(const BytecodeAssembler& code) {
  const std::vector<uint8_t> bytes = code.finish();
  return ByteVector(bytes.begin(), bytes.end());
}

// variable = variable + text, on the root's variable by path.
BytecodeAssembler appendCode(const char* variable, const char* text) {
  BytecodeAssembler code;
  code.pushString(variable).pushString(variable).op(ActionOpcode::kGetVariable);
  code.pushString(text).op(ActionOpcode::kStringConcat).op(ActionOpcode::kSetVariable);
  return code;
}
ByteVector append(const char* variable, const char* text) {
  BytecodeAssembler code = appendCode(variable, text);
  code.end();
  return toBytes(code);
}

// One event record of a handler block.
struct EventRecord {
  uint32_t mask;
  ByteVector actions;
  int32_t keyCode = -1;         // written when the mask has the key-press bit
  int64_t lengthOverride = -1;  // a length other than the record's
};

// A handler block as a placement carries it: the leading end tag, the
// all-events mask, the records and the zero mask that ends them.
ByteVector clipActions(const std::vector<EventRecord>& records, int version) {
  const int maskBytes = version < 6 ? 2 : 4;
  ByteVector out;
  auto word = [&out](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  word(0, 2);
  uint32_t all = 0;
  for (const EventRecord& r : records) all |= r.mask;
  word(all, maskBytes);
  for (const EventRecord& r : records) {
    word(r.mask, maskBytes);
    const bool keyed = (r.mask & ClipEvent::kKeyPress) != 0;
    const uint32_t length = static_cast<uint32_t>(r.actions.size()) + (keyed ? 1 : 0);
    word(r.lengthOverride >= 0 ? static_cast<uint32_t>(r.lengthOverride) : length, 4);
    if (keyed) out.push_back(static_cast<uint8_t>(r.keyCode));
    out.insert(out.end(), r.actions.begin(), r.actions.end());
  }
  word(0, maskBytes);
  return out;
}

// The text of a variable of object, or "(none)".
std::string variable(Player& player, ScriptObject* object, const char* name) {
  if (object == nullptr) return "(no object)";
  PropertySlot* slot = object->findPropertyByCString(name);
  if (slot == nullptr) return "(none)";
  char* text = player.valueToCString(slot->value());
  std::string out = text != nullptr ? text : "";
  freeMemory(text);
  return out;
}

// A player, its stage and a movie fed through the stream loader. The tick
// here is the frame part of the player's: every timeline advances, the
// late queue goes in front of the normal one and the queues run.
struct PlayedMovie {
  Player* player;
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = nullptr;
  ByteVector bytes;

  PlayedMovie(const MovieBuilder& builder, int version) : player(Player::create(version)) {
    bytes = builder.build();
    movie = MovieInstance::createMovie(stage.get(), player, 0);
    EXPECT_NE(movie, nullptr);
    // The variables the handlers append to start empty.
    EXPECT_TRUE(root()->putStringByCString("events", ""));
    EXPECT_TRUE(root()->putStringByCString("n", ""));
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    movie->clearFlags(TimelineFlag::kLoop);
    run();
  }
  ~PlayedMovie() {
    delete movie;
    stage.reset();
    delete player;
  }
  InterpreterState& state() { return *player->interpreterState(); }
  void run() {
    state().queue(StageQueue::kNormal).prepend(state().queue(StageQueue::kLate));
    ActionInterpreter::run(state(), NestedRun::kRefused);
  }
  void tick() {
    std::vector<MovieInstance*> timelines;
    MovieInstanceList::Node* cursor = stage->displayList().timelines().head();
    while (MovieInstance* timeline = MovieInstanceList::step(&cursor)) timelines.push_back(timeline);
    for (MovieInstance* timeline : timelines) timeline->advanceFrame(1, AdvanceMode::kIfPlaying);
    run();
  }
  ScriptObject* root() const { return movie->scriptObject(); }
  std::string rootVariable(const char* name) { return variable(*player, root(), name); }
  // The sprite node at depth under the root, or null.
  DisplayNode* childAt(int32_t depth) const {
    for (DisplayNode* n = movie->displayNode()->firstChild.get(); n != nullptr; n = n->nextSibling.get()) {
      if (n->depth == depth) return n;
    }
    return nullptr;
  }
};

void defineSprite(MovieBuilder& builder, const ByteVector& frameAction) {
  TimelineBuilder sprite;
  if (!frameAction.empty()) sprite.doAction(frameAction);
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kSprite, sprite);
}

void placeWithActions(MovieBuilder& builder, const char* name, const ByteVector& actions) {
  Placement placement;
  placement.depth = 1;
  placement.id = kSprite;
  placement.name = name;
  placement.clipActions = actions;
  builder.placeObject2(placement);
}

// ---------------------------------------------------------------------------
// Handler blocks through a played movie

TEST(PlayerClipEvents, LoadEnterFrameAndUnloadHandlersRunInOrderAndUnloadWhenTheClipGoes) {
  for (int version : {5, 6, 8}) {
    SCOPED_TRACE(version);
    MovieBuilder builder(version);
    defineSprite(builder, append("/:events", "S"));
    placeWithActions(builder, "clip",
                     clipActions({{ClipEvent::kLoad, append("/:events", "L")},
                                  {ClipEvent::kEnterFrame, append("/:events", "E")},
                                  {ClipEvent::kUnload, append("/:events", "U")}},
                                 version));
    builder.showFrame();
    builder.showFrame();
    builder.removeObject2(1);
    builder.showFrame();
    builder.showFrame();
    PlayedMovie p(builder, version);
    // The load handler runs before the clip's first frame actions.
    EXPECT_EQ(p.rootVariable("events"), "LS");
    p.tick();
    EXPECT_EQ(p.rootVariable("events"), "LSE");
    ASSERT_NE(p.childAt(1), nullptr);
    p.tick();
    // The removal queues the unload handler; no enter frame follows it.
    const std::string events = p.rootVariable("events");
    EXPECT_TRUE(events == "LSEU" || events == "LSEEU") << events;
    p.tick();
    p.tick();
    EXPECT_EQ(p.rootVariable("events"), events);
    // Once the handler ran the clip left the display list for good.
    EXPECT_EQ(p.childAt(1), nullptr);
    EXPECT_EQ(p.childAt(-2), nullptr);
  }
}

// A clip whose removal waits for its unload handler is kept at the removed
// depth until the handler has run.
TEST(PlayerClipEvents, AClipWaitsAtTheRemovedDepthUntilItsUnloadHandlerRan) {
  MovieBuilder builder(8);
  defineSprite(builder, {});
  placeWithActions(builder, "clip", clipActions({{ClipEvent::kUnload, append("/:events", "U")}}, 8));
  builder.showFrame();
  builder.removeObject2(1);
  builder.showFrame();
  PlayedMovie p(builder, 8);
  ASSERT_NE(p.childAt(1), nullptr);
  p.movie->advanceFrame(1, AdvanceMode::kIfPlaying);
  EXPECT_EQ(p.childAt(1), nullptr);
  EXPECT_NE(p.childAt(-2), nullptr);
  p.run();
  EXPECT_EQ(p.rootVariable("events"), "U");
  EXPECT_EQ(p.childAt(-2), nullptr);
}

// ---------------------------------------------------------------------------
// Dispatch rules on one clip

struct DispatchFixture {
  std::unique_ptr<PlayedMovie> played;
  MovieInstance* clip = nullptr;

  DispatchFixture(const std::vector<EventRecord>& records, int version) {
    MovieBuilder builder(version);
    defineSprite(builder, {});
    placeWithActions(builder, "clip", clipActions(records, version));
    builder.showFrame();
    played = std::make_unique<PlayedMovie>(builder, version);
    DisplayNode* node = played->childAt(1);
    clip = node != nullptr ? node->ownTimeline() : nullptr;
  }
  ActionQueue& normal() { return played->state().queue(StageQueue::kNormal); }
  int32_t send(uint32_t event, int32_t keyCode = 0) {
    const int32_t before = normal().count();
    ClipEventDispatch how;
    how.keyCode = keyCode;
    (void)clip->clipEvents().dispatch(*clip, event, how);
    return normal().count() - before;
  }
};

TEST(ClipEventDispatch, OncePerFrameEventsQueueOnceUntilTheNextEnterFrameAndOthersEveryTime) {
  DispatchFixture f({{ClipEvent::kEnterFrame | ClipEvent::kPointerMove | ClipEvent::kUnload, append("/:n", "x")}}, 5);
  ASSERT_NE(f.clip, nullptr);
  EXPECT_EQ(f.send(ClipEvent::kPointerMove), 1);
  EXPECT_EQ(f.send(ClipEvent::kPointerMove), 1);
  EXPECT_EQ(f.send(ClipEvent::kUnload), 1);
  EXPECT_EQ(f.send(ClipEvent::kUnload), 0);
  // Enter frame starts a new frame: each once-per-frame event may come again.
  EXPECT_EQ(f.send(ClipEvent::kEnterFrame), 1);
  EXPECT_EQ(f.send(ClipEvent::kUnload), 1);
  EXPECT_EQ(f.send(ClipEvent::kUnload), 0);
  EXPECT_EQ(f.send(ClipEvent::kEnterFrame), 1);
  EXPECT_EQ(f.send(ClipEvent::kUnload), 1);
  // A value that is no event is dropped.
  EXPECT_EQ(f.send(0x80000), 0);
}

TEST(ClipEventDispatch, AKeyPressRecordRunsForItsKeyAndItsOtherEventsForAnyKey) {
  DispatchFixture f({{ClipEvent::kKeyPress, append("/:n", "a"), 13},
                     {ClipEvent::kKeyPress | ClipEvent::kPointerDown, append("/:n", "b"), 13}},
                    6);
  ASSERT_NE(f.clip, nullptr);
  EXPECT_EQ(f.send(ClipEvent::kKeyPress, 13), 2);
  EXPECT_EQ(f.send(ClipEvent::kKeyPress, 27), 0);
  EXPECT_EQ(f.send(ClipEvent::kPointerDown, 27), 1);
}

TEST(ClipEventDispatch, BadRecordLengthsEndTheBlock) {
  struct Row {
    const char* what;
    int64_t secondLength;
    int32_t expected;  // records queued for the pointer-down event
  };
  const Row rows[] = {
      {"good lengths", -1, 2},
      {"bit 31 set", 0x80000004LL, 1},
      {"past the block", 0x7FFFFFF0LL, 1},
  };
  for (const Row& row : rows) {
    EventRecord second{ClipEvent::kPointerDown, append("/:n", "b")};
    second.lengthOverride = row.secondLength;
    DispatchFixture f({{ClipEvent::kPointerDown, append("/:n", "a")}, second}, 6);
    ASSERT_NE(f.clip, nullptr) << row.what;
    EXPECT_EQ(f.send(ClipEvent::kPointerDown), row.expected) << row.what;
  }
  // A block cut inside its leading part gives the clip no handlers.
  ClipEventList list;
  const uint8_t cut[] = {0, 0, 1};
  EXPECT_FALSE(list.setBlock(cut, sizeof cut, 6, nullptr));
  EXPECT_FALSE(list.hasBlocks());
}

TEST(ClipEventDispatch, MasksAre16BitsBelowVersion6And32From6) {
  const uint8_t data[] = {0x01, 0x02, 0x03, 0x04};
  for (auto [version, size, mask] : {std::tuple<int, int32_t, uint32_t>{5, 2, 0x0201u}, {6, 4, 0x04030201u}}) {
    int32_t cursor = 0;
    uint32_t read = 0;
    EXPECT_TRUE(ClipEventList::readEventMask(data, 4, &cursor, version, &read));
    EXPECT_EQ(cursor, size);
    EXPECT_EQ(read, mask);
    cursor = 3;
    EXPECT_FALSE(ClipEventList::readEventMask(data, 4, &cursor, version, &read));
    EXPECT_EQ(cursor, 3);
  }
}

TEST(ClipEventDispatch, TheIndexOfEachEventBitAndNoneForOtherValues) {
  EXPECT_EQ(clipEventIndex(ClipEvent::kLoad), 0);
  EXPECT_EQ(clipEventIndex(ClipEvent::kData), 8);
  EXPECT_EQ(clipEventIndex(ClipEvent::kDragOut), 16);
  EXPECT_EQ(clipEventIndex(ClipEvent::kConstruct), 18);
  for (uint32_t other : {0u, 3u, 0x80000u, 0x80000000u}) EXPECT_EQ(clipEventIndex(other), -1) << other;
}

// The removal purge keeps a clip's own load and unload handlers queued
// while it drops its other work.
TEST(ClipEventDispatch, TheRemovalPurgeKeepsOnlyTheLoadAndUnloadHandlers) {
  DispatchFixture f({{ClipEvent::kUnload, append("/:n", "u")}, {ClipEvent::kPointerDown, append("/:n", "d")}}, 6);
  ASSERT_NE(f.clip, nullptr);
  ASSERT_EQ(f.send(ClipEvent::kPointerDown), 1);
  ASSERT_EQ(f.send(ClipEvent::kUnload), 1);
  int32_t kept = 0;
  int32_t checked = 0;
  for (ActionRecord* r = f.normal().front(); r != nullptr; r = r->next()) {
    if (r->target() != f.clip) continue;
    ++checked;
    kept += f.clip->clipEvents().isLoadOrUnloadRecord(*r) ? 1 : 0;
  }
  EXPECT_EQ(checked, 2);
  EXPECT_EQ(kept, 1);
}

// ---------------------------------------------------------------------------
// Handler methods

void countCall(NativeCall& call) {
  PropertySlot* slot = call.thisObject->findPropertyByCString("calls");
  const double count = slot != nullptr ? slot->value().numberValue() : 0;
  (void)call.thisObject->putNumberByCString("calls", count + 1);
  call.result = ScriptValue::undefined();
}

TEST(ClipEventDispatch, HandlerMethodsRunFromVersion6Only) {
  for (int version : {5, 6}) {
    DispatchFixture f({{ClipEvent::kPointerUp, append("/:n", "x")}}, version);
    ASSERT_NE(f.clip, nullptr);
    Player& player = *f.played->player;
    ScriptObject* face = f.clip->scriptObject();
    ScriptObject* handler = player.newScriptObject(4);
    ASSERT_NE(handler, nullptr);
    handler->setNativeHook(countCall);
    ScriptValue value;
    value.setObject(handler);
    ASSERT_NE(face->put(player.clipEventHandlerName(clipEventIndex(ClipEvent::kPointerMove)), value, 0), nullptr);
    EXPECT_EQ(f.send(ClipEvent::kPointerMove), version < 6 ? 0 : 1) << version;
    f.played->run();
    EXPECT_EQ(variable(player, face, "calls"), version < 6 ? "(none)" : "1") << version;
  }
}

// ---------------------------------------------------------------------------
// Construction by class

// The registration native scripts reach in these tests: registerClass(name,
// constructor) registers the constructor for the export name.
void registerClassNative(NativeCall& call) {
  Player* player = Player::of(call.player);
  ScriptObject* constructor = call.argumentCount > 1 ? objectOfValue(call.arguments[1]) : nullptr;
  bool done = call.argumentCount > 1 && player->registerClipClass(call.arguments[0], constructor);
  call.result = ScriptValue::boolean(done);
}

// Init actions of the sprite: a constructor Widget that counts its runs
// and records the order, its prototype's member, and the registration.
ByteVector widgetInitActions(const char* exportName = "widgetExport") {
  BytecodeAssembler body = appendCode("/:events", "C");
  body.pushString("this").op(ActionOpcode::kGetVariable).pushString("made");
  body.pushString("/:made").pushString("/:made").op(ActionOpcode::kGetVariable);
  body.pushString("+").op(ActionOpcode::kStringConcat).op(ActionOpcode::kSetVariable);
  body.pushString("/:made").op(ActionOpcode::kGetVariable).op(ActionOpcode::kSetMember);
  BytecodeAssembler code;
  code.defineFunction("Widget", {}, body);
  code.pushString("Widget").op(ActionOpcode::kGetVariable).pushString("prototype").op(ActionOpcode::kGetMember);
  code.pushString("kind").pushString("widget").op(ActionOpcode::kSetMember);
  // The class handles the load event by a method of its prototype.
  code.defineFunction("widgetLoaded", {}, appendCode("/:events", "O"));
  code.pushString("Widget").op(ActionOpcode::kGetVariable).pushString("prototype").op(ActionOpcode::kGetMember);
  code.pushString(kClipEventNameTexts[0]).pushString("widgetLoaded").op(ActionOpcode::kGetVariable);
  code.op(ActionOpcode::kSetMember);
  code.pushString("Widget").op(ActionOpcode::kGetVariable).pushString(exportName).pushInteger(2);
  code.pushString("registerClass").op(ActionOpcode::kCallFunction).op(ActionOpcode::kPop);
  code.end();
  return toBytes(code);
}

TEST(PlayerClipConstruction, ARegisteredClassGivesItsPrototypeAndItsConstructorRunsOnceBeforeFrameActions) {
  MovieBuilder builder(8);
  defineSprite(builder, append("/:events", "S"));
  builder.initActions(kSprite, widgetInitActions());
  Placement placement;
  placement.depth = 1;
  placement.id = kSprite;
  placement.name = "w";
  builder.placeObject2(placement);
  builder.doAction(append("/:events", "R"));
  builder.showFrame();
  builder.showFrame();
  builder.showFrame();

  Player* player = Player::create(8);
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = MovieInstance::createMovie(stage.get(), player, 0);
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie->scriptObject()->putStringByCString("events", ""));
  ASSERT_TRUE(movie->scriptObject()->putStringByCString("made", ""));
  ScriptObject* global = player->interpreterState()->globalObject();
  ASSERT_NE(global, nullptr);
  ASSERT_NE(player->defineNativeMethod(*global, "registerClass", registerClassNative, 0), nullptr);
  // The export name of the sprite, as the export tag gives it.
  const ByteVector bytes = builder.build();
  HostStream stream{movie, 0, false, 0};
  onHostStreamData(stream, bytes.data(), 12);
  DefinitionRecord* sprite = nullptr;
  onHostStreamData(stream, bytes.data() + 12, static_cast<int32_t>(bytes.size()) - 12);
  sprite = movie->findDefinition(kSprite);
  ASSERT_NE(sprite, nullptr);
  sprite->exportName = static_cast<char*>(allocMemory(std::strlen("widgetExport") + 1));
  std::strcpy(sprite->exportName, "widgetExport");
  movie->clearFlags(TimelineFlag::kLoop);

  ActionInterpreter::run(*player->interpreterState(), NestedRun::kRefused);
  ScriptObject* root = movie->scriptObject();
  // The constructor ran before the clip's and the root's frame actions;
  // the load method of the class follows them.
  EXPECT_EQ(variable(*player, root, "events"), "CSRO");
  DisplayNode* node = movie->displayNode()->firstChild.get();
  ASSERT_NE(node, nullptr);
  ScriptObject* face = node->ownTimeline()->scriptObject();
  EXPECT_EQ(variable(*player, face, "made"), "+");
  ScriptValue kind;
  ASSERT_TRUE(player->getMemberByCString(face, "kind", &kind));
  char* text = player->valueToCString(kind);
  EXPECT_STREQ(text, "widget");
  freeMemory(text);
  for (int tick = 0; tick < 2; ++tick) {
    movie->advanceFrame(1, AdvanceMode::kIfPlaying);
    node->ownTimeline()->advanceFrame(1, AdvanceMode::kIfPlaying);
    ActionInterpreter::run(*player->interpreterState(), NestedRun::kRefused);
  }
  EXPECT_EQ(variable(*player, root, "made"), "+");
  delete movie;
  stage.reset();
  delete player;
}

TEST(PlayerClipConstruction, AnUnregisteredSpriteBecomesAnInstanceOfTheDefaultClipClassOnTheInitQueue) {
  MovieBuilder builder(8);
  defineSprite(builder, {});
  Placement placement;
  placement.depth = 1;
  placement.id = kSprite;
  builder.placeObject2(placement);
  builder.showFrame();
  Player* player = Player::create(8);
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = MovieInstance::createMovie(stage.get(), player, 0);
  ASSERT_NE(movie, nullptr);
  const ByteVector bytes = builder.build();
  HostStream stream{movie, 0, false, 0};
  onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  // The timeline's placement asked for the construction on the init queue.
  InterpreterState& state = *player->interpreterState();
  ASSERT_EQ(state.queue(StageQueue::kInit).count(), 1);
  DisplayNode* node = movie->displayNode()->firstChild.get();
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->hasFlag(DisplayNodeFlag::kConstructed));
  EXPECT_EQ(state.queue(StageQueue::kInit).front()->target(), node->ownTimeline());
  EXPECT_FALSE(state.queue(StageQueue::kInit).front()->hasCode());
  delete movie;
  stage.reset();
  delete player;
}

// An init object's display properties go through the display-property
// path; its other members become the clip's variables at construction.
TEST(PlayerClipConstruction, TheInitObjectOfAScriptPlacedClipIsAppliedAtItsConstruction) {
  for (int version : {6, 8}) {
    SCOPED_TRACE(version);
    MovieBuilder builder(version);
    defineSprite(builder, {});
    builder.showFrame();
    PlayedMovie p(builder, version);
    Player& player = *p.player;
    ScriptObject* init = player.newScriptObject(4);
    ASSERT_NE(init, nullptr);
    init->addReference();
    ASSERT_TRUE(init->putStringByCString("greeting", "hi"));
    ASSERT_TRUE(init->putNumberByCString("_positionX", 5));
    PlacementRecord record;
    record.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix | PlacementFlag::kPlacedByScript;
    record.definition = p.movie->findDefinition(kSprite);
    ASSERT_NE(record.definition, nullptr);
    record.depth = DisplayDepth::kScriptBase + 1;
    record.name = player.intern("made");
    record.initObject = init;
    record.version = version;
    DisplayNode* node = p.stage->placeObject(p.movie->displayNode(), record);
    ASSERT_NE(node, nullptr);
    MovieInstance* clip = node->ownTimeline();
    ASSERT_NE(clip, nullptr);
    // Below version 7 the init object is applied at once; from 7 it waits
    // for the construction request on the init queue.
    EXPECT_EQ(clip->pendingInitObject() == nullptr, version < 7);
    p.run();
    EXPECT_EQ(clip->pendingInitObject(), nullptr);
    EXPECT_EQ(variable(player, clip->scriptObject(), "greeting"), "hi");
    EXPECT_EQ(variable(player, clip->scriptObject(), "_positionX"), "(none)");
    init->release();
  }
}

TEST(PlayerClipConstruction, AClipWithoutConstructHandlersRunsNothingAndLeavesNoFrame) {
  MovieBuilder builder(8);
  defineSprite(builder, {});
  placeWithActions(builder, "clip", clipActions({{ClipEvent::kPointerDown, append("/:n", "d")}}, 8));
  builder.showFrame();
  PlayedMovie p(builder, 8);
  DisplayNode* node = p.childAt(1);
  ASSERT_NE(node, nullptr);
  node->ownTimeline()->runConstructActions();
  EXPECT_EQ(p.state().topFrame(), nullptr);
  EXPECT_EQ(p.rootVariable("n"), "");
}

TEST(PlayerClipConstruction, ConstructHandlersRunAtOnceWhenTheClipIsConstructed) {
  MovieBuilder builder(8);
  defineSprite(builder, append("/:events", "S"));
  placeWithActions(builder, "clip", clipActions({{ClipEvent::kConstruct, append("/:events", "K")}}, 8));
  builder.showFrame();
  PlayedMovie p(builder, 8);
  EXPECT_EQ(p.rootVariable("events"), "KS");
  EXPECT_EQ(p.state().topFrame(), nullptr);
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Duplicating a clip

TEST(ClipDuplicate, ACopyTakesTheSourcesPlaceHandlersAndNameAndReplacesTheNodeAtItsDepth) {
  MovieBuilder builder(8);
  defineSprite(builder, {});
  Placement source;
  source.depth = 1;
  source.id = kSprite;
  source.name = "source";
  Matrix2D moved;
  moved.setIdentity(MatrixForm::kFixed);
  moved.tx = 400;
  moved.ty = 60;
  source.matrix = moved;
  source.clipActions = clipActions({{ClipEvent::kLoad, append("/:events", "L")}}, 8);
  builder.placeObject2(source);
  Placement occupant;
  occupant.depth = 5;
  occupant.id = kSprite;
  occupant.name = "occupant";
  builder.placeObject2(occupant);
  builder.showFrame();
  PlayedMovie p(builder, 8);
  EXPECT_EQ(p.rootVariable("events"), "L");
  DisplayNode* sourceNode = p.childAt(1);
  ASSERT_NE(sourceNode, nullptr);
  ASSERT_NE(p.childAt(5), nullptr);

  DisplayNode* copy = MovieInstance::duplicateClip(*p.movie, *sourceNode->ownTimeline(), p.player->intern("copy"), 5,
                                                   nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(p.childAt(5), copy);
  EXPECT_EQ(copy->matrix.tx, 400);
  EXPECT_EQ(copy->matrix.ty, 60);
  EXPECT_TRUE(copy->hasFlag(DisplayNodeFlag::kPlacedByScript));
  EXPECT_TRUE(copy->name.value() == p.player->intern("copy"));
  // The copy has the source's handler blocks: its load handler runs too.
  p.run();
  EXPECT_EQ(p.rootVariable("events"), "LL");

  // Without a name the copy is named as the timeline names its clips.
  DisplayNode* unnamed = MovieInstance::duplicateClip(*p.movie, *sourceNode->ownTimeline(),
                                                      ScriptValue::undefined(), 6, nullptr);
  ASSERT_NE(unnamed, nullptr);
  EXPECT_TRUE(unnamed->hasFlag(DisplayNodeFlag::kGeneratedName));
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Teardown and bad blocks

// A player torn down with handler blocks, queued handler records, a clip
// waiting at its removed depth and a registered class leaves nothing.
TEST(PlayerClipEvents, TearingDownWithHandlersAndRemovalsInFlightLeavesNothing) {
  EXPECT_TRUE(leavesNothingBehind([] {
    MovieBuilder builder(8);
    defineSprite(builder, append("/:events", "S"));
    placeWithActions(builder, "clip",
                     clipActions({{ClipEvent::kEnterFrame, append("/:events", "E")},
                                  {ClipEvent::kUnload, append("/:events", "U")}},
                                 8));
    builder.showFrame();
    builder.removeObject2(1);
    builder.showFrame();
    PlayedMovie p(builder, 8);
    ScriptObject* constructor = p.player->newScriptObject(4);
    ASSERT_NE(constructor, nullptr);
    ASSERT_TRUE(p.player->registerClipClass(p.player->intern("someExport"), constructor));
    // The removal queues the unload handler, which never runs.
    p.movie->advanceFrame(1, AdvanceMode::kIfPlaying);
    ASSERT_NE(p.childAt(-2), nullptr);
    ASSERT_GT(p.state().queue(StageQueue::kNormal).count(), 0);
  }));
}

// Blocks whose records are cut or lie about their lengths give the clip
// only the records before the damage; placing and playing stay sound.
TEST(PlayerClipEvents, DamagedHandlerBlocksEndCleanly) {
  const ByteVector good = clipActions({{ClipEvent::kLoad, append("/:events", "L")}}, 8);
  struct Row {
    const char* what;
    ByteVector block;
    const char* events;
  };
  std::vector<Row> rows;
  rows.push_back({"whole", good, "L"});
  rows.push_back({"empty", {}, ""});
  rows.push_back({"leading part only", ByteVector(good.begin(), good.begin() + 3), ""});
  rows.push_back({"cut inside the record", ByteVector(good.begin(), good.begin() + 14), ""});
  ByteVector hugeLength = good;
  hugeLength[13] = 0x7F;  // the record's length now runs far past the block
  rows.push_back({"length past the block", hugeLength, ""});
  ByteVector endBit = good;
  endBit[13] = 0x80;
  rows.push_back({"length with bit 31", endBit, ""});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MovieBuilder builder(8);
    defineSprite(builder, {});
    placeWithActions(builder, "clip", row.block);
    builder.showFrame();
    PlayedMovie p(builder, 8);
    EXPECT_FALSE(p.stage->runState().aborted());
    EXPECT_EQ(p.rootVariable("events"), row.events);
    ASSERT_NE(p.childAt(1), nullptr);
    p.tick();
  }
}

}  // namespace

namespace {

TEST(PlayerClipEvents, ABroadcastReachesEveryClipAndThePrivacyPanelHoldsPointerEventsBack) {
  MovieBuilder builder(8);
  defineSprite(builder, {});
  placeWithActions(builder, "one", clipActions({{ClipEvent::kPointerDown, append("/:events", "1")}}, 8));
  Placement second;
  second.depth = 2;
  second.id = kSprite;
  second.name = "two";
  second.clipActions = clipActions({{ClipEvent::kPointerDown | ClipEvent::kPress, append("/:events", "2")}}, 8);
  builder.placeObject2(second);
  builder.showFrame();
  PlayedMovie p(builder, 8);
  Player& player = *p.player;
  EXPECT_TRUE(player.broadcastClipEvent(ClipEvent::kPointerDown, Player::RunHandlers::kNow));
  const std::string events = p.rootVariable("events");
  EXPECT_TRUE(events == "12" || events == "21") << events;
  // Queued without running until asked.
  EXPECT_TRUE(player.broadcastClipEvent(ClipEvent::kPointerDown, Player::RunHandlers::kLater));
  EXPECT_EQ(p.rootVariable("events"), events);
  p.run();
  EXPECT_EQ(p.rootVariable("events").size(), 4u);
  player.setPrivacyPanelShown(true);
  EXPECT_FALSE(player.broadcastClipEvent(ClipEvent::kPointerDown, Player::RunHandlers::kNow));
  // Events other than pointer and key events still pass.
  EXPECT_TRUE(player.broadcastClipEvent(ClipEvent::kPress, Player::RunHandlers::kNow));
  EXPECT_EQ(p.rootVariable("events").size(), 5u);
}

}  // namespace

namespace {

TEST(ClipReplacement, AClipReplacedForALoadedMovieKeepsItsPlaceAndName) {
  MovieBuilder builder(8);
  defineSprite(builder, {});
  Placement placement;
  placement.depth = 3;
  placement.id = kSprite;
  placement.name = "target";
  Matrix2D matrix;
  matrix.setIdentity(MatrixForm::kFixed);
  matrix.tx = 120;
  matrix.ty = -40;
  placement.matrix = matrix;
  ColourTransform tint;
  tint.setIdentity();
  tint.red.add = 64;
  tint.updateFlags();
  placement.colourTransform = tint;
  builder.placeObject2(placement);
  builder.showFrame();
  PlayedMovie p(builder, 8);
  DisplayNode* old = p.childAt(3);
  ASSERT_NE(old, nullptr);
  const ColourTransform oldTint = old->colourTransform();
  DisplayNode* replaced = MovieInstance::replaceClipWithLoadedMovie(*p.movie, *old->ownTimeline(),
                                                                    MovieInstance::ClipReplacement::kReplace);
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(p.childAt(3), replaced);
  EXPECT_EQ(replaced->matrix.tx, 120);
  EXPECT_EQ(replaced->matrix.ty, -40);
  EXPECT_TRUE(ColourTransform::equals(replaced->colourTransform(), oldTint));
  EXPECT_EQ(oldTint.red.add, 64);
  EXPECT_TRUE(replaced->name.value() == p.player->intern("target"));
  ASSERT_NE(replaced->definition, nullptr);
  EXPECT_EQ(replaced->definition->id, 0xFFFC);
  EXPECT_EQ(replaced->definition->kind, DefinitionKind::kSprite);
  EXPECT_NE(replaced->ownTimeline(), nullptr);
  p.tick();
  // Without replacing, the clip only goes.
  EXPECT_EQ(MovieInstance::replaceClipWithLoadedMovie(*p.movie, *replaced->ownTimeline(),
                                                      MovieInstance::ClipReplacement::kRemove),
            nullptr);
  EXPECT_EQ(p.childAt(3), nullptr);
}

TEST(ClipEventDispatch, KeyHandlerMethodsReachOnlyTheFocusedClipAndButtonEventsGoToTheirFrameLabel) {
  MovieBuilder builder(8);
  TimelineBuilder sprite;
  sprite.showFrame();
  sprite.frameLabel(kClipPointerDownLabel);
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kSprite, sprite);
  placeWithActions(builder, "clip", clipActions({{ClipEvent::kPointerUp, append("/:n", "x")}}, 8));
  builder.showFrame();
  PlayedMovie p(builder, 8);
  DisplayNode* node = p.childAt(1);
  ASSERT_NE(node, nullptr);
  MovieInstance& clip = *node->ownTimeline();
  Player& player = *p.player;
  ScriptObject* handler = player.newScriptObject(4);
  ASSERT_NE(handler, nullptr);
  handler->setNativeHook(countCall);
  ScriptValue value;
  value.setObject(handler);
  ASSERT_NE(clip.scriptObject()->put(player.clipEventHandlerName(clipEventIndex(ClipEvent::kKeyDown)), value, 0),
            nullptr);
  EXPECT_FALSE(clip.clipEvents().dispatch(clip, ClipEvent::kKeyDown));
  p.stage->displayList().setFocusNode(node);
  EXPECT_TRUE(clip.clipEvents().dispatch(clip, ClipEvent::kKeyDown));
  p.run();
  EXPECT_EQ(variable(player, clip.scriptObject(), "calls"), "1");
  p.stage->displayList().setFocusNode(nullptr);

  ASSERT_EQ(clip.currentFrame(), 0);
  (void)clip.clipEvents().dispatch(clip, ClipEvent::kPress);
  EXPECT_EQ(clip.currentFrame(), 1);
}

// A clip placed by script while an action runs is constructed at once;
// the placing action goes on after its constructor ran.
constexpr const char* kAttachedExport = "attachedExport";

void placeAttachedClip(NativeCall& call) {
  Player* player = Player::of(call.player);
  MovieInstance* root = player->rootMovie();
  PlacementRecord record;
  record.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix | PlacementFlag::kPlacedByScript;
  record.definition = root->findDefinition(kSprite);
  record.depth = DisplayDepth::kScriptBase + 7;
  record.name = player->intern("attached");
  record.version = 8;
  (void)root->stage()->placeObject(root->displayNode(), record);
  call.result = ScriptValue::undefined();
}

TEST(PlayerClipConstruction, AClipPlacedByARunningScriptIsConstructedAtOnce) {
  MovieBuilder builder(8);
  defineSprite(builder, {});
  builder.initActions(kSprite, widgetInitActions(kAttachedExport));
  BytecodeAssembler attach;
  attach.pushInteger(0).pushString("placeAttached").op(ActionOpcode::kCallFunction).op(ActionOpcode::kPop);
  BytecodeAssembler after = appendCode("/:events", "A");
  attach.bytes(after.finish());
  attach.end();
  builder.doAction(toBytes(attach));
  builder.showFrame();

  Player* player = Player::create(8);
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = MovieInstance::createMovie(stage.get(), player, 0);
  ASSERT_NE(movie, nullptr);
  ASSERT_TRUE(movie->scriptObject()->putStringByCString("events", ""));
  ASSERT_TRUE(movie->scriptObject()->putStringByCString("made", ""));
  ScriptObject* global = player->interpreterState()->globalObject();
  ASSERT_NE(player->defineNativeMethod(*global, "registerClass", registerClassNative, 0), nullptr);
  ASSERT_NE(player->defineNativeMethod(*global, "placeAttached", placeAttachedClip, 0), nullptr);
  const ByteVector bytes = builder.build();
  HostStream stream{movie, 0, false, 0};
  onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  DefinitionRecord* sprite = movie->findDefinition(kSprite);
  ASSERT_NE(sprite, nullptr);
  sprite->exportName = static_cast<char*>(allocMemory(std::strlen(kAttachedExport) + 1));
  std::strcpy(sprite->exportName, kAttachedExport);
  // The init actions register the class under this movie's export name.
  ActionInterpreter::run(*player->interpreterState(), NestedRun::kRefused);
  EXPECT_EQ(variable(*player, movie->scriptObject(), "events"), "CAO");
  delete movie;
  stage.reset();
  delete player;
}

}  // namespace

namespace {

TEST(ClipTimelineTies, AMovieMadeApartGetsItsScriptObjectFromThePlayerAndKeepsItOnTheStage) {
  Player* player = Player::create(8);
  std::unique_ptr<StageView> stage{new StageView()};
  ASSERT_TRUE(stage->attachPlayer(*player));
  MovieInstance* movie = MovieInstance::createMovie(nullptr, nullptr, 3);
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->scriptObject(), nullptr);
  ASSERT_TRUE(movie->attachToPlayer(*player));
  ClipScriptObject* face = movie->scriptObject();
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->attachedClip(), movie);
  EXPECT_EQ(movie->definingMovie(), movie);
  ASSERT_TRUE(movie->attachToStage(*stage));
  EXPECT_EQ(movie->stage(), stage.get());
  EXPECT_EQ(movie->player(), player);
  EXPECT_EQ(movie->scriptObject(), face);
  delete movie;
  stage.reset();
  delete player;
}

}  // namespace

namespace {

// A named button is an object of the global object's button class, whose
// constructor runs as soon as the button is placed.
TEST(PlayerClipConstruction, ANamedButtonRunsItsBuiltInClassConstructorWhenPlaced) {
  constexpr uint16_t kButton = 20;
  MovieBuilder builder(6);
  RecordWriter button;
  button.u16(kButton);
  button.u8(0);   // flags
  button.u16(0);  // no actions
  button.u8(0);   // no records
  builder.tag(34, button);
  Placement named;
  named.depth = 1;
  named.id = kButton;
  named.name = "named";
  builder.placeObject2(named);
  Placement unnamed;
  unnamed.depth = 2;
  unnamed.id = kButton;
  builder.placeObject2(unnamed);
  builder.showFrame();

  Player* player = Player::create(6);
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = MovieInstance::createMovie(stage.get(), player, 0);
  ASSERT_NE(movie, nullptr);
  ScriptObject* global = player->interpreterState()->globalObject();
  ASSERT_NE(player->defineNativeMethod(*global, "Button", countCall, 0), nullptr);
  const ByteVector bytes = builder.build();
  HostStream stream{movie, 0, false, 0};
  onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  DisplayNode* first = nullptr;
  DisplayNode* second = nullptr;
  for (DisplayNode* n = movie->displayNode()->firstChild.get(); n != nullptr; n = n->nextSibling.get()) {
    if (n->depth == 1) first = n;
    if (n->depth == 2) second = n;
  }
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first->ownTimeline(), nullptr);
  EXPECT_TRUE(first->hasFlag(DisplayNodeFlag::kConstructed));
  EXPECT_EQ(variable(*player, first->ownTimeline()->scriptObject(), "calls"), "1");
  // A button's generated name counts as a name.
  EXPECT_TRUE(second->hasFlag(DisplayNodeFlag::kGeneratedName));
  delete movie;
  stage.reset();
  delete player;
}

}  // namespace
