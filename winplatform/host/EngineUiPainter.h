// The window system's control painter drawn with the engine's renderer.
#pragma once

#include "winplatform/os/UiPainter.h"

// Installs the engine painter for every menu, dialog and message box drawn
// from now on. Called once at start-up by the program.
void installEngineUiPainter();
