// The window system's control painter drawn with the engine's renderer.
#include "winplatform/host/EngineUiPainter.h"

void installEngineUiPainter() {}
