// The headless platform's memory device context: what device text draws through on a pixel buffer.
#pragma once

#include <cstdint>

#include "base/IntRect.h"
#include "runtime/memory/Memory.h"

class PixelBuffer;

// How text is placed on its reference point.
enum class TextAlignment : uint32_t {
  kTopLeft = 0,
  kBaseline = 24,  // the point is on the baseline
};

// Whether text cells are filled before the glyphs are drawn.
enum class BackgroundMode : uint8_t {
  kTransparent,
  kOpaque,
};

// The state a device context keeps for the text drawn through it. The
// headless platform has no drawing surface of its own: the selected buffer
// is where device text lands.
class MemoryDeviceContext : public EngineObject {
 public:
  // Selects a buffer and returns the one selected before (null for none).
  PixelBuffer* selectBuffer(PixelBuffer* buffer) {
    PixelBuffer* previous = m_selected;
    m_selected = buffer;
    return previous;
  }
  PixelBuffer* selectedBuffer() const { return m_selected; }

  // The clip region: none (the whole surface), or one rectangle in pixels.
  void removeClip() { m_hasClip = false; }
  void setClip(const IntRect& clip) {
    m_clip = clip;
    m_hasClip = true;
  }
  bool hasClip() const { return m_hasClip; }
  const IntRect& clip() const { return m_clip; }

  TextAlignment textAlignment = TextAlignment::kTopLeft;
  BackgroundMode backgroundMode = BackgroundMode::kOpaque;

 private:
  PixelBuffer* m_selected = nullptr;
  IntRect m_clip;
  bool m_hasClip = false;
};
