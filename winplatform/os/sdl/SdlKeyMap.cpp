// SdlKeyMap: SDL key symbols and scan codes to the window system's
// virtual-key numbers.
#include "winplatform/os/sdl/SdlKeyMap.h"

namespace {

// Turns the key of an SDL key event into one virtual-key number, with 0 meaning that no virtual
// key fits. The symbol the layout gives is tried first: letters, digits and function keys by
// arithmetic on contiguous ranges, then the keypad table, then the symbol table. Only when none of
// these knows the symbol does the key's physical place decide. The tables are constant and no
// state is kept, so the result depends on the arguments alone.
struct SymbolKey {
  SDL_Keycode symbol;
  int32_t virtualKey;
};

// A position stays the same whatever the layout types there, which makes it a usable last resort.
struct PositionKey {
  SDL_Scancode position;
  int32_t virtualKey;
};

// Symbols that name one key whatever the layout, and the punctuation that
// the layout puts on a key (the key that types ';' is the semicolon key).
constexpr SymbolKey kSymbolKeys[] = {
    {SDLK_BACKSPACE, 0x08},
    {SDLK_TAB, 0x09},
    {SDLK_CLEAR, 0x0C},
    {SDLK_RETURN, 0x0D},
    {SDLK_PAUSE, 0x13},
    {SDLK_CAPSLOCK, 0x14},
    {SDLK_ESCAPE, 0x1B},
    {SDLK_SPACE, 0x20},
    {SDLK_PAGEUP, 0x21},
    {SDLK_PAGEDOWN, 0x22},
    {SDLK_END, 0x23},
    {SDLK_HOME, 0x24},
    {SDLK_LEFT, 0x25},
    {SDLK_UP, 0x26},
    {SDLK_RIGHT, 0x27},
    {SDLK_DOWN, 0x28},
    {SDLK_SELECT, 0x29},
    {SDLK_EXECUTE, 0x2B},
    {SDLK_PRINTSCREEN, 0x2C},
    {SDLK_INSERT, 0x2D},
    {SDLK_DELETE, 0x2E},
    {SDLK_HELP, 0x2F},
    {SDLK_LGUI, 0x5B},
    {SDLK_RGUI, 0x5C},
    {SDLK_APPLICATION, 0x5D},
    {SDLK_SLEEP, 0x5F},
    {SDLK_KP_MULTIPLY, 0x6A},
    {SDLK_KP_PLUS, 0x6B},
    {SDLK_KP_MINUS, 0x6D},
    {SDLK_KP_DIVIDE, 0x6F},
    {SDLK_KP_ENTER, 0x0D},
    {SDLK_NUMLOCKCLEAR, 0x90},
    {SDLK_SCROLLLOCK, 0x91},
    {SDLK_LSHIFT, 0xA0},
    {SDLK_RSHIFT, 0xA1},
    {SDLK_LCTRL, 0xA2},
    {SDLK_RCTRL, 0xA3},
    {SDLK_LALT, 0xA4},
    {SDLK_RALT, 0xA5},
    {SDLK_AC_BACK, 0xA6},
    {SDLK_AC_FORWARD, 0xA7},
    {SDLK_AC_REFRESH, 0xA8},
    {SDLK_AC_STOP, 0xA9},
    {SDLK_AC_SEARCH, 0xAA},
    {SDLK_AC_BOOKMARKS, 0xAB},
    {SDLK_AC_HOME, 0xAC},
    {SDLK_AUDIOMUTE, 0xAD},
    {SDLK_VOLUMEDOWN, 0xAE},
    {SDLK_VOLUMEUP, 0xAF},
    {SDLK_AUDIONEXT, 0xB0},
    {SDLK_AUDIOPREV, 0xB1},
    {SDLK_AUDIOSTOP, 0xB2},
    {SDLK_AUDIOPLAY, 0xB3},
    {SDLK_MAIL, 0xB4},
    {SDLK_MEDIASELECT, 0xB5},
    {SDLK_SEMICOLON, 0xBA},
    {SDLK_EQUALS, 0xBB},
    {SDLK_PLUS, 0xBB},
    {SDLK_COMMA, 0xBC},
    {SDLK_MINUS, 0xBD},
    {SDLK_PERIOD, 0xBE},
    {SDLK_SLASH, 0xBF},
    {SDLK_BACKQUOTE, 0xC0},
    {SDLK_LEFTBRACKET, 0xDB},
    {SDLK_BACKSLASH, 0xDC},
    {SDLK_RIGHTBRACKET, 0xDD},
    {SDLK_QUOTE, 0xDE},
    {SDLK_LESS, 0xE2},
};

// Keys by their place on the US layout, for symbols the layout gives that
// no virtual key names.
constexpr PositionKey kPositionKeys[] = {
    {SDL_SCANCODE_GRAVE, 0xC0},        {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_EQUALS, 0xBB},       {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD}, {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_NONUSHASH, 0xDC},    {SDL_SCANCODE_SEMICOLON, 0xBA},
    {SDL_SCANCODE_APOSTROPHE, 0xDE},   {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_PERIOD, 0xBE},       {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
    {SDL_SCANCODE_LSHIFT, 0xA0},       {SDL_SCANCODE_RSHIFT, 0xA1},
    {SDL_SCANCODE_LCTRL, 0xA2},        {SDL_SCANCODE_RCTRL, 0xA3},
    {SDL_SCANCODE_LALT, 0xA4},         {SDL_SCANCODE_RALT, 0xA5},
    {SDL_SCANCODE_LGUI, 0x5B},         {SDL_SCANCODE_RGUI, 0x5C},
    {SDL_SCANCODE_APPLICATION, 0x5D},  {SDL_SCANCODE_RETURN, 0x0D},
    {SDL_SCANCODE_ESCAPE, 0x1B},       {SDL_SCANCODE_BACKSPACE, 0x08},
    {SDL_SCANCODE_TAB, 0x09},          {SDL_SCANCODE_SPACE, 0x20},
    {SDL_SCANCODE_CAPSLOCK, 0x14},
};

// Keypad keys with Num Lock on and off: the digit and decimal keys, and the
// navigation key each gives without Num Lock.
struct KeypadKey {
  SDL_Keycode symbol;
  int32_t withNumLock;
  // These are the numbers kSymbolKeys gives the separate navigation keys: keypad 7 without Num
  // Lock is 0x24, the same as SDLK_HOME.
  int32_t withoutNumLock;
};

// Keypad operators and Enter do not depend on Num Lock, so they are in kSymbolKeys instead.
constexpr KeypadKey kKeypadKeys[] = {
    {SDLK_KP_0, 0x60, 0x2D}, {SDLK_KP_1, 0x61, 0x23}, {SDLK_KP_2, 0x62, 0x28},
    {SDLK_KP_3, 0x63, 0x22}, {SDLK_KP_4, 0x64, 0x25}, {SDLK_KP_5, 0x65, 0x0C},
    {SDLK_KP_6, 0x66, 0x27}, {SDLK_KP_7, 0x67, 0x24}, {SDLK_KP_8, 0x68, 0x26},
    {SDLK_KP_9, 0x69, 0x21}, {SDLK_KP_PERIOD, 0x6E, 0x2E}, {SDLK_KP_DECIMAL, 0x6E, 0x2E},
};

constexpr int32_t kVirtualKeyF1 = 0x70;
// Follows F12 without a gap: 0x70 + 11 is 0x7B.
constexpr int32_t kVirtualKeyF13 = 0x7C;

// Returns 0 for a symbol outside both ranges. SDL numbers F13 to F24 apart from F1 to F12, so one
// subtraction cannot cover all 24. SDLK_F5 gives 0x70 + 4 = 0x74.
int32_t functionKey(SDL_Keycode symbol) {
  if (symbol >= SDLK_F1 && symbol <= SDLK_F12) return kVirtualKeyF1 + (symbol - SDLK_F1);
  if (symbol >= SDLK_F13 && symbol <= SDLK_F24) return kVirtualKeyF13 + (symbol - SDLK_F13);
  return 0;
}

int32_t letterOrDigit(SDL_Keycode symbol) {
  // SDL's letter symbols are lower-case characters while the virtual keys are the capitals: SDLK_c
  // gives 'A' + 2, which is 'C'.
  if (symbol >= SDLK_a && symbol <= SDLK_z) return 'A' + (symbol - SDLK_a);
  if (symbol >= SDLK_0 && symbol <= SDLK_9) return '0' + (symbol - SDLK_0);
  return 0;
}

}  // namespace

// Goes by the US layout: the key right of Tab is 'Q' whatever it types. Returns 0 for places not
// covered, such as the arrows, which are found by symbol only.
int32_t virtualKeyForSdlScancode(SDL_Scancode position) {
  if (position >= SDL_SCANCODE_A && position <= SDL_SCANCODE_Z) return 'A' + (position - SDL_SCANCODE_A);
  if (position >= SDL_SCANCODE_1 && position <= SDL_SCANCODE_9) return '1' + (position - SDL_SCANCODE_1);
  // SDL's scan codes put 0 after 9, so it cannot share the range that starts at 1.
  if (position == SDL_SCANCODE_0) return '0';
  for (const PositionKey& key : kPositionKeys) {
    if (key.position == position) return key.virtualKey;
  }
  return 0;
}

// Symbol before position keeps a shortcut on the key that types its letter: on a French layout the
// key at the US Q place gives 'A'. translateEvent drops the key event when this returns 0.
int32_t virtualKeyForSdlKey(SDL_Keycode symbol, SDL_Scancode position, uint16_t modifiers) {
  if (const int32_t key = letterOrDigit(symbol)) return key;
  if (const int32_t key = functionKey(symbol)) return key;
  for (const KeypadKey& key : kKeypadKeys) {
    // The only use of the modifiers; every other key maps the same with or without them.
    if (key.symbol == symbol) return (modifiers & KMOD_NUM) != 0 ? key.withNumLock : key.withoutNumLock;
  }
  for (const SymbolKey& key : kSymbolKeys) {
    if (key.symbol == symbol) return key.virtualKey;
  }
  // Reached by symbols such as Cyrillic letters, or the '&' that a French layout has on the 1 key,
  // which becomes '1' here.
  return virtualKeyForSdlScancode(position);
}

