// PlatformTexts: the fixed texts of the platform layer and the desktop
// program (class names, captions, labels and other names the program
// chooses itself), one block per concern.
#pragma once

// ---- Menus and dialogs ----
// The layer's own window classes and the captions of its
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

// ---- Printing ----
// The print dialog's texts, and the printer: its name, the current user's
// registry setting of its output folder, the default folder under the
// user's data folder, and the default destination's name (document name,
// number) and extensions.
inline constexpr char kPrintDialogTitle[] = "Print";
inline constexpr char kPrintDialogPrinterFormat[] = "Printer: %s";
inline constexpr char kPrintDialogDestinationLabel[] = "Save as:";
inline constexpr char kPrintDialogAllPagesFormat[] = "Pages: all (%d to %d)";
inline constexpr char kPrintDialogFromLabel[] = "Pages from";
inline constexpr char kPrintDialogToLabel[] = "to";
inline constexpr char kPrintDialogRangeFormat[] = "of %d to %d";
inline constexpr char kPrintDialogCopiesLabel[] = "Copies:";
inline constexpr char kPrintDialogPrintButton[] = "Print";
inline constexpr char kPrintDialogBadRangeFormat[] =
    "Enter pages from %d to %d, the first no later than the last.";
inline constexpr char kPrintDialogBadCopiesFormat[] = "Enter a number of copies from 1 to %d.";
inline constexpr char kPrintDialogNoDestination[] = "Enter the file to print to.";
inline constexpr char kPrintDialogRelativeDestination[] = "Enter the file's full path, starting with /.";
inline constexpr char kPrintDialogUnusableFolder[] = "That folder cannot be made or written to.";
inline constexpr char kPrintDialogExistingDestination[] = "That file exists already: enter a new name.";
inline constexpr char kFilePrinterName[] = "PDF or PostScript file";
inline constexpr char kPrinterSettingsKey[] = "Software\\deskplayer\\Printer";
inline constexpr char kPrinterOutputFolderValue[] = "Output Folder";
inline constexpr char kPrinterDataHomeVariable[] = "XDG_DATA_HOME";
inline constexpr char kPrinterDataHomeFallback[] = ".local/share";  // under $HOME
inline constexpr char kPrinterDefaultFolder[] = "deskplayer/printed";
inline constexpr char kPrinterDefaultDocumentName[] = "document";
inline constexpr char kPrinterDefaultFileFormat[] = "%s-%d.pdf";
inline constexpr char kPrinterPdfExtension[] = ".pdf";
inline constexpr char kPrinterPostScriptExtension[] = ".ps";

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

// ---- Registry store ----
// The sub-folder of the user's settings folder that holds the store.
inline constexpr char kRegistryFolderName[] = "deskplayer";
// One file per root, and the lock file that orders writers.
inline constexpr char kRegistryClassesRootFile[] = "classes-root.txt";
inline constexpr char kRegistryCurrentUserFile[] = "current-user.txt";
inline constexpr char kRegistryLocalMachineFile[] = "local-machine.txt";
inline constexpr char kRegistryLockFile[] = "store.lock";
// The first line of every store file.
inline constexpr char kRegistryFileHeading[] =
    "# deskplayer settings store: key, text and number lines; lines that cannot be read are skipped";

// ---- Shell ----
// The main window's class and its title (string resource 2).
inline constexpr char kShellWindowClassName[] = "deskplayer main window";
inline constexpr char kShellWindowTitle[] = "deskplayer";
// Document types and extensions written under the classes root. The
// command suffix closes the quoted program path and passes the document as
// the first argument; the icon suffixes name an icon of the program.
inline constexpr char kShellMovieTypeName[] = "deskplayer.movie";
inline constexpr char kShellCompressedMovieTypeName[] = "deskplayer.compressedmovie";
inline constexpr char kShellMovieOpenCommandKey[] = "deskplayer.movie\\shell\\open\\command";
inline constexpr char kShellMovieIconKey[] = "deskplayer.movie\\DefaultIcon";
inline constexpr char kShellCompressedOpenCommandKey[] = "deskplayer.compressedmovie\\shell\\open\\command";
inline constexpr char kShellCompressedIconKey[] = "deskplayer.compressedmovie\\DefaultIcon";
inline constexpr char kShellMovieExtension[] = ".pmv";
inline constexpr char kShellMovieLongExtension[] = ".pmovie";
inline constexpr char kShellCompressedExtension[] = ".zpmv";
inline constexpr char kShellOpenCommandSuffix[] = "\" %1";  // four characters
inline constexpr char kShellMovieIconSuffix[] = ",1000";    // five characters
inline constexpr char kShellCompressedIconSuffix[] = ",1001";
// The recent-files list: a key of the current user and its value names
// (the prefix and one digit, 1 newest to 9 oldest).
inline constexpr char kShellRecentFilesKey[] = "Software\\deskplayer\\Recent Files";
inline constexpr char kShellRecentFileValuePrefix[] = "File";
// The character before the digit of a recent file's menu label: it makes
// the digit the item's mnemonic.
inline constexpr char kShellRecentLabelPrefix = '&';
// Menu 602.
inline constexpr char kShellMenuFile[] = "&File";
inline constexpr char kShellMenuOpenLocation[] = "&Open Location...\tCtrl+O";
inline constexpr char kShellMenuCloseMovie[] = "&Close Movie\tCtrl+W";
inline constexpr char kShellMenuQuit[] = "&Quit\tCtrl+Q";
inline constexpr char kShellMenuHelp[] = "&Help";
inline constexpr char kShellMenuAbout[] = "&About deskplayer";
// Dialog 401 (about) and 403 (open location).
inline constexpr char kShellAboutTitle[] = "About deskplayer";
inline constexpr char kShellAboutLine1[] = "deskplayer";
inline constexpr char kShellAboutLine2[] = "Plays interactive animated movies (.pmv).";
inline constexpr char kShellOpenLocationTitle[] = "Open Location";
inline constexpr char kShellOpenLocationPrompt[] = "Path of the movie file to open:";
inline constexpr char kShellButtonOk[] = "OK";
inline constexpr char kShellButtonCancel[] = "Cancel";
inline constexpr char kShellButtonBrowse[] = "Browse...";
// String resources: 3 is the open-file chooser's filter ('|' separates the
// descriptions and patterns), 104-107 the texts of the player's questions.
inline constexpr char kShellOpenFilter[] = "Movies (*.pmv)|*.pmv|All files (*)|*|";
inline constexpr char kShellSlowScriptText[] =
    "A script in this movie is making the player run slowly. Stop the script?";
