// Tests of the SDL backend on SDL's display-less video driver: SDL events
// as backend events, key state, waking a wait, and presentation into a
// window's surface.
#include "winplatform/os/sdl/SdlBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "winplatform/os/KeyboardState.h"

namespace {

// Hand-built SDL events go straight into the backend's translateEvent, and the backend events that
// come out are compared field by field; the wake and presentation tests go through SDL's real
// queue and a real window surface instead. The fixture starts a backend and makes one window for
// each test, and its helpers stamp that window's id on the events they build. The backend keeps
// held keys, toggles, the window's placement and a drop in progress between calls, so the order of
// events within a test matters, while nothing carries over to the next test's fixture.
class SdlBackendTest : public ::testing::Test {
 protected:
  // SDL reads the driver name when its video subsystem comes up, so the variable has to be set
  // before the backend starts. A failed ASSERT here makes GoogleTest skip the test body, so the
  // tests can rely on a started backend and a nonzero window id.
  void SetUp() override {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    ASSERT_TRUE(m_backend.start(&error)) << error;
    NativeWindowSpec spec;
    spec.outer = kOuter;
    spec.title = "test";
    m_window = m_backend.createNativeWindow(spec);
    ASSERT_NE(m_window, 0u);
  }

  // Each call collects into a new vector, so its size is exactly what this one event produced.
  // Only the backend's own state lasts from one call to the next.
  std::vector<BackendEvent> translate(const SDL_Event& event) {
    std::vector<BackendEvent> out;
    m_backend.translateEvent(event, out);
    return out;
  }

  // The zeroed event leaves `which` at 0, an ordinary mouse; the touch case has to set it
  // afterwards. x and y are relative to the window, as SDL reports them, and the backend adds the
  // window's placement.
  SDL_Event mouseButton(uint32_t type, uint8_t button, uint8_t clicks, int32_t x, int32_t y) const {
    SDL_Event event;
    SDL_zero(event);
    event.type = type;
    event.button.windowID = windowId();
    event.button.button = button;
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    return event;
  }

  // The modifier state stays zero, so Num Lock counts as off and no modifier is reported even
  // while a test holds Shift or Control; the backend has to learn of held keys from the key events
  // themselves.
  SDL_Event key(uint32_t type, SDL_Keycode symbol, SDL_Scancode position, bool repeat = false) const {
    SDL_Event event;
    SDL_zero(event);
    event.type = type;
    event.key.windowID = windowId();
    event.key.keysym.sym = symbol;
    event.key.keysym.scancode = position;
    event.key.repeat = repeat ? 1 : 0;
    return event;
  }

  // SDL gives data1 and data2 a meaning per event: width and height for the size events, x and y
  // for a move. The other events leave them at 0.
  SDL_Event windowEvent(uint8_t which, int32_t first = 0, int32_t second = 0) const {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = windowId();
    event.window.event = which;
    event.window.data1 = first;
    event.window.data2 = second;
    return event;
  }

  // An event made here can be translated only once, because its name is gone afterwards; each file
  // of a drop needs a new call. Begin and complete events pass null, as SDL does.
  SDL_Event drop(uint32_t type, const char* file) const {
    SDL_Event event;
    SDL_zero(event);
    event.type = type;
    event.drop.windowID = windowId();
    // The backend frees the name, as it does SDL's own.
    event.drop.file = file != nullptr ? SDL_strdup(file) : nullptr;
    return event;
  }

  // Window ids of this backend are SDL's own window ids in another type. The events depend on
  // that, and so does the presentation test, which looks the window up in SDL by this number.
  uint32_t windowId() const { return static_cast<uint32_t>(m_window); }

  // Left, top, right, bottom in screen points: the window lies at (100, 50) and is 420 - 100 = 320
  // wide and 290 - 50 = 240 high. Expected points below add (100, 50) to the event's position, and
  // the presentation test expects a surface of 320 by 240, so a change here must be followed
  // there.
  static constexpr WinRect kOuter{100, 50, 420, 290};
  SdlBackend m_backend;
  NativeWindowId m_window = 0;
};

TEST_F(SdlBackendTest, PointerEventsCarryLayerScreenPoints) {
  SDL_Event move;
  SDL_zero(move);
  move.type = SDL_MOUSEMOTION;
  move.motion.windowID = windowId();
  move.motion.x = 10;
  move.motion.y = 20;
  std::vector<BackendEvent> out = translate(move);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, BackendEventKind::kPointerMove);
  EXPECT_EQ(out[0].window, m_window);
  // The window's left and top are added to the event's point: 100 + 10 = 110 and 50 + 20 = 70.
  EXPECT_EQ(out[0].point.x, 110);
  EXPECT_EQ(out[0].point.y, 70);

