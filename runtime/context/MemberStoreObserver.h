// MemberStoreObserver: a service told about script stores into and deletes
// from the objects it tracks.
#pragma once

#include "runtime/values/ScriptValue.h"

class Collector;
class ScriptObject;

// The script context holds at most one; without one nothing is tracked.
// A service that keeps records of its objects' members (which changed,
// which went) implements it, and the player installs it.
class MemberStoreObserver {
 public:
  // Whether stores into object are reported.
  virtual bool tracksObject(const ScriptObject& object) const = 0;
  // Whether storing value over old (undefined with present false: no member
  // yet) changes the member.
  virtual bool valueChanges(bool present, ScriptValue old, ScriptValue value) const = 0;
  // After a store changed member name of a tracked object.
  virtual void memberChanged(Collector& collector, ScriptObject& object, ScriptValue name) = 0;
  // Deletes member name of a tracked object; true when it existed.
  virtual bool deleteMember(ScriptObject& object, ScriptValue name) = 0;

 protected:
  ~MemberStoreObserver() = default;
};
