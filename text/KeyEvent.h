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

  int32_t code = 0;         //!< a special key number when `special` is set, else the character code
  int32_t virtualKey = -1;  //!< the platform virtual key, worked out on first need and kept; -1 until then
  uint8_t special = 0;
  uint8_t shift = 0;
  uint8_t control = 0;
  uint8_t numpad = 0;
  uint8_t keyState = 0;
  uint8_t down = 1;  //!< 1 for a press; the player sets 0 when it keeps a release
  // Null from the host; in the player's last key, the security context of
  // the focused text field's clip. Not owned.
  SecurityContext* context = nullptr;

 private:
  static constexpr uint8_t flagByte(uint32_t flags, uint32_t bit) { return (flags & bit) != 0 ? 1 : 0; }
};
