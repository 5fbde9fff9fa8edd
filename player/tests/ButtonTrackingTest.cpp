// Buttons on a played stage: the tracking machine driven through every
// transition, the actions each transition queues, the records each state
// shows on the drawn frame, menu and disabled buttons, sounds, and sprites
// that act as buttons.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "movie/display/ButtonStates.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/display/TextFieldInput.h"
#include "movie/render/NineGrid.h"
#include "movie/timeline/ClipEventList.h"
#include "movie/timeline/ClipEventNames.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "player/tests/ClipEventTestSupport.h"
#include "player/tests/StageRenderSupport.h"
#include "render/PixelBuffer.h"
#include "runtime/text/ReservedNames.h"
#include "sound/AudioMixer.h"
#include "tests/support/LeakCheck.h"
#include "tests/support/MediaDefinitionTags.h"
#include "tests/support/MovieBuilder.h"

namespace {

using clipevents::append;
using clipevents::appendCode;
using clipevents::clipActions;
using clipevents::toBytes;
using stage_render::PlayedStage;

// Every state draws its own colour over the same square; the hit area is
// a square of its own that no state shows.
constexpr uint16_t kUpShape = 1;
constexpr uint16_t kOverShape = 2;
constexpr uint16_t kDownShape = 3;
constexpr uint16_t kHitShape = 4;
constexpr uint32_t kRed = 0xFF0000FF;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFFFF0000;
constexpr uint32_t kBlack = 0xFF000000;
// The stage: 100 x 100 pixels showing a frame of the same size.
constexpr int32_t kStagePixels = 100;
const IntRect kFrame{0, kStagePixels * 20, 0, kStagePixels * 20};
// Buttons are 40-pixel squares placed by their matrix; each has its
// centre pixel.
constexpr int32_t kSquareTwips = 800;

struct Pixel {
  int32_t x, y;
};

Matrix2D at(int32_t xPixels, int32_t yPixels) {
  Matrix2D m;
  m.tx = xPixels * 20;
  m.ty = yPixels * 20;
  return m;
}

void defineSquare(MovieBuilder& movie, uint16_t id, uint32_t colour) {
  ShapeBuilder square;
  square.setFill1(square.addSolidFill(colour));
  square.rectangle({0, kSquareTwips, 0, kSquareTwips});
  movie.defineShape(2, id, square);
}

void defineSquares(MovieBuilder& movie) {
  defineSquare(movie, kUpShape, kRed);
  defineSquare(movie, kOverShape, kGreen);
  defineSquare(movie, kDownShape, kBlue);
  defineSquare(movie, kHitShape, kBlack);
}

// The up, over, down and hit records, each a square of its own colour.
std::vector<ButtonCharacter> stateRecords() {
  std::vector<ButtonCharacter> records(4);
  records[0].states = ButtonRecordBit::kUp, records[0].id = kUpShape, records[0].depth = 1;
  records[1].states = ButtonRecordBit::kOver, records[1].id = kOverShape, records[1].depth = 2;
  records[2].states = ButtonRecordBit::kDown, records[2].id = kDownShape, records[2].depth = 3;
  records[3].states = ButtonRecordBit::kHitArea, records[3].id = kHitShape, records[3].depth = 4;
  return records;
}

// A second-form button whose condition for transition t appends prefix
// and t to the root's trail.
void defineTrackedButton(MovieBuilder& movie, uint16_t id, uint8_t flags, const char* prefix) {
  std::vector<ButtonActionCondition> conditions;
  for (int t = 0; t <= 8; ++t) {
    const std::string text = prefix + std::to_string(t);
    conditions.push_back({static_cast<uint16_t>(1u << t), append("/:trail", text.c_str())});
  }
  movie.defineButton2(id, flags, stateRecords(), conditions);
}

void place(MovieBuilder& movie, uint16_t id, uint16_t depth, const char* name, Pixel corner) {
  Placement placement = Placement::of(id, depth, name);
  placement.matrix = at(corner.x, corner.y);
  movie.placeObject2(placement);
}

// The played stage with the helpers the tests share.
struct ButtonStage {
  PlayedStage played;

