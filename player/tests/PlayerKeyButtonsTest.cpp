// Tests of the keyboard over buttons drawn on a stage: the tab order by
// position, the arrow keys' choice, Enter and space pressing the focused
// button through its transitions, key conditions and key-press handlers
// before navigation, and the yellow highlight on the drawn frame.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movie/display/ButtonRecords.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "player/tests/KeyFocusTestSupport.h"
#include "player/tests/StageRenderSupport.h"
#include "runtime/memory/Memory.h"
#include "runtime/memory/Revision.h"
#include "tests/support/StageScene.h"

namespace {

using clipevents::append;
using clipevents::appendCode;
using clipevents::toBytes;
using namespace keyfocus;
using stage_scene::translation;

constexpr uint16_t kUpShape = 1;
constexpr uint16_t kOverShape = 2;
constexpr uint16_t kDownShape = 3;
constexpr uint16_t kButton = 30;
constexpr uint16_t kKeyedButton = 31;
constexpr uint16_t kHandlerSprite = 32;
constexpr int32_t kTagButton2 = 34;
constexpr int32_t kStageWidth = 400;
constexpr int32_t kStageHeight = 100;
constexpr int32_t kTwips = 20;
// Each button is 20 x 10 pixels.
constexpr int32_t kButtonWidth = 20;
constexpr int32_t kButtonHeight = 10;

// Colour words hold red in bits 0-7.
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;

// Transition bits of a condition word, and its key code.
constexpr uint16_t kIdleToOver = 1 << 0;
constexpr uint16_t kOverToIdle = 1 << 1;
constexpr uint16_t kOverToDown = 1 << 2;
constexpr uint16_t kDownToOver = 1 << 3;
constexpr uint16_t keyCondition(int32_t code) { return static_cast<uint16_t>(code << 9); }

struct Condition {
  uint16_t word;
  ByteVector actions;
};

void defineRectangle(MovieBuilder& builder, uint16_t id, uint32_t colour) {
  ShapeBuilder shape;
  shape.setFill0(shape.addSolidFill(colour));
  shape.rectangle(IntRect{0, kButtonWidth * kTwips, 0, kButtonHeight * kTwips});
  builder.defineShape(22, id, shape);
}

// A second-form button: up and hit area the red shape, over blue, down
// green, with the condition records given.
void defineButton(MovieBuilder& builder, uint16_t id, const std::vector<Condition>& conditions) {
  RecordWriter records;
  const struct {
    uint8_t states;
    uint16_t shape;
  } characters[] = {{ButtonRecordBit::kUp | ButtonRecordBit::kHitArea, kUpShape},
                    {ButtonRecordBit::kOver, kOverShape},
                    {ButtonRecordBit::kDown, kDownShape}};
  uint16_t depth = 1;
  for (const auto& character : characters) {
    records.u8(character.states);
    records.u16(character.shape);
    records.u16(depth++);
    records.matrix(translation(0, 0));
    ColourTransform identity;
    identity.setIdentity();
    records.colourTransform(identity, AlphaForm::kWithAlpha);
  }
  records.u8(0);
  RecordWriter body;
  body.u16(id);
  body.u8(0);  // not a menu button
  // The offset counts from its own first byte.
  body.u16(conditions.empty() ? 0 : static_cast<uint32_t>(2 + records.length()));
  body.bytes(records.bytes());
  for (size_t i = 0; i < conditions.size(); ++i) {
    const bool last = i + 1 == conditions.size();
    body.u16(last ? 0 : static_cast<uint32_t>(4 + conditions[i].actions.size()));
    body.u16(conditions[i].word);
    body.bytes(conditions[i].actions);
  }
  builder.tag(kTagButton2, body);
}

// Appends the text to the root's "events" for each transition.
std::vector<Condition> tracedTransitions(const char* name) {
  const std::string n(name);
  return {{kIdleToOver, append("/:events", (n + "o ").c_str())},
          {kOverToIdle, append("/:events", (n + "i ").c_str())},
          {kOverToDown, append("/:events", (n + "p ").c_str())},
          {kDownToOver, append("/:events", (n + "r ").c_str())}};
}

struct Layout {
  uint16_t id;
  int32_t x, y;  //!< pixels
  const char* name;
};

// A movie of buttons at the given pixel positions, at depths 1, 2, ...
ByteVector buttonMovie(const std::vector<Layout>& layout, const std::vector<Condition>& keyed = {}) {
  MovieBuilder builder(8, IntRect{0, kStageWidth * kTwips, 0, kStageHeight * kTwips});
  builder.backgroundColour(0xFFFFFF);
  defineRectangle(builder, kUpShape, kRed);
  defineRectangle(builder, kOverShape, kBlue);
  defineRectangle(builder, kDownShape, kGreen);
  defineButton(builder, kButton, tracedTransitions(""));
  std::vector<Condition> keyedConditions = keyed;
  defineButton(builder, kKeyedButton, keyedConditions);
  uint16_t depth = 1;
  for (const Layout& item : layout) {
    Placement placement = Placement::of(item.id, depth++, item.name);
    placement.matrix = translation(item.x * kTwips, item.y * kTwips);
    builder.placeObject2(placement);
  }
  builder.showFrame();
  return builder.build();
}

// A button movie on a headless player whose grid is the pixel grid.
struct ButtonStage {
  stage_render::PlayedStage s;
  explicit ButtonStage(ByteVector movie, int quality = 0) : s(std::move(movie), kStageWidth, kStageHeight, quality) {
    EXPECT_NE(s.root, nullptr);
    if (s.root != nullptr) EXPECT_TRUE(s.root->scriptObject()->putStringByCString("events", ""));
    (void)s.draw();
  }
  Player& player() { return *s.player; }
  DisplayNode* at(int32_t depth) const {
    for (DisplayNode* n = s.root->displayNode()->firstChild.get(); n != nullptr; n = n->nextSibling.get()) {
      if (n->depth == depth) return n;
    }
    return nullptr;
  }
  std::string events() { return clipevents::variable(*s.player, s.root->scriptObject(), "events"); }
  void clearEvents() { EXPECT_TRUE(s.root->scriptObject()->putStringByCString("events", "")); }
  bool press(int32_t code, bool specialKey = true) {
    return s.player->keyPress(KeyEvent(code, specialKey ? KeyFlag::kSpecial : 0, KeyMotion::kPress), nullptr);
  }
};

const std::vector<Layout> kThreeButtons = {{kButton, 0, 0, "first"}, {kButton, 300, 0, "second"},
                                           {kButton, 0, 30, "third"}};

// The three buttons' tab order and its keys.
void checkPositionOrder(ButtonStage& b) {
  int32_t count = 0;
  Player::TabOrderEntry* entries = b.player().buildTabOrder(&count);
  ASSERT_EQ(count, 3);
  const int32_t depths[] = {1, 3, 2};
  const int32_t keys[] = {0, 60, 100};
  for (int32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].node, b.at(depths[i]));
    EXPECT_EQ(entries[i].key, keys[i]);
  }
  freeMemory(entries);
  EXPECT_EQ(tabThrough(b.player(), 4), (std::vector<int32_t>{1, 3, 2, 1}));
  EXPECT_EQ(tabThrough(b.player(), 2, true), (std::vector<int32_t>{2, 3}));
  // One clip with a tab index: only it takes part.
  b.at(2)->setTabPosition(5);
  EXPECT_EQ(tabThrough(b.player(), 2), (std::vector<int32_t>{2, 2}));
}

