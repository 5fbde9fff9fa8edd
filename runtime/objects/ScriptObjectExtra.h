// ScriptObjectExtra: the copy-on-write record of a script object's rarer fields.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/memory/GcField.h"
#include "runtime/values/ValueSlot.h"

class AtomMap;
class ScriptObject;
struct NativeCall;

using NativeHookFunction = void (*)(NativeCall& call);
using NativeFinalizer = void (*)(ScriptObject& object, intptr_t nativeData);

// The interface list of an object: count values, each held with a reference.
struct InterfaceList {
  int32_t count;
  int32_t reserved;
  ValueSlot values[1];  // count entries
};

// Every object starts out sharing one empty record, which is never
// written; the first setter that changes a field gives the object a
// private record from the collector (scanned, so the collector follows its
// pointers). Pointer fields are GcFields and value fields ValueSlots, so
// every store into a private record runs the barrier.
struct ScriptObjectExtra {
  int32_t traversalMark;                 //!< scratch word of graph walks; -1 when unused
  std::atomic<int32_t> soundPosition;    //!< playback position of a sound object, written by the mixer thread
  GcField<AtomMap> watchMap;             //!< watch and accessor records by name
  ValueSlot wrappedBindingTag;           //!< binding tag of the bound primitive this object wraps
  GcField<void> clipReference;           //!< the object's clip-reference record
  GcField<void> weakReference;           //!< the object's weak clip reference
  char* ownedText;                       //!< allocMemory text the object owns
  NativeHookFunction nativeHook;         //!< called when the object is called
  NativeFinalizer nativeFinalizer;       //!< called once when the object is finalised
  intptr_t nativeData;                   //!< per-object data of a native class; a native function's method number
  void* sharedDataBindings;              //!< list head owned by shared data
  GcField<InterfaceList> interfaceList;  //!< the object's interfaces
  ValueSlot aliasName;                   //!< a constructor's registered class alias (an atom); undefined when none

  // The empty values; the record lives in zero-filled collected storage or
  // in the shared instance.
  void initialiseEmpty() {
    traversalMark = -1;
    soundPosition.store(0, std::memory_order_relaxed);
    wrappedBindingTag.store(ScriptValue::undefined());
    aliasName.store(ScriptValue::undefined());
    ownedText = nullptr;
    nativeHook = nullptr;
    nativeFinalizer = nullptr;
    nativeData = 0;
    sharedDataBindings = nullptr;
  }

  // The one shared empty record (made on first use, never freed).
  static ScriptObjectExtra* sharedEmpty();
};
static_assert(std::atomic<int32_t>::is_always_lock_free);
