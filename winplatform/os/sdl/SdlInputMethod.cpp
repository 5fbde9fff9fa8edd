// SdlInputMethod: the input-method functions over SDL's text input and
// the window system's current composition.
#include "winplatform/os/sdl/SdlInputMethod.h"

#include <SDL.h>

#include <algorithm>
#include <string>

#include "winplatform/os/InputComposition.h"
#include "winplatform/os/Window.h"

namespace {

// A layout word without the classic input-method nibble: SDL's input
// methods take their keys from the display system, never a notification.
constexpr uint32_t kPlainLayout = 0x04090409;
// The composition line's height while no font was given.
constexpr int32_t kDefaultLineHeight = 16;

// The composition font's height, for the text-input rectangle. User-
// interface thread only, like every function of the table.
int32_t& lineHeight() {
  static int32_t height = kDefaultLineHeight;
  return height;
}

// Every window shares SDL's one text-input state: the window itself is its
// context.
InputContext* getContext(Window* window) {
  return window != nullptr && isWindow(window) ? reinterpret_cast<InputContext*>(window) : nullptr;
}

bool releaseContext(Window* window, InputContext* context) {
  (void)window;
  return context != nullptr;
}

// The rectangle is in the coordinates of the native window, which shows
// the whole top-level window (its menu strip too).
bool setCompositionWindow(InputContext* context, const CompositionWindowForm& form) {
  auto* window = reinterpret_cast<Window*>(context);
  if (window == nullptr || !isWindow(window)) return false;
  if (form.style != CompositionWindowStyle::kPoint) return true;
  Window* topLevel = topLevelWindow(window);
  const WinPoint screen = clientToScreen(window, form.point);
  const WinRect outer = windowRect(topLevel);
  SDL_Rect rect{screen.x - outer.left, screen.y - outer.top, 1, lineHeight()};
  SDL_SetTextInputRect(&rect);
  return true;
}

bool setCompositionFont(InputContext* context, const CompositionFont& font) {
  if (context == nullptr) return false;
  if (font.height != 0) lineHeight() = font.height < 0 ? -font.height : font.height;
  return true;
}

bool getOpenStatus(InputContext* context) { return context != nullptr && SDL_IsTextInputActive() == SDL_TRUE; }

int32_t getCompositionString(InputContext* context, CompositionStringKind kind, char16_t* buffer, int32_t capacity) {
  if (context == nullptr) return -1;
  std::u16string text;
  bool present = false;
  if (kind == CompositionStringKind::kComposition) present = currentCompositionString(&text);
  if (kind == CompositionStringKind::kResult) present = currentResultString(&text);
  if (!present) return -1;
  const auto length = static_cast<int32_t>(text.size());
  if (buffer != nullptr && capacity > 0) std::copy_n(text.data(), std::min(length, capacity), buffer);
  return length;
}

uint32_t keyboardLayout() { return kPlainLayout; }

InputMethodLibrary makeLibrary() {
  InputMethodLibrary library;
  InputMethodFunctions& f = library.functions;
  f.getContext = &getContext;
  f.releaseContext = &releaseContext;
  f.setCompositionWindow = &setCompositionWindow;
  f.setCompositionFont = &setCompositionFont;
  f.getOpenStatus = &getOpenStatus;
  f.getCompositionString = &getCompositionString;
  f.keyboardLayout = &keyboardLayout;
  return library;
}

}  // namespace

const InputMethodLibrary& sdlInputMethodLibrary() {
  static const InputMethodLibrary library = makeLibrary();
  return library;
}

void installSdlInputMethod() { installInputMethodLibrary(&sdlInputMethodLibrary()); }
