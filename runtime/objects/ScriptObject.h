// ScriptObject: every object scripts see: ordered property slots, prototypes,
// watches and accessors, array upkeep and the extension record.
#pragma once

#include <cstdint>

#include "runtime/memory/CountedObject.h"
#include "runtime/memory/GcField.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/ScriptObjectExtra.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/values/ValueSlot.h"

class MovieInstance;
class ScriptContext;
class PropertyIndexTable;
class SecurityContext;
class WatchRecord;

// Object kinds that the object model itself tests; the native classes use
// further values.
enum class ObjectKind : uint8_t {
  kPlain = 0,
  kDisplayNodeWrapper = 3,
  kNumberObject = 4,
  kBooleanObject = 5,
  kStringObject = 6,
  kArray = 7,
  kTextFirst = 8,  //!< asked for its text first when converted to a primitive
  kSound = 9,
  kDocument = 10,        //!< a markup document, which loads its text from a URL
  kClip = 16,
  kVariablesLoader = 25,  //!< loads URL-encoded variables from a URL
  kColourTransform = 37,
};

// Put request flags (the low bits are the new slot's attributes).
enum PutFlag : uint32_t {
  kPutOverrideReadOnly = 0x40,
  kPutNoInheritedSetter = 0x200,
};

// Where a walk of prototypes stops: after this many links the chain is
// taken as runaway, and the script-abort flag ends the running scripts.
inline constexpr int32_t kMaxPrototypeLinks = 256;

// Slots are kept in insertion order in one collected array; deleted slots
// stay empty until the next put that finds the array full compacts it, so
// for-in order is insertion order with the gaps closed. From the ninth slot
// on, a PropertyIndexTable maps names to positions; smaller objects scan.
//
// Slots are never held as pointers across a callback (watch, setter): the
// callbacks may grow, compact or delete the object's properties, so the
// code finds the slot again afterwards.
class ScriptObject : public CountedObject {
 public:
  static constexpr uint32_t kMinimumCapacity = 4;
  // An object of this many slots or more has an index from the start; a
  // smaller one gets an index when its ninth slot is appended.
  static constexpr uint32_t kIndexedCapacity = 8;

  enum Flag : uint8_t {
    kFlagHasAccessors = 1,            //!< holds at least one getter/setter record
    kFlagNativePropertiesRegistered = 2,
    kFlagHasResolverObject = 4,       //!< an object stands under the resolver name
    kFlagMayHavePrototypeSlot = 8,    //!< some key ever appended starts with '_'
    // Set for good once the object is given a proxy target, made a clip's
    // face or given a binding tag: without it a variable lookup that finds
    // no slot of the name on the object has nothing more to ask it.
    kFlagHasLookupHooks = 16,
    // Set for good by the script function's constructor: such an object is
    // callable whether or not it holds a native hook.
    kFlagScriptFunction = 32,
    // Set for good once a remembered variable lookup read the object as a
    // scope entry: from then on every new key, lookup hook or security
    // context the object takes advances its collector's scope entry stamp.
    kFlagScopeEntry = 64,
  };

  // A new empty object with room for capacity slots (at least 4); null when
  // the collector has no room. ScriptContext::newScriptObject also gives it the
  // player's security contexts.
  [[nodiscard]] static ScriptObject* create(Collector& collector, uint32_t capacity);
  ~ScriptObject() override;

  // True when the object can be called: it is a script function or holds a
  // native hook. Inline and not virtual: every call asks it.
  bool isCallable() const { return hasFlag(kFlagScriptFunction) || holdsNativeHook(); }
  bool holdsNativeHook() const;
  // The timeline clip whose script face this object is; null for all but clip objects.
  // Inline: every scope entry a lookup visits and every call's this asks
  // it, and a plain object answers from a byte without a virtual call.
  MovieInstance* attachedClip() const { return m_faceKind == FaceKind::kClipFace ? clipOfFace() : nullptr; }
  // Whether the object is a clip's script face, whose clip may have gone
  // (attachedClip is null then). An object is made a face or not for good.
  bool isClipFace() const { return m_faceKind == FaceKind::kClipFace; }

  ScriptContext* scriptContext() const {
    // Every script object lives in collected memory, whose page starts with
    // its collector (GcObject::collector); reading that word directly keeps
    // the access check of every lookup free of the page-kind map. Inline:
    // each scope entry a variable lookup visits asks it.
    const uintptr_t page = reinterpret_cast<uintptr_t>(this) & ~kPageOffsetMask;
    return (*reinterpret_cast<Collector* const*>(page))->ownerContext();
  }