  explicit ButtonStage(const MovieBuilder& movie) : played(movie.build(), kStagePixels, kStagePixels) {
    EXPECT_NE(played.root, nullptr);
    if (played.root != nullptr) EXPECT_TRUE(played.root->scriptObject()->putStringByCString("trail", ""));
  }
  StageView& stage() { return *played.player->stage(); }
  DisplayNode* child(int32_t depth) {
    for (DisplayNode* n = played.root->displayNode()->firstChild.get(); n != nullptr; n = n->nextSibling.get()) {
      if (n->depth == depth) return n;
    }
    return nullptr;
  }
  // Feeds the machine and runs what it queued.
  bool track(DisplayNode* node, bool pressed) {
    const bool changed = stage().trackButton(node, pressed);
    played.player->runQueuedActions();
    return changed;
  }
  std::string trail() { return clipevents::variable(*played.player, played.root->scriptObject(), "trail"); }
  // The colour drawn at a pixel (red in bits 0-7), or 0 without a frame.
  uint32_t colourAt(Pixel p) {
    PixelBuffer* frame = played.draw();
    if (frame == nullptr || !frame->lockBits()) return 0;
    // The buffer's bytes are blue, green, red.
    const uint8_t* bgr = stage_render::enginePixel(*frame, p.x, p.y);
    const uint32_t colour = 0xFF000000u | bgr[2] | (bgr[1] << 8) | (bgr[0] << 16);
    frame->unlockBits();
    return colour;
  }
};

// The state records a button node shows, by their definitions, in depth
// order: "u", "o", "d" and "h" for the four squares.
std::string shownRecords(const DisplayNode& button) {
  std::string out;
  for (const DisplayNode* n = button.firstChild.get(); n != nullptr; n = n->nextSibling.get()) {
    const uint16_t id = n->definition != nullptr ? n->definition->id : 0;
    out += id == kUpShape ? "u" : id == kOverShape ? "o" : id == kDownShape ? "d" : id == kHitShape ? "h" : "?";
  }
  return out;
}

// ---------------------------------------------------------------------------
// The machine, step by step

constexpr uint16_t kButtonA = 30;
constexpr uint16_t kButtonB = 31;
constexpr uint16_t kMenuButton = 32;
constexpr Pixel kCentreA{20, 20};
constexpr Pixel kCentreB{70, 20};
constexpr Pixel kCentreMenu{20, 70};

enum class Under { kNothing, kA, kB, kMenu };

TEST(ButtonTracking, EveryTransitionRunsItsActionsAndShowsItsState) {
  MovieBuilder movie(8, kFrame);
  defineSquares(movie);
  defineTrackedButton(movie, kButtonA, 0, "a");
  defineTrackedButton(movie, kButtonB, 0, "b");
  defineTrackedButton(movie, kMenuButton, 1, "m");
  place(movie, kButtonA, 1, "a", {0, 0});
  place(movie, kButtonB, 2, "b", {50, 0});
  place(movie, kMenuButton, 3, "m", {0, 50});
  movie.showFrame();
  ButtonStage s(movie);
  ASSERT_NE(s.played.root, nullptr);
  DisplayNode* a = s.child(1);
  DisplayNode* b = s.child(2);
  DisplayNode* menu = s.child(3);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(menu, nullptr);
  // A new button shows its up records.
  EXPECT_EQ(shownRecords(*a), "u");
  EXPECT_EQ(s.colourAt(kCentreA), kRed);
  EXPECT_EQ(s.stage().buttonTrackingState(), StageView::kButtonIdle);

  struct Step {
    const char* what;
    Under under;
    bool pressed;
    bool changed;
    const char* trailAdded;  // what this step appends
    uint32_t tracking;
    const char* shownA;      // the records a, b and the menu button show
    const char* shownB;
    const char* shownMenu;
  };
  const Step steps[] = {
      {"pressed outside, then onto a normal button: nothing", Under::kA, true, false, "", 1, "u", "u", "u"},
      {"released over it: entered", Under::kA, false, true, "a0", 2, "o", "u", "u"},
      {"pressed over it", Under::kA, true, true, "a2", 3, "d", "u", "u"},
      {"still pressed over it: nothing", Under::kA, true, false, "", 3, "d", "u", "u"},
      {"released over it", Under::kA, false, true, "a3", 2, "o", "u", "u"},
      {"pressed again", Under::kA, true, true, "a2", 3, "d", "u", "u"},
      {"dragged off", Under::kNothing, true, true, "a4", 4, "o", "u", "u"},
      {"dragged over another button: nothing", Under::kB, true, false, "", 4, "o", "u", "u"},
      {"dragged back", Under::kA, true, true, "a5", 3, "d", "u", "u"},
      {"dragged off again", Under::kNothing, true, true, "a4", 4, "o", "u", "u"},
      {"released outside", Under::kNothing, false, true, "a6", 1, "u", "u", "u"},
      {"entered", Under::kA, false, true, "a0", 2, "o", "u", "u"},
      {"left for the other button in one move", Under::kB, false, true, "a1b0", 2, "u", "o", "u"},
      {"left", Under::kNothing, false, true, "b1", 1, "u", "u", "u"},
      {"pressed onto a menu button", Under::kMenu, true, true, "m7", 3, "u", "u", "d"},
      {"menu button left while pressed", Under::kNothing, true, true, "m8", 1, "u", "u", "u"},
      {"menu button entered again while pressed", Under::kMenu, true, true, "m7", 3, "u", "u", "d"},
      {"released over the menu button", Under::kMenu, false, true, "m3", 2, "u", "u", "o"},
      {"pressed over it", Under::kMenu, true, true, "m2", 3, "u", "u", "d"},
      {"dragged onto a normal button: the menu leaves, the other is not entered", Under::kA, true, true, "m8", 1,
       "u", "u", "u"},
      {"released there: entered", Under::kA, false, true, "a0", 2, "o", "u", "u"},
      {"nothing under the pointer", Under::kNothing, false, true, "a1", 1, "u", "u", "u"},
      {"nothing again: nothing", Under::kNothing, false, false, "", 1, "u", "u", "u"},
  };
  std::string expected;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    DisplayNode* node = step.under == Under::kA      ? a
                        : step.under == Under::kB    ? b
                        : step.under == Under::kMenu ? menu
                                                     : nullptr;
    EXPECT_EQ(s.track(node, step.pressed), step.changed);
    expected += step.trailAdded;
    EXPECT_EQ(s.trail(), expected);
    EXPECT_EQ(s.stage().buttonTrackingState(), step.tracking);
    EXPECT_EQ(shownRecords(*a), step.shownA);
    EXPECT_EQ(shownRecords(*b), step.shownB);
    EXPECT_EQ(shownRecords(*menu), step.shownMenu);
    // The tracked button is the stage's focus node.
    DisplayNode* tracked = s.stage().displayList().trackedButton();
    EXPECT_EQ(tracked == nullptr, step.tracking == StageView::kButtonIdle);
    EXPECT_EQ(s.stage().displayList().focusNode(), tracked);
    // The drawn frame shows what the records say.
    const struct {
      const char* shown;
      Pixel centre;
    } drawn[] = {{step.shownA, kCentreA}, {step.shownB, kCentreB}, {step.shownMenu, kCentreMenu}};
    for (const auto& d : drawn) {
      const std::string shown = d.shown;
      const uint32_t colour = shown == "u" ? kRed : shown == "o" ? kGreen : kBlue;
      EXPECT_EQ(s.colourAt(d.centre), colour) << shown;
    }
  }
}

