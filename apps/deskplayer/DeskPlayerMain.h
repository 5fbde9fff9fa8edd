// The life of the desktop player process: start-up, the message loop and
// teardown as three steps (tests run them one by one), and the main routine
// that runs them in turn.
#pragma once

#include <cstdint>
#include <string>

#include "winplatform/os/WindowMessages.h"

class HostContext;
struct Accelerators;

// What one run of the program holds between its steps.
struct DeskPlayerRun {
  HostContext* host = nullptr;  //!< the process's context, made by the start
  Accelerators* accelerators = nullptr;
  void* instance = nullptr;  //!< the module handle the run was given
};

// The show command when the starting process asks for none.
inline constexpr int32_t kDefaultShowCommand = 10;

// The movie version the application object is made with, before any movie
// is open: text it meets then is in the system code page.
inline constexpr int32_t kStartMovieVersion = 5;

// Registers the program's resources, builds the context and the application
// object, registers the window class
// (unless previousInstance is given), creates the main window with the first
// movie and writes the shell associations (unless the player runs as a
// projector), then loads the accelerators. False when the application, the
// class or the window cannot be made; deskPlayerStop still cleans up.
[[nodiscard]] bool deskPlayerStart(DeskPlayerRun& run, void* instance, void* previousInstance,
                                   const char* commandLine, int32_t showCommand);

// Hands one message taken from the queue to the accelerators (unless the
// movie asked for every key) or else translates and dispatches it.
void deskPlayerHandleMessage(DeskPlayerRun& run, const WindowMessage& message);

// Gets and handles messages until the quit message; returns its code.
int32_t deskPlayerRunLoop(DeskPlayerRun& run);

// Handles every message that is ready now, never waiting (tests and
// scripted runs); false once the quit message was taken.
bool deskPlayerPumpMessages(DeskPlayerRun& run);

// Teardown: the display palette, the window class, the application object,
// then the context. A main window still open is closed first.
void deskPlayerStop(DeskPlayerRun& run);

// The main routine: start, loop, stop. Returns the quit message's code, or
// 0 at once when the start fails.
int32_t deskPlayerMain(void* instance, void* previousInstance, const char* commandLine, int32_t showCommand);

// The command line after the program name and the blanks that follow it: a
// name in double quotes ends after its closing quote (or at the end when
// there is none); any other name ends at the first character at or below
// the blank.
const char* skipProgramName(const char* commandLine);

// The argument of the wide command line (UTF-8, program name first): the
// program name is skipped (a quoted name up to and past its closing quote,
// an unquoted one up to the first blank), then the blanks. False when a
// quoted name has no closing quote: there is no argument then.
[[nodiscard]] bool wideCommandLineArgument(const std::string& line, std::string* argument);

// Writes the two document types, their commands, icons and extensions under
// the classes root for the program at modulePath: the open commands always,
// icons and extensions only where none is set.
void writeShellAssociations(const char* modulePath);

// The running program's own path; empty when it cannot be read.
std::string modulePath();
