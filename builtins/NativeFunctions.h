// NativeFunctions: native function objects for (class id, method number)
// pairs, and the two natives through which the built-in class movie makes
// and registers every class's members.
#pragma once

#include <cstdint>

#include "runtime/objects/NativeMembers.h"
#include "runtime/values/ScriptValue.h"

class ScriptContext;

// The table rows of the two natives below (the registry gives them these
// ids, and the generator checks that it does).
inline constexpr uint32_t kFunctionMakerClassId = 102;
inline constexpr uint32_t kMemberRegistrationClassId = 103;

// Whether a new native function gets a prototype object linked back to it.
enum class NativePrototype : uint8_t { kNone, kWith };

// Makes a native function for the class id and method number into *out:
// its hook is the class's handler and its native data the number; it is an
// instance of the function class and, with kWith, holds a new prototype
// (an instance of the base object class) whose constructor is the
// function. *out keeps what it held when no row has the class id.
void createNativeFunction(ScriptContext& player, uint32_t classId, intptr_t methodNumber, NativePrototype prototype,
                          ScriptValue* out);

// Script signature (class id, method number): exactly two arguments, else
// undefined. Method index 0 makes plain functions, 1 constructors with a
// prototype.
void newNativeFunction(NativeCall& call);

// Script signature (target, class id, "name,name,...", first number):
// method index 0 puts one native method per name into the target with
// consecutive numbers; method index 1 defines one getter/setter property
// per name with the numbers (n, n + 1), (n + 2, n + 3), ... A name that
// starts with 6, 7 or 8 is hidden from movies below that version.
void registerNativeMembers(NativeCall& call);
