// CallFrame and ScopeLink: frame construction and teardown, locals, registers and chain trimming.
#include "runtime/interpreter/CallFrame.h"

#include <cassert>

#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/interpreter/ScriptFunction.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/memory/Collector.h"
#include "runtime/values/ValueStack.h"

// ---------------------------------------------------------------------------
// Scope links
// ---------------------------------------------------------------------------

ScriptObject* ScopeLink::liveClipFace(ScriptValue value) {
  const ScriptContext* context = ownerContext(value.clipReferenceRecord());
  return context != nullptr ? context->liveClipFace(value) : nullptr;
}

namespace {

// The collector of a collected address: the first word of its page.
const Collector* collectorOfPage(const void* address) {
  return *reinterpret_cast<Collector* const*>(reinterpret_cast<uintptr_t>(address) & ~kPageOffsetMask);
}

}  // namespace

void ScopeLink::notePlainLiveDepth() {
  m_plainLiveDepth = -1;
  if (m_start != 0) return;
  const ScriptValue value = m_object.value();
  int32_t own = 0;
  if (value.tag() == ValueTag::kObject && value.objectPointer() != nullptr) {
    if (collectorOfPage(value.objectPointer()) != collectorOfPage(this)) return;
    own = 1;
  } else if (value.word() != ScriptValue::undefined().word()) {
    return;
  }
  const ScopeLink* next = m_next.get();
  if (next == nullptr) {
    m_plainLiveDepth = own;
  } else if (next->m_plainLiveDepth >= 0 && collectorOfPage(next) == collectorOfPage(this)) {
    m_plainLiveDepth = own + next->m_plainLiveDepth;
  }
}

ScopeLink* ScopeLink::make(Collector& collector, ScriptObject* object, ScopeLink* next, uintptr_t start,
                           uintptr_t end) {
  if (depthOf(next) >= kMaxScopeLinks) return next;
  ScopeLink* link = new (collector) ScopeLink();
  if (link == nullptr) return next;
  // The link holds its object whatever the running code may reach (a
  // value would not take an object of a refused target): every read
  // through the link makes its own access test.
  ScriptValue value;
  if (object != nullptr && object->attachedClip() != nullptr) {
    value = ownerContext(object)->clipReferenceValue(*object);
  } else if (object != nullptr) {
    value = ScriptValue::fromPointer(object, ValueTag::kObject);
  }
  link->m_object.store(value);
  link->m_next = next;
  link->m_start = start;
  link->m_end = end;
  link->m_depth = depthOf(next) + 1;
  link->notePlainLiveDepth();
  return link;
}

void ScopeLink::rebind(ScriptObject* object, ScopeLink* next) {
  ScriptValue value;
  value.setObject(object);
  m_object.store(value);
  m_next = next;
  m_start = 0;
  m_end = 0;
  m_depth = depthOf(next) + 1;
  notePlainLiveDepth();
}

void ScopeLink::relink(ScopeLink* next) {
  storeChangedField(m_next, next);
  m_depth = depthOf(next) + 1;
  notePlainLiveDepth();
}

void ScopeLink::release() {
  m_object.clear();
  releaseNext();
}

void ScopeLink::releaseNext() {
  m_next = nullptr;
  m_depth = 1;
  notePlainLiveDepth();
}

ScopeLink* ScopeLink::trim(ScopeLink* head, uintptr_t address) {
  ScopeLink* link = head;
  while (link != nullptr && !link->isPermanent()) {
    if (address >= link->m_start && address < link->m_end) break;
    // The link's block has ended: it gives up its object at once, though
    // another frame's chain or a closure may still hold the link itself.
    link->m_start = 0;
    link->m_object.clear();
    link = link->m_next.get();
  }
  return link;
}

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

namespace {

// Whether a test turned off guard (see InterpreterState::DisabledGuard).
bool guardOff(const ScriptContext* player, InterpreterState::DisabledGuard guard) {
  const InterpreterState* state = player->interpreterState();
  return state != nullptr && state->disabledGuard == guard;
}

}  // namespace

CallFrame::CallFrame(ScriptContext& owner) : player(&owner) {
  m_arguments.store(ScriptValue::undefined());
  m_localObject.store(ScriptValue::undefined());
  m_deferredThisSlot.store(ScriptValue::undefined());
}