// Without tab indexes each button's key is xmin / 3 + ymin * 2 of its
// bounds in window pixels: 0, 100 and 60, so tab goes first, third,
// second, whatever the anti-aliasing grid.
TEST(KeyButtons, ButtonsWithoutTabIndexesAreOrderedByPosition) {
  for (const int quality : {0, 2}) {
    SCOPED_TRACE(quality);
    ButtonStage b(buttonMovie(kThreeButtons), quality);
    checkPositionOrder(b);
  }
}

// Focusing a button by tab tracks it as the pointer would: it shows its
// over state and runs idle-to-over; moving on runs over-to-idle.
TEST(KeyButtons, TabTracksTheFocusedButtonThroughItsTransitions) {
  ButtonStage b(buttonMovie(kThreeButtons));
  (void)tabThrough(b.player(), 1);
  EXPECT_EQ(b.events(), "o ");
  EXPECT_EQ(b.s.player->stage()->buttonTrackingState(), StageView::kButtonOver);
  (void)tabThrough(b.player(), 1);
  EXPECT_EQ(b.events(), "o i o ");
}

// The arrow keys pick the nearest button in their direction, preferring
// one that overlaps the focus across the direction; a direction without a
// candidate keeps the focus.
TEST(KeyButtons, ArrowKeysMoveTheFocusByDirection) {
  // A at (0, 0), B at (300, 0), C at (0, 30), D at (40, 60).
  ButtonStage b(buttonMovie({{kButton, 0, 0, "a"}, {kButton, 300, 0, "b"}, {kButton, 0, 30, "c"},
                             {kButton, 40, 60, "d"}}));
  Player& player = b.player();
  struct Step {
    const char* what;
    int32_t key;
    int32_t focus;
  };
  const Step steps[] = {
      {"right from A: B overlaps in y, D is nearer", SpecialKey::kRight, 2},
      {"left from B: A overlaps in y", SpecialKey::kLeft, 1},
      {"down from A: C overlaps in x", SpecialKey::kDown, 3},
      {"down from C: D", SpecialKey::kDown, 4},
      {"down from D: nothing below", SpecialKey::kDown, 4},
      {"up from D: C is nearer than A", SpecialKey::kUp, 3},
      {"up from C: A overlaps in x", SpecialKey::kUp, 1},
      {"up from A: nothing above", SpecialKey::kUp, 1},
      {"left from A: nothing left", SpecialKey::kLeft, 1},
  };
  (void)tabThrough(player, 1);
  ASSERT_EQ(focusDepth(player), 1);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_TRUE(b.press(step.key));
    EXPECT_EQ(focusDepth(player), step.focus);
  }
}

