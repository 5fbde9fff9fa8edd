// The window system's control painter drawn with the engine's renderer.
#pragma once

#include "winplatform/os/UiPainter.h"

// Fills through the engine's pixel buffers and composes the layer's bitmap
// font with the engine's glyph coverage rule, so menus and dialogs are
// drawn by the same code as the movie's pixels.
class EngineUiPainter final : public UiPainter {
 public:
  void fillRect(WindowPixels& target, const WinRect& rect, uint32_t rgb) override;
  void frameRect(WindowPixels& target, const WinRect& rect, uint32_t rgb) override;
  void drawText(WindowPixels& target, WinPoint origin, const char* utf8, uint32_t rgb, const WinRect& clip) override;
  int32_t textWidth(const char* utf8) override;
  int32_t lineHeight() override;
};

// Installs the engine painter for every menu, dialog and message box drawn
// from now on. Called once at start-up by the program.
void installEngineUiPainter();
