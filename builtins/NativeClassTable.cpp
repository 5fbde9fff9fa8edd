// NativeClassTable: looking a class id up in the generated rows.
#include "builtins/NativeClassTable.h"

NativeHookFunction nativeClassHandler(uint32_t classId) {
  NativeHookFunction handler = nullptr;
  for (size_t row = 0; row < nativeClassTableSize; ++row) {
    if (nativeClassTable[row].classId == classId) handler = nativeClassTable[row].handler;
  }
  return handler;
}
