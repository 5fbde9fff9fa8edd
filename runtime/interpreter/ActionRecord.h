// ActionRecord: one pending action of a queue: its code, target and limits.
#pragma once

#include <cassert>
#include <cstdint>

#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/values/ValueSlot.h"

class ActionQueue;
class MovieInstance;
class SecurityContext;

// A collected object: a queue reaches its records through collected
// links, and a record dropped from every queue goes with the next
// collection.
//
// The code is bounded twice: by the record's byte limit (-1 for none) and
// by the bytes that really follow the code pointer, so that a record
// without an end opcode can never be read past its buffer.
class ActionRecord : public GcObject {
 public:
  // No special event: the record runs its code.
  static constexpr int32_t kNoSpecialId = -1;

  // Where the record lives: records made with new (collector) belong to
  // their queue, which deletes them when it pops them; a record embedded
  // in another object (the one record of a function call's frame) is only
  // unlinked.
  enum class Storage : uint8_t { kHeap, kEmbedded };

  explicit ActionRecord(Storage storage = Storage::kHeap) : m_storage(storage) {
    m_targetObject.store(ScriptValue::undefined());
  }
  ~ActionRecord() override { m_targetObject.clearSlot(); }
  ActionRecord(const ActionRecord&) = delete;
  ActionRecord& operator=(const ActionRecord&) = delete;

  // The code and the number of bytes available from it; limit is the
  // record's own byte limit, -1 when it has none.
  void setCode(const uint8_t* code, int32_t available, int32_t limit) {
    const bool wasPurged = isPurged();
    m_code = code;
    m_codeHolder = CodeHolder::kAnyBuffer;
    m_available = code != nullptr && available > 0 ? available : 0;
    m_limit = limit;
    m_startLimit = limit;
    m_advanced = 0;
    if (m_queue != nullptr && wasPurged && !isPurged()) noteRevived();
  }
  // What holds the code: any buffer, or the running function's own copy of
  // its definition, which no movie's data can hold (a function's calls run
  // for no code movie; see StageHost::movieOwningCode).
  enum class CodeHolder : uint8_t { kAnyBuffer, kFunctionCopy };
  // setCode of a function's body, held by the function's own copy: never
  // null (a function is called only with a definition copy), each field
  // written once (every call sets its frame's record up this way).
  void setFunctionCode(const uint8_t* code, int32_t available, int32_t limit) {
    assert(code != nullptr);
    const bool revived = m_code == nullptr && m_queue != nullptr && isPurged();
    m_code = code;
    m_codeHolder = CodeHolder::kFunctionCopy;
    m_available = available > 0 ? available : 0;
    m_limit = limit;
    m_startLimit = limit;
    m_advanced = 0;
    if (revived) noteRevived();
  }
  CodeHolder codeHolder() const { return m_codeHolder; }
  const uint8_t* code() const { return m_code; }
  bool hasCode() const { return m_code != nullptr; }
  int32_t available() const { return m_available; }
  int32_t limit() const { return m_limit; }
  // The bytes the interpreter may run: the limit cut to what is there.
  int32_t endLimit() const { return m_limit >= 0 && m_limit < m_available ? m_limit : m_available; }
  // Moves the start of the code past bytes that have run (a call resumes there).
  void advance(int32_t bytes) {
    if (bytes > m_available) bytes = m_available;
    m_code += bytes;
    m_available -= bytes;
    const int32_t limit = m_limit - bytes;
    if (m_limit >= 0) m_limit = limit > 0 ? limit : 0;
    m_advanced += bytes;
  }
  // Bytes the start has moved past since the code was set (advance).
  int32_t advanced() const { return m_advanced; }
  // Moves the start back to where the code was set (a branch back past a
  // call's resumption point lands there); the bytes it moved back.
  int32_t rewindToStart() {
    const int32_t bytes = m_advanced;
    m_code -= bytes;
    m_available += bytes;
    m_limit = m_startLimit;
    m_advanced = 0;
    return bytes;
  }
  // The running movie removed the code (its movie went away).
  void purgeCode() { setCode(nullptr, 0, 0); }
  // The record's movie went away: no code, target, special id or context
  // remain, so the record is skipped when it is reached.
  void purge() {
    purgeCode();
    setTarget(nullptr);
    m_targetObject.store(ScriptValue::undefined());
    m_specialId = kNoSpecialId;
    m_securityContext = nullptr;
  }
  bool isPurged() const { return m_code == nullptr && m_target == nullptr && m_specialId == kNoSpecialId; }

