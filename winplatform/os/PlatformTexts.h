// The platform layer's and the desktop shell's fixed texts: names of files,
// keys, classes and the captions the program shows, kept in one place.
#pragma once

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
