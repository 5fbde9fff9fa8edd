// Buttons driven by pointer messages: every transition of the tracking
// machine runs its condition actions (seen in a variable), the host gets
// the cursor and capture that go with it, and the tick's refresh finds a
// button that came to lie under a still pointer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "movie/display/DisplayList.h"
#include "movie/display/StageView.h"
#include "player/tests/PointerTestSupport.h"
#include "player/tests/StageRenderSupport.h"
#include "runtime/text/ReservedNames.h"
#include "winplatform/os/Clock.h"

using namespace pointer;

namespace {

constexpr uint16_t kButton = 20;
constexpr uint16_t kMenuButton = 21;

// The pointer movie with a button at pixels 200..220 on both axes (depth
// 3) and a menu button at 300..320 across, 200..220 down (depth 4).
ByteVector buttonMovie(int version) {
  return pointerMovie(version, [](MovieBuilder& builder) {
    defineSquareShape(builder, kOverShape, 0xFF00CC00);
    defineSquareShape(builder, kDownShape, 0xFFCC0000);
    defineButton(builder, kButton, false);
    defineButton(builder, kMenuButton, true);
    Placement button = Placement::of(kButton, 3, "button");
    button.matrix = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 4000, 4000);
    builder.placeObject2(button);
    Placement menu = Placement::of(kMenuButton, 4, "menu");
    menu.matrix = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 6000, 4000);
    builder.placeObject2(menu);
  });
}

