// XErrorChecks: the window probe's checks of how X errors are handled while
// the SDL backend runs. Kept apart from the probe because Xlib's names
// (Window, Cursor) clash with the window system's.
#pragma once

// Makes the probe's handler, which counts the X errors it is given, the
// process's X error handler.
void installCountingErrorHandler();

// Sends a message to a window destroyed just before, as SDL's wake of a
// waiting event loop can when the window goes first, then asks for an
// unknown atom's name. True when the process lives through the first and
// only the second reached the counting handler; false with the counts on
// standard error otherwise.
[[nodiscard]] bool checkGoneWindowErrorFilter();

// True when the counting handler is the process's X error handler (and
// leaves it so).
[[nodiscard]] bool countingErrorHandlerInPlace();
