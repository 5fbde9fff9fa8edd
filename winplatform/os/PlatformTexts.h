// The fixed texts of the platform layer and the desktop program: class
// names, captions, labels and other names the program chooses itself.
#pragma once

// Menus and dialogs: the layer's own window classes and the captions of its
// standard buttons and built-in dialogs.
inline constexpr const char* kPopupMenuClassName = "deskplayer popup menu";
inline constexpr const char* kDialogClassName = "deskplayer dialog";
inline constexpr const char* kStaticControlClassName = "deskplayer static text";
inline constexpr const char* kEditControlClassName = "deskplayer edit field";
inline constexpr const char* kButtonControlClassName = "deskplayer button";
inline constexpr const char* kChooserWaitClassName = "deskplayer file chooser wait";
inline constexpr const char* kOkButtonCaption = "OK";
inline constexpr const char* kCancelButtonCaption = "Cancel";
inline constexpr const char* kYesButtonCaption = "&Yes";
inline constexpr const char* kNoButtonCaption = "&No";
inline constexpr const char* kFilePathDialogTitle = "Open a file";
inline constexpr const char* kFilePathDialogPrompt = "Path of the file:";
inline constexpr const char* kFileChooserProgram = "zenity";
// Markers beside a message box's text for its icon style.
inline constexpr const char* kMessageBoxErrorMarker = "(x)";
inline constexpr const char* kMessageBoxQuestionMarker = "(?)";
inline constexpr const char* kMessageBoxWarningMarker = "(!)";
inline constexpr const char* kMessageBoxInformationMarker = "(i)";
inline constexpr const char* kFileChooserTitle = "Open a movie";
