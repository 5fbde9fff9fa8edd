// CallFrame: one activation of script code on the frame list, with its
// registers, locals, scope chain and try records; and the scope chain's links.
#pragma once

#include <cassert>
#include <cstdint>

#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/ConstantPool.h"
#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/interpreter/TryRecord.h"
#include "runtime/values/ValueSlot.h"

class ActionQueue;
class MovieInstance;
class ScriptContext;

// One link of a frame's scope chain: an object, and the code range of the
// block it belongs to (a with block or a catch block), or a start of 0 for
// a permanent link. The link holds one count on its object. A chain holds at
// most kMaxScopeLinks links.
class ScopeLink : public GcObject {
 public:
  static constexpr int32_t kMaxScopeLinks = 16;

  // A new link in front of next; next itself when its chain already holds
  // kMaxScopeLinks links or when the collector has no room.
  static ScopeLink* make(Collector& collector, ScriptObject* object, ScopeLink* next, uintptr_t start, uintptr_t end);
  // Drops the leading links whose range no longer holds the address; the
  // first link that still holds it, or the first permanent one, is the new head.
  static ScopeLink* trim(ScopeLink* head, uintptr_t address);
  static int32_t depthOf(const ScopeLink* head) { return head != nullptr ? head->m_depth : 0; }

  ~ScopeLink() override { m_object.clearSlot(); }

  // A permanent link that nothing but its frame reached is used again for
  // the frame's next call: it takes object and next as make would (the
  // caller has checked next's depth). release drops both first.
  // relink and releaseNext keep the object (a frame's parked local object,
  // see CallFrame::resetForReuse).
  void rebind(ScriptObject* object, ScopeLink* next);
  void relink(ScopeLink* next);
  void release();
  void releaseNext();

  // The link's object; a clip's script face is held as its clip reference
  // and read back as that same face while it lives (null once it is gone,
  // and lookups skip the link).
  ScriptObject* object() const {
    // A link holds an object or a clip reference as it is, never in a
    // cell: the object's tag is the one test of the usual link.
    const ScriptValue value = m_object.value();
    // The object tag taken off is the object's address when no tag bit is left.
    const uintptr_t address = value.word() - static_cast<uintptr_t>(ValueTag::kObject);
    if ((address & ScriptValue::kTagMask) == 0) [[likely]] return reinterpret_cast<ScriptObject*>(address);
    return value.clipReferenceRecord() != nullptr ? liveClipFace(value) : nullptr;
  }
  // object() for a link that holds nothing (null, true) or an object with
  // its plain object tag (that object, true); false for anything else.
  // Inline in full: the calls that check a remembered lookup ask it of
  // their frame's front link.
  [[gnu::always_inline]] bool plainObject(ScriptObject** object) const {
    const uintptr_t word = m_object.value().word();
    const uintptr_t address = word - static_cast<uintptr_t>(ValueTag::kObject);
    if ((address & ScriptValue::kTagMask) == 0) {
      *object = reinterpret_cast<ScriptObject*>(address);
      return true;
    }
    *object = nullptr;
    return word == ScriptValue::undefined().word();
  }
  ScopeLink* next() const { return m_next.get(); }
  bool isPermanent() const { return m_start == 0; }
  // The links from this one to the end of the chain that hold an object,
  // when the chain from here is plain: every link is permanent, lies in
  // this link's player's memory and holds nothing or an object of that
  // player with the object tag, which stays while the link holds it. -1
  // for any other chain (a with or catch block's link, a clip reference, a
  // link or object of another player), whose links lookups ask one by one.
  // make, rebind, relink and the releases work it out again; trim only
  // touches links that are not permanent, which count -1 for good.
  int32_t plainLiveDepth() const { return m_plainLiveDepth; }
  // Whether the permanent link holds object with its plain object tag in
  // front of next already, as rebind or relink would leave it.
  bool holdsAsLinked(const ScriptObject* object, const ScopeLink* next) const {
    return m_object.value() == ScriptValue::fromPointer(object, ValueTag::kObject) && m_next.get() == next &&
           m_start == 0 && m_depth == depthOf(next) + 1;
  }

