// PlatformTexts: the fixed texts of the platform layer and the desktop
// program (class names, captions, labels and other names the program
// chooses itself), one block per concern.
#pragma once

// ---- Menus and dialogs ----
// the layer's own window classes and the captions of its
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

// ---- Keyboard and input methods ----
namespace InputMethodTexts {
// Conversion modes by name, as scripts read and set them: letters at half
// and full width, Japanese hiragana and katakana at full and half width,
// and the native modes of Chinese and Korean input; the default text names
// every other mode.
inline constexpr const char* kHalfWidthLettersMode = "half-width-letters";
inline constexpr const char* kFullWidthLettersMode = "full-width-letters";
inline constexpr const char* kHiraganaMode = "hiragana-syllables";
inline constexpr const char* kFullWidthKatakanaMode = "katakana-syllables-full";
inline constexpr const char* kHalfWidthKatakanaMode = "katakana-syllables-half";
inline constexpr const char* kChineseMode = "zhongwen";
inline constexpr const char* kKoreanMode = "hangeul";
inline constexpr const char* kUnknownMode = "unknown";
// The text-services profile of an input method that converts on its own,
// so that a conversion request sends it no space key.
inline constexpr const char* kSelfConvertingProfile = "converts-without-space";
// The object of each domain's globals whose method hears the reading of a
// finished composition, with the reading (UTF-8) as the argument.
inline constexpr const char* kCompositionListenersName = "InputMethod";
inline constexpr const char* kCompositionMethodName = "onComposition";
}  // namespace InputMethodTexts
