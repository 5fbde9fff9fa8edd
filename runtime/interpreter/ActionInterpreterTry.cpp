// ActionInterpreter's exceptions: the try-block step before every
// instruction, and the try, throw, return and with opcodes.
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/text/AtomTable.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/ScriptFunction.h"

namespace {

// Carries thrown values and early returns through try blocks by way of m_state.unwindState: 0 is
// normal running, 1 a throw, 2 a return. opTry pushes a TryRecord of absolute code addresses on
// the frame, and opThrow and opReturn set the state. Before the next instruction runTryStep acts
// on it: it drops records, enters a catch or finally block by moving m_position, or ends the
// action. The step must run before every instruction, since a block's end is noticed only by
// comparing the current address with the record's ranges.
uint32_t readUnsigned16(const uint8_t* bytes) { return static_cast<uint32_t>(bytes[0] | (bytes[1] << 8)); }

// The try operand's flags.
constexpr uint8_t kTryHasCatch = 0x01;
constexpr uint8_t kTryHasFinally = 0x02;
constexpr uint8_t kTryCatchInRegister = 0x04;
// Flags and three block sizes come before the catch target.
constexpr int32_t kTryFixedOperandLength = 7;

}  // namespace

ActionRun::TryStep ActionRun::runTryStep(CallFrame& frame) {
  TryRecord* record = frame.tryRecords.get();
  if (record == nullptr && m_state.unwindState == 0) return TryStep::kContinue;
  int32_t& unwind = m_state.unwindState;
  const uintptr_t address = reinterpret_cast<uintptr_t>(m_code) + static_cast<uintptr_t>(m_position);
  // A finally block that ends normally resumes the unwind that entered it.
  if (record != nullptr && record->inHandler && record->frame.get() == &frame &&
      !TryRecord::contains(record->finallyStart, record->finallyEnd, address)) {
    frame.popTryRecord();
    unwind = record->savedUnwindState;
    record = frame.tryRecords.get();
  }
  // Leaving a try block normally forgets its record.
  while (unwind == 0 && record != nullptr) {
    // A record whose finally block is running is kept, although the address now lies outside its
    // try block.
    if (record->inHandler || TryRecord::contains(record->tryStart, record->tryEnd, address)) break;
    frame.popTryRecord();
    record = frame.tryRecords.get();
  }
  if (unwind == 0) return TryStep::kContinue;
  if (unwind == 2) {
    // A catch block cannot stop a return, so records without a finally block are dropped on the
    // way out.
    while (record != nullptr && !record->hasFinally()) {
      frame.popTryRecord();
      record = frame.tryRecords.get();
    }
    if (record == nullptr) {
      m_returned = true;
      unwind = 0;
      return TryStep::kEndAction;
    }
  } else if (record == nullptr) {
    // The throw stays pending: unwindState is still 1 here, whereas a completed return resets it
    // to 0.
    return TryStep::kEndAction;
  }
  // With both blocks present the catch block goes first; enterCatch keeps the record so that the
  // finally block can follow.
  if (record->hasCatch() && unwind == 1) {
    enterCatch(frame, *record);
  } else if (!record->inHandler && record->hasFinally()) {
    enterFinally(frame, *record);
  }
  return TryStep::kContinue;
}

void ActionRun::enterCatch(CallFrame& frame, TryRecord& record) {
  m_position = static_cast<int32_t>(record.catchStart - reinterpret_cast<uintptr_t>(m_code));
  ScriptObject* scope = m_context.newScriptObject(ScriptObject::kMinimumCapacity);
  const ScriptValue caught = m_state.popExceptionValue();
  if (record.catchRegister == -1) {
    if (scope != nullptr) (void)scope->put(record.catchName.value(), caught, 0);
  } else {
    writeRegister(record.catchRegister, caught);
  }
  if (scope != nullptr) {
    // The link must be made before the catch range is cleared below, because it takes its own
    // range from the record.
    frame.setChain(ScopeLink::make(m_context.collector(), scope, frame.chain(), record.catchStart, record.catchEnd));
  }
  if (record.hasFinally()) {
    // The record now guards the catch block, so that its finally block
    // still runs when the catch block throws or returns.
    record.tryStart = record.catchStart;
    record.tryEnd = record.catchEnd;
    // Without a catch range, a throw inside the catch block goes to the finally block instead of
    // entering the same catch again.
    record.catchStart = 0;
    record.catchEnd = 0;
  } else {
    m_state.cutValueStack(record.stackDepth);
    frame.popTryRecord();
  }
  m_state.unwindState = 0;
}

