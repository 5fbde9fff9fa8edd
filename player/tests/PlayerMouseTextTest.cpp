// The pointer over text fields, through a stand-in for the text layer: a
// press focuses a field and places its caret, a press elsewhere takes the
// focus away, a selecting field gets the moves and the release, the
// cursor follows what lies under the pointer, and the wheel scrolls a
// field that scrolls by wheel.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/display/TextFieldInput.h"
#include "player/tests/PointerTestSupport.h"

using namespace pointer;

namespace {

constexpr uint16_t kFieldA = 30;
constexpr uint16_t kFieldB = 31;
// Each field is 100 x 20 pixels: A at 50..150 across, B at 300..400, both
// 300..320 down.
constexpr IntPoint kOnA{100, 310};
constexpr IntPoint kOnB{350, 310};
constexpr IntPoint kOnNothing{450, 100};

void defineField(MovieBuilder& builder, uint16_t id) {
  RecordWriter body;
  body.u16(id);
  body.rect({0, 2000, 0, 400});
  body.u16(0);  // no font, text, colour or layout
  body.string("");
  constexpr int32_t kDefineEditTextTag = 37;
  builder.tag(kDefineEditTextTag, body);
}

ByteVector fieldMovie(int version) {
  return pointerMovie(version, [](MovieBuilder& builder) {
    defineField(builder, kFieldA);
    defineField(builder, kFieldB);
    Placement a = Placement::of(kFieldA, 5, "a");
    a.matrix = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 1000, 6000);
    builder.placeObject2(a);
    Placement b = Placement::of(kFieldB, 6, "b");
    b.matrix = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 6000, 6000);
    builder.placeObject2(b);
  });
}

// The text layer as input sees it, for the two fields of the movie: what
// each field answers is set by the test; what reaches them is written down.
class TestTextFields final : public TextFieldInput {
 public:
  struct Field {
    std::string name;
    uint32_t flags = 0;
    bool link = false;
    bool wheel = false;
    bool selecting = false;
    DisplayNode* inlineObject = nullptr;
  };
  std::map<const DisplayNode*, Field> fields;

  bool hasField(const DisplayNode& node) const override { return fields.count(&node) != 0; }
  uint32_t fieldFlags(const DisplayNode& node) const override { return field(node) ? field(node)->flags : 0; }
  IntRect fieldBounds(const DisplayNode& node) const override {
    return field(node) != nullptr && node.definition != nullptr ? node.definition->bounds : IntRect();
  }
  // A field's link is a word in its middle. The hit test asks in window
  // pixels, the pointer dispatch in the field's twips: the two rectangles
  // name the same word for field a and lie apart from everything else.
  bool linkAt(const DisplayNode& node, const IntPoint& point) const override {
    if (field(node) == nullptr || !field(node)->link) return false;
    return IntRect::containsPoint(IntRect{800, 1200, 100, 300}, point) ||
           IntRect::containsPoint(IntRect{90, 110, 305, 315}, point);
  }
  DisplayNode* inlineObjectAt(const DisplayNode& node, const IntPoint&) const override {
    return field(node) ? field(node)->inlineObject : nullptr;
  }
  bool hasInlineObjects(const DisplayNode& node) const override { return field(node) && field(node)->inlineObject; }
  // A press starts a selection, a release ends it.
  void handlePointer(DisplayNode& node, const IntPoint&, TextPointerCode code) override {
    note("pointer " + name(node) + " " + std::to_string(static_cast<int32_t>(code)));
    auto found = fields.find(&node);
    if (found == fields.end()) return;
    if (code == TextPointerCode::kButtonDown) found->second.selecting = true;
    if (code == TextPointerCode::kButtonUp) found->second.selecting = false;
  }
  bool isSelecting(const DisplayNode& node) const override { return field(node) && field(node)->selecting; }
  void selectRange(DisplayNode& node, int32_t start, int32_t end) override {
    note("select " + name(node) + " " + std::to_string(start) + ".." + std::to_string(end));
  }
  bool scrollsByWheel(const DisplayNode& node) const override { return field(node) && field(node)->wheel; }
  void pushPendingChange(DisplayNode& node) override { note("push " + name(node)); }
  void scrollLines(DisplayNode& node, int32_t lines) override {
    note("scroll " + name(node) + " " + std::to_string(lines));
  }

  std::string take() {
    std::string out = m_log;
    m_log.clear();
    return out;
  }

 private:
  const Field* field(const DisplayNode& node) const {
    auto found = fields.find(&node);
    return found != fields.end() ? &found->second : nullptr;
  }
  std::string name(const DisplayNode& node) const { return field(node) ? field(node)->name : "?"; }
  void note(const std::string& what) { m_log += (m_log.empty() ? "" : " ") + what; }
  std::string m_log;
};

struct FieldScene {
  PointerScene s;
  TestTextFields text;
  DisplayNode* a = nullptr;
  DisplayNode* b = nullptr;

