// The input-method functions of the window system: a table of twelve
// operations on a window's input context that a backend (or a test)
// installs as the input-method library, bound once per process.
#pragma once

#include <cstdint>
#include <string>

#include "winplatform/os/WinRect.h"

struct Window;
// A window's input context: what the library hands out for a window and
// takes back; opaque to everything else.
struct InputContext;

// Where the input method shows its composition window.
enum class CompositionWindowStyle : uint32_t { kDefault = 0, kPoint = 2 };
struct CompositionWindowForm {
  CompositionWindowStyle style = CompositionWindowStyle::kDefault;
  WinPoint point{0, 0};  //!< client coordinates, with kPoint
};

// The font the composition is shown in, as a description the input method
// turns into its own font.
struct CompositionFont {
  std::string faceName;  //!< UTF-8
  int32_t height = 0;    //!< pixels; the character height
  int32_t weight = 400;
  bool italic = false;
  uint8_t characterSet = 0;
};

// Which string a composition query reads. The numbers are the flags of
// kMsgImeComposition's `second` that announce the string.
enum class CompositionStringKind : uint32_t {
  kComposition = 0x8,
  kResultReading = 0x200,
  kResult = 0x800,
};

// What a notification asks of the input method.
inline constexpr uint32_t kImeNotifyCompositionString = 0x15;  //!< act on the composition string
inline constexpr uint32_t kImeConvertComposition = 2;          //!< its index: convert it

// Conversion status bits: the native (not alphanumeric) mode, katakana,
// full width, romanised input.
inline constexpr uint32_t kImeModeNative = 0x1;
inline constexpr uint32_t kImeModeKatakana = 0x2;
inline constexpr uint32_t kImeModeFullShape = 0x8;
inline constexpr uint32_t kImeModeRoman = 0x10;

// The high nibble of a keyboard layout's word that marks a layout served by
// a classic input method (one that converts when notified).
inline constexpr uint32_t kClassicLayoutNibble = 0xE;

// The library's operations. Any entry may be missing (null); the first five
// must be there for the table to count as bound.
struct InputMethodFunctions {
  InputContext* (*getContext)(Window* window) = nullptr;
  bool (*releaseContext)(Window* window, InputContext* context) = nullptr;
  bool (*setCompositionWindow)(InputContext* context, const CompositionWindowForm& form) = nullptr;
  bool (*setCompositionFont)(InputContext* context, const CompositionFont& font) = nullptr;
  bool (*getOpenStatus)(InputContext* context) = nullptr;
  bool (*setOpenStatus)(InputContext* context, bool open) = nullptr;
  bool (*getConversionStatus)(InputContext* context, uint32_t* conversion, uint32_t* sentence) = nullptr;
  bool (*setConversionStatus)(InputContext* context, uint32_t conversion, uint32_t sentence) = nullptr;
  // Replaces the composition string and its reading (UTF-16, unit counts).
  bool (*setCompositionString)(InputContext* context, const char16_t* text, int32_t units, const char16_t* reading,
                               int32_t readingUnits) = nullptr;
  // Copies up to capacity units of the string into buffer (none with a null
  // buffer) and returns the string's length in units; negative when the
  // input method holds no such string.
  int32_t (*getCompositionString)(InputContext* context, CompositionStringKind kind, char16_t* buffer,
                                  int32_t capacity) = nullptr;
  bool (*notify)(InputContext* context, uint32_t action, uint32_t index, uint32_t value) = nullptr;
  // The word of the keyboard layout in use (kClassicLayoutNibble in the
  // high nibble for a classic input-method layout).
  uint32_t (*keyboardLayout)() = nullptr;
};

// What a backend installs: the table, and the text-services query beside
// it (null when the system has no text services).
struct InputMethodLibrary {
  InputMethodFunctions functions;
  // The identity of the active text-services profile; false when there
  // is none.
  bool (*activeProfile)(std::string* identity) = nullptr;
};

// 0 not tried, 1 tried and failed, 2 bound.
enum class InputMethodBinding : uint8_t { kNotTried = 0, kFailed = 1, kBound = 2 };

// Makes the library the one the next binding reads (null: none). The
// library must outlive its use; installing forgets an earlier binding.
// User-interface thread only, like every call below.
void installInputMethodLibrary(const InputMethodLibrary* library);

// Binds the table on the first call after an installation and answers the
// bound table afterwards; null when the library or one of its first five
// functions is missing.
const InputMethodLibrary* boundInputMethod();
InputMethodBinding inputMethodBinding();
