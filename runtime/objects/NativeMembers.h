// NativeCall and native members: how built-in classes hook native code into script objects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/values/ScriptValue.h"

class MovieInstance;
class ScriptContext;
class ScriptObject;

// The record a native hook is called with. The hook writes its result
// (undefined when it writes nothing); for a constructor call the caller
// uses the this object instead.
struct NativeCall {
  ScriptContext* player;
  MovieInstance* thisClip;       //!< the clip the call runs in, or null
  int32_t argumentCount;
  const ScriptValue* arguments;  //!< first argument first
  bool constructorFlag;
  ScriptValue result;
  ScriptObject* thisObject;      //!< the innermost proxy target when this is a proxy
  intptr_t methodIndex;          //!< the callee's native data: its method or property number
};

// The record a colour transform object (kind 37) holds
// as its native data. Its contents belong to the built-in colour transform
// class; the object model only copies it whole.
struct ColourTransformRecord {
  static constexpr size_t kBytes = 64;
  alignas(8) uint8_t bytes[kBytes];
};
static_assert(sizeof(ColourTransformRecord) == ColourTransformRecord::kBytes);