 private:
  ScopeLink() = default;
  // The face a clip value's record names while it lives (ClipHost).
  static ScriptObject* liveClipFace(ScriptValue value);
  // Works plainLiveDepth out from the object and the next link.
  void notePlainLiveDepth();
  ValueSlot m_object;
  GcField<ScopeLink> m_next;
  uintptr_t m_start = 0;  //!< first address of the block; 0 permanent
  uintptr_t m_end = 0;    //!< address after the block
  int32_t m_depth = 0;    //!< links from this one to the end of the chain
  int32_t m_plainLiveDepth = -1;  //!< see plainLiveDepth
};

// Questions about a whole scope chain.
namespace ScopeChain {
// The chain holds more links than a with block may still add to.
inline bool isTooDeep(const ScopeLink* head) { return ScopeLink::depthOf(head) > ScopeLink::kMaxScopeLinks - 1; }
}  // namespace ScopeChain

enum class FrameKind : uint8_t { kTimeline = 0, kFunction = 1, kConstructor = 2 };

// Stores into a field only when the pointer changes: a kept frame's next
// call mostly stores what the field holds already, and skips the barrier.
// Leaving a slot as it is needs no barrier, since nothing new becomes
// reachable through it.
template <typename T>
inline void storeChangedField(GcField<T>& field, T* pointer) {
  if (field.get() != pointer) field = pointer;
}

// Frames are collected objects reachable from the frame list; a frame that
// owns its queue (frames made for calls) deletes it, and releases the
// counted values it holds, when it goes.
class CallFrame : public GcObject {
 public:
  // Whether a frame owns its queue, argument array and register file.
  enum class QueueOwnership : uint8_t { kOwned, kBorrowed };

  // A new frame running queue; null when the collector has no room (the
  // caller still owns an owned queue then).
  [[nodiscard]] static CallFrame* create(ScriptContext& player, ActionQueue* queue, QueueOwnership ownership);
  // A new frame for a function call: it owns its queue, which holds the one
  // record of the body. Queue and record are part of the frame, so a call
  // allocates neither. Null when the collector has no room.
  [[nodiscard]] static CallFrame* createForCall(ScriptContext& player);
  // The body record of a frame from createForCall.
  ActionRecord& callRecord() { return m_callRecord; }
  ~CallFrame() override;

  // The permanent link in front of a function frame's chain that holds its
  // local object: a link kept from the frame's last call when that call
  // saved no chain, else a new one; next itself when the chain is full or
  // memory fails (see ScopeLink::make).
  ScopeLink* makeLocalLink(Collector& collector, ScriptObject* local, ScopeLink* next);
  // makeLocalLink past a spare link that holds local in front of next.
  ScopeLink* relinkLocalLink(Collector& collector, ScriptObject* local, ScopeLink* next);
  // A function defined in the frame keeps its chain: the frame's own link
  // and local object are then no longer its alone.
  void noteChainSaved() { m_chainSaved = true; }
  // The local object became this of a call: script may hold it as a value.
  void noteLocalObjectSeen() { m_localObjectSeen = true; }

  // The version a debug build's reset leaves in a kept frame's record, one
  // that no movie or call has.
  static constexpr int kUnsetVersion = -1;

  // Whether the frame is one of createForCall's, which the interpreter
  // state may keep for a later call instead of deleting.
  bool isCallFrame() const { return m_queue == &m_callQueue; }
  // Gives up everything the frame holds and leaves it as createForCall
  // makes it, keeping only the storage of its register file, argument
  // array, local link and (emptied) local object for the next call, when
  // nothing but the frame ever reached them, and its record's target clip
  // and object (releaseKeptTarget). A frame whose call returned
  // still has its record as its queue's one record and keeps it there;
  // kUnchecked (a test's switch) keeps the queue without looking.
  enum class RecordCheck : uint8_t { kChecked, kUnchecked };
  // Inline: every return of a call comes here, and most frames (those of
  // registers-only functions above all) hold no local object or link,
  // which are reset out of line.
  void resetForReuse(RecordCheck check = RecordCheck::kChecked);
  // A kept frame holds its last call's record code, target clip and object,
  // record security context, function, constant pool, scope chain (and the local
  // link's next links) and this object until the next call or this, and
  // its parked local object keeps its contexts.
  void releaseKeptTarget();

