// The binding of a memory device context to a pixel buffer for device text on a cache surface.
#pragma once

#include "base/IntRect.h"
#include "runtime/memory/Memory.h"

class MemoryDeviceContext;
class PixelBuffer;

// What the device font draws through: the context, the buffer and the clip
// rectangle of the binding.
struct DeviceTextTarget : EngineObject {
  MemoryDeviceContext* dc = nullptr;
  PixelBuffer* buffer = nullptr;
  const IntRect* clip = nullptr;
};

// Opened while a cache surface that holds device text is drawn and closed
// after it; the renderer relies on nothing but the pairing. The binding
// selects the buffer into the buffer's memory context with no clip region,
// keeps the clip rectangle (the given one within the buffer, else the whole
// buffer), sets baseline alignment and a transparent background, and makes
// the device text target. Without memory the context or the target stays
// null and text has nothing to draw through.
class PixelBufferDc {
 public:
  PixelBufferDc(PixelBuffer* buffer, const IntRect* clip);
  ~PixelBufferDc();
  PixelBufferDc(const PixelBufferDc&) = delete;
  PixelBufferDc& operator=(const PixelBufferDc&) = delete;

  MemoryDeviceContext* dc() const { return m_dc; }
  DeviceTextTarget* target() const { return m_target; }
  const IntRect& clip() const { return m_clip; }

 private:
  PixelBuffer* m_buffer;
  MemoryDeviceContext* m_dc = nullptr;
  PixelBuffer* m_previousBuffer = nullptr;  // selected in the context before the binding
  IntRect m_clip;                           // pixels
  DeviceTextTarget* m_target = nullptr;
};
