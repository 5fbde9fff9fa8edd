// WheelScrollLines: the user's setting of how far one wheel notch scrolls.
#pragma once

#include <cstdint>

// The setting's value for a page per notch instead of a number of lines.
inline constexpr int32_t kWheelScrollsPage = -1;
// Lines per notch when the user set nothing.
inline constexpr int32_t kDefaultWheelScrollLines = 3;

// Lines per notch (or kWheelScrollsPage) from DESKPLAYER_WHEEL_SCROLL_LINES:
// a whole number from 0 to 100, or "page"; kDefaultWheelScrollLines when
// unset. False, with *lines unchanged, for any other text.
[[nodiscard]] bool wheelScrollLines(int32_t* lines);