  // The local object, made on demand when the frame may have one; null
  // when it may not or memory fails.
  ScriptObject* localScopeObject();
  // localScopeObject for a call's binding: a kept object may still hold the
  // keys of its last call's parameters by name, values undefined (see
  // keepLocalObject); *keysKept tells. The caller either stores the values
  // of exactly those keys or empties the object before any other use.
  ScriptObject* localScopeObjectForBinding(bool* keysKept);
  // localScopeObjectForBinding past a parked object that keeps its contexts.
  ScriptObject* takeLocalScopeObject(bool* keysKept);
  // The local object when the frame has one, built first from its slots
  // when the frame keeps its parameters there (see bindSlotLocals).
  ScriptObject* localObjectIfAny() {
    if (m_slotLocals) [[unlikely]] return buildSlotLocals();
    return localObjectAsIs();
  }
  // localObjectIfAny without the build: null for a frame in the slot form,
  // whose local object does not exist yet. Only a caller that knows what
  // the unbuilt object would answer may take this.
  ScriptObject* localObjectAsIs() const { return m_localObjectParked ? nullptr : objectOf(m_localObject); }

  // The slot form of a call by name whose body cannot see its local object
  // (ScriptFunction::kStepSlotLocals): the parameters stay where the
  // binding put the arguments, and the local object is built only when
  // something that could see it runs. The build gives it exactly what the
  // full binding would have: the parameters' keys in order with their
  // values, the owed this, super and arguments entries still owed, the
  // security and override contexts that ran the call. Until then the
  // chain's head is the function's empty front link, and the frame holds
  // no local object (a parked one stays parked).
  // Takes the slot form for the call being bound, whose arguments are
  // bound already; keys are the function's parameter key words (count of
  // them), security and override the running contexts.
  void bindSlotLocals(const uintptr_t* keys, int32_t count, SecurityContext* security, SecurityContext* override) {
    m_slotLocals = true;
    m_slotKeys = keys;
    m_slotCount = count;
    m_slotSecurity = security;
    m_slotOverride = override;
  }
  bool hasSlotLocals() const { return m_slotLocals; }
  // In the slot form: the parameters' key words the binding gave.
  const uintptr_t* slotLocalKeys() const { return m_slotKeys; }
  // The security context of the built object: reads by name take the
  // slots only under it (or none), as they take a local object's.
  const SecurityContext* slotLocalSecurity() const {
    return m_slotOverride != nullptr ? m_slotOverride : m_slotSecurity;
  }
  // In the slot form: the position of the parameter whose key word is
  // that of atom (an atom's address), -1 for none.
  int32_t slotLocalPosition(uintptr_t atomAddress) const {
    for (int32_t position = 0; position < m_slotCount; ++position) {
      if (m_slotKeys[position] == atomAddress) return position;
    }
    return -1;
  }
  // Whether the parameter at position has the key word of the atom.
  bool slotLocalKeyIs(uint32_t position, uintptr_t atomAddress) const {
    return position < static_cast<uint32_t>(m_slotCount) && m_slotKeys[position] == atomAddress;
  }
  // In the slot form: the value of the parameter at position (below the
  // count): its argument, undefined when the call passed none. No write
  // to a parameter happens in the slot form (a store by name builds).
  ScriptValue slotLocalValue(int32_t position) const {
    return position < argumentCount ? m_argumentValues.get()[position].value() : ScriptValue::undefined();
  }
  // Builds the local object of a frame in the slot form and links it in
  // front of the function's chain, as the full binding would have; the
  // object (null when memory fails, as the full binding's would be).
  ScriptObject* buildSlotLocals();