// Down between two buttons that do not overlap the focus in x: one beside
// it that reaches lower wins over one wholly below, even a nearer one.
TEST(KeyButtons, DownPrefersAButtonReachingLowerOverOneWhollyBelow) {
  // A at (0, 0); beside at (40, 5) reaches below A; below at (25, 12) is
  // nearer but wholly below A.
  ButtonStage b(buttonMovie({{kButton, 0, 0, "a"}, {kButton, 40, 5, "beside"}, {kButton, 25, 12, "below"}}));
  Player& player = b.player();
  player.setFocusTarget(b.at(1));
  ASSERT_FALSE(b.s.player->stage()->focusRect().isEmpty());
  EXPECT_TRUE(b.press(SpecialKey::kDown));
  EXPECT_EQ(focusDepth(player), 2);
}

// Control characters with the numbers of tab and the arrows are no
// navigation keys.
TEST(KeyButtons, ControlCharactersDoNotNavigate) {
  ButtonStage b(buttonMovie(kThreeButtons));
  (void)tabThrough(b.player(), 1);
  for (const int32_t code : {SpecialKey::kTab, SpecialKey::kLeft, SpecialKey::kRight, SpecialKey::kUp,
                             SpecialKey::kDown}) {
    SCOPED_TRACE(code);
    (void)b.press(code, false);
    EXPECT_EQ(focusDepth(b.player()), 1);
  }
  EXPECT_EQ(b.events(), "o ");
}

// The pointer leaving the focused button hides its highlight and ends the
// keyboard focus; the arrows do nothing then, and tab goes on from the
// button that had the focus.
TEST(KeyButtons, ThePointerTakesOverAndTabGoesOnFromTheSavedFocus) {
  ButtonStage b(buttonMovie(kThreeButtons));
  Player& player = b.player();
  (void)tabThrough(player, 1);
  ASSERT_FALSE(player.stage()->focusRect().isEmpty());
  player.mouseMove(200, 60, false);
  EXPECT_TRUE(player.stage()->focusRect().isEmpty());
  EXPECT_EQ(focusDepth(player), 0);
  EXPECT_FALSE(b.press(SpecialKey::kRight));
  EXPECT_EQ(focusDepth(player), 0);
  EXPECT_EQ(tabThrough(player, 1), std::vector<int32_t>{3});
  EXPECT_EQ(b.events(), "o i o ");
}

