// The input-method library's installation and its binding, once per
// installation.
#include "winplatform/os/InputMethod.h"

namespace {

// The library the window system uses: installed by the backend, bound on
// first use. User-interface thread only.
struct InputMethodState {
  const InputMethodLibrary* installed = nullptr;
  InputMethodBinding binding = InputMethodBinding::kNotTried;
  InputMethodLibrary bound;
};

InputMethodState& state() {
  static InputMethodState instance;
  return instance;
}

bool hasRequiredFunctions(const InputMethodFunctions& f) {
  return f.getContext != nullptr && f.releaseContext != nullptr && f.setCompositionWindow != nullptr &&
         f.setCompositionFont != nullptr && f.getOpenStatus != nullptr;
}

}  // namespace

void installInputMethodLibrary(const InputMethodLibrary* library) {
  InputMethodState& s = state();
  s.installed = library;
  s.binding = InputMethodBinding::kNotTried;
  s.bound = InputMethodLibrary();
}

const InputMethodLibrary* boundInputMethod() {
  InputMethodState& s = state();
  if (s.binding == InputMethodBinding::kNotTried) {
    const bool usable = s.installed != nullptr && hasRequiredFunctions(s.installed->functions);
    s.binding = usable ? InputMethodBinding::kBound : InputMethodBinding::kFailed;
    // The table is copied: what the library holds later does not change it.
    if (usable) s.bound = *s.installed;
  }
  return s.binding == InputMethodBinding::kBound ? &s.bound : nullptr;
}

InputMethodBinding inputMethodBinding() { return state().binding; }
