// Layout and drawing of popup menus and the menu bar through the painter.
#include "winplatform/os/MenuDrawing.h"

#include <algorithm>
#include <string>

#include "winplatform/os/UiPainter.h"
#include "winplatform/os/UiStyle.h"

namespace {

// An item label may carry a shortcut text after a tab, shown right-aligned.
void splitLabel(const std::string& label, std::string* text, std::string* shortcut) {
  // A label without a tab gives the whole label as text and an empty shortcut. "Open\tCtrl+O"
  // gives "Open" and "Ctrl+O".
  size_t tab = label.find('\t');
  *text = label.substr(0, tab);
  *shortcut = tab == std::string::npos ? std::string() : label.substr(tab + 1);
}

// The underline under the mnemonic character of a label drawn at origin.
void drawMnemonic(const std::string& label, WinPoint origin, uint32_t rgb, WindowPixels& target) {
  // The index counts characters of the display text, without the '&' marks, so it turns into
  // pixels by the fixed cell width: index 2 puts the line two cells right of origin. The label
  // must therefore still carry its marks, and its display text must have been drawn at the same
  // origin.
  int32_t index = menuMnemonicIndex(label);
  if (index < 0) return;
  int32_t y = origin.y + kUiGlyphTop + 8;
  int32_t x = origin.x + index * kUiCellWidth;
  uiPainter()->fillRect(target, {x, y, x + kUiGlyphColumns, y + 1}, rgb);
}

void drawCheckMark(WindowPixels& target, int32_t left, int32_t top, uint32_t rgb) {
  // A tick of two strokes, 7 by 5 pixels.
  static constexpr int8_t kTick[][2] = {{0, 2}, {1, 3}, {2, 4}, {3, 3}, {4, 2}, {5, 1}, {6, 0}};
  // Each point is drawn two pixels tall to thicken the stroke, so the tick reaches from top to top
  // + 5.
  for (const auto& point : kTick) {
    int32_t x = left + point[0];
    int32_t y = top + point[1];
    uiPainter()->fillRect(target, {x, y, x + 1, y + 2}, rgb);
  }
}

// Builds a right-pointing triangle from four one-pixel columns that are 7, 5, 3 and 1 pixels tall,
// each starting one row lower than the last.
void drawSubmenuArrow(WindowPixels& target, int32_t left, int32_t top, uint32_t rgb) {
  for (int32_t column = 0; column < 4; ++column) {
    uiPainter()->fillRect(target, {left + column, top + column, left + column + 1, top + 7 - column}, rgb);
  }
}

}  // namespace

// Stacks the items downwards while it collects the widest text and the widest shortcut, then
// derives the popup's width from both. The menu must not be null.
PopupLayout layoutPopupMenu(Menu* menu) {
  UiPainter* painter = uiPainter();
  PopupLayout layout;
  int32_t textWidth = 0;
  int32_t shortcutWidth = 0;
  int32_t y = kUiPopupBorder + 2;
  for (const MenuItem& item : menu->items) {
    bool separator = (item.flags & kMenuSeparator) != 0;
    int32_t height = separator ? kUiSeparatorHeight : kUiItemHeight;
    // The right edge stays 0 here, since the width is known only after all labels are measured;
    // the loop at the end fills it in. Separators get a rectangle too, which keeps layout indexes
    // equal to item indexes.
    layout.items.push_back({kUiPopupBorder, y, 0, y + height});
    y += height;
    if (separator) continue;
    std::string text, shortcut;
    splitLabel(menuDisplayText(item.label), &text, &shortcut);
    textWidth = std::max(textWidth, painter->textWidth(text.c_str()));
    shortcutWidth = std::max(shortcutWidth, painter->textWidth(shortcut.c_str()));
  }
  // The shortcut column and its two-cell gap take up room only when at least one item has a
  // shortcut.
  int32_t inner = kUiItemLeft + textWidth + (shortcutWidth > 0 ? 2 * kUiCellWidth + shortcutWidth : 0) + kUiItemRight;
  layout.width = std::max(inner, 6 * kUiCellWidth) + 2 * kUiPopupBorder;
  layout.height = y + 2 + kUiPopupBorder;
  for (WinRect& rect : layout.items) rect.right = layout.width - kUiPopupBorder;
  return layout;
}

