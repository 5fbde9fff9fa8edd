// The SDL backend's input-method library on SDL's display-less video
// driver: it binds with only what SDL offers, its open state is SDL's text
// input, and its strings are the compositions the backend's events leave in
// the window system.
#include "winplatform/os/sdl/SdlInputMethod.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <SDL.h>

#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/Window.h"
#include "winplatform/os/sdl/SdlBackend.h"

namespace {

// The test runs a real window on the SDL backend and reads its composition through the bound
// library's function table. Editing and text events are pushed into SDL's queue, pumping the
// messages carries them into the window system, and this helper then reads the string back: a
// first call without a buffer asks for the length, a second one fills it. A negative length
// becomes "(none)", which keeps a missing string apart from an empty one.
std::u16string read(const InputMethodFunctions& f, InputContext* context, CompositionStringKind kind) {
  const int32_t length = f.getCompositionString(context, kind, nullptr, 0);
  if (length < 0) return u"(none)";
  std::u16string text(static_cast<size_t>(length), u'\0');
  EXPECT_EQ(f.getCompositionString(context, kind, text.data(), length), length);
  return text;
}

void pushEditing(const char* utf8) {
  SDL_Event edit;
  SDL_zero(edit);
  edit.type = SDL_TEXTEDITING;
  SDL_strlcpy(edit.edit.text, utf8, sizeof edit.edit.text);
  // SDL answers 1 only when the event was queued; 0 means a filter dropped it. A failure leaves
  // just this helper, and the test goes on.
  ASSERT_EQ(SDL_PushEvent(&edit), 1);
}

void pushText(const char* utf8) {
  SDL_Event text;
  SDL_zero(text);
  text.type = SDL_TEXTINPUT;
  SDL_strlcpy(text.text.text, utf8, sizeof text.text.text);
  ASSERT_EQ(SDL_PushEvent(&text), 1);
}

TEST(SdlInputMethod, BindsWithWhatSdlOffersAndReadsTheBackendsComposition) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  std::string error;
  PlatformBackend* backend = createSdlBackend(&error);
  ASSERT_NE(backend, nullptr) << error;
  // The window made below gets its native window from the backend in place, so this comes before
  // createWindow.
  setPlatformBackend(backend);
  WindowClass windowClass;
  windowClass.procedure = &defaultWindowProc;
  windowClass.name = "sdl input method test";
  const uint16_t atom = registerWindowClass(windowClass);
  const WinRect rect{20, 20, 220, 170};
  Window* window = createWindow(atom, "ime", kStyleOverlappedWindow | kStyleVisible, &rect, nullptr);
  ASSERT_NE(window, nullptr);
  setFocusWindow(window);

  installSdlInputMethod();
  const InputMethodLibrary* library = boundInputMethod();
  ASSERT_NE(library, nullptr);
  const InputMethodFunctions& f = library->functions;
  EXPECT_EQ(f.setOpenStatus, nullptr);
  EXPECT_EQ(f.getConversionStatus, nullptr);
  EXPECT_EQ(f.setConversionStatus, nullptr);
  EXPECT_EQ(f.setCompositionString, nullptr);
  EXPECT_EQ(f.notify, nullptr);
  EXPECT_EQ(library->activeProfile, nullptr);
  ASSERT_NE(f.keyboardLayout, nullptr);
  // The top four bits of the 32-bit layout value tell the kinds of layout apart; this one must not
  // carry the classic mark.
  EXPECT_NE(f.keyboardLayout() >> 28, kClassicLayoutNibble);

  EXPECT_EQ(f.getContext(nullptr), nullptr);
  InputContext* context = f.getContext(window);
  ASSERT_NE(context, nullptr);
  // The open state follows SDL's text input in both directions. It is started once more
  // afterwards, so that the compositions below arrive with text input on.
  SDL_StartTextInput();
  EXPECT_TRUE(f.getOpenStatus(context));
  SDL_StopTextInput();
  EXPECT_FALSE(f.getOpenStatus(context));
  SDL_StartTextInput();

  CompositionWindowForm form;
  form.style = CompositionWindowStyle::kPoint;
  form.point = WinPoint{5, 6};
  EXPECT_TRUE(f.setCompositionWindow(context, form));
  CompositionFont font;
  font.height = -18;
  EXPECT_TRUE(f.setCompositionFont(context, font));

  // No editing event has been pumped yet, so there is no string at all, not an empty one.
  EXPECT_EQ(read(f, context, CompositionStringKind::kComposition), u"(none)");
  pushEditing("\xea\xb0\x80");
  (void)pumpPendingMessages();
  EXPECT_EQ(read(f, context, CompositionStringKind::kComposition), u"\uAC00");
  pushText("\xea\xb0\x80\xeb\x82\x98");
  (void)pumpPendingMessages();
  // Six UTF-8 bytes come back as two UTF-16 units, now as the result string.
  EXPECT_EQ(read(f, context, CompositionStringKind::kResult), u"\uAC00\uB098");
  EXPECT_EQ(read(f, context, CompositionStringKind::kResultReading), u"(none)");
  EXPECT_TRUE(f.releaseContext(window, context));

  destroyWindow(window);
  EXPECT_EQ(f.getContext(window), nullptr);
  installInputMethodLibrary(nullptr);
  (void)unregisterWindowClass(atom);
  // The test owns the backend, so it is taken out of the window system before it is deleted; the
  // window, library and class go first, while it is still there.
  setPlatformBackend(nullptr);
  delete backend;
}

}  // namespace
