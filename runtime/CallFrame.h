// CallFrame: one activation of script code on the frame list, with its
// registers, locals, scope chain and try records; and the scope chain's links.
#pragma once

#include <cstdint>

#include "movie/ActionQueue.h"
#include "movie/ClipReference.h"
#include "runtime/ConstantPool.h"
#include "runtime/GcField.h"
#include "runtime/GcObject.h"
#include "runtime/ScriptObject.h"
#include "runtime/TryRecord.h"
#include "runtime/ValueSlot.h"

class ActionQueue;
class MovieInstance;
class Player;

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

  // The link's object; a clip's script face is held as its clip reference
  // and read back as that same face while it lives (null once it is gone,
  // and lookups skip the link).
  ScriptObject* object() const {
    const ScriptValue value = m_object.value();
    if (value.isObject()) return static_cast<ScriptObject*>(value.countedObject());
    const ClipReferenceRecord* record = value.clipReferenceRecord();
    return record != nullptr ? record->object() : nullptr;
  }
  ScopeLink* next() const { return m_next.get(); }
  bool isPermanent() const { return m_start == 0; }

 private:
  ScopeLink() = default;
  ValueSlot m_object;
  GcField<ScopeLink> m_next;
  uintptr_t m_start = 0;  //!< first address of the block; 0 permanent
  uintptr_t m_end = 0;    //!< address after the block
  int32_t m_depth = 0;    //!< links from this one to the end of the chain
};

enum class FrameKind : uint8_t { kTimeline = 0, kFunction = 1, kConstructor = 2 };

// Frames are collected objects reachable from the frame list; a frame that
// owns its queue (frames made for calls) deletes it, and releases the
// counted values it holds, when it goes.
class CallFrame : public GcObject {
 public:
  // Whether a frame owns its queue, argument array and register file.
  enum class QueueOwnership : uint8_t { kOwned, kBorrowed };

  // A new frame running queue; null when the collector has no room (the
  // caller still owns an owned queue then).
  [[nodiscard]] static CallFrame* create(Player& player, ActionQueue* queue, QueueOwnership ownership);
  // A new frame for a function call: it owns its queue, which holds the one
  // record of the body. Queue and record are part of the frame, so a call
  // allocates neither. Null when the collector has no room.
  [[nodiscard]] static CallFrame* createForCall(Player& player);
  // The body record of a frame from createForCall.
  ActionRecord& callRecord() { return m_callRecord; }
  ~CallFrame() override;

  // The local object, made on demand when the frame may have one; null
  // when it may not or memory fails.
  ScriptObject* localScopeObject();
  ScriptObject* localObjectIfAny() const { return objectOf(m_localObject); }
  // Releases the local object and forgets the function and this-target:
  // every action of a timeline frame starts with fresh locals.
  void resetLocals();
  // From version 6 the frame runs a function; below 6 a frame lies below it.
  bool isFunctionContext() const { return version >= 6 ? function.get() != nullptr : next.get() != nullptr; }

  // Registers: a file of registerCount values (version-2 functions only).
  [[nodiscard]] bool makeRegisterFile(int32_t count);
  bool hasRegisterFile() const { return registerCount > 0; }
  ValueSlot* registerFile() const { return m_registerFile.get(); }
  void setRegister(int32_t index, ScriptValue value) { m_registerFile.get()[index].store(value); }

  // The call's arguments (function frames).
  [[nodiscard]] bool makeArgumentArray(int32_t count);
  ValueSlot* argumentValues() const { return m_argumentValues.get(); }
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
  GcField<ScopeLink> scopeChain;
  GcField<TryRecord> tryRecords;
  Player* player = nullptr;
  uint8_t legacy = 0;
  uint8_t version = 8;
  FrameKind kind = FrameKind::kTimeline;
  int32_t registerCount = 0;  //!< 0: no register file
  bool mayHaveLocalObject = true;
  bool setTargetActive = false;
  // The local object is owed its arguments accessor, which it gets when the
  // arguments name is first looked up (most functions never ask for it).
  bool argumentsAccessorPending = false;
  ScriptObject* thisTargetObject() const { return m_thisTargetObject.get(); }
  void setThisTargetObject(ScriptObject* object) { m_thisTargetObject = object; }

 private:
  explicit CallFrame(Player& player);
  static ScriptObject* objectOf(const ValueSlot& slot) {
    const ScriptValue value = slot.value();
    return value.isObject() ? static_cast<ScriptObject*>(value.countedObject()) : nullptr;
  }

  ValueSlot m_arguments;       //!< the arguments object once made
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
