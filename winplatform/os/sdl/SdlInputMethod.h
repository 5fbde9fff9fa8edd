// SdlInputMethod: the input-method library of the SDL backend.
#pragma once

#include "winplatform/os/InputMethod.h"

// The library over SDL's text input: open while text input is active,
// the composition and result strings of the window system's current
// composition, the composition window as SDL's text-input rectangle. SDL
// offers no conversion status, reading strings, composition setting,
// notification or text services: those entries are missing.
const InputMethodLibrary& sdlInputMethodLibrary();

// Makes it the window system's input-method library; the SDL backend's
// creator calls it once the backend is set.
void installSdlInputMethod();