// A headless player that counts the redraws asked of its host.
class RedrawCountingPlayer final : public stage_render::HeadlessPlayer {
 public:
  RedrawCountingPlayer(HostContext& host, int32_t width, int32_t height) : HeadlessPlayer(host, width, height) {}
  void requestRedraw() override {
    ++redraws;
    HeadlessPlayer::requestRedraw();
  }
  int redraws = 0;
};

// Releasing the keyboard-pressed button asks for a redraw in the base
// revision always, in the later one only when its caller asks.
TEST(KeyButtons, ReleasingTheKeyboardButtonRedrawsAsTheRevisionSays) {
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "asked" : "not asked");
    ByteVector bytes = buttonMovie(kThreeButtons);
    auto* player = Player::createHosted<RedrawCountingPlayer>(HostContext::process(), bytes[3], kStageWidth,
                                                              kStageHeight);
    ASSERT_NE(player, nullptr);
    HostStream stream{player->rootMovie(), 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
    onStreamDone(player, stream);
    player->setFocusTarget(player->rootMovie()->displayNode()->firstChild.get());
    ASSERT_EQ(player->stage()->buttonTrackingState(), StageView::kButtonOver);
    const int before = player->redraws;
    player->releaseKeyboardButton(asked ? Player::ReleaseRedraw::kAsked : Player::ReleaseRedraw::kNotAsked);
    EXPECT_EQ(player->stage()->buttonTrackingState(), StageView::kButtonIdle);
    EXPECT_EQ(player->redraws - before, asked || !isLaterRevision() ? 1 : 0);
    delete player;
  }
}

// The arrow keys do nothing while the highlight is hidden.
TEST(KeyButtons, ArrowKeysDoNothingWhileTheHighlightIsHidden) {
  ButtonStage b(buttonMovie(kThreeButtons));
  b.s.player->stage()->setHighlightOn(false);
  (void)tabThrough(b.player(), 1);
  ASSERT_EQ(focusDepth(b.player()), 1);
  EXPECT_TRUE(b.s.player->stage()->focusRect().isEmpty());
  EXPECT_FALSE(b.press(SpecialKey::kRight));
  EXPECT_EQ(focusDepth(b.player()), 1);
}

// Enter and space press the focused button and release it: over-to-down
// and down-to-over run, and the button is left in its over state.
// Both come as special keys or as their characters.
TEST(KeyButtons, EnterAndSpacePressAndReleaseTheFocusedButton) {
  const struct {
    const char* what;
    int32_t code;
    bool special;
  } keys[] = {{"enter", SpecialKey::kEnter, true}, {"space", SpecialKey::kSpace, true},
              {"enter character", '\r', false}, {"space character", ' ', false}};
  for (const auto& key : keys) {
    SCOPED_TRACE(key.what);
    ButtonStage b(buttonMovie(kThreeButtons));
    (void)tabThrough(b.player(), 1);
    b.clearEvents();
    EXPECT_TRUE(b.press(key.code, key.special));
    EXPECT_EQ(b.events(), "p r ");
    EXPECT_EQ(focusDepth(b.player()), 1);
    EXPECT_EQ(b.s.player->stage()->buttonTrackingState(), StageView::kButtonOver);
    EXPECT_EQ(b.player().mouseButtons(), -1);
  }
}

enum class Removal : uint8_t { kHide, kDispose };
Removal g_removal = Removal::kHide;
DisplayNode* g_removeOnPress = nullptr;
void removeButton(NativeCall& call) {
  DisplayNode* node = g_removeOnPress;
  g_removeOnPress = nullptr;
  if (node != nullptr && g_removal == Removal::kHide) node->setFlagBits(DisplayNodeFlag::kVisible, false);
  if (node != nullptr && g_removal == Removal::kDispose) {
    (void)node->stage->removeObjectAtDepth(node->parent.get(), node->depth);
  }
  call.result = ScriptValue::undefined();
}

