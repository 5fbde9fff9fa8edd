// ConstantPool: the atoms that opcode 0x88 interns for a frame's push items.
#pragma once

#include <cstdint>

#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"
#include "runtime/values/ScriptValue.h"
#include "runtime/values/ValueSlot.h"

class AtomTable;
class Collector;

class ConstantPool : public GcObject {
 public:
  // The pool of a 0x88 operand: a 16-bit count (0 when the operand is
  // shorter than 2 bytes), then count zero-terminated texts interned for
  // the movie version. Entries whose text does not end inside the operand
  // stay unset (undefined), and so does everything after them. Null when
  // the collector has no room.
  [[nodiscard]] static ConstantPool* build(AtomTable& atoms, const uint8_t* operand, int32_t length,
                                           int movieVersion);
  ~ConstantPool() override = default;

  int32_t count() const { return m_count; }
  // True and the atom when index is below the count; undefined and false otherwise.
  bool entry(int32_t index, ScriptValue* out) const;

 private:
  ConstantPool() = default;

  int32_t m_count = 0;      //!< entries the operand declared
  int32_t m_stored = 0;     //!< entries that have an array slot
  GcField<ValueSlot> m_entries;
};