  // ---- Fields ----
  ObjectKind kind() const { return m_kind; }
  void setKind(ObjectKind kind) { m_kind = kind; }
  uint8_t flags() const { return m_flags; }
  bool hasFlag(Flag flag) const { return (m_flags & flag) != 0; }
  void setFlag(Flag flag) {
    if ((m_flags & (kFlagScopeEntry | flag)) == kFlagScopeEntry) noteScopeEntryChange();
    m_flags = static_cast<uint8_t>(m_flags | flag);
  }
  // Marks the object as a remembered lookup's scope entry (kFlagScopeEntry).
  void markScopeEntry() { m_flags = static_cast<uint8_t>(m_flags | kFlagScopeEntry); }
  void clearFlag(Flag flag) { m_flags = static_cast<uint8_t>(m_flags & ~flag); }
  uint32_t slotCount() const { return m_count; }
  uint32_t slotCapacity() const { return m_capacity; }
  PropertySlot* slots() const { return m_slots.get(); }
  PropertyIndexTable* index() const { return m_index.get(); }
  ScriptObject* prototypeCache() const {
    const ScriptValue cache = m_prototypeCache.value();
    return cache.isObject() ? static_cast<ScriptObject*>(cache.countedObject()) : nullptr;
  }
  uint32_t ownEventMask() const { return m_eventMask; }
  void setOwnEventMask(uint32_t mask) { m_eventMask = mask; }
  const ScriptObjectExtra& extra() const { return *m_extra.get(); }

  // ---- Security ----
  bool hasSecurityContext() const { return m_securityContext.get() != nullptr; }
  // The override context when set, else the object's own.
  SecurityContext* securityContext() const {
    return m_overrideContext.get() != nullptr ? m_overrideContext.get() : m_securityContext.get();
  }
  SecurityContext* ownSecurityContext() const { return m_securityContext.get(); }
  SecurityContext* overrideContext() const { return m_overrideContext.get(); }
  void setSecurityContext(SecurityContext* context) {
    if (hasFlag(kFlagScopeEntry)) noteScopeEntryChange();
    m_securityContext = context;
  }
  void setOverrideContext(SecurityContext* context) {
    if (hasFlag(kFlagScopeEntry)) noteScopeEntryChange();
    m_overrideContext = context;
  }

  // ---- Proxy target ----
  void setProxyTarget(ScriptObject* object);
  // Inline: every member read and variable lookup asks it first.
  ScriptObject* proxyTarget() const {
    const ScriptValue target = m_proxyTarget.value();
    return target.isObject() ? static_cast<ScriptObject*>(target.countedObject()) : nullptr;
  }

  // ---- Slot lookup (ScriptObject.cpp) ----
  // The general lookup, with the access check; never updates the last hit.
  PropertySlot* findSlot(ScriptValue name, NameComparison match);
  // Exact atom identity, no access check; remembers the hit.
  PropertySlot* findSlotExact(ScriptValue name);
  PropertySlot* findPropertyNamed(ScriptValue name);
  PropertySlot* findPropertyByCString(const char* text);
  PropertySlot* findSlotByCStringNoCase(const char* text);
  PropertySlot* findResolverSlot();
  int32_t positionOf(const PropertySlot* slot) const { return static_cast<int32_t>(slot - m_slots.get()); }

  // ---- Slot stores ----
  // Stores value into one of this object's slots, keeping its binding tag.
  // Inline: a call's parameters by name are stored here. A slot without a
  // binding tag holds no cell, and the unwrapped value it takes is no cell
  // either: the store is all there is to do.
  void storeSlotValue(PropertySlot& slot, ScriptValue value) {
    if (slot.value().tag() != ValueTag::kIndirectCell && value.tag() != ValueTag::kIndirectCell) {
      slot.valueSlot().store(value);
      return;
    }
    storeTaggedSlotValue(slot, value);
  }
  // Wraps the slot's value in a cell tagged with an atom, or unwraps it
  // for any other tag; false when no cell could be had.
  bool setBindingTag(PropertySlot& slot, ScriptValue tag);
  void setKeyWithBarrier(PropertySlot& slot, ScriptValue name) { slot.setKey(name); }

  // ---- Teardown ----
  // Empties the object in place; the count keeps its value until the next compaction.
  void clearProperties();
  // clearProperties with the slot count back to 0, as in a new object: for
  // an object that no script reached, kept by its owner for another use
  // (ScriptObjectReuse.cpp).
  void clearPropertiesForReuse();
  // clearPropertiesForReuse that keeps the keys in their positions, every
  // value undefined: for an owner whose next use mostly appends the same
  // names in the same order and then only stores the values. Only an object
  // without an index or extra record whose keys are all plain (no
  // attributes, no block) qualifies; false (nothing changed) otherwise.
  [[nodiscard]] bool clearValuesForReuse();
  // The destructor's body: runs the native finalizer, drops the records and slots.
  void finalize();