CallFrame* CallFrame::create(ScriptContext& player, ActionQueue* queue, QueueOwnership ownership) {
  CallFrame* frame = new (player.collector()) CallFrame(player);
  if (frame == nullptr) return nullptr;
  frame->m_queue = queue;
  frame->m_ownsQueue = ownership == QueueOwnership::kOwned;
  return frame;
}

CallFrame* CallFrame::createForCall(ScriptContext& player) {
  CallFrame* frame = new (player.collector()) CallFrame(player);
  if (frame == nullptr) return nullptr;
  frame->m_queue = &frame->m_callQueue;
  frame->m_ownsQueue = true;
  (void)frame->m_callQueue.append(&frame->m_callRecord);
  return frame;
}

CallFrame::~CallFrame() {
  if (m_ownsQueue && m_queue != &m_callQueue) delete m_queue;
  m_queue = nullptr;
  for (int32_t index = 0; index < m_registerCapacity && m_registerFile.get() != nullptr; ++index) {
    m_registerFile.get()[index].clearSlot();
  }
  for (int32_t index = 0; index < m_argumentCapacity && m_argumentValues.get() != nullptr; ++index) {
    m_argumentValues.get()[index].clearSlot();
  }
  m_arguments.clearSlot();
  m_localObject.clearSlot();
  m_deferredThisSlot.clearSlot();
}

void CallFrame::storeDeferredThis(ScriptObject* object, ScriptValue value) {
  storeChangedField(m_deferredThisObject, object);
  const bool wasCounted = m_deferredThisCounted;
  m_deferredThisCounted = !value.isUndefined() && !(value.tag() == ValueTag::kObject && value.countedObject() == object);
  if (m_deferredThisCounted) {
    m_deferredThisWord = 0;
    m_deferredThisSlot.store(value);
  } else {
    // A value the slot held before goes now, not with the frame.
    if (wasCounted) m_deferredThisSlot.clear();
    m_deferredThisWord = object != nullptr ? value.word() : 0;
  }
}

ScopeLink* CallFrame::makeLocalLink(Collector& collector, ScriptObject* local, ScopeLink* next) {
  // A kept frame's spare link mostly holds its parked object in front of
  // the chain it links again: nothing to store then (the rest stays out
  // of this path, which then needs no saved registers).
  ScopeLink* spare = m_spareLink.get();
  if (spare == nullptr || m_localLink.get() != spare || ScopeLink::depthOf(next) >= ScopeLink::kMaxScopeLinks ||
      (!spare->holdsAsLinked(local, next) && !guardOff(player, InterpreterState::DisabledGuard::kKeptLocalLink))) {
    return relinkLocalLink(collector, local, next);
  }
  return spare;
}


[[gnu::noinline]] ScopeLink* CallFrame::relinkLocalLink(Collector& collector, ScriptObject* local, ScopeLink* next) {
  // The spare link stays in its field while in use: the call's end puts
  // it back there (resetForReuse), mostly the same link, and skips both
  // stores.
  ScopeLink* link = m_spareLink.get();
  if (link != nullptr && ScopeLink::depthOf(next) < ScopeLink::kMaxScopeLinks) {
    if (link->object() == local) {
      link->relink(next);
    } else {
      link->rebind(local, next);
    }
  } else {
    link = ScopeLink::make(collector, local, next, 0, 0);
  }
  storeChangedField(m_localLink, link != next ? link : nullptr);
  return link;
}

// The local object is kept, emptied, when no script could have seen it:
// no chain that holds it was saved, it was never this of a call, and it has
// no accessor, resolver or possible prototype link (the flags), any of
// which could hand it to a script as this.
// Inline into resetLocalsForReuse, its one caller, which has the object.
[[gnu::always_inline]] inline bool CallFrame::keepLocalObject(ScriptObject* local) {
  if (m_chainSaved || m_localObjectSeen || local->flags() != 0) {
    m_localObject.clear();
    m_localObjectParked = false;
    m_localKeysKept = false;
    return false;
  }
  // The object keeps its contexts while parked (nothing reads them then):
  // the next call mostly gives it the same ones (localScopeObject). Plain
  // keys stay too, their values let go: the next call of the same function
  // mostly binds the same parameter names by name in the same order.
  m_localKeysKept = local->slotCount() != 0 && local->clearValuesForReuse();
  if (!m_localKeysKept) local->clearPropertiesForReuse();
  m_localObjectParked = true;
  return true;
}


