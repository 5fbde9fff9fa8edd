// SdlKeyMap: SDL key symbols and scan codes to the window system's
// virtual-key numbers.
#pragma once

#include <SDL.h>

#include <cstdint>

// The virtual key of a key event, 0 when the key has none. Letters, digits
// and punctuation follow the keyboard layout (the symbol the key types on
// it); a symbol the table does not know, as a letter of a non-Latin
// layout, falls back to the key's position on the US layout. Keypad keys
// give their navigation keys while Num Lock is off (`modifiers` is SDL's
// modifier state of the event).
[[nodiscard]] int32_t virtualKeyForSdlKey(SDL_Keycode symbol, SDL_Scancode position, uint16_t modifiers);

// The virtual key of a key position on the US layout, 0 when none.
[[nodiscard]] int32_t virtualKeyForSdlScancode(SDL_Scancode position);

