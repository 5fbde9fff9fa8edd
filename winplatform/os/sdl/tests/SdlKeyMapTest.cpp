// Tests of the SDL key map: layout symbols, positions, the sided modifier
// keys and the keypad under Num Lock.
#include "winplatform/os/sdl/SdlKeyMap.h"

#include <gtest/gtest.h>

#include "winplatform/os/KeyboardState.h"

namespace {

// A table of key presses is run through virtualKeyForSdlKey, one row per case, and each result is
// compared with the virtual key the window system expects. The rows cover the ways a key gets its
// number: by the symbol the layout types, by the position on the US layout when the symbol is
// unknown, and by Num Lock for the keypad. The mapping is a plain function of its three arguments,
// so rows are independent, and a new case needs nothing but a new row.
struct KeyCase {
  // Printed only when the row fails, since the loop gives no other hint of which key it was.
  const char* name;
  // What the key types on the current layout. It wins over the position when the map knows it:
  // SDLK_a at the US Q place gives 'A', not 'Q'.
  SDL_Keycode symbol;
  // Decides only when the symbol is unknown: 0x0444 at the place of A gives 'A', and 0x00E9 at the
  // place of the slash gives kVkOem2. In most rows symbol and position name the same key, so those
  // rows do not show which of the two was used.
  SDL_Scancode position;
  // Num Lock is the modifier that changes a result here: keypad 9 is kVkNumpad0 + 9 with KMOD_NUM
  // and kVkPrior without it. Shift changes nothing, as the shifted z is still 'Z'.
  uint16_t modifiers;
  // Letters are expected as their capital and digits as their character, so SDLK_q, a small letter
  // in SDL, becomes 'Q'. 0 stands for a key that has no virtual key.
  int32_t virtualKey;
};

TEST(SdlKeyMapTest, MapsKeysToVirtualKeys) {
  // Left and right modifier keys are expected as their sided numbers, not as the shared one. The
  // function keys run on without a gap: F13 is 0x7C, and F24, eleven keys later, is 0x7C + 11 =
  // 0x87. Keypad Enter gives the same number as Return, while the keypad's arithmetic keys have
  // numbers of their own.
  const KeyCase cases[] = {
      {"letter", SDLK_q, SDL_SCANCODE_Q, KMOD_NONE, 'Q'},
      // The layout decides: the key at the US Q place types 'a' on a French
      // layout and is the A key there.
      {"letter by layout", SDLK_a, SDL_SCANCODE_Q, KMOD_NONE, 'A'},
      {"letter with shift", SDLK_z, SDL_SCANCODE_Z, KMOD_LSHIFT, 'Z'},
      {"digit", SDLK_7, SDL_SCANCODE_7, KMOD_NONE, '7'},
      {"zero", SDLK_0, SDL_SCANCODE_0, KMOD_NONE, '0'},
      // A symbol no virtual key names (a Cyrillic letter) falls back to the
      // key's US place.
      {"non-Latin letter", 0x0444, SDL_SCANCODE_A, KMOD_NONE, 'A'},
      {"unknown symbol, punctuation place", 0x00E9, SDL_SCANCODE_SLASH, KMOD_NONE, kVkOem2},
      {"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, kVkF1},
      {"F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, kVkF10},
      {"F12", SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, kVkF12},
      {"F13", SDLK_F13, SDL_SCANCODE_F13, KMOD_NONE, 0x7C},
      {"F24", SDLK_F24, SDL_SCANCODE_F24, KMOD_NONE, 0x87},
      {"backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, kVkBack},
      {"tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, kVkTab},
      {"return", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, kVkReturn},
      {"keypad enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, kVkReturn},
      {"escape", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, kVkEscape},
      {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, kVkSpace},
      {"page up", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_NONE, kVkPrior},
      {"page down", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, kVkNext},
      {"end", SDLK_END, SDL_SCANCODE_END, KMOD_NONE, kVkEnd},
      {"home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, kVkHome},
      {"left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, kVkLeft},
      {"up", SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, kVkUp},
      {"right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, kVkRight},
      {"down", SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, kVkDown},
      {"insert", SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE, kVkInsert},
      {"delete", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, kVkDelete},
      {"pause", SDLK_PAUSE, SDL_SCANCODE_PAUSE, KMOD_NONE, kVkPause},
      {"caps lock", SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_NONE, kVkCapital},
      {"num lock", SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NONE, kVkNumLock},
      {"scroll lock", SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, KMOD_NONE, kVkScroll},
      {"left shift", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_NONE, kVkLeftShift},
      {"right shift", SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, KMOD_NONE, kVkRightShift},
      {"left control", SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_NONE, kVkLeftControl},
      {"right control", SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_NONE, kVkRightControl},
      {"left alt", SDLK_LALT, SDL_SCANCODE_LALT, KMOD_NONE, kVkLeftMenu},
      {"right alt", SDLK_RALT, SDL_SCANCODE_RALT, KMOD_NONE, kVkRightMenu},
      {"semicolon", SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, KMOD_NONE, kVkOem1},
      {"equals", SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_NONE, kVkOemPlus},
      {"comma", SDLK_COMMA, SDL_SCANCODE_COMMA, KMOD_NONE, kVkOemComma},
      {"minus", SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_NONE, kVkOemMinus},
      {"period", SDLK_PERIOD, SDL_SCANCODE_PERIOD, KMOD_NONE, kVkOemPeriod},
      {"slash", SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_NONE, kVkOem2},
      {"back quote", SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, KMOD_NONE, kVkOem3},
      {"left bracket", SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_NONE, kVkOem4},
      {"backslash", SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, KMOD_NONE, kVkOem5},
      {"right bracket", SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, KMOD_NONE, kVkOem6},
      {"quote", SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, KMOD_NONE, kVkOem7},
      {"keypad multiply", SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, KMOD_NONE, kVkMultiply},
      {"keypad plus", SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_NONE, kVkAdd},
      {"keypad minus", SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, KMOD_NONE, kVkSubtract},
      {"keypad divide", SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, KMOD_NONE, kVkDivide},
      // Keypad digits are digits with Num Lock on and navigation keys
      // without it.
      {"keypad 0, num lock", SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NUM, kVkNumpad0},
      {"keypad 9, num lock", SDLK_KP_9, SDL_SCANCODE_KP_9, KMOD_NUM, kVkNumpad0 + 9},
      {"keypad point, num lock", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NUM, kVkDecimal},
      {"keypad 0", SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NONE, kVkInsert},
      {"keypad 1", SDLK_KP_1, SDL_SCANCODE_KP_1, KMOD_NONE, kVkEnd},
      {"keypad 2", SDLK_KP_2, SDL_SCANCODE_KP_2, KMOD_NONE, kVkDown},
      {"keypad 3", SDLK_KP_3, SDL_SCANCODE_KP_3, KMOD_NONE, kVkNext},
      {"keypad 4", SDLK_KP_4, SDL_SCANCODE_KP_4, KMOD_NONE, kVkLeft},
      {"keypad 5", SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NONE, 0x0C},
      {"keypad 6", SDLK_KP_6, SDL_SCANCODE_KP_6, KMOD_NONE, kVkRight},
      {"keypad 7", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NONE, kVkHome},
      {"keypad 8", SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NONE, kVkUp},
      {"keypad 9", SDLK_KP_9, SDL_SCANCODE_KP_9, KMOD_NONE, kVkPrior},
      {"keypad point", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE, kVkDelete},
      {"a key with no virtual key", SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, 0},
  };
  for (const KeyCase& c : cases) {
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    EXPECT_EQ(virtualKeyForSdlKey(c.symbol, c.position, c.modifiers), c.virtualKey) << c.name;
  }
}

}  // namespace
