// The file a document prints to: the default one in the printer's output
// folder, the checks of a path the user typed, and the folders it needs.
#pragma once

#include <string>

enum class PrintFileFormat { kPdf, kPostScript };

// The format a destination's extension picks: PostScript for ".ps", PDF
// for anything else (the dialog gives every other path ".pdf").
[[nodiscard]] PrintFileFormat printFileFormat(const std::string& path);

// A new file in the folder: "<folder>/document-<n>.pdf" with the first n
// from 1 that names nothing there. False when the folder's entries run out
// of numbers.
[[nodiscard]] bool freshPrintFile(const std::string& folder, std::string* path);

enum class PrintDestinationCheck {
  kAccepted,
  kEmpty,             //!< no path, or a path with no file name
  kNotAbsolute,       //!< it would depend on the working folder
  kFolderUnusable,    //!< its folder is not one, and cannot be made
  kExists,            //!< a file (or anything else) has that name
};

// Checks a typed destination and gives the path it prints to: blanks
// around it dropped, ".pdf" appended unless it ends in ".pdf" or ".ps"
// (letter case aside). The folder must exist or be one that can be made:
// its nearest existing ancestor a folder the user may write in. An
// existing file is refused, never replaced.
[[nodiscard]] PrintDestinationCheck checkPrintDestination(const std::string& typed, std::string* path);

// Creates the folder and its missing parents, private to the user.
[[nodiscard]] bool makePrintFolders(const std::string& folder);
