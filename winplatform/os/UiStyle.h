// Colours and measures shared by the layer's menus, dialogs and controls.
#pragma once

#include <cstdint>

#include "winplatform/os/UiFont.h"

inline constexpr uint32_t kUiTextColour = 0x000000;
inline constexpr uint32_t kUiGreyTextColour = 0x8C8C8C;
inline constexpr uint32_t kUiBarColour = 0xE4E4E4;
inline constexpr uint32_t kUiMenuColour = 0xFFFFFF;
inline constexpr uint32_t kUiMenuBorderColour = 0x7A7A7A;
inline constexpr uint32_t kUiHighlightColour = 0x3A6EA5;
inline constexpr uint32_t kUiHighlightTextColour = 0xFFFFFF;
inline constexpr uint32_t kUiFaceColour = 0xDCDCDC;
inline constexpr uint32_t kUiFrameColour = 0x5A5A5A;
inline constexpr uint32_t kUiFieldColour = 0xFFFFFF;
inline constexpr uint32_t kUiFocusColour = 0x3A6EA5;

// Menu measures in pixels. A bar caption and a popup item have the font's
// line with padding above and below; popup items leave room on the left
// for a check mark and on the right for a submenu arrow.
inline constexpr int32_t kUiBarPadding = 3;
inline constexpr int32_t kUiBarHeight = kUiLineHeight + 2 * kUiBarPadding;
inline constexpr int32_t kUiBarCaptionGap = 8;
inline constexpr int32_t kUiItemHeight = kUiLineHeight + 4;
inline constexpr int32_t kUiSeparatorHeight = 7;
inline constexpr int32_t kUiItemLeft = 18;
inline constexpr int32_t kUiItemRight = 20;
inline constexpr int32_t kUiPopupBorder = 1;
