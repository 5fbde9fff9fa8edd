// Window messages: the record the queue hands out, the message numbers and
// the packing of their two arguments.
#pragma once

#include <cstdint>

#include "winplatform/os/WinRect.h"

struct Window;

// One message as the queue returns it. `time` is the multimedia time when it
// was queued; `point` the pointer position (screen) at that moment.
struct WindowMessage {
  Window* window = nullptr;
  uint32_t message = 0;
  uintptr_t first = 0;
  intptr_t second = 0;
  uint32_t time = 0;
  WinPoint point;
};

inline constexpr uint32_t kMsgCreate = 1;
inline constexpr uint32_t kMsgDestroy = 2;
inline constexpr uint32_t kMsgSize = 5;
inline constexpr uint32_t kMsgSetFocus = 7;
inline constexpr uint32_t kMsgKillFocus = 8;
inline constexpr uint32_t kMsgPaint = 0x0F;
inline constexpr uint32_t kMsgClose = 0x10;
inline constexpr uint32_t kMsgQuit = 0x12;
inline constexpr uint32_t kMsgEraseBackground = 0x14;
inline constexpr uint32_t kMsgSetCursor = 0x20;
inline constexpr uint32_t kMsgKeyDown = 0x100;
inline constexpr uint32_t kMsgKeyUp = 0x101;
inline constexpr uint32_t kMsgChar = 0x102;
inline constexpr uint32_t kMsgSysKeyDown = 0x104;
inline constexpr uint32_t kMsgSysKeyUp = 0x105;
inline constexpr uint32_t kMsgImeStartComposition = 0x10D;
inline constexpr uint32_t kMsgImeEndComposition = 0x10E;
inline constexpr uint32_t kMsgImeComposition = 0x10F;
inline constexpr uint32_t kMsgInitDialog = 0x110;
inline constexpr uint32_t kMsgCommand = 0x111;
inline constexpr uint32_t kMsgTimer = 0x113;
inline constexpr uint32_t kMsgMenuSelect = 0x11F;
inline constexpr uint32_t kMsgMouseMove = 0x200;
inline constexpr uint32_t kMsgLeftButtonDown = 0x201;
inline constexpr uint32_t kMsgLeftButtonUp = 0x202;
inline constexpr uint32_t kMsgLeftButtonDoubleClick = 0x203;
inline constexpr uint32_t kMsgRightButtonDown = 0x204;
inline constexpr uint32_t kMsgRightButtonUp = 0x205;
inline constexpr uint32_t kMsgMouseWheel = 0x20A;
inline constexpr uint32_t kMsgCaptureChanged = 0x215;
inline constexpr uint32_t kMsgDropFiles = 0x233;
inline constexpr uint32_t kMsgQueryNewPalette = 0x30F;
inline constexpr uint32_t kMsgPaletteChanged = 0x311;
inline constexpr uint32_t kMsgUser = 0x400;

// Hit code of kMsgSetCursor (low word of `second`) for the client area.
inline constexpr uint32_t kHitClient = 1;

// Flags of kMsgImeComposition's `second`.
inline constexpr intptr_t kImeCompositionString = 8;
inline constexpr intptr_t kImeResultString = 0x800;

// Button and modifier flags of pointer messages' `first`.
inline constexpr uintptr_t kMouseFlagLeft = 1;
inline constexpr uintptr_t kMouseFlagRight = 2;
inline constexpr uintptr_t kMouseFlagShift = 4;
inline constexpr uintptr_t kMouseFlagControl = 8;

// The low and high 16-bit words of an argument, unsigned.
constexpr uint32_t lowWord(uintptr_t value) { return static_cast<uint32_t>(value & 0xFFFF); }
constexpr uint32_t highWord(uintptr_t value) { return static_cast<uint32_t>((value >> 16) & 0xFFFF); }

// The low and high 16-bit halves as signed numbers: how point arguments
// carry negative coordinates.
constexpr int32_t signedLowHalf(uintptr_t value) { return static_cast<int16_t>(value & 0xFFFF); }
constexpr int32_t signedHighHalf(uintptr_t value) { return static_cast<int16_t>((value >> 16) & 0xFFFF); }

// Packs two 16-bit values into one argument, low first.
constexpr intptr_t makeLongArgument(int32_t low, int32_t high) {
  return static_cast<intptr_t>((static_cast<uint32_t>(high) & 0xFFFF) << 16 | (static_cast<uint32_t>(low) & 0xFFFF));
}
