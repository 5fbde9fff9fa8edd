// Tests of keys and the focus on text fields, through a text layer that
// keeps each field's text as a plain string: tab gives a field the focus
// with its text selected, keys go to the focused field, and a change sets
// its variable and calls its change handler.
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/TextFieldInput.h"
#include "player/PlayerNames.h"
#include "player/tests/KeyFocusTestSupport.h"
#include "runtime/interpreter/ActionQueue.h"

namespace {

using clipevents::append;
using clipevents::kSprite;
using clipevents::toBytes;
using namespace keyfocus;

constexpr uint16_t kField = 20;
constexpr uint16_t kLockedField = 21;
constexpr int32_t kTagEditText = 37;
constexpr uint16_t kFieldDepth = 2;
constexpr uint16_t kLockedDepth = 3;

// Fields whose text is a string: printable keys are typed, backspace
// takes the last character, every other key goes unused. The locked field
// takes no focus.
class StringFields final : public TextFieldInput {
 public:
  bool hasField(const DisplayNode& node) const override { return isField(node); }
  uint32_t fieldFlags(const DisplayNode& node) const override {
    return isField(node) && node.definition->id == kLockedField ? TextFieldFlag::kNotFocusable : 0;
  }
  void selectRange(DisplayNode& node, int32_t start, int32_t end) override { selections[&node] = {start, end}; }
  int32_t textLength(const DisplayNode& node) const override {
    auto found = texts.find(&node);
    return found != texts.end() ? static_cast<int32_t>(found->second.size()) : 0;
  }
  bool handleKey(DisplayNode& node, const KeyEvent& event) override {
    ++keysSeen;
    std::string& text = texts[&node];
    if (event.isSpecial() && event.code == SpecialKey::kBackspace) {
      if (text.empty()) return false;
      text.pop_back();
      return true;
    }
    if (event.isSpecial() || event.code < 32 || event.code > 126) return false;
    text.push_back(static_cast<char>(event.code));
    return true;
  }
  char* textSnapshot(const DisplayNode& node) const override {
    auto found = texts.find(&node);
    const std::string text = found != texts.end() ? found->second : "";
    auto* copy = static_cast<char*>(allocMemory(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
  }
  const char* variableName(const DisplayNode& node) const override { return isField(node) ? "entry" : nullptr; }

  std::map<const DisplayNode*, std::string> texts;
  std::map<const DisplayNode*, std::pair<int32_t, int32_t>> selections;
  int keysSeen = 0;

 private:
  static bool isField(const DisplayNode& node) {
    return node.kindCode() == static_cast<uint8_t>(DefinitionKind::kEditText);
  }
};

void defineField(MovieBuilder& builder, uint16_t id) {
  RecordWriter body;
  body.u16(id);
  body.rect(IntRect{0, 2000, 0, 400});
  body.u16(0);  // flags: no embedded font, nothing else
  builder.tag(kTagEditText, body);
}

// A sprite at depth 1 and a field at depth 2 with tab indexes 1 and 2, a
// locked field at depth 3 with index 3; the root defines the change
// handler as a function (or a frame label of its name).
MovieBuilder fieldMovie(bool handlerAsFrame) {
  MovieBuilder builder(8);
  clipevents::defineSprite(builder, {});
  defineField(builder, kField);
  defineField(builder, kLockedField);
  builder.placeObject2(Placement::of(kSprite, 1, "a"));
  builder.placeObject2(Placement::of(kField, kFieldDepth, "field"));
  builder.placeObject2(Placement::of(kLockedField, kLockedDepth, "locked"));
  for (uint16_t depth = 1; depth <= 3; ++depth) tabIndexTag(builder, depth, depth);
  const std::string handler = std::string("entry") + PlayerNames::kChangeHandlerSuffix;
  if (!handlerAsFrame) {
    BytecodeAssembler code;
    code.defineFunction(handler.c_str(), {}, clipevents::appendCode("/:events", "f"));
    code.end();
    builder.doAction(toBytes(code));
  }
  builder.showFrame();
  if (handlerAsFrame) {
    builder.frameLabel(handler.c_str());
    builder.doAction(append("/:events", "r"));
    builder.showFrame();
  }
  return builder;
}

struct FieldStage {
  PlayedMovie p;
  StringFields fields;
  explicit FieldStage(bool handlerAsFrame = false) : p(fieldMovie(handlerAsFrame), 8) {
    p.player->setTextFieldInput(&fields);
  }
  ~FieldStage() { p.player->setTextFieldInput(nullptr); }
  DisplayNode* field() { return p.childAt(kFieldDepth); }
};

// Tab reaches the field (not the locked one) with its whole text selected;
// moving on clears the selection.
TEST(TextFocus, TabGivesAFieldTheFocusWithItsTextSelected) {
  FieldStage s;
  Player& player = *s.p.player;
  ASSERT_NE(s.field(), nullptr);
  s.fields.texts[s.field()] = "abc";
  EXPECT_EQ(tabThrough(player, 3), (std::vector<int32_t>{1, 2, 1}));
  EXPECT_EQ(s.fields.selections[s.field()], (std::pair<int32_t, int32_t>{0, 0}));
  (void)tabThrough(player, 1);
  EXPECT_EQ(player.focusedText(), s.field());
  EXPECT_EQ(player.focusObject(), s.field());
  EXPECT_EQ(s.fields.selections[s.field()], (std::pair<int32_t, int32_t>{0, 3}));
}

// With a field focused keys go to it: a change sets the variable on the
// field's parent, calls the change function, and queues the field's change
// event; a key the field does not use still counts as used; arrows do not
// navigate.
TEST(TextFocus, KeysGoToTheFocusedFieldAndAChangeReachesItsHandlers) {
  FieldStage s;
  Player& player = *s.p.player;
  (void)tabThrough(player, 2);
  ASSERT_EQ(player.focusedText(), s.field());
  MovieInstance* own = s.field()->ownTimeline();
  ASSERT_NE(own, nullptr);
  ActionQueue* queue = s.p.stage->actionQueue(StageQueue::kNormal);
  const int32_t queuedBefore = queue->countFor(own);
  EXPECT_TRUE(player.keyPress(KeyEvent('x', 0, KeyMotion::kPress), nullptr));
  EXPECT_EQ(s.fields.texts[s.field()], "x");
  EXPECT_EQ(s.p.rootVariable("entry"), "x");
  EXPECT_EQ(s.p.rootVariable("events"), "f");
  EXPECT_EQ(queue->countFor(own), queuedBefore + 1);
  // Unused: no change, no handler, but the key is the field's.
  EXPECT_TRUE(player.keyPress(special(SpecialKey::kEscape), nullptr));
  EXPECT_TRUE(player.keyPress(special(SpecialKey::kRight), nullptr));
  EXPECT_EQ(s.p.rootVariable("events"), "f");
  EXPECT_EQ(player.focusedText(), s.field());
  // Without a focused field an unused key is nobody's.
  player.setFocusTarget(nullptr);
  EXPECT_FALSE(player.keyPress(KeyEvent('y', 0, KeyMotion::kPress), nullptr));
  EXPECT_EQ(s.fields.texts[s.field()], "x");
}

// A change handler name that names a frame runs that frame's actions
// instead of a function.
TEST(TextFocus, AChangeHandlerThatNamesAFrameRunsItsActions) {
  FieldStage s(true);
  Player& player = *s.p.player;
  (void)tabThrough(player, 2);
  ASSERT_EQ(player.focusedText(), s.field());
  s.fields.texts[s.field()] = "ab";
  EXPECT_TRUE(player.keyPress(special(SpecialKey::kBackspace), nullptr));
  EXPECT_EQ(s.p.rootVariable("entry"), "a");
  EXPECT_EQ(s.p.rootVariable("events"), "r");
}

// Tab from a focused field goes on from the field; the key the field is
// given before it never arrives.
TEST(TextFocus, TabFromAFocusedFieldMovesOnInsteadOfTyping) {
  FieldStage s;
  Player& player = *s.p.player;
  (void)tabThrough(player, 2);
  s.fields.keysSeen = 0;
  EXPECT_EQ(tabThrough(player, 1), std::vector<int32_t>{1});
  EXPECT_EQ(player.focusedText(), nullptr);
  EXPECT_EQ(s.fields.keysSeen, 0);
}

}  // namespace