  // The layer's placement holds even where a window manager put the
  // window elsewhere; after a move by the layer points follow it.
  m_backend.setNativeGeometry(m_window, WinRect{300, 200, 620, 440});
  // The same event again, now against the new placement: 300 + 10 = 310 and 200 + 20 = 220.
  out = translate(move);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].point.x, 310);
  EXPECT_EQ(out[0].point.y, 220);
}

TEST_F(SdlBackendTest, ButtonPressesAlternateBetweenPressAndDoubleClick) {
  struct Case {
    uint32_t type;
    uint8_t button;
    uint8_t clicks;
    BackendEventKind kind;
    PointerButton pointerButton;
    int32_t expectedClicks;
  };
  // SDL's click count goes on growing while the clicks stay close together, but a backend event
  // knows only 1 and 2. Odd counts become 1 and even ones 2, so the third click of a series (3) is
  // a plain press again and the fourth (4) a second double click.
  const Case cases[] = {
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, BackendEventKind::kButtonDown, PointerButton::kLeft, 1},
      {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, BackendEventKind::kButtonUp, PointerButton::kLeft, 1},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, BackendEventKind::kButtonDown, PointerButton::kLeft, 2},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 3, BackendEventKind::kButtonDown, PointerButton::kLeft, 1},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 4, BackendEventKind::kButtonDown, PointerButton::kLeft, 2},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, BackendEventKind::kButtonDown, PointerButton::kRight, 1},
      {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 1, BackendEventKind::kButtonUp, PointerButton::kMiddle, 1},
  };
  for (const Case& c : cases) {
    const std::vector<BackendEvent> out = translate(mouseButton(c.type, c.button, c.clicks, 5, 6));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, c.kind);
    EXPECT_EQ(out[0].button, c.pointerButton);
    EXPECT_EQ(out[0].clicks, c.expectedClicks) << int{c.clicks};
    EXPECT_EQ(out[0].point.x, 105);
    EXPECT_EQ(out[0].point.y, 56);
  }
  // Side buttons and touches turned into mouse events have no message.
  EXPECT_TRUE(translate(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 1, 5, 6)).empty());
  // A left press that would otherwise give an event; only the mouse id marks it as coming from a
  // touch.
  SDL_Event touch = mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 5, 6);
  touch.button.which = SDL_TOUCH_MOUSEID;
  EXPECT_TRUE(translate(touch).empty());
}

TEST_F(SdlBackendTest, WheelStepsAreMultiplesOf120) {
  struct Case {
    int32_t steps;
    uint32_t direction;
    int32_t delta;
  };
  // The delta is the step count times 120, so -2 steps give -240. A flipped wheel reports its
  // steps with the opposite sign, which the backend undoes: 1 flipped step gives -120.
  const Case cases[] = {
      {1, SDL_MOUSEWHEEL_NORMAL, 120},
      {-2, SDL_MOUSEWHEEL_NORMAL, -240},
      {1, SDL_MOUSEWHEEL_FLIPPED, -120},
  };
  for (const Case& c : cases) {
    SDL_Event wheel;
    SDL_zero(wheel);
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = windowId();
    wheel.wheel.y = c.steps;
    wheel.wheel.direction = c.direction;
    // A wheel event's own x and y are scroll amounts, so the pointer's place comes from mouseX and
    // mouseY: 100 + 30 = 130 and 50 + 40 = 90.
    wheel.wheel.mouseX = 30;
    wheel.wheel.mouseY = 40;
    const std::vector<BackendEvent> out = translate(wheel);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, BackendEventKind::kWheel);
    EXPECT_EQ(out[0].wheelDelta, c.delta);
    EXPECT_EQ(out[0].point.x, 130);
    EXPECT_EQ(out[0].point.y, 90);
  }
  // A sideways scroll moves nothing the window system knows.
  SDL_Event sideways;
  SDL_zero(sideways);
  sideways.type = SDL_MOUSEWHEEL;
  sideways.wheel.windowID = windowId();
  sideways.wheel.x = 1;
  EXPECT_TRUE(translate(sideways).empty());
}