TEST(ButtonTracking, AFirstFormButtonRunsItsActionsOnlyOnReleaseOverIt) {
  struct Step {
    bool over;
    bool pressed;
    const char* trail;
    const char* shown;
  };
  const Step steps[] = {
      {true, false, "", "o"},  {true, true, "", "d"},   {true, false, "r", "o"}, {true, true, "r", "d"},
      {false, true, "r", "o"}, {true, true, "r", "d"},  {false, true, "r", "o"}, {false, false, "r", "u"},
      {true, false, "r", "o"}, {true, true, "r", "d"},  {true, false, "rr", "o"}, {false, false, "rr", "u"},
  };
  // Before version 6 the button has no object of its own: it is enabled
  // and no menu by default.
  for (const int version : {5, 8}) {
    SCOPED_TRACE(version);
    MovieBuilder movie(version, kFrame);
    defineSquares(movie);
    movie.defineButton(kButtonA, stateRecords(), append("/:trail", "r"));
    place(movie, kButtonA, 1, nullptr, {0, 0});
    movie.showFrame();
    ButtonStage s(movie);
    ASSERT_NE(s.played.root, nullptr);
    DisplayNode* a = s.child(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ownTimeline() != nullptr, version >= 6);
    EXPECT_EQ(shownRecords(*a), "u");
    int index = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE(index++);
      (void)s.track(step.over ? a : nullptr, step.pressed);
      EXPECT_EQ(s.trail(), step.trail);
      EXPECT_EQ(shownRecords(*a), step.shown);
    }
  }
}

// The first form takes its colour transforms from the button's colour
// data, one per record; the second carries them in its records.
TEST(ButtonTracking, RecordsShowTheirColourTransforms) {
  ColourTransform blueToRed;
  blueToRed.setIdentity();
  blueToRed.red.add = 255;
  blueToRed.blue.multiplier = 0;
  for (const bool firstForm : {true, false}) {
    SCOPED_TRACE(firstForm ? "tag 7" : "tag 34");
    MovieBuilder movie(8, kFrame);
    defineSquares(movie);
    std::vector<ButtonCharacter> records(1);
    records[0].states = ButtonRecordBit::kUp;
    records[0].id = kDownShape;
    if (firstForm) {
      movie.defineButton(kButtonA, records, {0});
      movie.buttonColours(kButtonA, {blueToRed});
    } else {
      records[0].colourTransform = blueToRed;
      movie.defineButton2(kButtonA, 0, records, {});
    }
    place(movie, kButtonA, 1, nullptr, {0, 0});
    movie.showFrame();
    ButtonStage s(movie);
    ASSERT_NE(s.played.root, nullptr);
    EXPECT_EQ(s.colourAt(kCentreA), kRed);
  }
}

// ---------------------------------------------------------------------------
// States asked for directly

TEST(ButtonTracking, ARepeatedStateRequestWithoutForceLeavesTheRecordsInPlace) {
  MovieBuilder movie(8, kFrame);
  defineSquares(movie);
  defineTrackedButton(movie, kButtonA, 0, "a");
  place(movie, kButtonA, 1, nullptr, {0, 0});
  movie.showFrame();
  ButtonStage s(movie);
  ASSERT_NE(s.played.root, nullptr);
  DisplayNode* a = s.child(1);
  ASSERT_NE(a, nullptr);
  s.stage().setButtonState(*a, StageView::kButtonOver, false);
  ASSERT_EQ(shownRecords(*a), "o");
  // A mark on the shown child survives a request for the same state: the
  // child was not removed and placed again.
  DisplayNode* shown = a->firstChild.get();
  shown->matrix.tx = 1234;
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force);
    s.stage().setButtonState(*a, StageView::kButtonOver, force);
    ASSERT_EQ(a->firstChild.get(), shown);
    EXPECT_EQ(shown->matrix.tx, 1234);
  }
  // Pressed outside shows what over shows.
  s.stage().setButtonState(*a, StageView::kButtonPressedOutside, false);
  EXPECT_EQ(a->firstChild.get(), shown);
  EXPECT_EQ(button_states::shownState(*a), StageView::kButtonPressedOutside);
  s.stage().setButtonState(*a, StageView::kButtonDown, false);
  EXPECT_EQ(shownRecords(*a), "d");
  // Records shown in several states stay through a change between them.
  EXPECT_EQ(s.trail(), "");
}

