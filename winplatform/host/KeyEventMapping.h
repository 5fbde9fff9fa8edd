// KeyEventMapping: the key records the window host makes from the window
// system's virtual keys and typed characters.
#pragma once

#include <cstdint>

#include "text/KeyEvent.h"

// What the host reads from the keyboard while it makes a record. The
// system's reader asks the window system; tests hand in their own.
class KeyboardReader {
 public:
  virtual ~KeyboardReader() = default;
  // The key is held now (shift, control and alt: either side).
  virtual bool keyIsDown(int32_t virtualKey) const = 0;
  // A lock key is on.
  virtual bool keyIsToggled(int32_t virtualKey) const = 0;
  // The layout's character for the key without modifiers, with letter keys
  // giving their capital letter; 0 when the key types none.
  virtual int32_t unshiftedCharacter(int32_t virtualKey) const = 0;
};

// The window system's key state and keyboard layout.
const KeyboardReader& systemKeyboard();

// What the code given to makeKeyEvent is.
enum class KeyCodeKind : uint8_t { kCharacter, kVirtualKey };

// The record of a typed character (its code as it is) or of a virtual key
// (a special key number, a keypad character or the key's character, by the
// key), with the modifier bytes, the key's down state and its location.
KeyEvent makeKeyEvent(int32_t code, KeyCodeKind kind, const KeyboardReader& keyboard);
inline KeyEvent makeKeyEvent(int32_t code, KeyCodeKind kind) { return makeKeyEvent(code, kind, systemKeyboard()); }

// The character a key of the United States layout types with shift for its
// unshifted character: the shifted punctuation and digits; any other
// character unchanged (letters too: their case is the caller's).
int32_t shiftedCharacter(int32_t character);

// The character of a virtual key under the state of shift and caps lock:
// the layout's character, with letters in the case the two keys give and
// the punctuation shifted with shift. Keys outside 0-255 are their own
// character; characters above 127 are taken as the layout gives them.
int32_t characterForVirtualKey(int32_t virtualKey, const KeyboardReader& keyboard);
