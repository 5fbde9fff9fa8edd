// KeyEventMapping: virtual keys and characters to the engine's key records.
#include "winplatform/host/KeyEventMapping.h"

#include "runtime/text/TextEncoding.h"
#include "winplatform/os/KeyboardState.h"

namespace {

// Virtual keys the table below names that the window system's header does not.
constexpr int32_t kVkClear = 12;
constexpr int32_t kVkNumpad9 = 0x69;
constexpr int32_t kVkFirstKeypadOperator = 0x6A;
constexpr int32_t kVkLastKeypadOperator = 0x6F;
constexpr int32_t kVkF15 = 0x7E;
constexpr int32_t kVkLeftSystem = 91;
constexpr int32_t kVkRightSystem = 92;
constexpr int32_t kVkApplications = 93;

// Shift and control are special keys 101 and 102; keypad digits are their
// characters, 48 below the keys; the operators' characters lie 64 below
// theirs; function key n is special key n + 40, 71 below its key.
constexpr int32_t kModifierKeyOffset = 85;
constexpr int32_t kKeypadDigitOffset = 48;
// The operators run from 0x6A to 0x6F: 106 - 64 is 42, '*', and 111 - 64 is 47, '/'.
constexpr int32_t kKeypadOperatorOffset = 64;
// F1 is key 112, so it becomes 41, and F15, key 126, becomes 55.
constexpr int32_t kFunctionKeyOffset = 71;

// The highest key the layout is asked about, and the highest character
// whose case and shift are worked out here.
constexpr int32_t kLastLayoutKey = 255;
constexpr int32_t kLastAsciiCharacter = 127;

// The special key number of a key the table names one for; 0 for others.
int32_t specialKeyNumber(int32_t virtualKey) {
  switch (virtualKey) {
    case kVkBack: return SpecialKey::kBackspace;
    case kVkTab: return SpecialKey::kTab;
    case kVkClear: return SpecialKey::kClear;
    case kVkReturn: return SpecialKey::kEnter;
    case kVkPause: return SpecialKey::kPause;
    case kVkCapital: return SpecialKey::kCapsLock;
    case kVkEscape: return SpecialKey::kEscape;
    case kVkSpace: return SpecialKey::kSpace;
    case kVkPrior: return SpecialKey::kPageUp;
    case kVkNext: return SpecialKey::kPageDown;
    case kVkEnd: return SpecialKey::kEnd;
    case kVkHome: return SpecialKey::kHome;
    case kVkLeft: return SpecialKey::kLeft;
    case kVkUp: return SpecialKey::kUp;
    case kVkRight: return SpecialKey::kRight;
    case kVkDown: return SpecialKey::kDown;
    case kVkInsert: return SpecialKey::kInsert;
    case kVkDelete: return SpecialKey::kDelete;
    case kVkLeftSystem: return SpecialKey::kLeftSystem;
    case kVkRightSystem: return SpecialKey::kRightSystem;
    case kVkApplications: return SpecialKey::kMenu;
    case kVkNumLock: return SpecialKey::kNumLock;
    case kVkScroll: return SpecialKey::kScrollLock;
    // Zero sends makeKeyEvent on to the character branch, so no key in this table may have the
    // number 0.
    default: return 0;
  }
}

// A character counts as a letter when either case mapping changes it; digits and punctuation map
// to themselves both ways.
bool isLetter(int32_t character) {
  const auto unit = static_cast<char16_t>(character);
  return toLowerUnit(unit) != unit || toUpperUnit(unit) != unit;
}

int32_t toLowerCase(int32_t character) { return toLowerUnit(static_cast<char16_t>(character)); }

// The window system's layout gives letter keys their lower-case letter;
// the rules of characterForVirtualKey start from the capital.
class SystemKeyboard final : public KeyboardReader {
 public:
  // The leading :: reaches the free function; without it the name would find this member, which
  // would call itself without end.
  bool keyIsDown(int32_t virtualKey) const override { return ::keyIsDown(virtualKey); }
  bool keyIsToggled(int32_t virtualKey) const override { return ::keyIsToggled(virtualKey); }
  int32_t unshiftedCharacter(int32_t virtualKey) const override {
    const int32_t character = unshiftedCharacterForKey(virtualKey);
    // Only 0 to 127 is raised to capitals. Other values go back as the layout gave them, and
    // characterForVirtualKey leaves those above 127 alone as well.
    if (character < 0 || character > kLastAsciiCharacter) return character;
    return toUpperUnit(static_cast<char16_t>(character));
  }
};

}  // namespace

