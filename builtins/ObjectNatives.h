// ObjectNatives: the handler of the base object class, which also serves
// the function class (watches, accessors, texts, own-property tests, class
// aliases, the constructor, call, apply and broadcasting).
#pragma once

#include <cstdint>

#include "runtime/objects/NativeMembers.h"

// The base object class's id in the native class table.
inline constexpr uint32_t kObjectClassId = 101;

// The handler's method numbers.
enum class ObjectMethod : intptr_t {
  kWatch = 0,
  kUnwatch = 1,
  kAddProperty = 2,
  kValueOf = 3,
  kToString = 4,
  kHasOwnProperty = 5,
  kIsPrototypeOf = 6,
  kPropertyIsEnumerable = 7,
  kRegisterClass = 8,
  kConstructor = 9,
  kCall = 10,
  kApply = 11,
  kBroadcast = 12,
};

void objectNatives(NativeCall& call);

// The parts of the handler that call into script (ObjectNativesCalls.cpp).
void callThisFunction(NativeCall& call, ObjectMethod method);
void broadcastToListeners(NativeCall& call);
void registerClassAlias(NativeCall& call);
