// WatchRecord: construction and teardown.
#include "runtime/objects/WatchRecord.h"

#include "runtime/memory/Collector.h"

// Stores undefined in the four slots before setWatch fills two of them, so a new record has no
// accessors and clearAccessors can judge it by its callback. The destructor clears the same four
// slots.
WatchRecord* WatchRecord::create(Collector& collector, ScriptValue callback, ScriptValue userData) {
  WatchRecord* record = new (collector) WatchRecord();
  if (record == nullptr) return nullptr;
  record->m_callback.store(ScriptValue::undefined());
  record->m_userData.store(ScriptValue::undefined());
  record->m_getter.store(ScriptValue::undefined());
  record->m_setter.store(ScriptValue::undefined());
  record->setWatch(callback, userData);
  return record;
}

WatchRecord::~WatchRecord() {
  m_callback.clearSlot();
  m_userData.clearSlot();
  m_getter.clearSlot();
  m_setter.clearSlot();
}