TEST_F(SdlBackendTest, KeyEventsReportSidedKeysAndKeepTheirState) {
  std::vector<BackendEvent> out = translate(key(SDL_KEYDOWN, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, BackendEventKind::kKeyDown);
  EXPECT_EQ(out[0].virtualKey, kVkLeftShift);
  // One press of a sided key marks two entries, its own and the one shared by both sides; the
  // other side stays up. The release has to clear the shared entry as well.
  EXPECT_TRUE(m_backend.keyDown(kVkShift));
  EXPECT_TRUE(m_backend.keyDown(kVkLeftShift));
  EXPECT_FALSE(m_backend.keyDown(kVkRightShift));
  out = translate(key(SDL_KEYUP, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, BackendEventKind::kKeyUp);
  EXPECT_FALSE(m_backend.keyDown(kVkShift));

  // Each press toggles a key; the repeats of a held key do not.
  out = translate(key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].virtualKey, 'A');
  EXPECT_FALSE(out[0].repeat);
  EXPECT_TRUE(m_backend.keyDown('A'));
  // The toggle turns on with the first press, survives the repeat and the release, and turns off
  // with the second press. Counting the repeat as a press would leave it on at the end.
  EXPECT_TRUE(m_backend.keyToggled('A'));
  out = translate(key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, true));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].repeat);
  EXPECT_TRUE(m_backend.keyToggled('A'));
  (void)translate(key(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A));
  (void)translate(key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A));
  EXPECT_FALSE(m_backend.keyToggled('A'));
  // Losing the focus lets go of every key, keeping the toggles.
  (void)translate(key(SDL_KEYDOWN, SDLK_RCTRL, SDL_SCANCODE_RCTRL));
  EXPECT_TRUE(m_backend.keyDown(kVkControl));
  (void)translate(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
  // 'A' is still down from its second press, so this covers a plain key and a sided one together.
  // Their release events may go to another window, and without this reset they would stay held.
  EXPECT_FALSE(m_backend.keyDown(kVkControl));
  EXPECT_FALSE(m_backend.keyDown('A'));
  // The single press of the right Control key also toggled the shared Control entry, and losing
  // the focus did not undo that.
  EXPECT_TRUE(m_backend.keyToggled(kVkControl));
  // Keys without a virtual key make no event.
  EXPECT_TRUE(translate(key(SDL_KEYDOWN, SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN)).empty());
}

TEST_F(SdlBackendTest, TextAndCompositionCursorInUtf16Units) {
  SDL_Event text;
  SDL_zero(text);
  text.type = SDL_TEXTINPUT;
  text.text.windowID = windowId();
  SDL_strlcpy(text.text.text, "h\xC3\xA9", sizeof text.text.text);
  std::vector<BackendEvent> out = translate(text);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, BackendEventKind::kText);
  EXPECT_EQ(out[0].text, "h\xC3\xA9");

  // SDL counts the cursor in characters; a character beyond the basic
  // plane is two UTF-16 units.
  struct Case {
    const char* composition;
    int32_t start;
    int32_t cursor;
  };
  // Two characters of one unit each keep SDL's number. In the third case the cursor stands after
  // one four-byte character, which takes two units, so 1 becomes 2. A cursor past the end is cut
  // to the text's length: 5 in "ab" gives 2.
  const Case cases[] = {
      {"\xE3\x81\x8B\xE3\x81\xAA", 1, 1},
      {"\xE3\x81\x8B\xE3\x81\xAA", 2, 2},
      {"\xF0\x9F\x98\x80x", 1, 2},
      {"ab", 5, 2},
  };
  for (const Case& c : cases) {
    SDL_Event edit;
    SDL_zero(edit);
    edit.type = SDL_TEXTEDITING;
    edit.edit.windowID = windowId();
    SDL_strlcpy(edit.edit.text, c.composition, sizeof edit.edit.text);
    edit.edit.start = c.start;
    out = translate(edit);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, BackendEventKind::kTextEditing);
    EXPECT_EQ(out[0].text, c.composition);
    EXPECT_EQ(out[0].cursor, c.cursor) << c.composition << " " << c.start;
  }
}