TEST(ButtonTracking, ADisabledButtonShowsItsUpStateAndRunsNothing) {
  MovieBuilder movie(8, kFrame);
  defineSquares(movie);
  defineTrackedButton(movie, kButtonA, 0, "a");
  place(movie, kButtonA, 1, "a", {0, 0});
  movie.showFrame();
  ButtonStage s(movie);
  ASSERT_NE(s.played.root, nullptr);
  DisplayNode* a = s.child(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->ownTimeline(), nullptr);
  ScriptObject* face = a->ownTimeline()->scriptObject();
  ASSERT_TRUE(face->putBooleanByCString(ReservedNames::kInputEnabledName, false));
  // Entering it is a step (the cursor and the focus highlight follow it),
  // though the button stays idle and runs nothing; pressing over an idle
  // button that is no menu is no step at all.
  EXPECT_TRUE(s.track(a, false));
  EXPECT_FALSE(s.track(a, true));
  EXPECT_EQ(s.trail(), "");
  EXPECT_EQ(shownRecords(*a), "u");
  EXPECT_EQ(s.stage().buttonTrackingState(), StageView::kButtonIdle);
  // Enabled again it is entered; disabled while pressed over it, the next
  // step takes it back to idle without an event.
  ASSERT_TRUE(face->putBooleanByCString(ReservedNames::kInputEnabledName, true));
  EXPECT_TRUE(s.track(a, false));
  EXPECT_TRUE(s.track(a, true));
  EXPECT_EQ(s.trail(), "a0a2");
  ASSERT_TRUE(face->putBooleanByCString(ReservedNames::kInputEnabledName, false));
  EXPECT_TRUE(s.track(nullptr, true));
  EXPECT_EQ(s.trail(), "a0a2");
  EXPECT_EQ(shownRecords(*a), "u");
  EXPECT_EQ(s.stage().buttonTrackingState(), StageView::kButtonIdle);
  EXPECT_EQ(s.stage().displayList().trackedButton(), nullptr);
}

