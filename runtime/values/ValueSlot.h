// ValueSlot: a value word inside a collected object, whose every store runs the write barrier.
#pragma once

#include "runtime/memory/Revision.h"
#include "runtime/values/ScriptValue.h"

class Collector;

// Collected objects hold their values in ValueSlots, never in bare
// ScriptValues: there is no writable access to the word, so a store that
// skips the barrier or the counting cannot be written. Zero-filled storage
// reads as the small integer 0 until a constructor sets the slot, which
// makes it undefined. A ValueSlot outside collected memory gets no barrier
// (the collector does not own the holder) but the same counting.
//
// Every reference a slot takes or gives up is counted with the slot as its
// holder: a slot inside a collected object also moves the internal tally of
// the object it holds (CountedObject.h), so that objects reached only
// through slots of collected objects are found by marking, not kept as
// roots, and cycles of them die with their last outside holder.
class ValueSlot {
 public:
  ValueSlot() = default;
  ValueSlot(const ValueSlot&) = delete;
  ValueSlot& operator=(const ValueSlot&) = delete;

  // The word as stored (an indirect cell is not unwrapped; the type tests
  // and accessors of ScriptValue look through it).
  ScriptValue value() const { return m_value; }

  // The counting store of the revision, with the barrier: the base
  // revision's storeValueWithBarrier, the later revision's storeIfChanged.
  void store(ScriptValue value) {
    // A word without an address needs no barrier, and when the slot's old
    // word is not counted either (tags 6 and 7 are the only counted ones)
    // both revisions' stores come down to writing the word.
    if (!value.carriesPointer() && (m_value.word() & 6) != 6) {
      m_value = value;
      return;
    }
    if (isLaterRevision()) {
      storeIfChanged(value);
    } else {
      storeValueWithBarrier(value);
    }
  }

  // store's first case alone, for callers that take any other word another
  // way: the word written when it needs neither barrier nor counting; false,
  // with nothing stored, for any other pair of words.
  bool storeWithoutCounting(ScriptValue value) {
    if (value.carriesPointer() || (m_value.word() & 6) == 6) return false;
    m_value = value;
    return true;
  }

  // The barrier for the word stored (when it carries a pointer and the
  // slot's collector is marking), then the slot takes the value as
  // ScriptValue::assign does: the new value retained first, the old one
  // released. In the later revision this is ScriptValue::storeWithBarrier:
  // the word gains a reference when counted, the old word loses one.
  void storeValueWithBarrier(ScriptValue value);

  // Later revision: nothing when the slot's value and the new one are equal
  // once both are looked up through cells; otherwise storeValueWithBarrier.
  void storeIfChanged(ScriptValue value);

  // Collector::storeValueWithBarrier: the barrier, then a plain store of the
  // word with no counting (the caller has settled the references: the slot
  // holds a reference on the new word, and the one it held on the old word
  // was released or moved elsewhere). The internal tallies follow the word.
  void storeUncounted(ScriptValue value);

  // Gives up the slot's reference (ScriptValue::clear) and stores undefined.
  // Inline: most slots cleared hold no counted word, and the test is the
  // whole of their clearing.
  void clear() { m_value.clear(); }

  // For destructors: gives up the slot's reference and zeroes the word. An
  // object that the collector is finalising in the same pass is left alone.
  void clearSlot();

  // ScriptValue::attachTagInObject: as ScriptValue::attachTag, except that
  // the slot's old value is released before the cell is stored, and the new
  // word is stored with the barrier. False when no cell could be had.
  [[nodiscard]] bool attachTagInObject(Collector& collector, ScriptValue atom);

 private:
  void runBarrier(ScriptValue stored) const;
  // The barrier and a plain store; counts and tallies are already settled.
  void storeSettled(ScriptValue value);
  // False when what held counts is an object that the collector has
  // finalised or is about to finalise (base revision: the object inside a
  // cell, even when the cell itself dies in the same collection).
  static bool isStillAlive(ScriptValue held);

  ScriptValue m_value;
};

static_assert(sizeof(ValueSlot) == sizeof(ScriptValue), "a slot is one value word");
static_assert(std::is_standard_layout_v<ValueSlot>);

// A record of four value words and two flag bytes (later revision). Every
// store goes through storeIfChanged, so rewriting a word with the value it
// already holds changes no count.
struct ValuePair {
  // The first two words take the given values, the other two undefined.
  ValuePair(ScriptValue first, ScriptValue second) {
    words[0].storeIfChanged(first);
    words[1].storeIfChanged(second);
  }
  ValuePair(const ValuePair&) = delete;
  ValuePair& operator=(const ValuePair&) = delete;

  // Stores the third and fourth words.
  void set(ScriptValue third, ScriptValue fourth) {
    words[2].storeIfChanged(third);
    words[3].storeIfChanged(fourth);
  }

  // Sets the third and fourth words to undefined; true when the first word
  // is undefined.
  bool clearAndTestUndefined() {
    words[2].storeIfChanged(ScriptValue::undefined());
    words[3].storeIfChanged(ScriptValue::undefined());
    return words[0].value().isUndefined();
  }

  ValueSlot words[4];
  uint8_t flags[2] = {};
};
