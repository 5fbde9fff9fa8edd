// ValueStack: the interpreter's operand stack, a collector root; and collected value arrays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/GcRoot.h"
#include "runtime/memory/Memory.h"
#include "runtime/values/ScriptValue.h"
#include "runtime/values/ValueSlot.h"

class Collector;

// The values on the stack hold no references of their own: the collector
// finds them because the item array is this root's registered range. Every
// item from top to capacity - 1 holds undefined, so the scanned range never
// shows stale words.
class ValueStack : public EngineObject, public GcRoot {
 public:
  // The capacity of the first item array: enough for ordinary scripts
  // without a reallocation, small enough (1 KB) to be cheap for the stack
  // of values in flight during exception unwinding, which is mostly empty.
  static constexpr int32_t kInitialCapacity = 128;

  ValueStack() = default;
  ~ValueStack();

  // Pushes a word, growing the item array (128 items first, then twice the
  // capacity) when it is full. False when the array cannot grow: the value
  // is not pushed and the stack is unchanged. The interpreter pushes and
  // pops for nearly every instruction, so the room test and the store are
  // inline and only growth is a call.
  [[nodiscard]] bool push(ScriptValue value) {
    if (m_top >= m_capacity) return pushGrowing(value);
    m_items[m_top] = value;
    ++m_top;
    return true;
  }

  // The top value, whose place is reset to undefined; undefined on an empty
  // stack (which stays empty).
  ScriptValue pop() {
    if (m_top <= 0) return ScriptValue::undefined();
    --m_top;
    const ScriptValue value = m_items[m_top];
    m_items[m_top] = ScriptValue::undefined();
    return value;
  }

  int32_t top() const { return m_top; }
  int32_t capacity() const { return m_capacity; }
  // The item array, for the interpreter's inline loop: it copies the
  // array, the top and the capacity into locals, pushes and pops there as
  // push and pop do (every item from the top up stays undefined; only push
  // grows the array), and writes the top back with setTop before any other
  // code may look at the stack.
  ScriptValue* items() { return m_items; }
  void setTop(int32_t top) {
    assert(top >= 0 && top <= m_capacity);
    m_top = top;
  }
  // The item at index (0 is the bottom); the caller keeps index below capacity.
  ScriptValue itemAt(int32_t index) const {
    assert(index >= 0 && index < m_capacity);
    return m_items[index];
  }

  // A collected array of count value slots, all undefined; null when the
  // collector fails or count is absurd.
  [[nodiscard]] static ValueSlot* allocateValueArray(Collector& collector, size_t count);

 private:
  // Replaces the item array by one of newCapacity items (undefined beyond
  // the live ones) and registers it as the root range; false when it cannot
  // be had (nothing changes).
  [[nodiscard]] bool grow(int32_t newCapacity);
  // push on a full item array: grows it first.
  [[nodiscard]] bool pushGrowing(ScriptValue value);

  int32_t m_top = 0;                //!< values held
  int32_t m_capacity = 0;           //!< items in m_items
  ScriptValue* m_items = nullptr;   //!< allocMemory array, the registered root range
};