const KeyboardReader& systemKeyboard() {
  // Built at the first call and kept until the process ends, so callers may hold on to the
  // reference.
  static const SystemKeyboard keyboard;
  return keyboard;
}

int32_t shiftedCharacter(int32_t character) {
  switch (character) {
    case '\'': return '"';
    case ',': return '<';
    case '-': return '_';
    case '.': return '>';
    case '/': return '?';
    case '0': return ')';
    case '1': return '!';
    case '2': return '@';
    case '3': return '#';
    case '4': return '$';
    case '5': return '%';
    case '6': return '^';
    case '7': return '&';
    case '8': return '*';
    case '9': return '(';
    case ';': return ':';
    case '=': return '+';
    case '[': return '{';
    case '\\': return '|';
    case ']': return '}';
    case '`': return '~';
    // No shifted character is itself a case above, so a second pass changes nothing: '1' gives
    // '!', and '!' stays '!'.
    default: return character;
  }
}

int32_t characterForVirtualKey(int32_t virtualKey, const KeyboardReader& keyboard) {
  if (virtualKey < 0 || virtualKey > kLastLayoutKey) return virtualKey;
  const int32_t character = keyboard.unshiftedCharacter(virtualKey);
  // This comes before shift and caps lock are looked at, so neither changes such a character.
  if (character > kLastAsciiCharacter) return character;
  const bool shift = keyboard.keyIsDown(kVkShift);
  // Caps lock affects letters only. With it on, the A key gives 'A', or 'a' with shift; the 1 key
  // still gives '1', or '!' with shift.
  if (keyboard.keyIsToggled(kVkCapital)) {
    if (!shift) return character;
    return isLetter(character) ? toLowerCase(character) : shiftedCharacter(character);
  }
  // The reader gives capitals, so with shift 'A' passes through shiftedCharacter unchanged, and
  // without shift it must be lowered to 'a'. '1' has no case and stays '1'.
  return shift ? shiftedCharacter(character) : toLowerCase(character);
}

KeyEvent makeKeyEvent(int32_t code, KeyCodeKind kind, const KeyboardReader& keyboard) {
  KeyEvent event;
  event.shift = keyboard.keyIsDown(kVkShift) ? 1 : 0;
  // Control held together with alt is not reported as control, because Windows presents AltGr as
  // that pair and AltGr is used to type ordinary characters.
  event.control = keyboard.keyIsDown(kVkControl) && !keyboard.keyIsDown(kVkMenu) ? 1 : 0;
  const bool numLock = keyboard.keyIsToggled(kVkNumLock);
  // Typed characters leave here with only the modifiers and the code set. The tests below read
  // code as a virtual key, and the numbers overlap: '%' is 37, which is also the left arrow key.
  if (kind == KeyCodeKind::kCharacter) {
    event.code = code;
    return event;
  }
  event.keyState = keyboard.keyIsDown(code) ? 1 : 0;
  if (code == kVkShift || code == kVkControl) {
    event.code = code + kModifierKeyOffset;
    event.special = 1;
    const int32_t rightKey = code == kVkShift ? kVkRightShift : kVkRightControl;
    // The general shift or control code does not tell the side, so the right-hand key is asked.
    // Right wins when both are held, and left is the answer when neither is.
    event.location = keyboard.keyIsDown(rightKey) ? KeyLocation::kRight : KeyLocation::kLeft;
  } else if (code >= kVkNumpad0 && code <= kVkNumpad9 && numLock) {
    // Numpad 9 is key 105, and 105 - 48 is 57, the character '9'. With num lock off the digit keys
    // match no range or table entry and end in the last branch.
    event.code = code - kKeypadDigitOffset;
    event.numpad = 1;
    event.location = KeyLocation::kNumpad;
  } else if (code >= kVkFirstKeypadOperator && code <= kVkLastKeypadOperator) {
    event.code = code - kKeypadOperatorOffset;
    event.numpad = 1;
    event.location = KeyLocation::kNumpad;
  } else if (code >= kVkF1 && code <= kVkF15) {
    event.code = code - kFunctionKeyOffset;
    event.special = 1;
  } else if (const int32_t number = specialKeyNumber(code); number != 0) {
    event.code = number;
    event.special = 1;
  } else {
    event.code = characterForVirtualKey(code, keyboard);
    // The code now holds a character that depends on shift and caps lock, so the key itself is
    // kept beside it; the other branches do not set this field.
    event.cachedVirtualKey = code;
  }
  return event;
}