// The menu member overrides the definition's byte either way.
TEST(ButtonTracking, TheMenuMemberOverridesTheDefinitionsByte) {
  MovieBuilder movie(8, kFrame);
  defineSquares(movie);
  defineTrackedButton(movie, kButtonA, 0, "a");
  defineTrackedButton(movie, kMenuButton, 1, "m");
  place(movie, kButtonA, 1, "a", {0, 0});
  place(movie, kMenuButton, 2, "m", {0, 50});
  movie.showFrame();
  ButtonStage s(movie);
  ASSERT_NE(s.played.root, nullptr);
  DisplayNode* a = s.child(1);
  DisplayNode* menu = s.child(2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(a->tracksAsMenu());
  EXPECT_TRUE(menu->tracksAsMenu());
  ASSERT_TRUE(a->ownTimeline()->scriptObject()->putBooleanByCString(ReservedNames::kTrackAsMenuName, true));
  ASSERT_TRUE(menu->ownTimeline()->scriptObject()->putBooleanByCString(ReservedNames::kTrackAsMenuName, false));
  EXPECT_TRUE(a->tracksAsMenu());
  EXPECT_FALSE(menu->tracksAsMenu());
  // Entered pressed as a menu; left for the other, which is no menu now
  // and so is not entered.
  EXPECT_TRUE(s.track(a, true));
  EXPECT_TRUE(s.track(menu, true));
  EXPECT_EQ(s.trail(), "a7a8");
  EXPECT_EQ(s.stage().buttonTrackingState(), StageView::kButtonIdle);
}

// ---------------------------------------------------------------------------
// Handlers, sounds and sprites

// From version 6 a button's own object may handle its transitions by the
// reserved handler methods; the call is queued after its actions.
TEST(ButtonTracking, AButtonsHandlerMethodsAreCalledAfterItsActions) {
  MovieBuilder movie(8, kFrame);
  defineSquares(movie);
  defineTrackedButton(movie, kButtonA, 0, "a");
  place(movie, kButtonA, 1, "a", {0, 0});
  BytecodeAssembler code;
  code.defineFunction("overHandler", {}, appendCode("/:trail", "H"));
  code.pushString("a").op(ActionOpcode::kGetVariable);
  code.pushString(kClipEventNameTexts[clipEventIndex(ClipEvent::kPointerOver)]);
  code.pushString("overHandler").op(ActionOpcode::kGetVariable).op(ActionOpcode::kSetMember);
  code.end();
  movie.doAction(toBytes(code));
  movie.showFrame();
  ButtonStage s(movie);
  ASSERT_NE(s.played.root, nullptr);
  s.played.player->runQueuedActions();
  DisplayNode* a = s.child(1);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(s.track(a, false));
  EXPECT_EQ(s.trail(), "a0H");
  EXPECT_TRUE(s.track(nullptr, false));
  EXPECT_EQ(s.trail(), "a0Ha1");
}

TEST(ButtonTracking, TransitionsWithASoundEntryStartItsSound) {
  constexpr uint16_t kSound = 10;  // addSoundTags' id for format 0
  MovieBuilder movie(8, kFrame);
  addSoundTags(movie, {0x00});
  defineSquares(movie);
  defineTrackedButton(movie, kButtonA, 0, "a");
  // Entries: leave (0) and press (2) sound; enter (1) names a definition
  // that is no sound; release (3) has none.
  TimelineBuilder::ButtonSound sounds[4];
  sounds[0].id = kSound;
  sounds[0].info.loopCount = 3;
  sounds[1].id = kUpShape;
  sounds[2].id = kSound;
  movie.buttonSounds(kButtonA, sounds);
  place(movie, kButtonA, 1, nullptr, {0, 0});
  movie.showFrame();
  ButtonStage s(movie);
  ASSERT_NE(s.played.root, nullptr);
  AudioMixer* mixer = s.played.root->mixer();
  ASSERT_NE(mixer, nullptr);
  DisplayNode* a = s.child(1);
  ASSERT_NE(a, nullptr);
  struct Step {
    const char* what;
    bool over;
    bool pressed;
    int32_t started;
  };
  const Step steps[] = {
      {"enter: not a sound", true, false, 0},   {"press: a sound", true, true, 1},
      {"release: none", true, false, 0},        {"leave: a sound", false, false, 1},
      {"enter again: not a sound", true, false, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int32_t before = mixer->channelCount();
    (void)s.track(step.over ? a : nullptr, step.pressed);
    EXPECT_EQ(mixer->channelCount() - before, step.started);
  }
  // The channels are the movie's: they stop with its sounds.
  const int32_t before = mixer->channelCount();
  mixer->stopMovieSounds(s.played.root, nullptr);
  mixer->reapStoppedChannels();
  EXPECT_EQ(mixer->channelCount(), before - 2);
}

// A sprite with handlers of button events takes part in the tracking: it
// gets the transitions as clip events and shows no records.
TEST(ButtonTracking, ASpriteActingAsAButtonGetsTheTransitionsAsClipEvents) {
  constexpr uint16_t kSprite = 40;
  MovieBuilder movie(8, kFrame);
  defineSquares(movie);
  TimelineBuilder sprite;
  sprite.placeObject(kUpShape, 1, Matrix2D());
  sprite.showFrame();
  sprite.end();
  movie.defineSprite(kSprite, sprite);
  const struct {
    uint32_t event;
    const char* mark;
  } handled[] = {
      {ClipEvent::kPointerOver, "0"}, {ClipEvent::kPointerOut, "1"},  {ClipEvent::kPress, "2"},
      {ClipEvent::kRelease, "3"},     {ClipEvent::kDragOut, "4"},     {ClipEvent::kDragOver, "5"},
      {ClipEvent::kReleaseOutside, "6"},
  };
  std::vector<clipevents::EventRecord> records;
  for (const auto& h : handled) records.push_back({h.event, append("/:trail", h.mark)});
  Placement placement = Placement::of(kSprite, 1, "s");
  placement.clipActions = clipActions(records, 8);
  movie.placeObject2(placement);
  // A sprite without button handlers does not act as a button.
  Placement plain = Placement::of(kSprite, 2, "plain");
  plain.clipActions = clipActions({{ClipEvent::kPointerDown, append("/:trail", "x")}}, 8);
  movie.placeObject2(plain);
  movie.showFrame();
  ButtonStage s(movie);
  ASSERT_NE(s.played.root, nullptr);
  DisplayNode* actor = s.child(1);
  DisplayNode* other = s.child(2);
  ASSERT_NE(actor, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(actor->actsAsButton());
  EXPECT_FALSE(other->actsAsButton());
  const struct {
    bool over;
    bool pressed;
  } steps[] = {{true, false}, {true, true}, {true, false}, {true, true},   {false, true},
               {true, true},  {false, true}, {false, false}, {true, false}, {false, false}};
  for (const auto& step : steps) (void)s.track(step.over ? actor : nullptr, step.pressed);
  EXPECT_EQ(s.trail(), "0232454601");
  // The sprite's own first frame is all it shows.
  ASSERT_NE(actor->firstChild.get(), nullptr);
  EXPECT_EQ(actor->firstChild->definition->id, kUpShape);
  EXPECT_EQ(actor->firstChild->nextSibling.get(), nullptr);
  EXPECT_EQ(button_states::shownState(*actor), 0u);
}


// A sprite that tracks as a menu shows the frame its label names for each
// transition: the menu form's leaving goes to the up frame where the plain
// form's dragging off goes to the over frame.
TEST(ButtonTracking, ASpriteChoosesItsStateFrameByTheMenuForm) {
  constexpr uint16_t kSprite = 40;
  MovieBuilder movie(8, kFrame);
  defineSquares(movie);
  TimelineBuilder sprite;
  for (const char* label : {kClipPointerUpLabel, kClipPointerOverLabel, kClipPointerDownLabel}) {
    sprite.frameLabel(label);
    sprite.showFrame();
  }
  sprite.end();
  movie.defineSprite(kSprite, sprite);
  Placement placement = Placement::of(kSprite, 1, "s");
  placement.clipActions = clipActions({{ClipEvent::kPress | ClipEvent::kDragOut | ClipEvent::kDragOver,
                                        append("/:trail", "e")}},
                                      8);
  movie.placeObject2(placement);
  movie.showFrame();
  ButtonStage s(movie);
  ASSERT_NE(s.played.root, nullptr);
  DisplayNode* actor = s.child(1);
  ASSERT_NE(actor, nullptr);
  MovieInstance* own = actor->ownTimeline();
  ASSERT_NE(own, nullptr);
  own->clearFlags(TimelineFlag::kPlaying);
  ASSERT_TRUE(actor->actsAsButton());
  struct Step {
    const char* what;
    bool menu;
    bool over;
    bool pressed;
    int32_t frame;  // 0 up, 1 over, 2 down
  };
  const Step steps[] = {
      {"plain: entered and pressed", false, true, true, 2},
      {"plain: dragged off shows over", false, false, true, 1},
      {"plain: released outside", false, false, false, 0},
      {"menu: entered pressed shows down", true, true, true, 2},
      {"menu: left pressed shows up", true, false, true, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(own->scriptObject()->putBooleanByCString(ReservedNames::kTrackAsMenuName, step.menu));
    if (step.over && !step.menu) (void)s.track(actor, false);
    (void)s.track(step.over ? actor : nullptr, step.pressed);
    EXPECT_EQ(own->currentFrame(), step.frame);
  }
}

// ---------------------------------------------------------------------------
// Rebuilds and removal

// A backward seek re-creates the display list: a button kept by the merge
// stays tracked, one placed anew in its stead resumes the tracked state.
TEST(ButtonTracking, AButtonReCreatedByARebuildResumesItsState) {
  for (const int version : {5, 8}) {
    SCOPED_TRACE(version);
    MovieBuilder movie(version, kFrame);
    defineSquares(movie);
    defineTrackedButton(movie, kButtonA, 0, "a");
    place(movie, kButtonA, 1, nullptr, {0, 0});
    movie.showFrame();
    movie.moveObject(1, at(10, 10));
    movie.showFrame();
    ButtonStage s(movie);
    ASSERT_NE(s.played.root, nullptr);
    s.played.root->clearFlags(TimelineFlag::kLoop);
    s.played.player->gotoRootFrame(1);
    DisplayNode* before = s.child(1);
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(s.track(before, false));
    ASSERT_TRUE(s.track(before, true));
    ASSERT_EQ(s.stage().buttonTrackingState(), StageView::kButtonDown);
    s.played.player->gotoRootFrame(0);
    DisplayNode* after = s.child(1);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->matrix.tx, 0);
    EXPECT_EQ(s.stage().displayList().trackedButton(), after);
    EXPECT_EQ(s.stage().displayList().focusNode(), after);
    EXPECT_EQ(s.stage().buttonTrackingState(), StageView::kButtonDown);
    EXPECT_EQ(shownRecords(*after), "d");
    EXPECT_EQ(s.colourAt(kCentreA), kBlue);
    // Released over the re-created button: the release is its.
    EXPECT_TRUE(s.track(after, false));
    EXPECT_EQ(s.trail(), "a0a2a3");
    EXPECT_EQ(shownRecords(*after), "o");
  }
}

TEST(ButtonTracking, ARemovedButtonIsTrackedNoMore) {
  MovieBuilder movie(8, kFrame);
  defineSquares(movie);
  defineTrackedButton(movie, kButtonA, 0, "a");
  place(movie, kButtonA, 1, nullptr, {0, 0});
  movie.showFrame();
  movie.removeObject2(1);
  movie.showFrame();
  ButtonStage s(movie);
  ASSERT_NE(s.played.root, nullptr);
  s.played.root->clearFlags(TimelineFlag::kLoop);
  DisplayNode* a = s.child(1);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(s.track(a, false));
  s.played.player->gotoRootFrame(1);
  ASSERT_EQ(s.child(1), nullptr);
  EXPECT_EQ(s.stage().displayList().trackedButton(), nullptr);
  EXPECT_EQ(s.stage().displayList().focusNode(), nullptr);
  EXPECT_EQ(s.stage().buttonTrackingState(), StageView::kButtonIdle);
  EXPECT_FALSE(s.track(nullptr, false));
  EXPECT_EQ(s.trail(), "a0");
}

// The stage's interactive hit test finds a button by its hit-area records
// alone; what it finds is what the machine tracks.
TEST(ButtonTracking, ThePointsThatReachAButtonAreThoseOfItsHitArea) {
  MovieBuilder movie(8, kFrame);
  defineSquares(movie);
  // The visible squares at the button's origin, the hit square below them.
  std::vector<ButtonCharacter> records = stateRecords();
  records[3].matrix = at(0, 50);
  movie.defineButton2(kButtonA, 0, records, {{0x0001, append("/:trail", "in")}});
  place(movie, kButtonA, 1, nullptr, {0, 0});
  movie.showFrame();
  ButtonStage s(movie);
  ASSERT_NE(s.played.root, nullptr);
  ASSERT_NE(s.played.draw(), nullptr);
  DisplayNode* a = s.child(1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(s.stage().interactiveHitTest(IntPoint{20, 20}, false), nullptr);
  DisplayNode* found = s.stage().interactiveHitTest(IntPoint{20, 70}, false);
  EXPECT_EQ(found, a);
  EXPECT_TRUE(s.track(found, false));
  EXPECT_EQ(s.trail(), "in");
  EXPECT_EQ(s.colourAt(kCentreA), kGreen);
}

// Hiding the tracked button takes the stage's focus from it, and with it
// the tracking: the next event starts from idle and runs no leave.
TEST(ButtonTracking, HidingTheTrackedButtonEndsItsTracking) {
  MovieBuilder movie(8, kFrame);
  defineSquares(movie);
  defineTrackedButton(movie, kButtonA, 0, "a");
  place(movie, kButtonA, 1, "a", {0, 0});
  movie.showFrame();
  ButtonStage s(movie);
  ASSERT_NE(s.played.root, nullptr);
  DisplayNode* a = s.child(1);
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(s.track(a, false));
  BytecodeAssembler hide;
  hide.pushString("a").pushInteger(7).pushInteger(0).op(ActionOpcode::kSetProperty).end();
  const ByteVector code = toBytes(hide);
  s.stage().queueFrameActions(code.data(), static_cast<int32_t>(code.size()), s.played.root);
  s.played.player->runQueuedActions();
  ASSERT_FALSE(a->hasFlag(DisplayNodeFlag::kVisible));
  EXPECT_EQ(s.stage().buttonTrackingState(), StageView::kButtonIdle);
  EXPECT_FALSE(s.track(nullptr, false));
  EXPECT_EQ(s.trail(), "a0");
  EXPECT_EQ(s.stage().displayList().trackedButton(), nullptr);
}

// A sprite acting as a button whose hit-area member names another clip is
// reached over that clip alone, even while the clip is hidden.
TEST(ButtonTracking, ASpritesHitAreaClipStandsForItsContent) {
  constexpr uint16_t kSprite = 40;
  constexpr uint16_t kArea = 41;
  MovieBuilder movie(8, kFrame);
  defineSquares(movie);
  TimelineBuilder content;
  content.placeObject(kUpShape, 1, Matrix2D());
  content.showFrame();
  content.end();
  movie.defineSprite(kSprite, content);
  TimelineBuilder area;
  area.placeObject(kHitShape, 1, Matrix2D());
  area.showFrame();
  area.end();
  movie.defineSprite(kArea, area);
  Placement pressable = Placement::of(kSprite, 1, "s");
  pressable.clipActions = clipActions({{ClipEvent::kPointerOver, append("/:trail", "over")}}, 8);
  movie.placeObject2(pressable);
  Placement hitClip = Placement::of(kArea, 2, "h");
  hitClip.matrix = at(0, 50);
  movie.placeObject2(hitClip);
  BytecodeAssembler code;
  code.pushString("s").op(ActionOpcode::kGetVariable).pushString(ReservedNames::kHitAreaName);
  code.pushString("h").op(ActionOpcode::kGetVariable).op(ActionOpcode::kSetMember);
  code.pushString("h").pushInteger(7).pushInteger(0).op(ActionOpcode::kSetProperty).end();
  movie.doAction(toBytes(code));
  movie.showFrame();
  ButtonStage s(movie);
  ASSERT_NE(s.played.root, nullptr);
  s.played.player->runQueuedActions();
  DisplayNode* sprite = s.child(1);
  ASSERT_NE(sprite, nullptr);
  ASSERT_NE(s.child(2), nullptr);
  ASSERT_FALSE(s.child(2)->hasFlag(DisplayNodeFlag::kVisible));
  ASSERT_NE(s.played.draw(), nullptr);
  EXPECT_EQ(s.stage().interactiveHitTest(IntPoint{20, 20}, false), nullptr);
  DisplayNode* found = s.stage().interactiveHitTest(IntPoint{20, 70}, false);
  EXPECT_EQ(found, sprite);
  EXPECT_TRUE(s.track(found, false));
  EXPECT_EQ(s.trail(), "over");
}

// ---------------------------------------------------------------------------
// Bounds

TEST(ButtonTracking, InteractiveBoundsAreThoseOfTheHitAreaRecords) {
  MovieBuilder movie(8, kFrame);
  defineSquares(movie);
  // The up square at the button's origin; the hit square 10 pixels right.
  std::vector<ButtonCharacter> records = stateRecords();
  records[3].matrix = at(10, 0);
  movie.defineButton2(kButtonA, 0, records, {});
  // Without hit records there are no bounds.
  std::vector<ButtonCharacter> noHit = stateRecords();
  noHit.pop_back();
  movie.defineButton2(kButtonB, 0, noHit, {});
  place(movie, kButtonA, 1, nullptr, {20, 30});
  place(movie, kButtonB, 2, nullptr, {0, 0});
  movie.showFrame();
  ButtonStage s(movie);
  ASSERT_NE(s.played.root, nullptr);
  DisplayNode* a = s.child(1);
  DisplayNode* b = s.child(2);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const int32_t f = s.stage().viewFactor();
  IntRect window;
  a->interactiveStageBounds(&window, false);
  // Pixels 30..70 across and 30..70 down, on the rasterizer's grid.
  EXPECT_EQ(window, (IntRect{30 * f, 70 * f, 30 * f, 70 * f}));
  IntRect local;
  a->interactiveStageBounds(&local, true);
  EXPECT_EQ(local, (IntRect{0, kSquareTwips, 0, kSquareTwips}));
  b->interactiveStageBounds(&window, false);
  EXPECT_TRUE(window.isEmpty());
  // A scaling grid divides what the hit area covers; without one there is
  // nothing to divide.
  NineGrid grid;
  grid.init(true, Matrix2D());
  EXPECT_TRUE(grid.build(*a, IntRect{200, 600, 200, 600}));
  EXPECT_FALSE(grid.build(*b, IntRect{200, 600, 200, 600}));
}

// A record that names the button itself, directly or through another
// button, is not shown: the button would contain itself without end.
TEST(ButtonTracking, RecordsThatNameAnEnclosingButtonAreSkipped) {
  MovieBuilder movie(8, kFrame);
  defineSquares(movie);
  std::vector<ButtonCharacter> outer = stateRecords();
  outer.push_back({0x0F, kButtonB, 10});
  std::vector<ButtonCharacter> inner = stateRecords();
  inner.push_back({0x0F, kButtonA, 10});
  inner.push_back({0x0F, kButtonB, 11});
  movie.defineButton2(kButtonA, 0, outer, {});
  movie.defineButton2(kButtonB, 0, inner, {});
  place(movie, kButtonA, 1, nullptr, {0, 0});
  movie.showFrame();
  ButtonStage s(movie);
  ASSERT_NE(s.played.root, nullptr);
  DisplayNode* a = s.child(1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(shownRecords(*a), "u?");
  const DisplayNode* b = a->firstChild->nextSibling.get();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->definition->id, kButtonB);
  EXPECT_EQ(shownRecords(*b), "u");
}

// A text field is measured by its field's rectangle when the text layer
// has one for it, else by its definition's; as a hit record it counts in
// window bounds but not in local ones.
TEST(ButtonTracking, TextFieldsAreMeasuredByTheirFieldRectangle) {
  constexpr uint16_t kText = 45;
  class FieldSeam : public TextFieldInput {
   public:
    bool hasField(const DisplayNode& node) const override { return node.definition->kind == DefinitionKind::kEditText; }
    IntRect fieldBounds(const DisplayNode&) const override { return {0, 200, 0, 100}; }
  };
  MovieBuilder movie(8, kFrame);
  defineSquares(movie);
  RecordWriter edit;
  edit.u16(kText);
  edit.rect({0, 400, 0, 200});
  edit.u16(0x0001);
  movie.tag(37, edit);
  std::vector<ButtonCharacter> records = stateRecords();
  records[3].id = kText;
  movie.defineButton2(kButtonA, 0, records, {});
  place(movie, kText, 1, nullptr, {10, 10});
  place(movie, kButtonA, 2, nullptr, {50, 50});
  movie.showFrame();
  ButtonStage s(movie);
  ASSERT_NE(s.played.root, nullptr);
  DisplayNode* text = s.child(1);
  DisplayNode* button = s.child(2);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(button, nullptr);
  const int32_t f = s.stage().viewFactor();
  IntRect bounds;
  text->interactiveStageBounds(&bounds, false);
  EXPECT_EQ(bounds, (IntRect{10 * f, 30 * f, 10 * f, 20 * f}));
  button->interactiveStageBounds(&bounds, false);
  EXPECT_EQ(bounds, (IntRect{50 * f, 70 * f, 50 * f, 60 * f}));
  button->interactiveStageBounds(&bounds, true);
  EXPECT_TRUE(bounds.isEmpty());
  FieldSeam seam;
  s.played.player->setTextFieldInput(&seam);
  text->interactiveStageBounds(&bounds, false);
  EXPECT_EQ(bounds, (IntRect{10 * f, 20 * f, 10 * f, 15 * f}));
  s.played.player->setTextFieldInput(nullptr);
}

// ---------------------------------------------------------------------------
// Bad input

// Damaged or hostile button definitions driven through the transitions:
// nothing crashes, nothing is left behind once the player goes.
TEST(ButtonTracking, DamagedAndHostileButtonsAreTrackedSafely) {
  auto recordsBody = [](std::initializer_list<uint8_t> afterId) {
    ByteVector body = {kButtonA, 0};
    body.insert(body.end(), afterId);
    return body;
  };
  const std::vector<ButtonActionCondition> oneCondition = {{0x00FF, append("/:trail", "c")}};
  struct Case {
    const char* what;
    std::function<void(MovieBuilder&)> define;
  };
  const Case cases[] = {
      {"no hit-area records", [](MovieBuilder& m) {
         std::vector<ButtonCharacter> records = stateRecords();
         records.pop_back();
         m.defineButton2(kButtonA, 0, records, {});
       }},
      {"second form cut inside a record", [&](MovieBuilder& m) { m.tag(34, recordsBody({0, 0, 0, 0x0F, 1, 0, 1})); }},
      {"first form cut inside a record", [&](MovieBuilder& m) { m.tag(7, recordsBody({0x0F, 1, 0})); }},
      {"conditions offset past the tag", [&](MovieBuilder& m) {
         m.tag(34, recordsBody({0, 0xF0, 0xFF, 0x0F, kUpShape, 0, 1, 0, 0, 0, 0}));
       }},
      {"condition whose next record lies past the tag", [&](MovieBuilder& m) {
         m.tag(34, recordsBody({0, 10, 0, 0x0F, kUpShape, 0, 1, 0, 0, 0, 0, 0xFF, 0x7F, 0xFF, 0x00, 0x00}));
       }},
      {"condition actions running to the tag's end", [&](MovieBuilder& m) {
         // A push of a string that never ends.
         m.tag(34, recordsBody({0, 10, 0, 0x0F, kUpShape, 0, 1, 0, 0, 0, 0, 0, 0, 0xFF, 0x00, 0x96, 0x20, 0x00, 0x00}));
       }},
      {"records naming absent definitions and the deepest depth", [](MovieBuilder& m) {
         std::vector<ButtonCharacter> records = stateRecords();
         records[0].id = 999;
         records[1].depth = 0xFFFF;
         m.defineButton2(kButtonA, 0, records, {});
       }},
      {"a record naming the button itself", [&](MovieBuilder& m) {
         std::vector<ButtonCharacter> records = stateRecords();
         records.push_back({0x0F, kButtonA, 7});
         m.defineButton2(kButtonA, 0, records, oneCondition);
       }},
      {"records multiplying through a chain of buttons", [](MovieBuilder& m) {
         // Each button shows eight of the next in every state.
         for (uint16_t id = 50; id < 60; ++id) {
           std::vector<ButtonCharacter> records;
           for (uint16_t depth = 1; depth <= 8; ++depth) records.push_back({0x0F, static_cast<uint16_t>(id + 1), depth});
           m.defineButton2(id == 50 ? kButtonA : id, 0, records, {});
         }
         m.defineButton2(60, 0, stateRecords(), {});
       }},
      {"sound data cut short", [](MovieBuilder& m) {
         addSoundTags(m, {0x00});
         m.defineButton2(kButtonA, 0, stateRecords(), {});
         m.tag(17, ByteVector{kButtonA, 0, 10, 0, 0x0F, 1});
       }},
      {"colour data shorter than the records", [](MovieBuilder& m) {
         m.defineButton(kButtonA, stateRecords(), {0});
         ColourTransform half;
         half.setIdentity();
         half.red.multiplier = 128;
         m.buttonColours(kButtonA, {half});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto play = [&c] {
      MovieBuilder movie(8, kFrame);
      defineSquares(movie);
      c.define(movie);
      place(movie, kButtonA, 1, nullptr, {0, 0});
      movie.showFrame();
      ButtonStage s(movie);
      ASSERT_NE(s.played.root, nullptr);
      DisplayNode* a = s.child(1);
      ASSERT_NE(a, nullptr);
      const struct {
        bool over;
        bool pressed;
      } steps[] = {{true, false}, {true, true}, {false, true}, {true, true}, {true, false}, {false, false},
                   {true, true},  {true, false}, {true, true}, {false, true}, {false, false}};
      for (const auto& step : steps) (void)s.track(step.over ? a : nullptr, step.pressed);
      IntRect bounds;
      a->interactiveStageBounds(&bounds, false);
      a->interactiveStageBounds(&bounds, true);
      EXPECT_NE(s.played.draw(), nullptr);
      EXPECT_EQ(s.stage().buttonTrackingState(), StageView::kButtonIdle);
    };
    EXPECT_TRUE(leavesNothingBehind(play));
  }
}

}  // namespace