void CallFrame::resetLocalsForReuse() {
  // The usual end of a call by name: no script saw the local object, its
  // link is the frame's spare and holds it, and its keys are all plain, so
  // that it is parked with them, values let go, and the link keeps it and
  // its next links, as the full steps below would leave them (the rest
  // stays out of this path, which then needs few saved registers).
  ScriptObject* local = objectOf(m_localObject);
  ScopeLink* link = m_localLink.get();
  if (local != nullptr && link != nullptr && link == m_spareLink.get() && !m_chainSaved && !m_localObjectSeen &&
      local->flags() == 0 && local->slotCount() != 0 && link->object() == local && local->clearValuesForReuse()) {
    m_localKeysKept = true;
    m_localObjectParked = true;
    return;
  }
  resetLocalsInFull();
}

[[gnu::noinline]] void CallFrame::resetLocalsInFull() {
  // The local link stays with the frame unless a saved chain holds it. The
  // spare link keeps holding the local object only when that is parked too.
  // A local link left from an earlier call (this one made none) is the
  // spare already.
  ScriptObject* local = objectOf(m_localObject);
  ScriptObject* parked = local != nullptr && keepLocalObject(local) ? local : nullptr;
  if (ScopeLink* link = m_localLink.get(); link != nullptr && !m_chainSaved) {
    storeChangedField(m_spareLink, link);
  } else if (link != nullptr) {
    if (m_spareLink.get() == link) m_spareLink = nullptr;
    m_localLink = nullptr;
  }
  if (ScopeLink* spare = m_spareLink.get()) {
    // A link kept with its parked object keeps its next links too, which
    // the next call mostly links again (releaseKeptTarget lets them go).
    if (parked == nullptr || spare->object() != parked) {
      spare->release();
    }
  }
}

void CallFrame::requeueCallRecord() {
  m_callQueue.clear();
  (void)m_callQueue.append(&m_callRecord);
}

void CallFrame::releaseKeptTarget() {
  if (m_callRecord.target() != nullptr) m_callRecord.setTarget(nullptr);
  if (m_callRecord.hasTargetObjectWord()) m_callRecord.setTargetObject(nullptr);
  if (m_callRecord.securityContext() != nullptr) m_callRecord.setSecurityContext(nullptr);
  // The code lies in the function's body, which may go once the frame lets go of it.
  if (m_callRecord.hasCode()) m_callRecord.setCode(nullptr, 0, -1);
  clearChangedField(function);
  clearChangedField(constantPool);
  clearChangedField(m_scopeChain);
  clearChangedField(m_deferredThisObject);
  if (ScopeLink* spare = m_spareLink.get()) spare->releaseNext();
  if (ScriptObject* local = objectOf(m_localObject); local != nullptr && m_localObjectParked) {
    local->setSecurityContext(nullptr);
    local->setOverrideContext(nullptr);
  }
}

ScriptObject* CallFrame::buildSlotLocals() {
  m_slotLocals = false;
  if (InterpreterState* state = player->interpreterState(); state != nullptr && state->slotLocalFrames > 0) {
    state->slotLocalFrames -= 1;
  }
  auto* owner = static_cast<ScriptFunction*>(function.get());
  // The object the call's binding would have taken (a parked one, else a
  // new one), under the contexts of the call: its keys serve when they are
  // the parameters' in order (see keptKeysServe), else it is emptied and
  // they are appended, as the binding appends them to an object under the
  // running context.
  ScriptObject* local = objectOf(m_localObject);
  bool keysKept = false;
  if (m_localObjectParked) {
    keysKept = m_localKeysKept;
    m_localKeysKept = false;
    m_localObjectParked = false;
  } else if (local == nullptr && owner != nullptr) {
    local = player->newScriptObject(ScriptObject::kMinimumCapacity);
    if (local != nullptr) {
      ScriptValue value;
      value.setObject(local);
      m_localObject.store(value);
    }
  }
  if (local == nullptr || owner == nullptr) return nullptr;
  if (local->ownSecurityContext() != m_slotSecurity) local->setSecurityContext(m_slotSecurity);
  if (local->overrideContext() != m_slotOverride) local->setOverrideContext(m_slotOverride);
  const uint32_t count = static_cast<uint32_t>(m_slotCount);
  const bool plain = local->kind() == ObjectKind::kPlain && local->flags() == 0 && local->attachedClip() == nullptr &&
                     local->extra().watchMap.get() == nullptr &&
                     (m_slotOverride == nullptr || m_slotOverride == m_slotSecurity);
  bool stored = false;
  if (keysKept && plain && local->slotCount() == count) {
    stored = true;
    for (uint32_t position = 0; position < count && stored; ++position) {
      stored = local->slots()[position].keyWord() == m_slotKeys[position];
    }
    for (uint32_t position = 0; position < count && stored; ++position) {
      local->storeSlotValue(local->slots()[position], slotLocalValue(static_cast<int32_t>(position)));
    }
  }
  if (!stored) {
    if (keysKept) local->clearPropertiesForReuse();
    const bool append = plain && local->slotCount() == 0;
    for (int32_t index = 0; index < m_slotCount; ++index) {
      const ScriptValue name = owner->parameterName(index);
      const ScriptValue value = slotLocalValue(index);
      if (!append || local->appendNewSlot(name, value) == nullptr) (void)local->put(name, value, 0);
    }
  }
  // The chain's head is the function's empty front link (see
  // bindSlotLocals): the object's link takes its place.
  m_scopeChain = makeLocalLink(collector(), local, owner->scopeChain());
  return local;
}

