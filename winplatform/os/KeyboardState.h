// Virtual keys, the state of keys and the keyboard layout.
#pragma once

#include <cstdint>

inline constexpr int32_t kVkLeftButton = 1;
inline constexpr int32_t kVkRightButton = 2;
inline constexpr int32_t kVkMiddleButton = 4;
inline constexpr int32_t kVkBack = 8;
inline constexpr int32_t kVkTab = 9;
inline constexpr int32_t kVkReturn = 13;
inline constexpr int32_t kVkShift = 16;
inline constexpr int32_t kVkControl = 17;
inline constexpr int32_t kVkMenu = 18;  // alt
inline constexpr int32_t kVkPause = 19;
inline constexpr int32_t kVkCapital = 20;
inline constexpr int32_t kVkEscape = 27;
inline constexpr int32_t kVkSpace = 32;
inline constexpr int32_t kVkPrior = 33;  // page up
inline constexpr int32_t kVkNext = 34;   // page down
inline constexpr int32_t kVkEnd = 35;
inline constexpr int32_t kVkHome = 36;
inline constexpr int32_t kVkLeft = 37;
inline constexpr int32_t kVkUp = 38;
inline constexpr int32_t kVkRight = 39;
inline constexpr int32_t kVkDown = 40;
inline constexpr int32_t kVkInsert = 45;
inline constexpr int32_t kVkDelete = 46;
// '0'-'9' are 0x30-0x39 and 'A'-'Z' 0x41-0x5A.
inline constexpr int32_t kVkNumpad0 = 0x60;
inline constexpr int32_t kVkMultiply = 0x6A;
inline constexpr int32_t kVkAdd = 0x6B;
inline constexpr int32_t kVkSubtract = 0x6D;
inline constexpr int32_t kVkDecimal = 0x6E;
inline constexpr int32_t kVkDivide = 0x6F;
inline constexpr int32_t kVkF1 = 0x70;
inline constexpr int32_t kVkF10 = 0x79;
inline constexpr int32_t kVkF12 = 0x7B;
inline constexpr int32_t kVkNumLock = 144;
inline constexpr int32_t kVkScroll = 145;
inline constexpr int32_t kVkLeftShift = 0xA0;
inline constexpr int32_t kVkRightShift = 0xA1;
inline constexpr int32_t kVkLeftControl = 0xA2;
inline constexpr int32_t kVkRightControl = 0xA3;
inline constexpr int32_t kVkLeftMenu = 0xA4;
inline constexpr int32_t kVkRightMenu = 0xA5;
inline constexpr int32_t kVkOem1 = 0xBA;       // ;
inline constexpr int32_t kVkOemPlus = 0xBB;    // =
inline constexpr int32_t kVkOemComma = 0xBC;   // ,
inline constexpr int32_t kVkOemMinus = 0xBD;   // -
inline constexpr int32_t kVkOemPeriod = 0xBE;  // .
inline constexpr int32_t kVkOem2 = 0xBF;       // /
inline constexpr int32_t kVkOem3 = 0xC0;       // `
inline constexpr int32_t kVkOem4 = 0xDB;       // [
inline constexpr int32_t kVkOem5 = 0xDC;       // backslash
inline constexpr int32_t kVkOem6 = 0xDD;       // ]
inline constexpr int32_t kVkOem7 = 0xDE;       // '

// Whether the key (or mouse button) was held as of the input taken from the
// queue so far, so that a handler sees the state of its own message.
// kVkShift, kVkControl and kVkMenu are down when either side is.
bool keyIsDown(int32_t virtualKey);
// Whether a lock key (caps, num, scroll lock) is on.
bool keyIsToggled(int32_t virtualKey);

// The character the key types without modifiers on the US layout (lower
// case letters, digits, punctuation, space); 0 when it types none.
int32_t unshiftedCharacterForKey(int32_t virtualKey);

// The keyboard layout's code page: DESKPLAYER_KEYBOARD_CODEPAGE when it
// holds a number, else the keyboard code page of CodePage.h.
int32_t keyboardLayoutCodePage();
