// What the shell's files share: how text crosses the platform layer for
// the movie that runs, and opening a movie with its failure reported.
#pragma once

#include <string>

class DeskPlayerApp;

// The reported system is of the NT family, whose wide functions the shell
// uses once the running movie is of version 6 or later (UTF-8 text); before
// that it takes the narrow functions (text in the system code page).
bool shellUsesWideText(const DeskPlayerApp& app);

// The platform layer's UTF-8 text as the shell takes it: as it is with the
// wide functions (*isCodePage false), converted to the system code page
// with the narrow ones (*isCodePage true). False when the conversion fails
// or gives no text.
[[nodiscard]] bool shellTextFromPlatform(const DeskPlayerApp& app, const char* utf8, std::string* text,
                                         bool* isCodePage);

// The UTF-8 form of a path that may be code-page text.
std::string utf8OfPath(const char* path, bool pathIsCodePage);

// True when the root movie's data is all there: its announced length has
// been received.
bool rootMovieLoadedCompletely(DeskPlayerApp& app);

// Opens the movie; when it cannot be opened, says why in a message box of
// the main window and on standard error. True when a movie plays (all of it
// or as far as it loaded).
bool openMovieAndReport(DeskPlayerApp& app, const char* path, bool pathIsCodePage);
