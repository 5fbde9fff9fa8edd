// InputMethodSupport: the desktop host's input-method operations on its
// view window: open state, conversion mode by name, the composition string,
// conversion, the composition window, and the composition strings the
// window handler reads (with the reading that goes to scripts).
#pragma once

#include <cstdint>

#include "winplatform/os/InputMethod.h"

class Player;
struct Window;

// Without a bound input-method library (or a context for the window) every
// operation does nothing and answers false, the default mode text or null.

bool imeIsOpen(Window* window);
void imeSetOpen(Window* window, bool open);

// The name of the conversion mode for the keyboard layout's code page
// (Japanese, Chinese and Korean pages have names), else the default text.
const char* imeConversionModeName(Window* window);
// Opens the input method and sets the conversion mode the name stands for
// on the keyboard layout's code page, keeping the sentence mode; a name the
// code page has no mode for does nothing.
void imeSetConversionMode(Window* window, const char* modeName);

// Replaces the composition (and its reading) with the UTF-8 text.
void imeSetCompositionString(Window* window, const char* utf8);

// Asks for the composition to be converted: a classic input-method layout
// is notified; otherwise, unless the active text-services profile converts
// on its own, one space key press goes to the focused window through the
// message queue, as typing it would.
void imeConvert(Window* window);

// Shows the composition at the client point (x, y), or where the input
// method puts it by default when either coordinate is -1; with a font, the
// composition is shown in it.
void imeSetCompositionWindow(Window* window, int32_t x, int32_t y, const CompositionFont* font);

enum class CompositionPart : uint8_t { kComposition, kResult };
// The composition string or the result string as a new zero-terminated
// allocMemory UTF-16 text; null when there is none. For a result while a
// movie of version 8 or later runs, the result's reading goes to the
// scripts' input-method listeners (in the conversion mode's kana form on
// the Japanese code page); a reading of one ideographic space drops the
// result and answers null.
[[nodiscard]] char16_t* imeCompositionString(Window* window, Player& player, CompositionPart part);
