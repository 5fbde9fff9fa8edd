// TextFieldInput: what pointer and key input ask of the text field an
// edit-text node shows.
#pragma once

#include <cstdint>

#include "base/IntPoint.h"
#include "base/IntRect.h"

class DisplayNode;
struct KeyEvent;

// Field flag bits that input reads.
namespace TextFieldFlag {
inline constexpr uint32_t kNotFocusable = 0x8;     //!< the field cannot take the focus
inline constexpr uint32_t kNotSelectable = 0x1000; //!< only links are pointer targets
}  // namespace TextFieldFlag

// Pointer codes a field receives.
enum class TextPointerCode : int32_t { kButtonUp = 0, kButtonDown = 1, kMoveWithButton = 2, kMove = 3 };

// The text layer answers for the fields it makes; this base answers for a
// node without a field (none has one until the text layer attaches them):
// no field, no links, no inline objects, nothing selected, no key used.
// Points are in the field's own coordinates (twips, scroll offsets
// removed) unless said otherwise.
class TextFieldInput {
 public:
  virtual ~TextFieldInput() = default;
  // The node shows a text field the calls below can reach.
  virtual bool hasField(const DisplayNode& node) const { (void)node; return false; }
  // TextFieldFlag bits; 0 without a field.
  virtual uint32_t fieldFlags(const DisplayNode& node) const { (void)node; return 0; }
  // The field's bounds in the node's space (twips); empty without a field.
  virtual IntRect fieldBounds(const DisplayNode& node) const { (void)node; return IntRect(); }
  // A link lies under the point (pixelPoint: window pixels, for the
  // not-selectable test of interactive hit testing).
  virtual bool linkAt(const DisplayNode& node, const IntPoint& point) const { (void)node, (void)point; return false; }
  // The inline object's node under the point, or null.
  virtual DisplayNode* inlineObjectAt(const DisplayNode& node, const IntPoint& point) const {
    (void)node, (void)point;
    return nullptr;
  }
  virtual bool hasInlineObjects(const DisplayNode& node) const { (void)node; return false; }
  // Caret and selection from the pointer.
  virtual void handlePointer(DisplayNode& node, const IntPoint& point, TextPointerCode code) {
    (void)node, (void)point, (void)code;
  }
  // Where the pointer is (link hover).
  virtual void pointerMoved(DisplayNode& node, const IntPoint& point) { (void)node, (void)point; }
  // A mouse selection is under way.
  virtual bool isSelecting(const DisplayNode& node) const { (void)node; return false; }
  // The selection as a character range; (0, 0) clears it.
  virtual void selectRange(DisplayNode& node, int32_t start, int32_t end) { (void)node, (void)start, (void)end; }
  // Characters in the field (selecting all is (0, length)).
  virtual int32_t textLength(const DisplayNode& node) const { (void)node; return 0; }
  // Applies a key; true when the field used it.
  virtual bool handleKey(DisplayNode& node, const KeyEvent& event) { (void)node, (void)event; return false; }
  // A copy of the field's text, a new allocMemory text the caller frees;
  // null without a field or when memory fails.
  virtual char* textSnapshot(const DisplayNode& node) const { (void)node; return nullptr; }
  // The name of the variable the field is bound to, or null.
  virtual const char* variableName(const DisplayNode& node) const { (void)node; return nullptr; }
  // Wheel scrolling: whether the field scrolls by wheel; pushing its
  // pending variable change, then scrolling by lines.
  virtual bool scrollsByWheel(const DisplayNode& node) const { (void)node; return false; }
  virtual void pushPendingChange(DisplayNode& node) { (void)node; }
  virtual void scrollLines(DisplayNode& node, int32_t lines) { (void)node, (void)lines; }
  // The input method's composition mark goes.
  virtual void clearCompositionMark(DisplayNode& node) { (void)node; }
  // What a host's context and edit menus ask: whether the field shows a
  // selection and takes typed text; the link under the point with its URL
  // and target (new allocMemory texts the caller frees; the target null
  // when the link names none), false when no link is there.
  virtual bool hasSelection(const DisplayNode& node) const { (void)node; return false; }
  virtual bool isEditable(const DisplayNode& node) const { (void)node; return false; }
  virtual bool linkTargetAt(const DisplayNode& node, const IntPoint& point, char** url, char** target) const {
    (void)node, (void)point, (void)url, (void)target;
    return false;
  }
  // The host's caret timer: the caret shows or hides by turns.
  virtual void toggleCaret(DisplayNode& node) { (void)node; }
  // An input-method composition is shown in the field, or ends.
  virtual void setComposing(DisplayNode& node, bool composing) { (void)node, (void)composing; }
};