// The transition digits among the noted events.
std::string transitions(const std::string& events) {
  std::string out;
  for (char c : events) {
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

enum class Message : uint8_t { kMove, kDown, kUp };

struct Step {
  Message message;
  IntPoint point;
  const char* transitions;
  const char* host;   // the host operations the message led to
  uint32_t state;     // the stage's tracking state afterwards
  const char* shown;  // the records the normal button shows in the frame
};

constexpr IntPoint kOnButton{210, 210};
constexpr IntPoint kOffButton{250, 250};
constexpr IntPoint kOnMenu{310, 210};
constexpr IntPoint kOnNothing{400, 300};

constexpr uint32_t kIdle = StageView::kButtonIdle;
constexpr uint32_t kOver = StageView::kButtonOver;
constexpr uint32_t kDown = StageView::kButtonDown;
constexpr uint32_t kOutside = StageView::kButtonPressedOutside;

// Over a button the hand shows and a press holds the capture; every
// transition asks for a redraw.
const Step kSteps[] = {
    {Message::kMove, kOnButton, "0", "redraw cursor 2 release", kOver, "over"},
    {Message::kMove, kOnButton, "", "", kOver, "over"},
    {Message::kDown, kOnButton, "2", "redraw cursor 2 capture", kDown, "down"},
    {Message::kMove, kOffButton, "4", "redraw cursor 2 capture", kOutside, "over"},
    {Message::kMove, kOnButton, "5", "redraw cursor 2 capture", kDown, "down"},
    {Message::kUp, kOnButton, "3", "redraw cursor 2 release release", kOver, "over"},
    {Message::kMove, kOffButton, "1", "redraw cursor 1 release", kIdle, "up"},
    // Pressed on the button, released outside it.
    {Message::kMove, kOnButton, "0", "redraw cursor 2 release", kOver, "over"},
    {Message::kDown, kOnButton, "2", "redraw cursor 2 capture", kDown, "down"},
    {Message::kMove, kOffButton, "4", "redraw cursor 2 capture", kOutside, "over"},
    {Message::kUp, kOffButton, "6", "redraw cursor 1 release release", kIdle, "up"},
    // Pressed outside any button: a normal button ignores the pointer, a
    // menu button takes it while the button is held.
    {Message::kDown, kOnNothing, "", "release", kIdle, "up"},
    {Message::kMove, kOnButton, "", "", kIdle, "up"},
    {Message::kMove, kOnMenu, "7", "redraw cursor 2 capture", kDown, "up"},
    {Message::kMove, kOnNothing, "8", "redraw cursor 1 release", kIdle, "up"},
    {Message::kUp, kOnNothing, "", "release", kIdle, "up"},
    // One move from one button onto another leaves the first and enters
    // the second.
    {Message::kMove, kOnButton, "0", "redraw cursor 2 release", kOver, "over"},
    {Message::kMove, kOnMenu, "10", "redraw cursor 2 release", kOver, "up"},
    {Message::kMove, kOnNothing, "1", "redraw cursor 1 release", kIdle, "up"},
};

// Which of the button's squares the frame shows at the pixel: up is
// 0x3366CC (red first), over green, down blue.
std::string shownAt(PointerScene& s, IntPoint point) {
  if (!s.player->prepareDisplayBuffer(Player::BufferRedraw::kYes)) return "(no frame)";
  PixelBuffer* buffer = s.player->displayBuffer();
  if (buffer == nullptr || !buffer->lockBits()) return "(no frame)";
  const uint8_t* bgr = stage_render::enginePixel(*buffer, point.x, point.y);
  const std::string shown = bgr[2] == 0xCC && bgr[1] == 0x66 ? "up"
                            : bgr[1] == 0xCC                  ? "over"
                            : bgr[0] == 0xCC                  ? "down"
                                                              : "?";
  buffer->unlockBits();
  return shown;
}

TEST(PlayerMouseButtons, PointerMessagesTakeAButtonThroughEveryTransition) {
  for (int version : {5, 6, 8}) {
    SCOPED_TRACE(version);
    PointerScene s(buttonMovie(version));
    StageView* view = s.player->stage();
    for (size_t i = 0; i < std::size(kSteps); ++i) {
      const Step& step = kSteps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      switch (step.message) {
        case Message::kMove: s.player->mouseMove(step.point.x, step.point.y, false); break;
        case Message::kDown: s.player->mouseDown(step.point.x, step.point.y); break;
        case Message::kUp: s.player->mouseUp(step.point.x, step.point.y); break;
      }
      EXPECT_EQ(transitions(s.events()), step.transitions);
      EXPECT_EQ(s.player->take(), step.host);
      EXPECT_EQ(view->buttonTrackingState(), step.state);
      EXPECT_EQ(shownAt(s, kOnButton), step.shown);
    }
  }
}

// The pointer leaving the window leaves the button it was over; a capture
// lost inside the window leaves the button as it is.
TEST(PlayerMouseButtons, LosingTheCaptureOutsideTheWindowLeavesTheButton) {
  struct Row {
    bool leftWindow;
    const char* transitions;
    const char* host;
    uint32_t state;
  };
  for (const Row& row : {Row{true, "1", "redraw cursor 1", kIdle}, Row{false, "", "cursor 2", kOver}}) {
    SCOPED_TRACE(row.leftWindow ? "left the window" : "inside");
    PointerScene s(buttonMovie(8));
    s.player->mouseMove(kOnButton.x, kOnButton.y, false);
    (void)s.events();
    (void)s.player->take();
    s.player->mouseCaptureLost(row.leftWindow);
    EXPECT_EQ(transitions(s.events()), row.transitions);
    EXPECT_EQ(s.player->take(), row.host);
    EXPECT_EQ(s.player->stage()->buttonTrackingState(), row.state);
  }
}

// A hand-cursor member that is false keeps the arrow over the button.
TEST(PlayerMouseButtons, AButtonWhoseHandCursorIsOffShowsTheArrow) {
  PointerScene s(buttonMovie(8));
  ScriptObject* face = nullptr;
  for (DisplayNode* n = s.root->displayNode()->firstChild.get(); n != nullptr; n = n->nextSibling.get()) {
    if (n->depth == 3 && n->ownTimeline() != nullptr) face = n->ownTimeline()->scriptObject();
  }
  ASSERT_NE(face, nullptr);
  ScriptValue no;
  no.setBoolean(false);
  ASSERT_TRUE(face->putByCString(ReservedNames::kHandCursorName, no, 0));
  s.player->mouseMove(kOnButton.x, kOnButton.y, false);
  EXPECT_EQ(s.player->take(), "redraw cursor 1 release");
  s.player->mouseMove(kOnMenu.x, kOnMenu.y, false);
  EXPECT_EQ(s.player->take(), "redraw cursor 2 release");
}

// Milliseconds that move when the test says so, installed for its life.
class SteppedClock final : public ClockSource {
 public:
  SteppedClock() { setClockSource(this); }
  ~SteppedClock() override { setClockSource(nullptr); }
  SteppedClock(const SteppedClock&) = delete;
  SteppedClock& operator=(const SteppedClock&) = delete;
  uint64_t monotonicNanoseconds() override { return m_ms * 1'000'000u; }
  int64_t systemFileTime() override { return kUnixEpochFileTime; }
  void advance(uint64_t ms) { m_ms += ms; }

 private:
  uint64_t m_ms = 5'000'000;
};

// The tick refreshes the pointer's dispatch: a button that moved under a
// pointer that stayed is entered, and one that moved away is left, with no
// pointer message.
TEST(PlayerMouseButtons, TheTickFindsAButtonThatMovedUnderAStillPointer) {
  SteppedClock clock;
  PointerScene s(buttonMovie(8));
  DisplayNode* button = nullptr;
  for (DisplayNode* n = s.root->displayNode()->firstChild.get(); n != nullptr; n = n->nextSibling.get()) {
    if (n->depth == 3) button = n;
  }
  ASSERT_NE(button, nullptr);
  s.player->mouseMove(100, 100, false);
  (void)s.events();
  (void)s.player->take();
  struct Move {
    int32_t x, y;  // the button's new place, twips
    const char* transitions;
    const char* host;
  };
  const Move moves[] = {
      {1800, 1800, "0", "cursor 2 release redraw"},  // now under the pointer at 90..110
      {4000, 4000, "1", "cursor 1 release redraw"},
  };
  for (const Move& move : moves) {
    SCOPED_TRACE(std::to_string(move.x));
    button->matrix.tx = move.x;
    button->matrix.ty = move.y;
    button->invalidate();
    clock.advance(1000);
    s.player->tick();
    EXPECT_EQ(transitions(s.events()), move.transitions);
    EXPECT_EQ(s.player->take(), move.host);
  }
}

}  // namespace
