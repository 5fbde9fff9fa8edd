// ValueSlot: barriered, counted stores of value words into collected objects.
#include "runtime/values/ValueSlot.h"

#include "runtime/memory/Collector.h"
#include "runtime/values/IndirectCell.h"
#include "runtime/memory/Revision.h"

void ValueSlot::runBarrier(ScriptValue stored) const {
  // Small integers and specials carry no pointer (a special such as 50 is
  // not an address either), so they never concern the barrier.
  if (!stored.carriesPointer()) return;
  if (Collector::markingCollectorOf(this) == nullptr) return;
  Collector::writeBarrier(Collector::findObjectStart(this), stored.word());
}

void ValueSlot::storeValueWithBarrier(ScriptValue value) {
  // The barrier covers the word really stored: in the base revision an
  // object inside a cell is stored unwrapped.
  const ScriptValue stored = ScriptValue::retainedCopy(value, this);
  runBarrier(stored);
  const ScriptValue held = m_value;
  m_value = stored;
  ScriptValue::releaseHeld(held, this);
}

void ValueSlot::storeIfChanged(ScriptValue value) {
  if (m_value.unwrapped() == value.unwrapped()) return;
  storeValueWithBarrier(value);
}

void ValueSlot::storeUncounted(ScriptValue value) {
  // The caller settled the counts: the slot now holds the reference on the
  // new word and no longer the one on the old word, so the internal tallies
  // follow (a move between two slots leaves them as they were).
  const ScriptValue held = m_value;
  ScriptValue::noteHeldAt(value, this);
  storeSettled(value);
  ScriptValue::noteDroppedAt(held, this);
}

void ValueSlot::storeSettled(ScriptValue value) {
  runBarrier(value);
  m_value = value;
}

void ValueSlot::clearSlot() {
  // The later revision's rule stores undefined only when the value differs;
  // a cell holding undefined would then keep its count for ever. Releasing
  // the word itself frees it in every case.
  const ScriptValue held = m_value;
  m_value = ScriptValue::fromWord(0);
  // Only words with tag 6 or 7 hold a reference in either revision; the
  // rest have nothing to give up and need no liveness test.
  if ((held.word() & 6) != 6) return;
  if (!isStillAlive(held)) return;
  ScriptValue::releaseHeld(held, this);
}

bool ValueSlot::isStillAlive(ScriptValue held) {
  // A destructor run by the collector may hold objects that die in the same
  // collection and may already be finalised; those are the collector's, and
  // touching their counts would call into destroyed objects.
  auto alive = [](const void* start) {
    const Collector* collector = Collector::owning(start);
    return collector == nullptr || collector->isLive(start);
  };
  if (isLaterRevision()) {
    return !held.isCountedWord() || alive(reinterpret_cast<const void*>(held.word() & ~ScriptValue::kTagMask));
  }
  // Base revision: the reference is on the object inside a cell, and a cell
  // that dies in the same collection (its storage stays intact until the
  // sweep frees it; it releases nothing itself) still tells which object
  // that is. Left alone, a surviving object would keep that count for ever.
  if (const IndirectCell* cell = held.indirectCell()) {
    const Collector* collector = Collector::owning(cell);
    if (collector != nullptr && !collector->isLive(cell) && !collector->isDyingInSweep(cell)) return false;
  }
  const ScriptValue value = held.unwrapped();
  return value.tag() != ValueTag::kObject || !value.carriesPointer() || alive(value.objectPointer());
}

bool ValueSlot::attachTagInObject(Collector& collector, ScriptValue atom) {
  ScriptValue result;
  // The retagging counts for this slot as the holder, tallies included.
  if (!m_value.retaggedWord(collector, atom, ScriptValue::FormerReference::kReleased, &result)) return false;
  if (result != m_value) storeSettled(result);
  return true;
}
