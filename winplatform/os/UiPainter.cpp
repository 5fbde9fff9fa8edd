// The installed control painter.
#include "winplatform/os/UiPainter.h"

namespace {
UiPainter* g_painter = nullptr;
}  // namespace

void setUiPainter(UiPainter* painter) { g_painter = painter; }

UiPainter* uiPainter() { return g_painter; }