  int32_t specialId() const { return m_specialId; }
  void setSpecialId(int32_t id) {
    const bool wasPurged = isPurged();
    m_specialId = id;
    if (m_queue != nullptr && wasPurged && !isPurged()) noteRevived();
  }

  MovieInstance* target() const { return m_target.get(); }
  // A queued record tells its queue, which counts its records by target.
  void setTarget(MovieInstance* target) {
    if (m_queue != nullptr && target != m_target.get()) {
      retarget(target);
      return;
    }
    m_target = target;
  }
  // The target clip's script object: the object that receives the
  // action's variables and stands as its this.
  ScriptObject* targetObject() const {
    const ScriptValue value = m_targetObject.value();
    if (value.isObject()) return static_cast<ScriptObject*>(value.countedObject());
    // A clip's script face is held as its clip reference; the record runs
    // on the face that the reference names, which the context owning the
    // reference resolves.
    ClipReferenceRecord* reference = value.clipReferenceRecord();
    ScriptContext* context = reference != nullptr ? ownerContext(reference) : nullptr;
    return context != nullptr ? context->resolveClipValue(value, ReferenceAccess::kSkip) : nullptr;
  }
  void setTargetObject(ScriptObject* object) {
    ScriptValue value;
    value.setObject(object);
    m_targetObject.store(value);
  }
  // The same store, skipped when the record holds that very word already:
  // a reused call frame's record keeps its last call's target, and a
  // recursive call finds the one it wants there (the counted store costs
  // more than the rest of the record's set-up).
  bool hasTargetObjectWord() const { return !m_targetObject.value().isUndefined(); }
  // The target object's value as the record holds it.
  ScriptValue targetObjectValue() const { return m_targetObject.value(); }
  void setTargetObjectIfChanged(ScriptObject* object) {
    ScriptValue value;
    value.setObject(object);
    if (m_targetObject.value() == value) return;
    m_targetObject.store(value);
  }

  // The movie version of the code (the target's defining movie's version).
  int version() const { return m_version; }
  void setVersion(int version) { m_version = version; }

  SecurityContext* securityContext() const { return m_securityContext.get(); }
  void setSecurityContext(SecurityContext* context) { m_securityContext = context; }
  bool builtInContext() const { return m_builtInContext; }
  void setBuiltInContext(bool builtIn) { m_builtInContext = builtIn; }

  ActionRecord* next() const { return m_next.get(); }
  bool isEmbedded() const { return m_storage == Storage::kEmbedded; }

 private:
  friend class ActionQueue;
  // The queue's side of a change to a queued record (ActionQueue.cpp).
  void retarget(MovieInstance* target);
  void noteRevived();
  const uint8_t* m_code = nullptr;
  int32_t m_available = 0;  //!< bytes readable from m_code
  int32_t m_limit = -1;     //!< byte limit of the record; -1 none
  int32_t m_startLimit = -1;  //!< m_limit as the code was set, before any advance
  int32_t m_advanced = 0;     //!< bytes advance moved the start past since then
  int32_t m_specialId = kNoSpecialId;
  int m_version = 8;
  GcField<MovieInstance> m_target;
  ValueSlot m_targetObject;  //!< counted: the record keeps the object alive
  GcField<SecurityContext> m_securityContext;
  bool m_builtInContext = false;
  Storage m_storage = Storage::kHeap;
  CodeHolder m_codeHolder = CodeHolder::kAnyBuffer;
  GcField<ActionRecord> m_next;
  ActionQueue* m_queue = nullptr;  //!< the queue that holds the record, while one does
};
