// Mouse input: the press, release, move, wheel and lost-capture messages
// raise their clip events and listener calls, pan a zoomed view inside the
// frame, move a dragged clip and choose the cursor; input before the
// movie started, while blocked or at absurd points does nothing harmful.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "movie/display/DisplayList.h"
#include "movie/display/StageView.h"
#include "player/tests/PointerTestSupport.h"

using namespace pointer;

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(PlayerMouse, AMoveToTheSamePointIsIgnoredUnlessForced) {
  struct Row {
    int version;
    const char* moveEvents;  // a clip event, then from version 6 the listener
  };
  for (const Row& row : {Row{5, "m"}, Row{6, "mM"}, Row{8, "mM"}}) {
    SCOPED_TRACE(row.version);
    PointerScene s(pointerMovie(row.version));
    s.player->mouseMove(10, 10, false);
    EXPECT_EQ(s.events(), row.moveEvents);
    s.player->mouseMove(10, 10, false);
    EXPECT_EQ(s.events(), "");
    s.player->mouseMove(10, 10, true);
    EXPECT_EQ(s.events(), row.moveEvents);
    s.player->mouseMove(11, 10, false);
    EXPECT_EQ(s.events(), row.moveEvents);
    EXPECT_EQ(s.player->mousePoint(), (IntPoint{11, 10}));
  }
}

// A press and a release raise their clip events and listener calls; the
// host context's mouse-down flag, shared by every player, holds from one
// to the other; over nothing in an unzoomed view the capture is let go.
TEST(PlayerMouse, PressAndReleaseRaiseTheirEventsAndHoldTheSharedFlag) {
  PointerScene s(pointerMovie(8));
  HostContext& host = s.player->host();
  s.player->mouseDown(400, 300);
  EXPECT_EQ(s.events(), "dD");
  EXPECT_TRUE(host.mouseButtonDown());
  EXPECT_TRUE(s.player->buttonDown());
  EXPECT_EQ(s.player->mouseButtons(), 1);
  EXPECT_EQ(s.player->take(), "release");
  s.player->mouseUp(400, 300);
  EXPECT_EQ(s.events(), "uU");
  EXPECT_FALSE(host.mouseButtonDown());
  EXPECT_FALSE(s.player->buttonDown());
  EXPECT_EQ(s.player->mouseButtons(), 0);
  EXPECT_EQ(s.player->take(), "release");
}

// While the privacy panel shows, the pointer reaches neither the clips
// nor the listeners of code that is not privileged.
TEST(PlayerMouse, WhileThePrivacyPanelShowsOrdinaryCodeHearsNothing) {
  PointerScene s(pointerMovie(8));
  s.player->setPrivacyPanelShown(true);
  s.player->mouseMove(40, 40, false);
  s.player->mouseDown(40, 40);
  s.player->mouseUp(40, 40);
  EXPECT_FALSE(s.player->mouseWheel(1, 40, 40));
  EXPECT_EQ(s.events(), "");
  s.player->setPrivacyPanelShown(false);
  s.player->mouseMove(41, 40, false);
  EXPECT_EQ(s.events(), "mM");
}

// Outside the client rectangle a move raises the clip event only from
// version 6 and with the button held; a version 5 movie forgets the
// buttons for a point off the stage.
TEST(PlayerMouse, MovesOutsideTheWindowFollowTheVersionRules) {
  struct Row {
    int version;
    bool pressed;
    IntPoint point;
    const char* clipEvents;
    int32_t buttons;
  };
  const Row rows[] = {
      {5, false, {-50, 20}, "", -1}, {5, true, {-50, 20}, "", -1},   {5, false, {600, 450}, "", -1},
      {5, false, {20, 20}, "m", 0},  {6, false, {-50, 20}, "", 0},   {6, true, {-50, 20}, "m", 1},
      {8, true, {900, 900}, "m", 1}, {8, false, {900, 900}, "", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.version) + (row.pressed ? " pressed " : " ") + std::to_string(row.point.x) +
                 "," + std::to_string(row.point.y));
    PointerScene s(pointerMovie(row.version));
    if (row.pressed) s.player->mouseDown(30, 30);
    (void)s.events();
    s.player->mouseMove(row.point.x, row.point.y, false);
    std::string clipEvents;
    for (char c : s.events()) {
      if (c == 'm') clipEvents += c;
    }
    EXPECT_EQ(clipEvents, row.clipEvents);
    EXPECT_EQ(s.player->mouseButtons(), row.buttons);
  }
}