  // The scope chain. chain() builds the local object of a frame in the
  // slot form first; chainAsIs() gives the head as it stands, for callers
  // that never read through the front (a test of its permanence) or know
  // what the unbuilt object would answer.
  ScopeLink* chain() {
    if (m_slotLocals) [[unlikely]] (void)buildSlotLocals();
    return m_scopeChain.get();
  }
  ScopeLink* chainAsIs() const { return m_scopeChain.get(); }
  void setChain(ScopeLink* head) { m_scopeChain = head; }
  // Stores only a changed head (storeChangedField).
  void storeChain(ScopeLink* head) { storeChangedField(m_scopeChain, head); }
  // Releases the local object and forgets the function and this-target:
  // every action of a timeline frame starts with fresh locals.
  void resetLocals();
  // From version 6 the frame runs a function; below 6 a frame lies below it.
  bool isFunctionContext() const { return version >= 6 ? function.get() != nullptr : next.get() != nullptr; }

  // Registers: a file of registerCount values (version-2 functions only).
  // A kept frame's storage mostly holds the count already.
  [[nodiscard]] bool makeRegisterFile(int32_t count) {
    if (count <= 0 || count > m_registerCapacity) return growRegisterFile(count);
    registerCount = count;
    return true;
  }
  bool hasRegisterFile() const { return registerCount > 0; }
  ValueSlot* registerFile() const { return m_registerFile.get(); }
  void setRegister(int32_t index, ScriptValue value) { m_registerFile.get()[index].store(value); }

  // The call's arguments (function frames).
  [[nodiscard]] bool makeArgumentArray(int32_t count) {
    if (count <= 0 || count > m_argumentCapacity) return growArgumentArray(count);
    argumentCount = count;
    return true;
  }
  ValueSlot* argumentValues() const { return m_argumentValues.get(); }
  // Whether the argument array's storage, kept or new, has room for count
  // arguments (more than none): makeArgumentArray then only sets the count.
  bool argumentStorageHolds(int32_t count) const { return count > 0 && count <= m_argumentCapacity; }
  int32_t argumentCount = 0;

  ScriptValue argumentsObject() const { return m_arguments.value(); }
  void setArgumentsObject(ScriptValue value) { m_arguments.store(value); }

  ActionQueue* queue() const { return m_queue; }
  bool ownsQueue() const { return m_ownsQueue; }

  // The try list: innermost first.
  void pushTryRecord(TryRecord* record) {
    record->next = tryRecords.get();
    tryRecords = record;
  }
  void popTryRecord() {
    TryRecord* first = tryRecords.get();
    if (first != nullptr) tryRecords = first->next.get();
  }

  GcField<CallFrame> next;
  GcField<MovieInstance> setTarget;
  GcField<MovieInstance> thisTarget;
  GcField<ConstantPool> constantPool;
  GcField<ScriptObject> function;
  GcField<TryRecord> tryRecords;
  ScriptContext* player = nullptr;
  uint8_t legacy = 0;
  uint8_t version = 8;
  FrameKind kind = FrameKind::kTimeline;
  int32_t registerCount = 0;  //!< 0: no register file
  bool mayHaveLocalObject = true;
  bool setTargetActive = false;
  // The local object is owed its arguments accessor, which it gets when the
  // arguments name is first looked up (most functions never ask for it).
  bool argumentsAccessorPending = false;
  // Entries the local object is owed under the this and super names (bits
  // kDeferredThis, kDeferredSuper): they are stored when something could
  // first see them (ActionInterpreterCalls.cpp), most calls never do.
  static constexpr uint8_t kDeferredThis = 1;
  static constexpr uint8_t kDeferredSuper = 2;
  uint8_t deferredLocals = 0;
  int32_t deferredSuperDepth = 0;  //!< links above this where the method was found
  // The call's real this object (null for none) and this value (undefined,
  // that object, or another word standing for it such as a clip
  // reference), kept for the deferred entries. The frame holds the object
  // as a plain field, which marking follows, and the value as a bare word
  // when it is the object itself; any other value takes a counted slot.
  ScriptObject* deferredThisObject() const { return m_deferredThisObject.get(); }
  ScriptValue deferredThisValue() const {
    if (m_deferredThisCounted) return m_deferredThisSlot.value();
    return m_deferredThisWord != 0 ? ScriptValue::fromWord(m_deferredThisWord) : ScriptValue::undefined();
  }
  // Inline: a kept frame mostly holds the object already, and the value is
  // the object itself or undefined, which takes no counted slot (nor held one).
  void setDeferredThis(ScriptObject* object, ScriptValue value) {
    const bool counted =
        !value.isUndefined() && !(value.tag() == ValueTag::kObject && value.countedObject() == object);
    if (counted || m_deferredThisCounted || m_deferredThisObject.get() != object) {
      storeDeferredThis(object, value);
      return;
    }
    m_deferredThisCounted = false;
    m_deferredThisWord = object != nullptr ? value.word() : 0;
  }
  // Whether setDeferredThis(object, value) would only write the value's
  // word, for a value that is undefined (object null) or object itself with
  // the object tag: the frame holds object already and no counted value.
  bool keepsDeferredThisObject(const ScriptObject* object) const {
    return !m_deferredThisCounted && m_deferredThisObject.get() == object;
  }
  // setDeferredThis where keepsDeferredThisObject(object) holds (a test's
  // switch may take it where it does not: the object stays as it is).
  void setKeptDeferredThis(const ScriptObject* object, ScriptValue value) {
    m_deferredThisWord = object != nullptr ? value.word() : 0;
  }
  ScriptObject* thisTargetObject() const { return m_thisTargetObject.get(); }
  void setThisTargetObject(ScriptObject* object) { m_thisTargetObject = object; }

