// Clip construction on a player's stage: registered and built-in classes,
// the default clip class, init objects, construct handlers, duplicates,
// replacement clips and the ties of timelines to players and stages.
#include <gtest/gtest.h>

#include "movie/render/DrawingCommandList.h"

#include "player/tests/ClipEventTestSupport.h"

using namespace clipevents;

namespace {

// ---------------------------------------------------------------------------
// Construction by class

TEST(PlayerClipConstruction, ARegisteredClassGivesItsPrototypeAndItsConstructorRunsOnceBeforeFrameActions) {
  MovieBuilder builder(8);
  defineSprite(builder, append("/:events", "S"));
  exportDefinition(builder, kSprite, "widgetExport");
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

  // The root starts as its first frame arrives: the init actions register
  // the class, the placement constructs the clip by it.
  PlayedMovie p(builder, 8);
  // The constructor ran before the clip's and the root's frame actions;
  // the load method of the class follows them.
  EXPECT_EQ(p.rootVariable("events"), "CSRO");
  DisplayNode* node = p.childAt(1);
  ASSERT_NE(node, nullptr);
  ScriptObject* face = node->ownTimeline()->scriptObject();
  EXPECT_EQ(variable(*p.player, face, "made"), "+");
  ScriptValue kind;
  ASSERT_TRUE(p.player->getMemberByCString(face, "kind", &kind));
  char* text = p.player->valueToCString(kind);
  EXPECT_STREQ(text, "widget");
  freeMemory(text);
  p.nextFrame();
  p.nextFrame();
  EXPECT_EQ(p.rootVariable("made"), "+");
  EXPECT_EQ(p.rootVariable("events"), "CSRO");
}

TEST(PlayerClipConstruction, AnUnregisteredSpriteBecomesAnInstanceOfTheDefaultClipClassByTheInitQueue) {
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
  // The placement asks for the construction on the init queue; the root
  // start's run takes it and gives the clip the default clip class (a
  // stand-in here: the built-in clip class is not among these classes).
  ScriptObject* clipPrototype = nullptr;
  feedWithGlobals(*player, *movie, builder.build(), [player, &clipPrototype](ScriptObject& global) {
    ScriptObject* clipClass = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_NE(clipClass, nullptr);
    ASSERT_NE(global.put(player->clipClassName(), valueOfObject(clipClass), 0), nullptr);
    clipPrototype = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_NE(clipPrototype, nullptr);
    ASSERT_NE(clipClass->putByCString("prototype", valueOfObject(clipPrototype), 0), nullptr);
  });
  ASSERT_NE(clipPrototype, nullptr);
  InterpreterState& state = *player->interpreterState();
  EXPECT_TRUE(state.queue(StageQueue::kInit).isEmpty());
  DisplayNode* node = movie->displayNode()->firstChild.get();
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(node->hasFlag(DisplayNodeFlag::kConstructed));
  EXPECT_EQ(node->ownTimeline()->scriptObject()->prototypeOf(), clipPrototype);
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
  exportDefinition(builder, kSprite, kAttachedExport);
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
  // The init actions register the class under this movie's export name;
  // the root's first actions place the clip.
  feedWithGlobals(*player, *movie, builder.build(), [player](ScriptObject& global) {
    ASSERT_NE(player->defineNativeMethod(global, "placeAttached", placeAttachedClip, 0), nullptr);
  });
  EXPECT_EQ(variable(*player, movie->scriptObject(), "events"), "CAO");
  delete movie;
  stage.reset();
  delete player;
}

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
  feedWithGlobals(*player, *movie, builder.build(), [player](ScriptObject& global) {
    ASSERT_NE(player->defineNativeMethod(global, "Button", countCall, 0), nullptr);
  });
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

// ---------------------------------------------------------------------------
// Duplicates, replacements and ties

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

TEST(ClipDuplicate, ACopyDrawsWhatItsSourceDrewEvenWhenItReplacesTheSource) {
  MovieBuilder builder(8);
  defineSprite(builder, {});
  Placement source;
  source.depth = 1;
  source.id = kSprite;
  source.name = "source";
  builder.placeObject2(source);
  builder.showFrame();
  PlayedMovie p(builder, 8);
  DisplayNode* sourceNode = p.childAt(1);
  ASSERT_NE(sourceNode, nullptr);
  DrawingCommandList* drawing = new DrawingCommandList(sourceNode);
  sourceNode->setDrawing(drawing);
  drawing->appendSolidFill(0x00FF00, 100, false);
  drawing->appendMove(0, 0);
  drawing->appendLine(200, 0);
  drawing->appendLine(200, 200);
  drawing->appendFillEnd();

  DisplayNode* copy = MovieInstance::duplicateClip(*p.movie, *sourceNode->ownTimeline(), p.player->intern("copy"), 5,
                                                   nullptr);
  ASSERT_NE(copy, nullptr);
  const DrawingCommandList* copied = copy->extras->drawing;
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, drawing);
  EXPECT_EQ(copied->owner(), copy);
  EXPECT_EQ(copied->count(), drawing->count());
  EXPECT_EQ(copied->bounds(), drawing->bounds());
  EXPECT_EQ(sourceNode->extras->drawing, drawing);

  // A copy placed at its source's own depth takes the drawing over.
  const uint32_t commands = drawing->count();
  DisplayNode* replacing = MovieInstance::duplicateClip(*p.movie, *sourceNode->ownTimeline(),
                                                        p.player->intern("again"), 1, nullptr);
  ASSERT_NE(replacing, nullptr);
  ASSERT_NE(replacing->extras->drawing, nullptr);
  EXPECT_EQ(replacing->extras->drawing->owner(), replacing);
  EXPECT_EQ(replacing->extras->drawing->count(), commands);
}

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
  p.nextFrame();
  // Without replacing, the clip only goes.
  EXPECT_EQ(MovieInstance::replaceClipWithLoadedMovie(*p.movie, *replaced->ownTimeline(),
                                                      MovieInstance::ClipReplacement::kRemove),
            nullptr);
  EXPECT_EQ(p.childAt(3), nullptr);
}

TEST(ClipTimelineTies, AMovieMadeApartGetsItsScriptObjectFromThePlayerAndKeepsItOnTheStage) {
  Player* player = Player::create(8);
  std::unique_ptr<StageView> stage{new StageView()};
  ASSERT_TRUE(stage->attachPlayer(*player));
  // Made on a stage of no player, which holds its storage and outlives it.
  StageView apart;
  MovieInstance* movie = MovieInstance::createMovie(&apart, nullptr, 3);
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
