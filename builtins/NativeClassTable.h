// NativeClassTable: the native class table (class id to handler), generated
// from the registry of built-in classes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/objects/ScriptObjectExtra.h"

// Every handler serves all method numbers of its class and keeps to these
// rules:
//  - it works on the call's this object (nativeThis), and returns at once,
//    leaving the result undefined, when there is none; instance methods
//    also return at once when the object's kind is not the class's
//    (nativeThisOfKind);
//  - the constructor is one of the method numbers: with the constructor
//    flag it builds the native record and sets the object's kind, native
//    data and, where the record owns memory, its finalizer (the caller
//    gives the object, not the result, to script); without the flag the
//    same number usually converts its argument and touches no object;
//  - a method number it does not know does nothing;
//  - missing arguments read as undefined (nativeArgument) or take the
//    class's defaults;
//  - results go into the call's result through the value setters, texts
//    for the running movie version.
// The method numbers come from the order of the registration lists in
// builtins/BuiltinRegistry.txt.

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