ScriptObject* CallFrame::localScopeObject() {
  if (m_slotLocals) return buildSlotLocals();
  bool keysKept = false;
  ScriptObject* local = localScopeObjectForBinding(&keysKept);
  if (keysKept) local->clearPropertiesForReuse();
  return local;
}

ScriptObject* CallFrame::localScopeObjectForBinding(bool* keysKept) {
  // A parked object mostly has the contexts a new one would get now (the
  // rest stays out of this path, which then needs no saved registers).
  if (m_localObjectParked && mayHaveLocalObject) {
    const ScriptValue value = m_localObject.value();
    auto* local = static_cast<ScriptObject*>(value.countedObject());
    if (value.tag() == ValueTag::kObject && ((local->ownSecurityContext() == player->currentSecurityContext() &&
                                              local->overrideContext() == player->currentOverrideContext()) ||
                                             guardOff(player, InterpreterState::DisabledGuard::kParkedLocalContexts))) {
      *keysKept = m_localKeysKept;
      m_localKeysKept = false;
      m_localObjectParked = false;
      return local;
    }
  }
  return takeLocalScopeObject(keysKept);
}

[[gnu::noinline]] ScriptObject* CallFrame::takeLocalScopeObject(bool* keysKept) {
  *keysKept = false;
  ScriptObject* local = objectOf(m_localObject);
  if (m_localObjectParked) {
    if (!mayHaveLocalObject) return nullptr;
    *keysKept = m_localKeysKept;
    m_localKeysKept = false;
    // A kept object takes the contexts that a new one would get now.
    m_localObjectParked = false;
    SecurityContext* security = player->currentSecurityContext();
    SecurityContext* override = player->currentOverrideContext();
    if (local->ownSecurityContext() != security) local->setSecurityContext(security);
    if (local->overrideContext() != override) local->setOverrideContext(override);
    return local;
  }
  if (local != nullptr || !mayHaveLocalObject) return local;
  local = player->newScriptObject(ScriptObject::kMinimumCapacity);
  if (local == nullptr) return nullptr;
  ScriptValue value;
  value.setObject(local);
  m_localObject.store(value);
  return local;
}

void CallFrame::resetLocals() {
  m_localObject.clear();
  m_localObjectParked = false;
  m_localKeysKept = false;
  function = nullptr;
  thisTarget = nullptr;
  m_thisTargetObject = nullptr;
}

bool CallFrame::growRegisterFile(int32_t count) {
  if (count <= 0) return true;
  if (count > m_registerCapacity) {
    ValueSlot* file = ValueStack::allocateValueArray(player->collector(), static_cast<size_t>(count));
    if (file == nullptr) return false;
    // The storage given up holds only undefined (see resetForReuse).
    m_registerFile = file;
    m_registerCapacity = count;
  }
  registerCount = count;
  return true;
}

bool CallFrame::growArgumentArray(int32_t count) {
  if (count <= 0) return true;
  if (count > m_argumentCapacity) {
    ValueSlot* values = ValueStack::allocateValueArray(player->collector(), static_cast<size_t>(count));
    if (values == nullptr) return false;
    m_argumentValues = values;
    m_argumentCapacity = count;
  }
  argumentCount = count;
  return true;
}
