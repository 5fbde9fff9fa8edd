// The binding of a memory device context to a pixel buffer for device text on a cache surface.
#include "render/PixelBufferDc.h"

#include "render/MemoryDeviceContext.h"
#include "render/PixelBuffer.h"

PixelBufferDc::PixelBufferDc(PixelBuffer* buffer, const IntRect* clip) : m_buffer(buffer) {
  if (buffer == nullptr) return;
  m_dc = buffer->memoryDc();
  m_clip = clip != nullptr ? IntRect::intersect(*clip, buffer->bounds()) : buffer->bounds();
  if (m_dc != nullptr) {
    m_previousBuffer = m_dc->selectBuffer(buffer);
    m_dc->removeClip();
    m_dc->textAlignment = TextAlignment::kBaseline;
    m_dc->backgroundMode = BackgroundMode::kTransparent;
  }
  m_target = new DeviceTextTarget;
  if (m_target != nullptr) {
    m_target->dc = m_dc;
    m_target->buffer = buffer;
    m_target->clip = &m_clip;
  }
}

PixelBufferDc::~PixelBufferDc() {
  delete m_target;
  if (m_dc == nullptr) return;
  // A fixed context outlives the binding: it gets its previous buffer back.
  m_dc->selectBuffer(m_previousBuffer);
  m_buffer->releaseMemoryDc(m_dc);
}
