// Drawing on a printer's page: saved states, clips, paths and stretched
// pixel buffers, each a thin layer over the page's cairo context.
#include "winplatform/os/PrinterDrawing.h"

#include <cairo.h>

#include <cstdlib>
#include <cstring>

#include "winplatform/os/PrinterDcState.h"
#include "winplatform/os/WindowSystemState.h"

namespace {

// cairo's largest image side.
constexpr int32_t kLargestImageSide = 32767;

// Reads red, green and blue from the three low bytes and scales each from 0..255 to cairo's 0..1;
// the top byte is ignored. 0x00FF8000 becomes 1.0, 0.502, 0.0.
void setColour(cairo_t* page, uint32_t rgb) {
  cairo_set_source_rgb(page, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

// cairo uses one rule for filling and for clipping, so fillPath and selectClipPath both set it
// just before they use the path.
void applyFillRule(cairo_t* page, PrinterFillRule rule) {
  cairo_set_fill_rule(page, rule == PrinterFillRule::kWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
}

// The printer of a context with a page open, or null.
PrinterDc* pagePrinter(WindowDc* dc) {
  PrinterDc* printer = livePrinter(dc);
  return printer != nullptr && printer->page != nullptr ? printer : nullptr;
}

// The printer of a context whose path bracket is open, or null.
PrinterDc* openPath(WindowDc* dc) {
  PrinterDc* printer = pagePrinter(dc);
  return printer != nullptr && printer->path == PrinterPath::kOpen ? printer : nullptr;
}

// The printer of a context with a finished path to use, or null.
PrinterDc* finishedPath(WindowDc* dc) {
  PrinterDc* printer = pagePrinter(dc);
  return printer != nullptr && printer->path == PrinterPath::kClosed ? printer : nullptr;
}

}  // namespace

// cairo keeps its own stack of states; saved holds what that stack lacks, the context's clip box
// and the recorded fill rule. The two must grow and shrink together, so each push here pairs with
// one cairo_save.
int32_t saveDc(WindowDc* dc) {
  PrinterDc* printer = pagePrinter(dc);
  if (printer == nullptr) return 0;
  cairo_save(printer->page);
  printer->saved.push_back({dc->clip, printer->fillRule});
  return static_cast<int32_t>(printer->saved.size());
}

bool restoreDc(WindowDc* dc, int32_t level) {
  PrinterDc* printer = pagePrinter(dc);
  if (printer == nullptr) return false;
  const int32_t depth = static_cast<int32_t>(printer->saved.size());
  // With three states saved, -1 becomes 3 + -1 + 1 = 3 and -3 becomes 1; -4 becomes 0 and is
  // refused below.
  const int32_t target = level < 0 ? depth + level + 1 : level;
  if (level == 0 || target < 1 || target > depth) return false;
  // The target state is popped too: restoring level 1 of 3 runs three times and leaves nothing
  // saved. The clip box and rule of the last round, those of the target level, remain.
  while (static_cast<int32_t>(printer->saved.size()) >= target) {
    cairo_restore(printer->page);
    dc->clip = printer->saved.back().clip;
    printer->fillRule = printer->saved.back().fillRule;
    printer->saved.pop_back();
  }
  return true;
}

bool intersectClipRect(WindowDc* dc, const WinRect& rect) {
  PrinterDc* printer = pagePrinter(dc);
  if (printer == nullptr) return false;
  cairo_t* page = printer->page;
  // cairo_clip works on the current path and clears it, so a path the caller is still building or
  // has yet to use is set aside here and put back after the clip.
  cairo_path_t* path = cairo_copy_path(page);
  cairo_new_path(page);
  // An empty rectangle goes in with no size, so that nothing stays visible; cairo would accept a
  // negative width and clip to the area on the other side.
  cairo_rectangle(page, rect.left, rect.top, rect.isEmpty() ? 0 : rect.width(), rect.isEmpty() ? 0 : rect.height());
  cairo_clip(page);
  if (path != nullptr && path->status == CAIRO_STATUS_SUCCESS) cairo_append_path(page, path);
  cairo_path_destroy(path);
  // Keeps the context's own clip box in step with the clip cairo has just taken.
  narrowPrinterClipBox(dc, rect.left, rect.top, rect.right, rect.bottom);
  return true;
}

bool beginPath(WindowDc* dc) {
  PrinterDc* printer = pagePrinter(dc);
  if (printer == nullptr) return false;
  cairo_new_path(printer->page);
  printer->path = PrinterPath::kOpen;
  return true;
}

bool moveTo(WindowDc* dc, WinPoint point) {
  PrinterDc* printer = openPath(dc);
  if (printer == nullptr) return false;
  cairo_move_to(printer->page, point.x, point.y);
  return true;
}

bool lineTo(WindowDc* dc, WinPoint point) {
  PrinterDc* printer = openPath(dc);
  if (printer == nullptr) return false;
  cairo_line_to(printer->page, point.x, point.y);
  return true;
}

bool cubicTo(WindowDc* dc, WinPoint control1, WinPoint control2, WinPoint end) {
  PrinterDc* printer = openPath(dc);
  if (printer == nullptr) return false;
  cairo_curve_to(printer->page, control1.x, control1.y, control2.x, control2.y, end.x, end.y);
  return true;
}

// Only the state changes; the figures stay in cairo's current path until one of the three users
// takes them.
bool endPath(WindowDc* dc) {
  PrinterDc* printer = openPath(dc);
  if (printer == nullptr) return false;
  printer->path = PrinterPath::kClosed;
  return true;
}

// The rule is only recorded here and read when the path is used, so a change between endPath and
// fillPath still counts.
bool setFillRule(WindowDc* dc, PrinterFillRule rule) {
  PrinterDc* printer = pagePrinter(dc);
  if (printer == nullptr || (rule != PrinterFillRule::kAlternate && rule != PrinterFillRule::kWinding)) return false;
  printer->fillRule = rule;
  return true;
}

bool fillPath(WindowDc* dc, uint32_t rgb) {
  PrinterDc* printer = finishedPath(dc);
  if (printer == nullptr) return false;
  applyFillRule(printer->page, printer->fillRule);
  setColour(printer->page, rgb);
  cairo_fill(printer->page);
  // cairo_fill has emptied the path, so a second fill must fail until a new bracket has been
  // opened and closed.
  printer->path = PrinterPath::kNone;
  return true;
}

bool strokePath(WindowDc* dc, double width, uint32_t rgb) {
  PrinterDc* printer = finishedPath(dc);
  if (printer == nullptr) return false;
  cairo_t* page = printer->page;
  // Zero, negative and not-a-number widths all fail the comparison and become one pixel.
  cairo_set_line_width(page, width >= 1 ? width : 1);
  cairo_set_line_cap(page, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(page, CAIRO_LINE_JOIN_ROUND);
  setColour(page, rgb);
  cairo_stroke(page);
  printer->path = PrinterPath::kNone;
  return true;
}

bool selectClipPath(WindowDc* dc) {
  PrinterDc* printer = finishedPath(dc);
  if (printer == nullptr) return false;
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  // Measured before cairo_clip, which clears the path.
  cairo_path_extents(printer->page, &left, &top, &right, &bottom);
  applyFillRule(printer->page, printer->fillRule);
  cairo_clip(printer->page);
  printer->path = PrinterPath::kNone;
  narrowPrinterClipBox(dc, left, top, right, bottom);
  return true;
}

bool stretchImage(WindowDc* dc, const WinRect& destination, const PrinterImage& image) {
  PrinterDc* printer = pagePrinter(dc);
  if (printer == nullptr || image.pixels == nullptr || image.width <= 0 || image.height <= 0 ||
      image.width > kLargestImageSide || image.height > kLargestImageSide ||
      (image.bitsPerPixel != 24 && image.bitsPerPixel != 32)) {
    return false;
  }
  const size_t bytesPerPixel = static_cast<size_t>(image.bitsPerPixel / 8);
  // The sign of the stride gives only the row order, so its size is what must hold a row: five
  // 24-bit pixels need 15 bytes, and a stride of -16 passes.
  if (static_cast<size_t>(std::llabs(image.stride)) < bytesPerPixel * static_cast<size_t>(image.width)) return false;
  // Nothing to draw counts as success. Going on would scale by zero, an error that cairo keeps on
  // the page from then on.
  if (destination.isEmpty()) return true;

  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
  if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(copy);
    return false;
  }
  cairo_surface_flush(copy);
  uint8_t* target = cairo_image_surface_get_data(copy);
  const int targetStride = cairo_image_surface_get_stride(copy);
  for (int32_t y = 0; y < image.height; ++y) {
    // With a negative stride each following row lies before the last one in memory.
    const uint8_t* row = image.pixels + y * image.stride;
    auto* out = reinterpret_cast<uint32_t*>(target + static_cast<size_t>(y) * targetStride);
    for (int32_t x = 0; x < image.width; ++x) {
      const uint8_t* pixel = row + x * bytesPerPixel;
      if (bytesPerPixel == 4) {
        uint32_t word;
        // Copied bytewise because the caller's rows need not be aligned for 32-bit reads.
        std::memcpy(&word, pixel, sizeof word);
        out[x] = word & 0xFFFFFFu;
      } else {
        // The bytes 0x10, 0x20, 0x30 (blue, green, red) become 0x302010.
        out[x] = uint32_t{pixel[2]} << 16 | uint32_t{pixel[1]} << 8 | pixel[0];
      }
    }
  }
  cairo_surface_mark_dirty(copy);

  cairo_t* page = printer->page;
  cairo_save(page);
  cairo_path_t* path = cairo_copy_path(page);
  cairo_new_path(page);
  cairo_rectangle(page, destination.left, destination.top, destination.width(), destination.height());
  cairo_clip(page);
  cairo_translate(page, destination.left, destination.top);
  // After the move to the rectangle's corner, a 100-pixel-wide buffer on a 300-pixel-wide
  // rectangle is scaled by 3, so its right edge meets the rectangle's.
  cairo_scale(page, static_cast<double>(destination.width()) / image.width,
              static_cast<double>(destination.height()) / image.height);
  cairo_set_source_surface(page, copy, 0, 0);
  // The edge pixels reach the rectangle's edges instead of fading out.
  cairo_pattern_set_extend(cairo_get_source(page), CAIRO_EXTEND_PAD);
  cairo_paint(page);
  cairo_restore(page);
  // cairo_restore does not bring a path back, hence the copy; it is added only after the scale is
  // undone, or its points would be stretched too.
  if (path != nullptr && path->status == CAIRO_STATUS_SUCCESS) cairo_append_path(page, path);
  cairo_path_destroy(path);
  cairo_surface_destroy(copy);
  // cairo errors stick to the context, so an earlier failure on this page also gives false.
  return cairo_status(page) == CAIRO_STATUS_SUCCESS;
}
