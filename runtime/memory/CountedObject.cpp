// Construction and teardown of counted objects, the count hand-overs, and
// the later revision's counted holder and chain link.
#include "runtime/memory/CountedObject.h"

#include <cassert>

#include "runtime/memory/Collector.h"

CountedObject::CountedObject() {
  Collector& owner = collector();
  owner.noteCountedObject(this);
  m_listPosition = 0;
  if (isLaterRevision()) {
    // Every new counted object starts unreferenced and listed.
    m_countWord = kLaterUnreferenced;
    owner.zeroCountList().insert(this);
  } else {
    m_countWord = 0;
  }
}

CountedObject::~CountedObject() {
  if (isLaterRevision() && (m_countWord & kListedBit) != 0) collector().zeroCountList().remove(this);
  m_countWord = 0;
}

void CountedObject::handOver() {
  collector().takeZeroCount(this);
  m_countWord |= kHandedOverBit;
}

void CountedObject::unlist() { collector().zeroCountList().remove(this); }

void CountedObject::relist() { collector().zeroCountList().insert(this); }

void CountedRef::assign(CountedObject* object) {
  if (CountedObject* old = get()) old->release();
  storePointerWithBarrier(static_cast<void*>(&m_word), static_cast<void*>(object));
  if (object != nullptr) object->addReference();
}

void CountedRef::reset() {
  if (CountedObject* old = get()) old->release();
  storePointerWithBarrier(static_cast<void*>(&m_word), nullptr);
}

CountedNode::~CountedNode() { next.reset(); }