TEST_F(SdlBackendTest, WindowEventsBecomeBackendEvents) {
  struct Case {
    uint8_t which;
    BackendEventKind kind;
  };
  const Case cases[] = {
      {SDL_WINDOWEVENT_FOCUS_GAINED, BackendEventKind::kFocusIn},
      {SDL_WINDOWEVENT_FOCUS_LOST, BackendEventKind::kFocusOut},
      {SDL_WINDOWEVENT_EXPOSED, BackendEventKind::kExpose},
      {SDL_WINDOWEVENT_CLOSE, BackendEventKind::kCloseRequest},
      {SDL_WINDOWEVENT_LEAVE, BackendEventKind::kPointerLeft},
  };
  for (const Case& c : cases) {
    const std::vector<BackendEvent> out = translate(windowEvent(c.which));
    ASSERT_EQ(out.size(), 1u) << int{c.which};
    EXPECT_EQ(out[0].kind, c.kind);
    EXPECT_EQ(out[0].window, m_window);
  }
  // A size the user made; the ones the layer sets itself it knows.
  std::vector<BackendEvent> out = translate(windowEvent(SDL_WINDOWEVENT_RESIZED, 500, 300));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, BackendEventKind::kResize);
  EXPECT_EQ(out[0].width, 500);
  EXPECT_EQ(out[0].height, 300);
  // SDL sends SIZE_CHANGED for every change of size, also beside a RESIZED, so translating both
  // would report one resize twice.
  EXPECT_TRUE(translate(windowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 500, 300)).empty());
  EXPECT_TRUE(translate(windowEvent(SDL_WINDOWEVENT_MOVED, 7, 8)).empty());
}

TEST_F(SdlBackendTest, DroppedFilesComeAsOneDrop) {
  // Names are gathered from the begin event on and come out only with the complete event, in the
  // order they were dropped; until then each call gives nothing.
  EXPECT_TRUE(translate(drop(SDL_DROPBEGIN, nullptr)).empty());
  EXPECT_TRUE(translate(drop(SDL_DROPFILE, "/tmp/first.pmv")).empty());
  EXPECT_TRUE(translate(drop(SDL_DROPFILE, "/tmp/second \xC3\xA9.pmv")).empty());
  std::vector<BackendEvent> out = translate(drop(SDL_DROPCOMPLETE, nullptr));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, BackendEventKind::kDropFiles);
  EXPECT_EQ(out[0].window, m_window);
  ASSERT_EQ(out[0].paths.size(), 2u);
  EXPECT_EQ(out[0].paths[0], "/tmp/first.pmv");
  EXPECT_EQ(out[0].paths[1], "/tmp/second \xC3\xA9.pmv");

  // A file without a begin event is a drop of its own; a drop of text or
  // of nothing gives none.
  out = translate(drop(SDL_DROPFILE, "/tmp/alone.pmv"));
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(out[0].paths.size(), 1u);
  EXPECT_EQ(out[0].paths[0], "/tmp/alone.pmv");
  EXPECT_TRUE(translate(drop(SDL_DROPTEXT, "some text")).empty());
  // A begin followed directly by a complete has gathered no names, and no event with an empty list
  // may come of it.
  EXPECT_TRUE(translate(drop(SDL_DROPBEGIN, nullptr)).empty());
  EXPECT_TRUE(translate(drop(SDL_DROPCOMPLETE, nullptr)).empty());
}

TEST_F(SdlBackendTest, WakeEndsAWaitFromAnotherThread) {
  std::vector<BackendEvent> out;
  // Nothing there: a bounded wait returns empty.
  m_backend.waitEvents(out, 20);
  // Events SDL made for the new window may come first.
  out.clear();
  // The pause lets the main thread get into its wait first. Should the wake come earlier all the
  // same, it must still end the wait, as the second half of the test checks.
  std::thread waker([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m_backend.wake();
  });
  const auto begin = std::chrono::steady_clock::now();
  m_backend.waitEvents(out, 10000);
  const auto waited = std::chrono::steady_clock::now() - begin;
  waker.join();
  // Half of the wait's own 10 second limit: a wait that ran into its timeout fails here, while a
  // slow machine has plenty of room.
  EXPECT_LT(waited, std::chrono::seconds(5));
  for (const BackendEvent& event : out) EXPECT_NE(event.kind, BackendEventKind::kKeyDown);
  // A wake before the wait (a message posted just before the loop went to
  // sleep) ends it at once; many wakes leave one event in SDL's queue.
  for (int i = 0; i < 1000; ++i) m_backend.wake();
  // With a null buffer SDL only counts the queued events and removes none. The count covers all
  // event types, so it also relies on the earlier waits having emptied the queue.
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 1);
  out.clear();
  const auto again = std::chrono::steady_clock::now();
  m_backend.waitEvents(out, 10000);
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::seconds(5));
  // The wait has to take the wake event out of the queue, or the next wait would end at once for
  // nothing.
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
}

