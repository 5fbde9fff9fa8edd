// IndirectCell: creation, the barriered stores of its two words and their release.
#include "runtime/values/IndirectCell.h"

#include "runtime/memory/Revision.h"

IndirectCell* IndirectCell::create(Collector& collector) {
  // Readers unwrap cells inline through this offset. The class is not
  // standard-layout (it has a table pointer), where offsetof is only
  // conditionally supported; the compiler used here supports it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
  static_assert(offsetof(IndirectCell, m_tag) == 16);
  static_assert(offsetof(IndirectCell, m_value) == kIndirectCellValueOffset);
#pragma GCC diagnostic pop
  // The non-throwing allocation yields null without running the constructor.
  return new (collector) IndirectCell();
}

IndirectCell::~IndirectCell() {
  if (isLaterRevision()) {
    m_tag.clearSlot();
    m_value.clearSlot();
  }
}

void IndirectCell::setValue(ScriptValue value) { m_value.store(value.unwrapped()); }

void IndirectCell::setTag(ScriptValue atom) {
  assert(atom.tag() == ValueTag::kAtom || atom.isUndefined());
  m_tag.store(atom);
}