// Before the movie started, and while a print job blocks input, the
// messages do nothing: no event, no host operation, no pointer state.
TEST(PlayerMouse, InputBeforeTheStartOrWhileBlockedDoesNothing) {
  for (bool started : {false, true}) {
    SCOPED_TRACE(started ? "blocked" : "not started");
    PointerScene s(pointerMovie(8), started);
    if (started) s.player->setInputBlocked(true);
    const int32_t buttons = s.player->mouseButtons();
    for (IntPoint p : {IntPoint{100, 100}, IntPoint{kMin, kMax}, IntPoint{-1, -1}}) {
      s.player->mouseDown(p.x, p.y);
      s.player->mouseMove(p.x, p.y, true);
      s.player->mouseUp(p.x, p.y);
      EXPECT_FALSE(s.player->mouseWheel(kMin, p.x, p.y));
      EXPECT_FALSE(s.player->mouseWheel(3, p.x, p.y));
    }
    EXPECT_EQ(s.events(), "");
    EXPECT_EQ(s.player->take(), "");
    EXPECT_EQ(s.player->mouseButtons(), buttons);
    EXPECT_FALSE(s.player->panning());
    EXPECT_FALSE(s.player->host().mouseButtonDown());
  }
}

// Points far outside the stage, at the ends of the integer range, in a
// plain and a zoomed view, a dragged clip with them: nothing breaks, a
// zoomed view stays inside the frame.
TEST(PlayerMouse, PointsFarOutsideTheStageDoNoHarm) {
  const IntPoint points[] = {{kMin, kMin}, {kMax, kMax}, {kMax, kMin}, {kMin, kMax},
                             {1 << 30, -(1 << 30)}, {0, 0}, {-100000, 300}};
  for (int version : {5, 8}) {
    for (bool zoomed : {false, true}) {
      SCOPED_TRACE(std::to_string(version) + (zoomed ? " zoomed" : ""));
      PointerScene s(pointerMovie(version));
      if (zoomed) s.player->setZoomRect(5500, 4000, 2750, 2000);
      s.player->beginNodeDrag(s.root->displayNode()->firstChild->nextSibling->ownTimeline(), 0, 0, 0, 0, 0, 0);
      for (IntPoint press : points) {
        s.player->mouseDown(press.x, press.y);
        for (IntPoint move : points) s.player->mouseMove(move.x, move.y, false);
        (void)s.player->mouseWheel(kMin, press.x, press.y);
        (void)s.player->mouseWheel(kMax, press.x, press.y);
        s.player->mouseUp(press.x, press.y);
      }
      s.player->mouseCaptureLost(true);
      s.player->endNodeDrag();
      if (zoomed) {
        const IntRect frame = s.root->frameRect();
        const IntRect shown = s.player->viewRect();
        EXPECT_FALSE(shown.isEmpty());
        EXPECT_TRUE(IntRect::containsRect(IntRect{frame.xmin - 20, frame.xmax + 20, frame.ymin - 20, frame.ymax + 20},
                                          shown));
      }
    }
  }
}

// A press over nothing in a zoomed view starts a pan: the view follows
// the pointer until the frame's edge and goes no further; the release
// ends it. The cursor over nothing in a zoomed view is the pan cursor.
TEST(PlayerMouse, PanningFollowsThePointerAndStopsAtTheFrame) {
  PointerScene s(pointerMovie(8));
  // The top left quarter of the frame, at two window pixels a movie pixel.
  s.player->setZoomRect(5500, 4000, 2750, 2000);
  ASSERT_EQ(s.player->viewRect(), (IntRect{0, 5500, 0, 4000}));
  (void)s.player->take();
  EXPECT_EQ(s.player->cursorKind(), Player::kCursorPan);
  s.player->mouseDown(400, 300);
  EXPECT_TRUE(s.player->panning());
  EXPECT_EQ(s.player->take(), "capture");
  EXPECT_EQ(s.events(), "dD");
  struct Step {
    IntPoint pointer;
    IntRect shown;
  };
  const Step steps[] = {
      {{350, 300}, {500, 6000, 0, 4000}},       // 50 pixels left: the view moves 500 twips right
      {{350, 320}, {500, 6000, 0, 4000}},       // nothing above the frame's top to show
      {{-2000, -2000}, {5500, 11000, 4000, 8000}},  // far beyond: the view stops at the corner
      {{-4000, -4000}, {5500, 11000, 4000, 8000}},
      {{-3900, -3950}, {4500, 10000, 3500, 7500}},  // coming back moves it at once
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.pointer.x) + "," + std::to_string(step.pointer.y));
    s.player->mouseMove(step.pointer.x, step.pointer.y, false);
    const IntRect shown = s.player->viewRect();
    EXPECT_NEAR(shown.xmin, step.shown.xmin, 20);
    EXPECT_NEAR(shown.xmax, step.shown.xmax, 20);
    EXPECT_NEAR(shown.ymin, step.shown.ymin, 20);
    EXPECT_NEAR(shown.ymax, step.shown.ymax, 20);
    EXPECT_EQ(s.player->take(), "redraw");
  }
  // Every move of the pan is still a move for the clips and listeners.
  EXPECT_EQ(s.events(), "mMmMmMmMmM");
  s.player->mouseUp(100, 100);
  EXPECT_FALSE(s.player->panning());
  EXPECT_EQ(s.player->take(), "release");
  EXPECT_EQ(s.events(), "uU");
  // The next move is an ordinary one: the view stays.
  const IntRect before = s.player->viewRect();
  s.player->mouseMove(0, 0, false);
  EXPECT_EQ(s.player->viewRect(), before);
}