 private:
  explicit CallFrame(ScriptContext& player);
  // Parks the local object (local, not null) when it may be kept; true when it was.
  bool keepLocalObject(ScriptObject* local);
  // resetForReuse's steps for a frame that holds a local object or a link
  // of one, and for a record that is no longer its queue's one record.
  void resetLocalsForReuse();
  // resetLocalsForReuse past its usual case, a call by name's kept object.
  void resetLocalsInFull();
  void requeueCallRecord();
  // setDeferredThis in full.
  void storeDeferredThis(ScriptObject* object, ScriptValue value);
  // makeRegisterFile and makeArgumentArray past the storage kept.
  [[nodiscard]] bool growRegisterFile(int32_t count);
  [[nodiscard]] bool growArgumentArray(int32_t count);
  static ScriptObject* objectOf(const ValueSlot& slot) {
    const ScriptValue value = slot.value();
    // The object tag taken off is the object's address when no tag bit is
    // left; an indirect cell (or any other word) takes the general test.
    const uintptr_t address = value.word() - static_cast<uintptr_t>(ValueTag::kObject);
    if ((address & ScriptValue::kTagMask) == 0) [[likely]] {
      return static_cast<ScriptObject*>(reinterpret_cast<CountedObject*>(address));
    }
    return value.isObject() ? static_cast<ScriptObject*>(value.countedObject()) : nullptr;
  }

  GcField<ScopeLink> m_scopeChain;
  // The slot form (see bindSlotLocals): the parameters' key words, which
  // the function holds, and their count.
  bool m_slotLocals = false;
  const uintptr_t* m_slotKeys = nullptr;
  // The contexts of the call, which its caller's record holds while the
  // frame runs.
  SecurityContext* m_slotSecurity = nullptr;
  SecurityContext* m_slotOverride = nullptr;
  int32_t m_slotCount = 0;
  ValueSlot m_arguments;       //!< the arguments object once made
  GcField<ScriptObject> m_deferredThisObject;  //!< see deferredThisValue
  uintptr_t m_deferredThisWord = 0;
  ValueSlot m_deferredThisSlot;
  bool m_deferredThisCounted = false;
  GcField<ScopeLink> m_localLink;  //!< the link makeLocalLink gave this call
  GcField<ScopeLink> m_spareLink;  //!< a released link for the next call
  bool m_chainSaved = false;
  bool m_localObjectSeen = false;
  // The local object slot holds an emptied object that no script ever saw,
  // parked for the next call that needs one: the frame has no local object
  // until then.
  bool m_localObjectParked = false;
  bool m_localKeysKept = false;  //!< the parked local object kept its keys (keepLocalObject)
  int32_t m_registerCapacity = 0;  //!< slots in the register file's storage
  int32_t m_argumentCapacity = 0;  //!< slots in the argument array's storage
  ValueSlot m_localObject;     //!< counted local scope object
  GcField<ValueSlot> m_registerFile;
  GcField<ValueSlot> m_argumentValues;
  GcField<ScriptObject> m_thisTargetObject;  //!< the object last stored under the this-name
  ActionQueue* m_queue = nullptr;
  bool m_ownsQueue = true;
  // The record and queue of a function call's frame (unused otherwise).
  // The record comes first so that it outlives the queue that unlinks it.
  ActionRecord m_callRecord{ActionRecord::Storage::kEmbedded};
  ActionQueue m_callQueue;
};

