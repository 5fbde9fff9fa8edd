// SdlGoneWindowErrors: keeps X errors about windows that no longer exist
// from ending the process while the SDL backend runs on an X display.
#pragma once

// Installs the filter (once per process however many backends call it):
// from then on X errors about a window or drawable that is gone are
// dropped, and every other X error goes to the handler that was in place
// before. False, with nothing installed, when the backend was built
// without Xlib. Call before SDL's video subsystem starts: SDL's X11 driver
// puts a handler of its own in front of the one it finds and, as it ends,
// puts that one back before it closes its connections, which is when the
// last errors arrive. Without an X connection the filter is never called.
[[nodiscard]] bool installGoneWindowErrorFilter();

// Undoes one installGoneWindowErrorFilter that returned true; the last one
// puts the earlier handler back. Call after SDL has closed its display connections, since
// closing a connection reports the errors still in flight on it.
void removeGoneWindowErrorFilter();
