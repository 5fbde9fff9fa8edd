// IndirectCell: the collected cell behind a tag-7 value, attaching an atom tag to a value.
#pragma once

#include <cstddef>

#include "runtime/memory/CountedObject.h"
#include "runtime/values/ScriptValue.h"
#include "runtime/values/ValueSlot.h"

// Layout (both revisions):
//
//   +0   table pointer
//   +8   count word (u32) and the zero-count list position (u32)
//   +16  atom tag: a value of type 5, or undefined
//   +24  value: never itself a cell
//
// Later revision: the cell is counted like a script object; the slot that
// holds the cell's word counts the cell, and the cell counts its value (its
// destructor gives both words up). Base revision: the count word stays 0 and
// is never counted; the reference on an object inside the cell belongs to
// whoever holds the cell's word (ScriptValue::clear releases it through the
// cell), so the cell releases nothing when it dies. That reference was
// taken by the cell's value word, so for the object's internal tally the
// cell stays its holder (CountedObject.h): a reference inside a cell is
// found by scanning the cell, wherever the cell's word is kept.
class IndirectCell : public CountedObject {
 public:
  // A new cell holding undefined twice; null when the collector has no room.
  [[nodiscard]] static IndirectCell* create(Collector& collector);
  ~IndirectCell() override;

  ScriptValue tag() const { return m_tag.value(); }
  ScriptValue value() const { return m_value.value(); }

  // Stores a retained copy of value (a cell unwrapped first, so cells never
  // nest) with the barrier; the net effect is one reference added for an
  // object value.
  void setValue(ScriptValue value);
  // Stores the atom tag with the barrier.
  void setTag(ScriptValue atom);

 private:
  IndirectCell() = default;

  ValueSlot m_tag;    //!< +16
  ValueSlot m_value;  //!< +24, kIndirectCellValueOffset (checked in IndirectCell.cpp)
};

static_assert(sizeof(CountedObject) == 16, "table pointer, then the count word and the list position");
static_assert(sizeof(IndirectCell) == 32);