// A reused frame clears far more fields than its call set: a field that is
// null already is left alone, and a null store needs no barrier.
template <typename T>
inline void clearChangedField(GcField<T>& field) {
  if (field.get() != nullptr) field.clear();
}

inline void CallFrame::resetForReuse(RecordCheck check) {
  assert(isCallFrame());
  // The slot holds undefined itself or an object (a plain word compare).
  // A frame left in the slot form has its object parked and its links as
  // the reset before its call left them.
  if ((m_localObject.value().word() != ScriptValue::undefined().word() || m_localLink.get() != nullptr ||
       m_spareLink.get() != nullptr) &&
      !m_slotLocals) {
    resetLocalsForReuse();
  }
  m_slotLocals = false;
  m_chainSaved = false;
  m_localObjectSeen = false;
  // The record may still be queued when the frame went before its end; a
  // call that returned leaves it the queue's one record, where it stays.
  if (check == RecordCheck::kChecked && (m_callQueue.front() != &m_callRecord || m_callQueue.count() != 1)) {
    requeueCallRecord();
  }
  // The record keeps its code, a place in the body of the function the
  // frame keeps (see releaseKeptTarget): the next call's code store then
  // finds a record that was never without code. The target clip and object
  // stay for the next call, which mostly wants the same ones and then
  // neither retargets the record nor revives it in its queue;
  // InterpreterState lets go of them before its collections
  // (releaseKeptTarget).
  if (m_callRecord.specialId() != ActionRecord::kNoSpecialId) m_callRecord.setSpecialId(ActionRecord::kNoSpecialId);
  // Nothing marks a frame's own record built-in. The next call's set-up
  // (pushFunctionFrame) stores the frame's version before anything reads
  // it, and the record's before the record runs: debug builds leave the
  // record a version no record runs under, which prepareAction asserts
  // against.
  assert(!m_callRecord.builtInContext());
#ifndef NDEBUG
  m_callRecord.setVersion(kUnsetVersion);
#endif
  // Kept storage holds undefined everywhere, as new storage does.
  if (registerCount > 0) {
    ValueSlot* slot = m_registerFile.get();
    for (ValueSlot* const end = slot + registerCount; slot != end; ++slot) slot->clear();
  }
  for (int32_t index = 0; index < argumentCount; ++index) m_argumentValues.get()[index].clear();
  registerCount = 0;
  argumentCount = 0;
  // Mostly never made: undefined needs no clearing.
  if (m_arguments.value().word() != ScriptValue::undefined().word()) m_arguments.clear();
  m_deferredThisWord = 0;
  if (m_deferredThisCounted) {
    m_deferredThisSlot.clear();
    m_deferredThisCounted = false;
  }
  // A returned frame always has a frame below it: the store is the test.
  next.clear();
  // The function, its constant pool, the scope chain, the deferred this
  // object and the record's security context stay for the next call,
  // which mostly stores the same ones (pushFunctionFrame), until
  // releaseKeptTarget. A null store needs no barrier: the store is the test.
  setTarget.clear();
  thisTarget.clear();
  tryRecords.clear();
  m_thisTargetObject.clear();
  legacy = 0;
  kind = FrameKind::kTimeline;
  mayHaveLocalObject = true;
  setTargetActive = false;
  argumentsAccessorPending = false;
  deferredLocals = 0;
  deferredSuperDepth = 0;
}