  // ---- Puts, deletes and prototypes (ScriptObjectPut.cpp) ----
  PropertySlot* put(ScriptValue name, ScriptValue value, uint32_t flags);
  // A new slot of name holding value, without put's searches and effects:
  // for a caller that knows the object holds no slot of name, has no
  // prototype, accessor, watch or clip, runs under the object's own
  // context, and that name has no effect when stored (the interpreter's
  // parameter binding). Null for an empty name or when no room can be had.
  PropertySlot* appendNewSlot(ScriptValue name, ScriptValue value);
  // Makes room for additional more slots at once, so that a caller that
  // knows how many properties it will add (split, concat) moves the slots
  // once instead of at every doubling. False when memory fails; the object
  // is unchanged then.
  [[nodiscard]] bool reserveSlots(uint32_t additional);
  bool putString(ScriptValue name, const char* text);
  bool putStringByCString(const char* nameText, const char* text);
  PropertySlot* putByCString(const char* nameText, ScriptValue value, uint32_t flags);
  bool putNumberByCString(const char* nameText, double number);
  bool putBooleanByCString(const char* nameText, bool flag);
  PropertySlot* setPrototypeLink(ScriptValue value, uint32_t flags);
  bool deleteProperty(ScriptValue name);
  void replaceElement(int32_t index, ScriptValue value);
  void moveElement(int32_t from, int32_t to);
  ScriptObject* prototypeOf();
  int32_t lengthValue();
  void getElement(int32_t index, ScriptValue* out);

  // ---- Watches and accessors (ScriptObjectWatch.cpp) ----
  bool watch(ScriptValue name, ScriptValue callback, ScriptValue userData, NameComparison match);
  bool unwatch(ScriptValue name);
  bool addGetterSetter(ScriptValue name, ScriptValue getter, ScriptValue setter, uint32_t flags);
  bool defineStandardAccessor();
  WatchRecord* findWatchRecord(ScriptValue name);
  // Where the old value a watch callback sees comes from: the slot alone, or
  // for a new (undefined) slot the nearest prototype that holds the name.
  enum class OldValueLookup : uint8_t { kOwnSlot, kInherited };
  // Calls the record's watch callback for a put into slot; *value becomes
  // what the callback returned.
  void callWatch(WatchRecord* record, const PropertySlot& slot, ScriptValue* value, OldValueLookup oldValueLookup);
  void removeAccessorRecord(ScriptValue name);
  uint32_t eventHandlerMask();
  // A clip's face (ClipScriptObject) also applies its clip's version and kind.
  virtual uint32_t computeEventHandlerMask();
  void refreshEventHandlerMask() { m_eventMask = computeEventHandlerMask(); }

  // ---- Arrays (ScriptArray.cpp) ----
  // Whether setLength may create a missing length property.
  enum class LengthCreation : uint8_t { kExisting, kCreate };
  void setLength(int32_t length, LengthCreation creation);
  PropertySlot* pushElement(ScriptValue value, uint32_t flags);
  // Hands the last element's value to *out (holding a reference of its own).
  void popElement(ScriptValue* out);
  void shiftElements(int32_t count);

  // ---- Extra record and native members (NativeMembers.cpp) ----
  void setTraversalMark(int32_t mark);
  void setSoundPosition(int32_t position);
  void setWatchMap(AtomMap* map);
  void setWrappedBindingTag(ScriptValue value);
  void setClipReferenceRecord(void* record);
  void setWeakReferenceRecord(void* record);
  void setOwnedText(const char* text);
  void setNativeHook(NativeHookFunction hook);
  void setNativeFinalizer(NativeFinalizer finalizer);
  void setNativeData(intptr_t data);
  // The class alias a constructor is registered under (an atom), or
  // undefined to clear it; the serialised form of the class's instances
  // names it.
  void setAliasName(ScriptValue name);
  ScriptValue aliasName() const { return m_extra.get()->aliasName.value(); }
  void** extendedAttributes();
  void setInterfaceList(const ScriptValue* values, int32_t count);
  int32_t interfaceCount() const;
  ScriptObject* interfaceAt(int32_t index) const;
  ScriptObject* asScriptFunction();
  bool defineNativeProperty(const char* nameText, NativeHookFunction hook, intptr_t getterNumber,
                            intptr_t setterNumber, uint32_t flags);
  bool defineNativePropertyByAtom(ScriptValue name, NativeHookFunction hook, intptr_t getterNumber,
                                  intptr_t setterNumber, uint32_t flags);
  // names: NUL-terminated names one after another, ended by an empty name.
  bool registerNativeProperties(const char* names, NativeHookFunction hook, intptr_t firstNumber);

