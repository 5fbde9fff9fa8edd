// RootedValues: a run of value slots outside collected memory that the
// collector scans as a root, for natives that hold values across calls
// that may run script (and so may collect).
#pragma once

#include <cstdint>

#include "runtime/memory/GcRoot.h"
#include "runtime/values/ScriptValue.h"

// Each slot holds a counted reference on what it holds, as a local slot
// does; the destructor releases them all. A run whose storage could not be
// had has no slots (isValid is false).
class RootedValues {
 public:
  RootedValues() = default;
  explicit RootedValues(uint32_t count) { (void)allocate(count); }
  ~RootedValues() { release(); }
  // Replaces the slots by count undefined ones; false when storage cannot
  // be had (the run is then empty).
  [[nodiscard]] bool allocate(uint32_t count);
  RootedValues(const RootedValues&) = delete;
  RootedValues& operator=(const RootedValues&) = delete;

  bool isValid() const { return m_values != nullptr; }
  uint32_t count() const { return m_count; }
  ScriptValue get(uint32_t index) const { return m_values[index]; }
  void set(uint32_t index, ScriptValue value) { m_values[index].assign(value); }
  ScriptValue* data() { return m_values; }

 private:
  void release();

  ScriptValue* m_values = nullptr;
  uint32_t m_count = 0;
  GcRoot m_root;
};

// A few rooted slots on the native's own stack.
template <uint32_t N>
class LocalRoots {
 public:
  LocalRoots() { m_root.setRange(m_values, sizeof m_values); }
  ~LocalRoots() {
    for (ScriptValue& value : m_values) value.clear();
    m_root.unregister();
  }
  LocalRoots(const LocalRoots&) = delete;
  LocalRoots& operator=(const LocalRoots&) = delete;

  ScriptValue get(uint32_t index) const { return m_values[index]; }
  void set(uint32_t index, ScriptValue value) { m_values[index].assign(value); }

 private:
  ScriptValue m_values[N];
  GcRoot m_root;
};
