// WatchRecord: the watch callback and accessor pair that an object keeps for one name.
#pragma once

#include <cstdint>

#include "runtime/memory/GcObject.h"
#include "runtime/values/ValueSlot.h"

class Collector;

// One record per name in an object's watch map. The record is keyed by the
// name, not by a slot, so a property deleted and put again keeps its watch.
// All four values are stored with the barrier (ValueSlot).
class WatchRecord : public GcObject {
 public:
  // The deepest nesting of calls through one record (code of version 7 and
  // later); below version 7 a busy record is not entered again at all.
  static constexpr uint8_t kMaxDepth = 64;

  // A record with the callback and user data, getter and setter undefined;
  // null when the collector has no room.
  [[nodiscard]] static WatchRecord* create(Collector& collector, ScriptValue callback, ScriptValue userData);
  ~WatchRecord() override;

  ScriptValue callback() const { return m_callback.value(); }
  ScriptValue userData() const { return m_userData.value(); }
  ScriptValue getter() const { return m_getter.value(); }
  ScriptValue setter() const { return m_setter.value(); }
  void setWatch(ScriptValue callback, ScriptValue userData) {
    m_callback.store(callback);
    m_userData.store(userData);
  }
  void setAccessors(ScriptValue getter, ScriptValue setter) {
    m_getter.store(getter);
    m_setter.store(setter);
  }
  // Getter and setter undefined; true when no callback remains either.
  bool clearAccessors() {
    setAccessors(ScriptValue::undefined(), ScriptValue::undefined());
    return m_callback.value().isUndefined();
  }

  // Re-entry guard: busy (below version 7) or depth (from version 7).
  bool isBlocked() const { return m_busy != 0 || m_depth > kMaxDepth; }
  void enter(int runningVersion) {
    if (runningVersion < 7) {
      m_busy = 1;
    } else {
      m_depth = static_cast<uint8_t>(m_depth + 1);
    }
  }
  void leave(int runningVersion) {
    if (runningVersion < 7) {
      m_busy = 0;
    } else if (m_depth > 0) {
      m_depth = static_cast<uint8_t>(m_depth - 1);
    }
  }
  uint8_t depth() const { return m_depth; }
  bool isBusy() const { return m_busy != 0; }

 private:
  WatchRecord() = default;

  ValueSlot m_callback;
  ValueSlot m_userData;
  ValueSlot m_getter;
  ValueSlot m_setter;
  uint8_t m_depth = 0;  //!< running calls through the record (version 7 and later)
  uint8_t m_busy = 0;   //!< a call through the record runs (below version 7)
};