TEST_F(SdlBackendTest, PresentCopiesTheDirtyRectangleIntoTheSurface) {
  constexpr int32_t kWidth = 320;
  constexpr int32_t kHeight = 240;
  SDL_Window* window = SDL_GetWindowFromID(windowId());
  ASSERT_NE(window, nullptr);
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(surface->w, kWidth);
  ASSERT_EQ(surface->h, kHeight);
  // Everything starts black, so a pixel outside the dirty rectangle that is no longer 0 shows that
  // the copy went too far.
  SDL_FillRect(surface, nullptr, 0);
  // A framebuffer with a wider stride than its width.
  constexpr int32_t kStride = kWidth + 16;
  std::vector<uint32_t> pixels(static_cast<size_t>(kStride) * kHeight);
  for (int32_t y = 0; y < kHeight; ++y) {
    // Neighbouring pixels differ by 7 across and 1000 down, so a copy that is off by a column or a
    // row shows. The largest value stays within 24 bits, leaving the top byte 0. The 16 extra
    // words of each row stay 0 and would show up if the width were used as the stride.
    for (int32_t x = 0; x < kWidth; ++x) pixels[static_cast<size_t>(y) * kStride + x] = 0x00102030u + x * 7 + y * 1000;
  }
  const WinRect dirty{8, 4, 40, 30};
  m_backend.present(m_window, pixels.data(), kWidth, kHeight, kStride, dirty);
  surface = SDL_GetWindowSurface(window);
  ASSERT_NE(surface, nullptr);
  SDL_PixelFormat* format = surface->format;
  // Reads a pixel back through the surface's own format and packs it as 0x00RRGGBB, so the
  // comparison holds for whichever 8-bit channel order the driver chose.
  auto shown = [&](int32_t x, int32_t y) {
    const auto* row = static_cast<const uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch;
    uint32_t word = 0;
    std::memcpy(&word, row + static_cast<ptrdiff_t>(x) * format->BytesPerPixel, format->BytesPerPixel);
    uint8_t r = 0, g = 0, b = 0;
    SDL_GetRGB(word, format, &r, &g, &b);
    return uint32_t{r} << 16 | uint32_t{g} << 8 | b;
  };
  for (int32_t y = 0; y < kHeight; y += 3) {
    for (int32_t x = 0; x < kWidth; x += 3) {
      // Left and top belong to the rectangle, right and bottom do not: of the sampled columns 39
      // is the last one inside and 42 the first one past it.
      const bool inside = x >= dirty.left && x < dirty.right && y >= dirty.top && y < dirty.bottom;
      const uint32_t expected = inside ? pixels[static_cast<size_t>(y) * kStride + x] & 0xFFFFFF : 0;
      ASSERT_EQ(shown(x, y), expected) << x << ", " << y;
    }
  }
  // Rectangles past the framebuffer or the surface are cut to them; an
  // empty or reversed one shows nothing.
  m_backend.present(m_window, pixels.data(), kWidth, kHeight, kStride, WinRect{-50, -50, 5000, 5000});
  surface = SDL_GetWindowSurface(window);
  // The bottom right pixel (319, 239) lay outside the first rectangle, so it can have its value
  // only from this second call, whose 5000 was cut to 320 and 240.
  EXPECT_EQ(shown(kWidth - 1, kHeight - 1), pixels[static_cast<size_t>(kHeight - 1) * kStride + kWidth - 1] & 0xFFFFFF);
  // Left 30 is not below right 10, so present returns before it copies. This call and the two
  // after it, with no pixels and with no window, only have to return without a crash.
  m_backend.present(m_window, pixels.data(), kWidth, kHeight, kStride, WinRect{30, 30, 10, 10});
  m_backend.present(m_window, nullptr, kWidth, kHeight, kStride, dirty);
  m_backend.present(0, pixels.data(), kWidth, kHeight, kStride, dirty);
}

}  // namespace
