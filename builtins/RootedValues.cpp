// RootedValues: rooted value slots in engine memory.
#include "builtins/RootedValues.h"

#include <new>

#include "runtime/memory/Memory.h"

// Earlier slots are released first, so a failure leaves an empty run. A count of 0 succeeds, yet
// isValid stays false.
bool RootedValues::allocate(uint32_t count) {
  release();
  if (count == 0) return true;
  const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(ScriptValue);
  if (bytes > UINT32_MAX) return false;
  void* block = allocMemory(static_cast<size_t>(bytes));
  if (block == nullptr) return false;
  m_values = static_cast<ScriptValue*>(block);
  for (uint32_t index = 0; index < count; ++index) new (&m_values[index]) ScriptValue();
  m_count = count;
  // Registered last, once each slot is constructed, so the range never covers raw memory.
  m_root.setRange(m_values, static_cast<size_t>(bytes));
  return true;
}

void RootedValues::release() {
  if (m_values == nullptr) return;
  for (uint32_t index = 0; index < m_count; ++index) m_values[index].clear();
  // The range is unregistered before its block is freed, or the root would still point at freed
  // memory.
  m_root.unregister();
  freeMemory(m_values);
  m_values = nullptr;
  m_count = 0;
}
