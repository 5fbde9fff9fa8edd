// DeskPlayerContextMenus: the menu resources of the player's context menu:
// the stage menu, and the menus of a text field and of a link in one.
#pragma once

#include <cstdint>

// Menu resource ids. Each resource's first submenu is the popup shown.
inline constexpr int32_t kStageContextMenuId = 604;
inline constexpr int32_t kTextFieldContextMenuId = 610;
inline constexpr int32_t kLinkContextMenuId = 613;

// Registers the three menu resources with the window system's registry
// (again, when called again).
void registerContextMenuResources();
