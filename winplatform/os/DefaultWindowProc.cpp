// The processing of messages that a window procedure leaves unanswered.
#include "winplatform/os/Cursor.h"
#include "winplatform/os/InputComposition.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/WindowSystemState.h"

intptr_t defaultWindowProc(Window* window, uint32_t message, uintptr_t first, intptr_t second) {
  if (!isWindow(window)) return 0;
  switch (message) {
    case kMsgClose:
      destroyWindow(window);
      return 0;
    case kMsgPaint: {
      WinRect clip;
      (void)beginPaint(window, &clip);
      endPaint(window);
      return 0;
    }
    case kMsgEraseBackground: {
      auto* dc = reinterpret_cast<WindowDc*>(first);
      const WindowClassEntry* entry = findClassEntry(window->classAtom);
      if (dc == nullptr || entry == nullptr) return 0;
      dcFillRect(dc, dcClipBox(dc), entry->description.backgroundRgb);
      return 1;
    }
    case kMsgSetCursor:
      // A parent may choose the cursor for its children first.
      if (window->parent != nullptr && sendMessage(window->parent, kMsgSetCursor, first, second) != 0) return 1;
      if (lowWord(static_cast<uintptr_t>(second)) != kHitClient) return 0;
      setCursorShape(CursorShape::kArrow);
      return 1;
    case kMsgMouseWheel:
      return window->parent != nullptr ? sendMessage(window->parent, message, first, second) : 0;
    case kMsgImeComposition: {
      // A window that leaves the result to the system gets it as characters.
      std::u16string result;
      if ((second & kImeResultString) == 0 || !currentResultString(&result)) return 0;
      for (char16_t unit : result) sendMessage(window, kMsgChar, unit, 1);
      return 0;
    }
    default:
      return 0;
  }
}
