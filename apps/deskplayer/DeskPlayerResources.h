// The desktop player's resources: numbers of its menus, dialogs, strings and
// commands, and the registration of their contents at start-up.
#pragma once

#include <cstdint>

// Icon, menu bar and accelerator table of the main window.
inline constexpr int32_t kMainIconResource = 200;
inline constexpr int32_t kMainMenuResource = 602;
inline constexpr int32_t kMainAcceleratorResource = 602;

// Dialogs and their controls.
inline constexpr int32_t kAboutDialogResource = 401;
inline constexpr int32_t kOpenLocationDialogResource = 403;
inline constexpr int32_t kOpenLocationEditControl = 525;
inline constexpr int32_t kOpenLocationBrowseButton = 526;

// String resources.
inline constexpr int32_t kTitleString = 2;
inline constexpr int32_t kOpenFilterString = 3;
inline constexpr int32_t kSlowScriptTextString = 104;
inline constexpr int32_t kSlowScriptCaptionString = 105;
inline constexpr int32_t kAlertTextString = 106;
inline constexpr int32_t kAlertCaptionString = 107;

// Commands of the main window.
inline constexpr int32_t kCommandOpenLocation = 20002;
inline constexpr int32_t kCommandQuit = 20007;
inline constexpr int32_t kCommandAbout = 20017;
inline constexpr int32_t kCommandSaveProjector = 20047;
inline constexpr int32_t kCommandToggleFullScreen = 20048;
inline constexpr int32_t kCommandLeaveFullScreen = 20050;
inline constexpr int32_t kCommandCloseMovie = 20051;
// The recent files: 20092 newest to 20100 oldest, then their separator.
inline constexpr int32_t kCommandFirstRecentFile = 20092;
inline constexpr int32_t kRecentFileCount = 9;
inline constexpr int32_t kCommandRecentSeparator = 20101;

// Registers the menus, accelerators, dialogs and strings above with the
// platform layer's resource registries; run once before the first window.
void registerDeskPlayerResources();
