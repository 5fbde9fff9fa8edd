// SharedDataObject: what script stores and deletes tell persistent shared
// data objects about their members.
#pragma once

#include "runtime/context/MemberStoreObserver.h"
#include "runtime/values/ScriptValue.h"

class Collector;
class ScriptObject;

// A persistent shared data object keeps a record of which of its members
// changed, so that they can be saved or sent. Its stored files and peers
// belong to the shared-data service; the member stores of scripts report
// to it through these functions.
namespace SharedDataObject {

// The object kind of persistent shared data objects.
inline constexpr uint8_t kKind = 20;

// Whether stores into object are tracked: the object is a persistent
// shared data object.
bool isTrackedSharedValue(const ScriptObject& object);
// Whether storing value over old (undefined with present false: no member
// yet) changes the member: a new member, or a value of another type class,
// or another object, number, boolean, text or clip.
bool valueChanges(bool present, ScriptValue old, ScriptValue value);
// After a store changed member name of object: the member is marked
// changed.
void onPropertyChanged(Collector& collector, ScriptObject& object, ScriptValue name);
// Deletes member name of object; true when it existed.
bool onPropertyDeleted(ScriptObject& object, ScriptValue name);

// The functions above as the observer of script stores that a player
// installs in its script context.
MemberStoreObserver& storeObserver();

}  // namespace SharedDataObject