TEST(PlayerMouse, LosingTheCaptureEndsAPanAndResetsTheButtons) {
  struct Row {
    bool leftWindow;
    int32_t buttons;
  };
  for (const Row& row : {Row{true, -1}, Row{false, 0}}) {
    SCOPED_TRACE(row.leftWindow ? "left the window" : "still inside");
    PointerScene s(pointerMovie(8));
    s.player->setZoomRect(5500, 4000, 2750, 2000);
    s.player->mouseDown(400, 300);
    ASSERT_TRUE(s.player->panning());
    (void)s.player->take();
    s.player->mouseCaptureLost(row.leftWindow);
    EXPECT_FALSE(s.player->panning());
    EXPECT_EQ(s.player->mouseButtons(), row.buttons);
    EXPECT_EQ(s.player->take(), "cursor 3");
  }
}

// Hiding the cursor gives the host kind 0 (but not while the privacy panel
// shows); the answer is the visibility before.
TEST(PlayerMouse, HidingTheCursorTellsTheHostAndAnswersThePreviousVisibility) {
  PointerScene s(pointerMovie(8));
  EXPECT_TRUE(s.player->setCursorVisible(false));
  EXPECT_EQ(s.player->take(), "cursor 0");
  EXPECT_FALSE(s.player->setCursorVisible(false));
  EXPECT_EQ(s.player->take(), "cursor 0");
  s.player->setPrivacyPanelShown(true);
  EXPECT_EQ(s.player->cursorKind(), Player::kCursorArrow);
  s.player->setPrivacyPanelShown(false);
  EXPECT_EQ(s.player->cursorKind(), Player::kCursorHidden);
  EXPECT_FALSE(s.player->setCursorVisible(true));
  EXPECT_EQ(s.player->take(), "cursor 1");
  EXPECT_TRUE(s.player->setCursorVisible(true));
}

// The wheel reaches the listeners from version 6 with the delta and the
// clip under the pointer; the listener's answer is the wheel's.
TEST(PlayerMouse, TheWheelTellsTheListenersFromVersion6) {
  struct Row {
    int version;
    IntPoint point;
    bool answer;
    const char* events;
    const char* clip;
  };
  const Row rows[] = {
      {5, {110, 110}, true, "", "(none)"},
      {6, {110, 110}, false, "W", "_layer0.square"},
      {8, {110, 110}, true, "W", "_layer0.square"},
      {8, {400, 300}, false, "W", "undefined"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.version) + " at " + std::to_string(row.point.x));
    PointerScene s(pointerMovie(row.version));
    ASSERT_TRUE(s.root->scriptObject()->putStringByCString("wheelAnswer", row.answer ? "yes" : ""));
    EXPECT_EQ(s.player->mouseWheel(-3, row.point.x, row.point.y), row.version >= 6 && row.answer);
    EXPECT_EQ(s.events(), row.events);
    if (row.version >= 6) EXPECT_EQ(s.variable("wheelDelta"), "-3");
    EXPECT_EQ(s.variable("wheelClip"), row.clip);
  }
}

// A dragged clip follows the pointer's moves inside the window only, and
// the release moves it to where the button went up.
TEST(PlayerMouse, ADraggedClipFollowsThePointerInsideTheWindow) {
  PointerScene s(pointerMovie(8));
  DisplayNode* square = s.root->displayNode()->firstChild->nextSibling.get();
  ASSERT_EQ(square->depth, 2);
  s.player->mouseMove(100, 100, false);
  s.player->beginNodeDrag(square->ownTimeline(), 0, 0, 0, 0, 0, 0);
  struct Step {
    bool release;
    IntPoint pointer;
    IntPoint position;
  };
  const Step steps[] = {
      {false, {150, 120}, {3000, 2400}},
      {false, {600, 120}, {3000, 2400}},  // outside the window: the clip stays
      {false, {160, 130}, {3200, 2600}},
      {true, {170, 130}, {3400, 2600}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.pointer.x) + "," + std::to_string(step.pointer.y));
    if (step.release) {
      s.player->mouseUp(step.pointer.x, step.pointer.y);
    } else {
      s.player->mouseMove(step.pointer.x, step.pointer.y, false);
    }
    EXPECT_NEAR(square->matrix.tx, step.position.x, 2);
    EXPECT_NEAR(square->matrix.ty, step.position.y, 2);
  }
}

}  // namespace
