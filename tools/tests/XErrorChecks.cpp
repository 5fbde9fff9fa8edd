// XErrorChecks: the probe's own X error handler and its checks of the SDL
// backend's filter of errors about gone windows.
#include "tools/tests/XErrorChecks.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace {

// An atom no server hands out in a short run: asking its name fails with
// BadAtom.
constexpr Atom kUnknownAtom = 0x1FFFFFFF;

// X errors that reached the probe's own handler.
int g_errorsSeen = 0;

int countError(Display*, XErrorEvent*) {
  ++g_errorsSeen;
  return 0;
}

}  // namespace

void installCountingErrorHandler() { (void)XSetErrorHandler(countError); }

bool countingErrorHandlerInPlace() { return XSetErrorHandler(countError) == countError; }

bool checkGoneWindowErrorFilter() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "sdl_window_probe: cannot open the display for the error checks\n");
    return false;
  }
  const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(display, gone);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = gone;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  (void)XSendEvent(display, gone, False, NoEventMask, &event);
  XSync(display, False);
  const int afterGoneWindow = g_errorsSeen;
  if (char* name = XGetAtomName(display, kUnknownAtom)) XFree(name);
  XSync(display, False);
  const int afterUnknownAtom = g_errorsSeen;
  XCloseDisplay(display);
  if (afterGoneWindow != 0 || afterUnknownAtom != 1) {
    std::fprintf(stderr,
                 "sdl_window_probe: the probe's handler saw %d error(s) for the gone window (want 0) and %d for the "
                 "unknown atom (want 1)\n",
                 afterGoneWindow, afterUnknownAtom - afterGoneWindow);
    return false;
  }
  return true;
}