// A press whose actions take the button out of the tab order (hidden) or
// off the stage moves the focus on to the next button in tab order, with
// its highlight; the removed button's highlight goes.
TEST(KeyButtons, APressThatRemovesTheButtonMovesTheFocusOn) {
  for (const Removal removal : {Removal::kHide, Removal::kDispose}) {
    SCOPED_TRACE(removal == Removal::kHide ? "hidden" : "disposed of");
    BytecodeAssembler remove;
    remove.pushInteger(0).pushString("removeButton").op(ActionOpcode::kCallFunction).op(ActionOpcode::kPop).end();
    ButtonStage b(buttonMovie({{kKeyedButton, 0, 0, "first"}, {kButton, 300, 0, "second"}, {kButton, 0, 30, "third"}},
                              {{kOverToDown, toBytes(remove)}}));
    {
      SecurityScope scope(b.s.player, b.s.root->securityContext());
      ScriptObject* global = b.s.player->globalObjectOfRunningContext();
      ASSERT_NE(global, nullptr);
      ASSERT_TRUE(putObject(*global, "removeButton", nativeFunction(*b.s.player, removeButton)));
    }
    g_removal = removal;
    g_removeOnPress = b.at(1);
    (void)tabThrough(b.player(), 1);
    ASSERT_EQ(focusDepth(b.player()), 1);
    b.clearEvents();
    EXPECT_TRUE(b.press(SpecialKey::kEnter));
    EXPECT_EQ(focusDepth(b.player()), 3);
    EXPECT_EQ(b.events(), "o ");
    EXPECT_EQ(b.s.player->stage()->focusRect(), (IntRect{0, kButtonWidth, 30, 30 + kButtonHeight}));
    EXPECT_EQ(b.at(1) == nullptr, removal == Removal::kDispose);
    g_removeOnPress = nullptr;
  }
}

// A disabled button takes the keyboard focus but runs no transition, and
// Enter presses nothing; tab moves on from it.
TEST(KeyButtons, ADisabledButtonTakesTheFocusButRunsNothing) {
  ButtonStage b(buttonMovie(kThreeButtons));
  ScriptValue no;
  no.setBoolean(false);
  ASSERT_NE(b.at(1)->ownTimeline(), nullptr);
  ASSERT_NE(b.at(1)->ownTimeline()->scriptObject()->put(
                b.player().inputMemberName(MovieOwner::InputMember::kEnabled), no, 0),
            nullptr);
  (void)tabThrough(b.player(), 1);
  EXPECT_EQ(focusDepth(b.player()), 1);
  (void)b.press(SpecialKey::kEnter);
  EXPECT_EQ(b.events(), "");
  EXPECT_EQ(tabThrough(b.player(), 1), std::vector<int32_t>{3});
  EXPECT_EQ(b.events(), "o ");
}

// A button's key condition runs before navigation: Enter runs the keyed
// button's actions and presses nothing; a key with no condition navigates.
TEST(KeyButtons, AKeyConditionRunsBeforeNavigation) {
  ButtonStage b(buttonMovie({{kKeyedButton, 0, 0, "keyed"}, {kButton, 300, 0, "second"}},
                            {{keyCondition(SpecialKey::kEnter), append("/:events", "enter ")},
                             {keyCondition('a'), append("/:events", "a ")}}));
  (void)tabThrough(b.player(), 2);
  ASSERT_EQ(focusDepth(b.player()), 2);
  b.clearEvents();
  EXPECT_TRUE(b.press(SpecialKey::kEnter));
  EXPECT_EQ(b.events(), "enter ");
  EXPECT_TRUE(b.press('a', false));
  EXPECT_EQ(b.events(), "enter a ");
  EXPECT_TRUE(b.press(SpecialKey::kSpace));
  EXPECT_EQ(b.events(), "enter a p r ");
  // Key codes a condition word cannot hold match nothing (navigation
  // claims them while a button has the focus).
  (void)b.press('a' + 128, false);
  (void)b.press(-'a', false);
  EXPECT_EQ(b.events(), "enter a p r ");
}

