// SdlGoneWindowErrors: the X error filter that drops errors about windows
// that are gone.
#include "winplatform/os/sdl/SdlGoneWindowErrors.h"

#if defined(WINPLATFORM_SDL_X11)
#include <X11/Xlib.h>

#include <atomic>

namespace {

// Xlib keeps one error handler per process and calls it with no context
// of the caller's, so the handler the filter stands in front of, and the
// number of backends that asked for the filter, live here.
std::atomic<XErrorHandler> g_previousHandler{nullptr};
std::atomic<int> g_installs{0};

// SDL's X11 driver wakes a waiting event loop by sending a message to one
// of the program's windows over a second connection to the server. The
// server orders requests within a connection only, so it may destroy the
// window (asked on the first connection) before it handles the message,
// and answers the message with BadWindow. Presenting into a window another
// request just destroyed fails the same way with BadDrawable. Neither says
// anything about the program's state: the window is gone and so is the
// need to reach it. Xlib's own handler would end the process on them.
int dropGoneWindowErrors(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  const XErrorHandler previous = g_previousHandler.load();
  if (previous != nullptr) return previous(display, error);
  return 0;
}

}  // namespace

bool installGoneWindowErrorFilter() {
  if (g_installs.fetch_add(1) == 0) g_previousHandler.store(XSetErrorHandler(dropGoneWindowErrors));
  return true;
}

void removeGoneWindowErrorFilter() {
  if (g_installs.fetch_sub(1) == 1) (void)XSetErrorHandler(g_previousHandler.exchange(nullptr));
}

#else

bool installGoneWindowErrorFilter() { return false; }
void removeGoneWindowErrorFilter() {}

#endif