  explicit FieldScene(int version) : s(fieldMovie(version)) {
    for (DisplayNode* n = s.root->displayNode()->firstChild.get(); n != nullptr; n = n->nextSibling.get()) {
      if (n->depth == 5) a = n;
      if (n->depth == 6) b = n;
    }
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    text.fields[a].name = "a";
    text.fields[b].name = "b";
    s.player->setTextFieldInput(&text);
  }
  ~FieldScene() { s.player->setTextFieldInput(nullptr); }
  TestTextFields::Field& field(DisplayNode* node) { return text.fields[node]; }
};

// A press on a field captures the pointer, focuses the field and gives it
// the press; a press on another takes the old one's selection away; a
// press on nothing takes the focus away.
TEST(PlayerMouseText, APressFocusesAFieldAndAPressElsewhereTakesTheFocusAway) {
  FieldScene f(8);
  Player& player = *f.s.player;
  struct Step {
    bool press;
    IntPoint point;
    const char* text;
    const char* host;
    const char* focused;
  };
  const Step steps[] = {
      {true, kOnA, "pointer a 1", "capture", "a"},
      {false, kOnA, "pointer a 0", "release", "a"},
      {true, kOnB, "select a 0..0 pointer b 1", "capture", "b"},
      {false, kOnB, "pointer b 0", "release", "b"},
      {true, kOnNothing, "select b 0..0", "release", "(none)"},
      {false, kOnNothing, "", "release", "(none)"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.press ? "press " : "release ") + std::to_string(step.point.x));
    step.press ? player.mouseDown(step.point.x, step.point.y) : player.mouseUp(step.point.x, step.point.y);
    EXPECT_EQ(f.text.take(), step.text);
    EXPECT_EQ(f.s.player->take(), step.host);
    const DisplayNode* focused = player.focusedText();
    EXPECT_EQ(focused == f.a ? "a" : focused == f.b ? "b" : focused == nullptr ? "(none)" : "?", std::string(step.focused));
  }
}

// While the focused field selects, the moves and the release are its own.
TEST(PlayerMouseText, ASelectingFieldTakesTheMovesAndTheRelease) {
  FieldScene f(8);
  Player& player = *f.s.player;
  player.mouseDown(kOnA.x, kOnA.y);
  (void)f.text.take();
  player.mouseMove(kOnNothing.x, kOnNothing.y, false);
  EXPECT_EQ(f.text.take(), "pointer a 2");
  player.mouseUp(kOnNothing.x, kOnNothing.y);
  EXPECT_EQ(f.text.take(), "pointer a 0");
  EXPECT_EQ(player.focusedText(), f.a);
}

// Over a field the cursor shows what lies under the pointer.
TEST(PlayerMouseText, TheCursorOverAFieldFollowsItsText) {
  struct Row {
    const char* what;
    uint32_t flags;
    bool link;
    bool inlineObject;
    int32_t textPointer;
    int32_t cursor;
  };
  const Row rows[] = {
      {"selectable text", 0, false, false, 2, Player::kCursorText},
      {"a link", 0, true, false, 1, Player::kCursorHand},
      {"a link of a field that cannot be selected", TextFieldFlag::kNotSelectable, true, false, 1,
       Player::kCursorHand},
      {"text that cannot be selected", TextFieldFlag::kNotSelectable, false, false, 0, Player::kCursorArrow},
      {"an inline object", 0, false, true, 0, Player::kCursorArrow},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FieldScene f(8);
    TestTextFields::Field& field = f.field(f.a);
    field.flags = row.flags;
    field.link = row.link;
    field.inlineObject = row.inlineObject ? f.b : nullptr;
    f.s.player->mouseMove(kOnA.x, kOnA.y, false);
    EXPECT_EQ(f.s.player->stage()->textPointer(), row.textPointer);
    EXPECT_EQ(f.s.player->cursorKind(), row.cursor);
    f.s.player->mouseMove(kOnNothing.x, kOnNothing.y, false);
    EXPECT_EQ(f.s.player->stage()->textPointer(), 0);
  }
}

// The wheel scrolls a field that scrolls by wheel by the negated delta,
// after its pending change; the listeners hear of it from version 6.
TEST(PlayerMouseText, TheWheelScrollsAFieldThatScrollsByWheel) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Row {
    int version;
    bool wheel;
    int32_t delta;
    const char* text;
    const char* events;
    bool handled;
  };
  const Row rows[] = {
      {8, true, 3, "push a scroll a -3", "W", true},
      {8, true, -2, "push a scroll a 2", "W", true},
      {8, false, 3, "", "W", false},
      {5, true, 3, "push a scroll a -3", "", true},
      {5, false, 3, "", "", false},
      {8, true, kMin, "push a scroll a 2147483647", "W", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.version) + " " + std::to_string(row.delta) + (row.wheel ? " scrolls" : ""));
    FieldScene f(row.version);
    f.field(f.a).wheel = row.wheel;
    EXPECT_EQ(f.s.player->mouseWheel(row.delta, kOnA.x, kOnA.y), row.handled);
    EXPECT_EQ(f.text.take(), row.text);
    EXPECT_EQ(f.s.events(), row.events);
  }
}

}  // namespace
