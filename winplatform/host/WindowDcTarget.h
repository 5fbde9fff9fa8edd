// The window target of a view window: display buffer copies drawn through the window's device context.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/WindowTarget.h"
#include "winplatform/os/Window.h"

class BlitTiming;
class ColourTable;

// Each copy takes the window's context (the paint context while the window
// paints), writes the rows into its pixels within its clip, marks them drawn
// and releases the context, which presents them. Display buffers made for
// the window take the screen's benchmarked format with bottom-up rows, and
// the display palette for formats of 8 bits or fewer.
class WindowDcTarget final : public WindowTarget {
 public:
  // The display palette's colour table, borrowed; null when there is none.
  using PaletteSource = ColourTable* (*)(void* user);

  explicit WindowDcTarget(Window* window = nullptr) : m_window(window) {}

  void setWindow(Window* window) { m_window = window; }
  Window* window() const { return m_window; }
  void setPaletteSource(PaletteSource source, void* user) {
    m_paletteSource = source;
    m_paletteUser = user;
  }
  // The clock the screen format is measured with (the system's by default).
  void setBlitTiming(BlitTiming* timing) { m_timing = timing; }

  // ---- WindowTarget ----
  int32_t width() const override;
  int32_t height() const override;
  [[nodiscard]] bool beginCopy(IntRect& area) override;
  uint32_t* row(int32_t y) override { return m_pixels.pixels + static_cast<ptrdiff_t>(y) * m_pixels.stride; }
  void copyFinished() override;
  DisplayBufferLayout displayBufferLayout() override;

 private:
  Window* m_window = nullptr;
  WindowDc* m_dc = nullptr;  // between beginCopy and copyFinished
  WindowPixels m_pixels;
  IntRect m_area;
  PaletteSource m_paletteSource = nullptr;
  void* m_paletteUser = nullptr;
  BlitTiming* m_timing = nullptr;
};

// Fills the clip box of a window context with a colour whose first three
// bytes are red, green and blue (the player's background request; the
// fourth byte is ignored).
void paintWindowBackground(WindowDc* dc, uint32_t colour);
