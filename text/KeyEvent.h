// KeyEvent: a key press or release as the host hands it to the player.
#pragma once

#include <cstdint>

class SecurityContext;

// What a host says about a key when it makes the event; each bit sets one
// byte of the record.
namespace KeyFlag {
inline constexpr uint32_t kSpecial = 0x01;   //!< the code is a special key number, not a character
inline constexpr uint32_t kShift = 0x02;     //!< shift was down
inline constexpr uint32_t kControl = 0x04;   //!< control was down and alt was not
inline constexpr uint32_t kNumpad = 0x08;    //!< the character came from the numeric keypad
inline constexpr uint32_t kKeyState = 0x10;  //!< the platform reported the key as down when the event was made
}  // namespace KeyFlag

// The special key numbers a host gives for keys that make no character.
namespace SpecialKey {
inline constexpr int32_t kLeft = 1;
inline constexpr int32_t kRight = 2;
inline constexpr int32_t kHome = 3;
inline constexpr int32_t kEnd = 4;
inline constexpr int32_t kInsert = 5;
inline constexpr int32_t kDelete = 6;
inline constexpr int32_t kClear = 7;
inline constexpr int32_t kBackspace = 8;
inline constexpr int32_t kEnter = 13;
inline constexpr int32_t kUp = 14;
inline constexpr int32_t kDown = 15;
inline constexpr int32_t kPageUp = 16;
inline constexpr int32_t kPageDown = 17;
inline constexpr int32_t kTab = 18;
inline constexpr int32_t kEscape = 19;
inline constexpr int32_t kPause = 22;
inline constexpr int32_t kCapsLock = 23;
inline constexpr int32_t kNumLock = 24;
inline constexpr int32_t kScrollLock = 25;
inline constexpr int32_t kSpace = 32;
inline constexpr int32_t kFirstFunction = 41;  //!< function key 1; 15 in a row
inline constexpr int32_t kLastFunction = 55;
inline constexpr int32_t kLeftSystem = 56;
inline constexpr int32_t kRightSystem = 57;
inline constexpr int32_t kMenu = 58;
inline constexpr int32_t kShift = 101;
inline constexpr int32_t kControl = 102;
inline constexpr int32_t kAlt = 104;
}  // namespace SpecialKey

// Where on the keyboard the key lies, as the desktop host reports it for
// the modifier keys and the numeric keypad; 0 for every other key.
namespace KeyLocation {
inline constexpr int32_t kUnspecified = 0;
inline constexpr int32_t kLeft = 1;
inline constexpr int32_t kRight = 2;
inline constexpr int32_t kNumpad = 3;
}  // namespace KeyLocation

// Whether an event reports a press or a release.
enum class KeyMotion : uint8_t { kRelease = 0, kPress = 1 };

// A plain record: the host builds it on its stack, the player copies it to
// keep the last key, and text fields read the code and the modifier bytes.
// The modifiers are bytes rather than one flag word because the key
// dispatch stores into single bytes (the down byte of a stored release,
// the context of the focused field).
struct KeyEvent {
  // The record of no key: code 0, nothing held, a press. The player's last
  // key starts as this.
  KeyEvent() = default;
  // keyFlags: KeyFlag bits.
  KeyEvent(int32_t keyCode, uint32_t keyFlags, KeyMotion motion)
      : code(keyCode),
        special(flagByte(keyFlags, KeyFlag::kSpecial)),
        shift(flagByte(keyFlags, KeyFlag::kShift)),
        control(flagByte(keyFlags, KeyFlag::kControl)),
        numpad(flagByte(keyFlags, KeyFlag::kNumpad)),
        keyState(flagByte(keyFlags, KeyFlag::kKeyState)),
        down(static_cast<uint8_t>(motion)) {}

  bool isSpecial() const { return special != 0; }
  bool isPress() const { return down != 0; }
  // The desktop virtual-key code of the key (what script sees as the key's
  // code), worked out on the first call and kept in the record; -1 for a
  // special key number no key has.
  int32_t virtualKey() const;

  int32_t code = 0;  //!< a special key number when `special` is set, else the character code
  // The virtual key once virtualKey() was asked; -1 until then.
  mutable int32_t cachedVirtualKey = -1;
  uint8_t special = 0;
  uint8_t shift = 0;
  uint8_t control = 0;
  uint8_t numpad = 0;
  uint8_t keyState = 0;
  uint8_t down = 1;  //!< 1 for a press; the player sets 0 when it keeps a release
  int32_t location = KeyLocation::kUnspecified;  //!< a KeyLocation value
  // Null from the host; in the player's last key, the security context of
  // the focused text field's clip. Not owned.
  SecurityContext* context = nullptr;

 private:
  static constexpr uint8_t flagByte(uint32_t flags, uint32_t bit) { return (flags & bit) != 0 ? 1 : 0; }
};
