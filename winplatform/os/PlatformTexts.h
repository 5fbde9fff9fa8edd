// PlatformTexts: the fixed texts of the platform layer and the desktop
// shell (captions, names, resource strings), one block per concern.
#pragma once

// ---- context menu ----
// The captions of the player's context menus: the stage menu, its quality
// submenu, and the menus of a text field and of a link in one.
inline constexpr char kContextZoomInCaption[] = "Zoom &In";
inline constexpr char kContextZoomInHereCaption[] = "Zoom In &Here";
inline constexpr char kContextZoomOutCaption[] = "Zoom &Out";
inline constexpr char kContextShowAllCaption[] = "Show &All";
inline constexpr char kContextQualityCaption[] = "&Quality";
inline constexpr char kContextQualityLowCaption[] = "&Low";
inline constexpr char kContextQualityMediumCaption[] = "&Medium";
inline constexpr char kContextQualityHighCaption[] = "&High";
inline constexpr char kContextActualSizeCaption[] = "Actual &Size";
inline constexpr char kContextPlayCaption[] = "&Play";
inline constexpr char kContextLoopCaption[] = "&Loop";
inline constexpr char kContextRewindCaption[] = "&Rewind";
inline constexpr char kContextForwardCaption[] = "&Forward";
inline constexpr char kContextBackCaption[] = "&Back";
inline constexpr char kContextPrintCaption[] = "P&rint...";
inline constexpr char kContextSettingsCaption[] = "S&ettings...";
inline constexpr char kContextAboutCaption[] = "About the &Player...";
inline constexpr char kContextCutCaption[] = "Cu&t";
inline constexpr char kContextCopyCaption[] = "&Copy";
inline constexpr char kContextPasteCaption[] = "&Paste";
inline constexpr char kContextClearCaption[] = "&Delete";
inline constexpr char kContextSelectAllCaption[] = "Select &All";
inline constexpr char kContextOpenLinkCaption[] = "&Open Link";
inline constexpr char kContextCopyLinkCaption[] = "Copy &Link";
