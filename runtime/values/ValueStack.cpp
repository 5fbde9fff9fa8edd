// ValueStack: growth with root re-registration, push and pop; value arrays.
#include "runtime/values/ValueStack.h"

#include <new>

#include "runtime/memory/Collector.h"

namespace {
// Value arrays hold value words: the collector scans them.
constexpr uint32_t kValueArrayFlags = 3;
constexpr uint32_t kValueArrayKind = 3;
}  // namespace

ValueStack::~ValueStack() {
  unregister();
  freeMemory(m_items);
}

bool ValueStack::pushGrowing(ScriptValue value) {
  if (m_capacity > INT32_MAX / 2) return false;
  if (!grow(m_capacity == 0 ? kInitialCapacity : m_capacity * 2)) return false;
  m_items[m_top] = value;
  ++m_top;
  return true;
}

bool ValueStack::grow(int32_t newCapacity) {
  const size_t bytes = static_cast<size_t>(newCapacity) * sizeof(ScriptValue);
  ScriptValue* items = static_cast<ScriptValue*>(allocMemory(bytes));
  if (items == nullptr) return false;
  for (int32_t i = 0; i < newCapacity; ++i) items[i] = ScriptValue::undefined();
  for (int32_t i = 0; i < m_top; ++i) items[i] = m_items[i];
  // The new range is registered before the old array goes, so the live
  // values are in a scanned range at every moment.
  setRange(items, bytes);
  freeMemory(m_items);
  m_items = items;
  m_capacity = newCapacity;
  return true;
}

ValueSlot* ValueStack::allocateValueArray(Collector& collector, size_t count) {
  void* block = collector.allocateArray(count, sizeof(ValueSlot), kValueArrayFlags, kValueArrayKind);
  if (block == nullptr) return nullptr;
  ValueSlot* slots = static_cast<ValueSlot*>(block);
  for (size_t i = 0; i < count; ++i) new (&slots[i]) ValueSlot();
  return slots;
}