  // ---- Class links of a new object (ScriptObjectClassLinks.cpp) ----
  // For an object its caller has just made: appends the constructor slot
  // and then the prototype link, each as put (then setPrototypeLink) would
  // store it, without put's searches. Only an object with no slot yet,
  // room for two, no watch list, no clip, no array upkeep and running under
  // its own context qualifies, and the two names must differ; false, with
  // nothing changed, otherwise.
  [[nodiscard]] bool appendNewClassLinks(ScriptValue constructorName, ScriptValue classValue, uint32_t constructorFlags,
                                         ScriptValue prototypeValue, uint32_t prototypeFlags);

 protected:
  explicit ScriptObject(uint32_t capacity);
  // Whether the object is a clip's script face, whose clip clipOfFace gives.
  enum class FaceKind : uint8_t { kNone, kClipFace };
  void setFaceKind(FaceKind kind) {
    m_faceKind = kind;
    if (kind == FaceKind::kClipFace) setFlag(kFlagHasLookupHooks);
  }
  // The clip of a face (set through setFaceKind); null once it has gone.
  virtual MovieInstance* clipOfFace() const { return nullptr; }

 private:
  friend class PropertyIterator;
  // storeSlotValue where the slot or the value is a cell.
  void storeTaggedSlotValue(PropertySlot& slot, ScriptValue value);
  // Advances the collector's scope entry stamp (see kFlagScopeEntry).
  void noteScopeEntryChange();
  // Gives the object a private extra record; false when none could be had.
  [[nodiscard]] bool makeExtraPrivate();
  NameComparison putComparison() const;
  PropertySlot* findOwnSlotForPut(ScriptValue name);
  PropertySlot* scanSlots(ScriptValue name, NameComparison match) const;
  bool accessAllowed() const;
  // ScriptObjectPut.cpp
  void keepArrayLength(ScriptValue name, ScriptValue value);
  [[nodiscard]] bool makeRoom();
  // Moves the live slots, in order, into a new array of newCapacity.
  [[nodiscard]] bool moveSlotsTo(uint32_t newCapacity);
  void rebuildIndex();
  PropertySlot* appendSlot(ScriptValue name, uint32_t flags);
  PropertySlot* findInheritedAccessor(ScriptValue name, WatchRecord** record, ScriptObject** holder);
  PropertySlot* runWatchAndSetter(PropertySlot* slot, ScriptObject* holder, ScriptValue name, ScriptValue* value,
                                  bool isNew, bool* inherited, WatchRecord* record);
  void clearVersionBits(PropertySlot& slot, uint32_t flags);
  void deleteElementRange(int32_t first, int32_t end);
  void applyNameEffects(PropertySlot& slot, ScriptValue name);
  bool callSetter(WatchRecord* record, ScriptValue value);
  // True for a clip's face whose clip went away (ClipScriptObject).
  virtual bool clipVanished() const;

  ValueSlot m_proxyTarget;
  // The object under the prototype-link name, held as a counted object
  // value (a counted holder like GcRef, whose teardown also knows objects
  // dying in the same collection).
  ValueSlot m_prototypeCache;
  uint32_t m_lastHit = 0;  //!< position of the slot the last exact lookup found
  GcField<PropertyIndexTable> m_index;
  GcField<PropertySlot> m_slots;
  uint32_t m_count = 0;     //!< slot positions in use; the next slot is appended here
  uint32_t m_capacity = 0;  //!< slot positions allocated
  uint8_t m_flags = 0;
  ObjectKind m_kind = ObjectKind::kPlain;
  FaceKind m_faceKind = FaceKind::kNone;  //!< in the padding before m_eventMask
  uint32_t m_eventMask = 0;  //!< bit n: the object holds a handler for clip-event index n
  GcField<SecurityContext> m_securityContext;
  GcField<SecurityContext> m_overrideContext;
  GcField<ScriptObjectExtra> m_extra;
};

// Visits the non-empty slots of an object over its whole capacity, in
// slot order (insertion order between compactions) or in reverse.
class PropertyIterator {
 public:
  enum class Direction : uint8_t { kForward, kReverse };
  PropertyIterator(const ScriptObject* object, Direction direction);
  PropertySlot* next();

 private:
  int32_t m_index;
  int32_t m_end;
  int32_t m_step;
  PropertySlot* m_slots;
};