inline constexpr char kShellSlowScriptCaption[] = "deskplayer";
inline constexpr char kShellAlertText[] = "The movie needs something this player cannot do.";
inline constexpr char kShellAlertCaption[] = "deskplayer";
// What the shell says when a movie cannot be opened (shown in a message box
// and written to standard error; %s is the path).
inline constexpr char kShellOpenFailedCaption[] = "deskplayer";
inline constexpr char kShellCannotReadText[] = "Cannot open %s: %s.";
inline constexpr char kShellDirectoryText[] = "%s is a folder, not a movie file.";
inline constexpr char kShellNotAMovieText[] = "%s is not a movie (.pmv) file.";
inline constexpr char kShellTooLargeText[] = "%s is too large to open.";
inline constexpr char kShellNetworkText[] = "Cannot open %s: this player does not load movies from the network.";
inline constexpr char kShellStoppedHalfWayText[] = "%s is damaged: it stopped playing while it loaded.";
inline constexpr char kShellNoMemoryText[] = "Not enough memory to open %s.";
inline constexpr char kShellConversionText[] = "Cannot open the file: its name cannot be read.";

// ---- Platform identity: the system names and language codes the player
// reports ----
namespace PlatformTexts {
inline constexpr const char* kSystemNine40 = "Desktop 9x 4.0";
inline constexpr const char* kSystemNineLater = "Desktop 9x 4.1";
inline constexpr const char* kSystemNt4 = "Desktop NT 4.0";
inline constexpr const char* kSystemNt50 = "Desktop NT 5.0";
inline constexpr const char* kSystemNt51 = "Desktop NT 5.1";
inline constexpr const char* kSystemNt6 = "Desktop NT 6.0";  //!< the later engine revision only
inline constexpr const char* kSystemDefault = "Desktop NT";
// The environment variable that sets the reported system version.
inline constexpr const char* kSystemVersionVariable = "DESKPLAYER_SYSTEM_VERSION";
inline constexpr const char* kSystemVersionNtPrefix = "nt:";
inline constexpr const char* kSystemVersionNinePrefix = "9x:";
// Two-letter language codes by primary language id; the two Chinese codes
// (traditional: sublanguages 1, 3 and 5; simplified: the others) have five.
struct LanguageCodeEntry {
  int primaryLanguage;
  const char* code;
};
inline constexpr LanguageCodeEntry kLanguageCodes[] = {
    {5, "cs"},  {6, "da"},  {7, "de"},  {9, "en"},  {10, "es"}, {11, "fi"}, {12, "fr"},
    {14, "hu"}, {16, "it"}, {17, "ja"}, {18, "ko"}, {19, "nl"}, {20, "no"}, {21, "pl"},
    {22, "pt"}, {25, "ru"}, {29, "sv"}, {31, "tr"},
};
inline constexpr int kChinesePrimaryLanguage = 4;
inline constexpr const char* kChineseTraditional = "zh-TW";
inline constexpr const char* kChineseSimplified = "zh-CN";
inline constexpr const char* kLanguageDefault = "xx";
inline constexpr const char* kLanguageEnglish = "en";
}  // namespace PlatformTexts

// ---- Context menu ----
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

// ---- Window system ----
// The environment variables that choose the backend and drive a headless
// run, and the backends' names as they are given there.
inline constexpr const char* kBackendVariable = "DESKPLAYER_BACKEND";
inline constexpr const char* kHeadlessScriptVariable = "DESKPLAYER_HEADLESS_SCRIPT";
inline constexpr const char* kKeyboardCodePageVariable = "DESKPLAYER_KEYBOARD_CODEPAGE";
inline constexpr const char* kSdlBackendName = "sdl";
inline constexpr const char* kHeadlessBackendName = "headless";
