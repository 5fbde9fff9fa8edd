// The input method's composition and result strings that composition
// messages refer to.
#include "winplatform/os/InputComposition.h"

#include "winplatform/os/InputCompositionState.h"

namespace {

// The static is built on the first call and handed out by reference, so the record that input
// routing fills through compositionState() is the very one these queries read.
CompositionState& state() {
  static CompositionState composition;
  return composition;
}

}  // namespace

CompositionState& compositionState() { return state(); }

bool currentCompositionString(std::u16string* out) {
  if (!state().hasComposition) return false;
  if (out != nullptr) *out = state().composition;
  return true;
}

bool currentResultString(std::u16string* out) {
  // When this returns false, *out keeps its old contents.
  if (!state().hasResult) return false;
  if (out != nullptr) *out = state().result;
  return true;
}

int32_t currentCompositionCursor() { return state().cursor; }