// A sprite whose clip events take a key press for the key runs them
// before navigation.
TEST(KeyButtons, ASpriteWithAKeyPressHandlerTakesTheKeyFirst) {
  MovieBuilder builder(8, IntRect{0, kStageWidth * kTwips, 0, kStageHeight * kTwips});
  defineRectangle(builder, kUpShape, kRed);
  TimelineBuilder sprite;
  sprite.placeObject(kUpShape, 1, translation(0, 0));
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kHandlerSprite, sprite);
  Placement placement = Placement::of(kHandlerSprite, 1, "handled");
  clipevents::EventRecord keyed{ClipEvent::kKeyPress, append("/:events", "k ")};
  keyed.keyCode = 'k';
  placement.clipActions = clipevents::clipActions({keyed}, 8);
  builder.placeObject2(placement);
  builder.showFrame();
  ButtonStage b(builder.build());
  EXPECT_TRUE(b.press('k', false));
  EXPECT_EQ(b.events(), "k ");
  EXPECT_FALSE(b.press('j', false));
  EXPECT_EQ(b.events(), "k ");
}

bool isYellow(const uint8_t* bgr) { return bgr[2] == 255 && bgr[1] == 255 && bgr[0] == 0; }

// The focused button's highlight: yellow bars three pixels wide inside its
// bounds on the drawn frame, none inside them; off with the stage's
// setting or the button's own, and gone when the focus moves on.
TEST(KeyButtons, TheHighlightIsDrawnAroundTheFocusedButton) {
  ButtonStage b(buttonMovie(kThreeButtons));
  (void)tabThrough(b.player(), 1);
  const IntRect focus = b.s.player->stage()->focusRect();
  EXPECT_EQ(focus, (IntRect{0, kButtonWidth, 0, kButtonHeight}));
  PixelBuffer* frame = b.s.draw();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(frame->lockBits());
  struct Spot {
    const char* what;
    int32_t x, y;
    bool yellow;
  };
  const Spot spots[] = {{"left bar", 1, 5, true},         {"right bar", kButtonWidth - 2, 5, true},
                        {"top bar", 10, 1, true},         {"bottom bar", 10, kButtonHeight - 2, true},
                        {"inside the bars", 10, 5, false}, {"beside the button", kButtonWidth + 2, 5, false},
                        {"the unfocused button", 301, 5, false}};
  for (const Spot& spot : spots) {
    SCOPED_TRACE(spot.what);
    EXPECT_EQ(isYellow(stage_render::enginePixel(*frame, spot.x, spot.y)), spot.yellow);
  }
  // The focused button shows its over state inside the bars.
  const uint8_t* inside = stage_render::enginePixel(*frame, 10, 5);
  EXPECT_EQ(inside[0], 255);
  frame->unlockBits();
  // Tab to the second button: the highlight moves there.
  (void)tabThrough(b.player(), 1);
  frame = b.s.draw();
  ASSERT_TRUE(frame->lockBits());
  EXPECT_FALSE(isYellow(stage_render::enginePixel(*frame, 1, 5)));
  EXPECT_TRUE(isYellow(stage_render::enginePixel(*frame, 1, 31)));
  frame->unlockBits();
  // The button's own setting keeps its highlight off.
  b.at(2)->setFocusHighlight(0);
  (void)tabThrough(b.player(), 1);
  EXPECT_TRUE(b.s.player->stage()->focusRect().isEmpty());
  frame = b.s.draw();
  ASSERT_TRUE(frame->lockBits());
  EXPECT_FALSE(isYellow(stage_render::enginePixel(*frame, 301, 5)));
  EXPECT_FALSE(isYellow(stage_render::enginePixel(*frame, 1, 31)));
  frame->unlockBits();
}

}  // namespace
