// TryRecord: one entered try block of a frame, with its catch and finally ranges.
#pragma once

#include <cstdint>

#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"
#include "runtime/values/ValueSlot.h"

class CallFrame;

// Code positions are absolute addresses (the action's code pointer plus an
// offset), so that a record stays valid when a call moves the running
// record's code pointer past the bytes that have run. A range [start, end)
// of 0 and 0 is absent.
class TryRecord : public GcObject {
 public:
  TryRecord() { catchName.store(ScriptValue::undefined()); }
  ~TryRecord() override { catchName.clearSlot(); }

  bool hasCatch() const { return catchStart != 0 || catchEnd != 0; }
  bool hasFinally() const { return finallyStart != 0 || finallyEnd != 0; }
  static bool contains(uintptr_t start, uintptr_t end, uintptr_t address) { return address >= start && address < end; }

  uintptr_t tryStart = 0;
  uintptr_t tryEnd = 0;
  uintptr_t catchStart = 0;
  uintptr_t catchEnd = 0;
  uintptr_t finallyStart = 0;
  uintptr_t finallyEnd = 0;
  int32_t stackDepth = 0;        //!< value-stack items when the try opcode ran
  int32_t catchRegister = -1;    //!< register of the caught value; -1: catchName
  bool inHandler = false;        //!< the finally block runs because of an unwind
  int32_t savedUnwindState = 0;  //!< unwind state resumed when the finally block ends
  GcField<CallFrame> frame;      //!< the frame whose finally block runs
  GcField<TryRecord> next;       //!< the enclosing try block's record
  ValueSlot catchName;           //!< atom; undefined when a register is used
};