void ActionRun::enterFinally(CallFrame& frame, TryRecord& record) {
  const bool returning = m_state.unwindState == 2;
  // The return value is on top of the value stack, so it is lifted off before the cut and pushed
  // back after it.
  const ScriptValue returnValue = returning ? pop() : ScriptValue::undefined();
  m_position = static_cast<int32_t>(record.finallyStart - reinterpret_cast<uintptr_t>(m_code));
  m_state.cutValueStack(record.stackDepth);
  if (returning) push(returnValue);
  record.inHandler = true;
  record.frame = &frame;
  // The pending throw or return is parked in the record and the live state cleared; otherwise the
  // next try step would go on unwinding instead of running the finally block.
  record.savedUnwindState = m_state.unwindState;
  m_state.unwindState = 0;
}

void ActionRun::opTry(Instruction& instruction) {
  // An operand too short for its fixed fields is ignored: nothing is read past it.
  if (instruction.length < kTryFixedOperandLength) return;
  const uint8_t* operand = instruction.operand;
  const uint8_t flags = operand[0];
  // The try block starts right after this instruction's operand, where instruction.next points.
  const uintptr_t tryStart = reinterpret_cast<uintptr_t>(m_code) + static_cast<uintptr_t>(instruction.next);
  TryRecord* record = new (m_context.collector()) TryRecord();
  if (record == nullptr) return;
  if ((flags & kTryCatchInRegister) != 0) {
    // The register number is the byte after the fixed fields; an operand that ends before it
    // selects register 0.
    record->catchRegister = instruction.length > kTryFixedOperandLength ? operand[kTryFixedOperandLength] : 0;
  } else {
    const int32_t textLength = boundedTextLength(operand, kTryFixedOperandLength, instruction.length);
    const char* name = textLength > 0 ? reinterpret_cast<const char*>(operand + kTryFixedOperandLength) : "";
    record->catchName.store(m_context.atoms().internBytes(name, m_version));
  }
  record->tryStart = tryStart;
  record->tryEnd = tryStart + readUnsigned16(operand + 1);
  // The blocks lie back to back. With a try block at 100 and sizes 20, 10 and 5, try covers 100 to
  // 120, catch 120 to 130 and finally 130 to 135. Without the catch flag the catch size is ignored
  // and finally starts at 120.
  if ((flags & kTryHasCatch) != 0) {
    record->catchStart = record->tryEnd;
    record->catchEnd = record->catchStart + readUnsigned16(operand + 3);
  }
  const uint32_t finallySize = readUnsigned16(operand + 5);
  if ((flags & kTryHasFinally) != 0 && finallySize > 0) {
    record->finallyStart = record->hasCatch() ? record->catchEnd : record->tryEnd;
    record->finallyEnd = record->finallyStart + finallySize;
  }
  // Entering a handler cuts the value stack back to this depth, dropping what the interrupted
  // block left there.
  record->stackDepth = m_state.valueStack().top();
  if (!record->hasCatch() && !record->hasFinally()) {
    delete record;
    return;
  }
  m_frame->pushTryRecord(record);
}

void ActionRun::opThrow(Instruction& instruction) {
  (void)instruction;
  int32_t& unwind = m_state.unwindState;
  TryRecord* first = m_frame->tryRecords.get();
  ScriptValue thrown;
  if (first != nullptr && first->inHandler) {
    // A throw inside a running finally block replaces what it was handling.
    m_frame->popTryRecord();
    thrown = pop();
    if (unwind == 2) {
      (void)pop();
    } else {
      (void)m_state.popExceptionValue();
    }
  } else if (unwind == 0) {
    thrown = pop();
  } else {
    thrown = pop();
    if (unwind == 2) {
      (void)pop();
    } else {
      (void)m_state.popExceptionValue();
    }
  }
  (void)m_state.exceptionStack().push(thrown);
  // Only the state changes here; the next runTryStep finds the handler.
  unwind = 1;
}

void ActionRun::opReturn(Instruction& instruction) {
  (void)instruction;
  m_returned = true;
  TryRecord* first = m_frame->tryRecords.get();
  if (first != nullptr && !first->inHandler) {
    // The finally blocks run first; the try step completes the return.
    m_returned = false;
    // The return value stays on the value stack, where enterFinally expects it.
    m_state.unwindState = 2;
  } else if (first != nullptr || m_state.unwindState == 1) {
    (void)m_state.popExceptionValue();
    m_state.unwindState = 0;
  }
}

void ActionRun::opWith(Instruction& instruction) {
  if (instruction.length < 2) return;
  const int32_t size = static_cast<int32_t>(readUnsigned16(instruction.operand));
  ScriptObject* object = toObject(pop());
  ScopeLink* chain = m_frame->chain();
  if (object == nullptr || chain == nullptr || ScopeChain::isTooDeep(chain)) {
    // The object is already popped, so skipping the body leaves the stack balanced; running it
    // would resolve its names in the wrong scope.
    instruction.next += size;
    return;
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(m_code) + static_cast<uintptr_t>(instruction.next);
  m_frame->setChain(ScopeLink::make(m_context.collector(), object, chain, start, start + static_cast<uintptr_t>(size)));
}
