// DeskPlayerApp: paint, invalidation, the shared window drawing context,
// the client rectangle, the cursor and the pointer's place.
#include "apps/deskplayer/DeskPlayerApp.h"
#include "winplatform/os/Cursor.h"
#include "winplatform/os/Window.h"

namespace {

// A window rectangle as the player's pixel rectangle (exclusive maxima),
// with crossed sides put in order.
IntRect toPixelRect(const WinRect& rect) {
  IntRect out;
  out.xmin = rect.left < rect.right ? rect.left : rect.right;
  out.xmax = rect.left < rect.right ? rect.right : rect.left;
  out.ymin = rect.top < rect.bottom ? rect.top : rect.bottom;
  out.ymax = rect.top < rect.bottom ? rect.bottom : rect.top;
  return out;
}

int32_t clampInto(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

}  // namespace

void DeskPlayerApp::paint() {
  Window* window = m_viewWindow;
  WinRect clip;
  if (window == nullptr || !beginPaint(window, &clip)) return;
  // Whoever draws while the paint runs draws through the paint context, so
  // its drawing is clipped and presented with the paint.
  m_paintDc = getWindowDc(window);
  m_paintDcUses = 1;
  const IntRect area = toPixelRect(clip);
  paintRect(&area);
  m_paintDc = nullptr;
  m_paintDcUses = 0;
  endPaint(window);
}

void DeskPlayerApp::invalidateRect(const IntRect& rect) {
  if (m_viewWindow == nullptr) return;
  WinRect area{0, 0, 0, 0};
  if (!rect.isEmpty()) area = WinRect{rect.xmin, rect.ymin, rect.xmax, rect.ymax};
  ::invalidateRect(m_viewWindow, &area, false);
}

WindowDc* DeskPlayerApp::acquireWindowDc() {
  if (m_paintDcUses > 0) {
    ++m_paintDcUses;
    return m_paintDc;
  }
  if (m_viewWindow == nullptr) return nullptr;
  m_paintDc = getWindowDc(m_viewWindow);
  m_paintDcUses = m_paintDc != nullptr ? 1 : 0;
  return m_paintDc;
}

void DeskPlayerApp::releaseWindowDc() {
  if (m_paintDcUses <= 0) return;
  if (--m_paintDcUses > 0) return;
  if (m_paintDc != nullptr) ::releaseWindowDc(m_viewWindow, m_paintDc);
  m_paintDc = nullptr;
}

IntRect DeskPlayerApp::clientRect() {
  if (m_viewWindow == nullptr) return IntRect{};
  return toPixelRect(::clientRect(m_viewWindow));
}

IntRect DeskPlayerApp::bufferRect() { return clientRect(); }

// Kinds 0 to 4 of the player's cursor: hidden (a blank cursor), the arrow,
// the hand over buttons and links, the grab while panning, the text beam.
bool DeskPlayerApp::setCursorKind(int32_t kind) {
  CursorShape shape;
  switch (kind) {
    case kCursorHidden: shape = CursorShape::kBlank; break;
    case kCursorArrow: shape = CursorShape::kArrow; break;
    case kCursorHand: shape = CursorShape::kHand; break;
    case kCursorPan: shape = CursorShape::kGrab; break;
    case kCursorText: shape = CursorShape::kTextBeam; break;
    default: return false;
  }
  setCursorShape(shape);
  return true;
}

// The point is kept on the client area's pixels: its right and bottom
// edges lie outside.
bool DeskPlayerApp::refreshMousePoint() {
  if (m_viewWindow == nullptr) return false;
  const WinPoint point = screenToClient(m_viewWindow, cursorPosition());
  const WinRect client = ::clientRect(m_viewWindow);
  const int32_t lastX = client.right > client.left ? client.right - 1 : client.left;
  const int32_t lastY = client.bottom > client.top ? client.bottom - 1 : client.top;
  setMousePoint(IntPoint{clampInto(point.x, client.left, lastX), clampInto(point.y, client.top, lastY)});
  return true;
}

void DeskPlayerApp::refreshPointerPosition() { (void)refreshMousePoint(); }