void drawPopupMenu(Menu* menu, const PopupLayout& layout, int32_t selected, WindowPixels& target) {
  UiPainter* painter = uiPainter();
  WinRect whole{0, 0, layout.width, layout.height};
  painter->fillRect(target, whole, kUiMenuColour);
  painter->frameRect(target, whole, kUiMenuBorderColour);
  // The layout was taken when the popup opened, and the menu may have been edited since, so the
  // loop stops at the shorter of the two lists.
  for (int32_t i = 0; i < static_cast<int32_t>(menu->items.size()) && i < static_cast<int32_t>(layout.items.size()); ++i) {
    const MenuItem& item = menu->items[i];
    const WinRect& rect = layout.items[i];
    if ((item.flags & kMenuSeparator) != 0) {
      int32_t y = (rect.top + rect.bottom) / 2;
      painter->fillRect(target, {rect.left + 4, y, rect.right - 4, y + 1}, kUiMenuBorderColour);
      continue;
    }
    bool grey = (item.flags & kMenuGrayed) != 0;
    uint32_t colour = grey ? kUiGreyTextColour : kUiTextColour;
    if (i == selected) {
      painter->fillRect(target, rect, kUiHighlightColour);
      // A grey item keeps its grey text even on the highlight, so it still reads as unavailable.
      colour = grey ? kUiGreyTextColour : kUiHighlightTextColour;
    }
    std::string text, shortcut;
    splitLabel(item.label, &text, &shortcut);
    int32_t textTop = rect.top + (rect.height() - kUiLineHeight) / 2;
    WinPoint origin{rect.left + kUiItemLeft, textTop};
    std::string shown = menuDisplayText(text);
    painter->drawText(target, origin, shown.c_str(), colour, rect);
    // Takes the text with its marks, not the shown string, because the marks are what locate the
    // underline.
    drawMnemonic(text, origin, colour, target);
    if (!shortcut.empty()) {
      std::string shortcutShown = menuDisplayText(shortcut);
      int32_t x = rect.right - kUiItemRight - painter->textWidth(shortcutShown.c_str());
      painter->drawText(target, {x, textTop}, shortcutShown.c_str(), colour, rect);
    }
    if ((item.flags & kMenuChecked) != 0) drawCheckMark(target, rect.left + 5, textTop + 3, colour);
    if (item.child != nullptr) drawSubmenuArrow(target, rect.right - 12, textTop + 2, colour);
  }
}

// Gives -1 on the border and padding. A separator or grey item is returned like any other, so
// callers check whether it can be selected.
int32_t popupItemAt(const PopupLayout& layout, WinPoint point) {
  for (int32_t i = 0; i < static_cast<int32_t>(layout.items.size()); ++i) {
    if (layout.items[i].contains(point)) return i;
  }
  return -1;
}

// Both the drawing and the click test use these rectangles, which keeps them in step. Captions
// touch: a first text 30 pixels wide spans x from 2 to 32 plus two gaps, and the next caption
// starts right there.
std::vector<WinRect> layoutMenuBar(Menu* menu) {
  std::vector<WinRect> captions;
  int32_t x = 2;
  for (const MenuItem& item : menu->items) {
    int32_t width = uiPainter()->textWidth(menuDisplayText(item.label).c_str()) + 2 * kUiBarCaptionGap;
    captions.push_back({x, 0, x + width, kUiBarHeight});
    x += width;
  }
  return captions;
}

void drawMenuBarStrip(Menu* menu, int32_t open, WindowPixels& strip) {
  UiPainter* painter = uiPainter();
  painter->fillRect(strip, {0, 0, strip.width, strip.height}, kUiBarColour);
  painter->fillRect(strip, {0, strip.height - 1, strip.width, strip.height}, kUiMenuBorderColour);
  std::vector<WinRect> captions = layoutMenuBar(menu);
  for (int32_t i = 0; i < static_cast<int32_t>(captions.size()); ++i) {
    const MenuItem& item = menu->items[i];
    WinRect rect = captions[i];
    // Leaves the strip's last row free, so that a highlighted caption does not paint over the
    // border line.
    rect.bottom = std::min(rect.bottom, strip.height - 1);
    uint32_t colour = (item.flags & kMenuGrayed) != 0 ? kUiGreyTextColour : kUiTextColour;
    if (i == open) {
      painter->fillRect(strip, rect, kUiHighlightColour);
      colour = kUiHighlightTextColour;
    }
    WinPoint origin{rect.left + kUiBarCaptionGap, kUiBarPadding};
    painter->drawText(strip, origin, menuDisplayText(item.label).c_str(), colour, rect);
    drawMnemonic(item.label, origin, colour, strip);
  }
}
