// The composition record that input routing fills and the composition
// queries read. Internal to the window system.
#pragma once

#include <cstdint>
#include <string>

struct CompositionState {
  bool composing = false;       // between the start and the end of a composition
  bool hasComposition = false;  // the last composition message carried a string
  bool hasResult = false;       // the last composition message carried a result
  std::u16string composition;
  std::u16string result;
  int32_t cursor = 0;  // UTF-16 units into composition
};

CompositionState& compositionState();
