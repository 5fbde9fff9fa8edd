// NativeClassTable: the native class table (class id to handler), generated
// from the registry of built-in classes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/objects/ScriptObjectExtra.h"

// One row: a class id and the handler that serves every method of it.
struct NativeClassEntry {
  uint32_t classId;
  NativeHookFunction handler;
};

// The rows, in registry order; ids are unique (the generator checks).
extern const NativeClassEntry nativeClassTable[];
extern const size_t nativeClassTableSize;

// The handler of a class id, or null. All rows are walked, so with
// duplicate ids the last row would win.
NativeHookFunction nativeClassHandler(uint32_t classId);
