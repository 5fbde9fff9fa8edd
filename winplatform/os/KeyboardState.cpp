// The state of keys as of the input taken, lock keys from the backend, and
// the keyboard layout.
#include "winplatform/os/KeyboardState.h"

#include <cstdlib>

#include "winplatform/os/CodePage.h"
#include "winplatform/os/PlatformBackend.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/WindowSystemState.h"

bool keyIsDown(int32_t virtualKey) {
  // Values outside the 256 entries of key state read as not held, so callers need not check the
  // range.
  if (virtualKey < 0 || virtualKey > 255) return false;
  const bool* down = windowSystem().keysDown;
  // convertKey stores whichever code the backend reports, with or without a side, so all three
  // entries are asked. With both shifts held, releasing one still leaves kVkShift down.
  switch (virtualKey) {
    case kVkShift:
      return down[kVkShift] || down[kVkLeftShift] || down[kVkRightShift];
    case kVkControl:
      return down[kVkControl] || down[kVkLeftControl] || down[kVkRightControl];
    case kVkMenu:
      return down[kVkMenu] || down[kVkLeftMenu] || down[kVkRightMenu];
    default:
      return down[virtualKey];
  }
}

bool keyIsToggled(int32_t virtualKey) {
  PlatformBackend* backend = platformBackend();
  // Before a backend exists, lock keys read as off.
  return backend != nullptr && backend->keyToggled(virtualKey);
}

int32_t unshiftedCharacterForKey(int32_t virtualKey) {
  // Letter and digit keys have the codes of their ASCII characters, so plain arithmetic is enough:
  // 0x41 gives 'a', and keypad code 0x65 gives '5'.
  if (virtualKey >= 'A' && virtualKey <= 'Z') return virtualKey - 'A' + 'a';
  if (virtualKey >= '0' && virtualKey <= '9') return virtualKey;
  if (virtualKey >= kVkNumpad0 && virtualKey <= kVkNumpad0 + 9) return '0' + (virtualKey - kVkNumpad0);
  switch (virtualKey) {
    case kVkSpace: return ' ';
    case kVkMultiply: return '*';
    case kVkAdd: return '+';
    case kVkSubtract: return '-';
    case kVkDecimal: return '.';
    case kVkDivide: return '/';
    case kVkOem1: return ';';
    case kVkOemPlus: return '=';
    case kVkOemComma: return ',';
    case kVkOemMinus: return '-';
    case kVkOemPeriod: return '.';
    case kVkOem2: return '/';
    case kVkOem3: return '`';
    case kVkOem4: return '[';
    case kVkOem5: return '\\';
    case kVkOem6: return ']';
    case kVkOem7: return '\'';
    default: return 0;
  }
}

int32_t keyboardLayoutCodePage() {
  if (const char* text = std::getenv(kKeyboardCodePageVariable)) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // The whole text must be a decimal number from 1 to 65535. "1252" is taken; "1252x", "0" and
    // "70000" fall through to the default.
    if (end != text && *end == '\0' && value > 0 && value < 65536) return static_cast<int32_t>(value);
  }
  return static_cast<int32_t>(keyboardCodePage());
}
