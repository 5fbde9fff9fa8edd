// KeyEvent: the translation of a key record to a desktop virtual-key code.
#include "text/KeyEvent.h"

#include "runtime/values/Numeric.h"

namespace {

// The printable characters '!' (33) to '~' (126) on a US keyboard: letters
// and digits have their own codes (lower-case letters share the capital's),
// every other character the code of the key that makes it, shifted or not
// (the OEM keys 186-192 and 219-222).
constexpr int32_t kFirstPrintable = 33;
constexpr int32_t kLastPrintable = 126;
constexpr int32_t kPrintableKeys[kLastPrintable - kFirstPrintable + 1] = {
    49,  222, 51,  52,  53,  55,  222, 57,  48,  56,  187, 188, 189, 190, 191,  // ! " # $ % & ' ( ) * + , - . /
    48,  49,  50,  51,  52,  53,  54,  55,  56,  57,                           // 0 .. 9
    186, 186, 188, 187, 190, 191, 50,                                          // : ; < = > ? @
    65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,            // A .. M
    78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,            // N .. Z
    219, 220, 221, 54,  189, 192,                                              // [ \ ] ^ _ `
    65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,            // a .. m
    78,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,            // n .. z
    219, 220, 221, 192,                                                        // { | } ~
};
static_assert(sizeof(kPrintableKeys) / sizeof(kPrintableKeys[0]) == 94);

// Keypad characters: the digits' keys lie 48 above their characters, the
// operators' 64 above.
constexpr int32_t kKeypadDigitsFrom = 48;
constexpr int32_t kKeypadDigitOffset = 48;
constexpr int32_t kKeypadOperatorOffset = 64;
// The pause character has the pause key's code.
constexpr int32_t kPauseCharacter = 19;
constexpr int32_t kFunctionKeyOffset = 71;  //!< function key n (41..55) is n + 71: 112..126

int32_t specialVirtualKey(int32_t number) {
  if (number >= SpecialKey::kFirstFunction && number <= SpecialKey::kLastFunction) return number + kFunctionKeyOffset;
  switch (number) {
    case SpecialKey::kLeft: return 37;
    case SpecialKey::kRight: return 39;
    case SpecialKey::kHome: return 36;
    case SpecialKey::kEnd: return 35;
    case SpecialKey::kInsert: return 45;
    case SpecialKey::kDelete: return 46;
    case SpecialKey::kClear: return 12;
    case SpecialKey::kBackspace: return 8;
    case SpecialKey::kEnter: return 13;
    case SpecialKey::kUp: return 38;
    case SpecialKey::kDown: return 40;
    case SpecialKey::kPageUp: return 33;
    case SpecialKey::kPageDown: return 34;
    case SpecialKey::kTab: return 9;
    case SpecialKey::kEscape: return 27;
    case SpecialKey::kPause: return 19;
    case SpecialKey::kCapsLock: return 20;
    case SpecialKey::kNumLock: return 144;
    case SpecialKey::kScrollLock: return 145;
    case SpecialKey::kSpace: return 32;
    case SpecialKey::kLeftSystem: return 91;
    case SpecialKey::kRightSystem: return 92;
    case SpecialKey::kMenu: return 93;
    case SpecialKey::kShift: return 16;
    case SpecialKey::kControl: return 17;
    case SpecialKey::kAlt: return 18;
    default: return -1;
  }
}

int32_t characterVirtualKey(int32_t code, bool numpad) {
  // Sums wrap: a host may hand over any code, and one near the end of the
  // range must not overflow.
  if (numpad) return wrappingAdd32(code, code >= kKeypadDigitsFrom ? kKeypadDigitOffset : kKeypadOperatorOffset);
  if (code >= kFirstPrintable && code <= kLastPrintable) return kPrintableKeys[code - kFirstPrintable];
  if (code == kPauseCharacter) return kPauseCharacter;
  return code;
}

}  // namespace

int32_t KeyEvent::virtualKey() const {
  if (cachedVirtualKey == -1) cachedVirtualKey = isSpecial() ? specialVirtualKey(code) : characterVirtualKey(code, numpad != 0);
  return cachedVirtualKey;
}
