// CallFrame and ScopeLink: frame construction and teardown, locals, registers and chain trimming.
#include "runtime/CallFrame.h"

#include "movie/ActionQueue.h"
#include "movie/Player.h"
#include "runtime/Collector.h"
#include "runtime/ValueStack.h"

// ---------------------------------------------------------------------------
// Scope links
// ---------------------------------------------------------------------------

ScopeLink* ScopeLink::make(Collector& collector, ScriptObject* object, ScopeLink* next, uintptr_t start,
                           uintptr_t end) {
  // Each link caches its distance to the end of the chain, so the limit test reads only the head.
  // A head of depth 15 still gets a new link, of depth 16; a head of depth 16 comes back
  // unchanged.
  if (depthOf(next) >= kMaxScopeLinks) return next;
  ScopeLink* link = new (collector) ScopeLink();
  if (link == nullptr) return next;
  // The link holds its object whatever the running code may reach (a
  // value would not take an object of a refused target): every read
  // through the link makes its own access test.
  ScriptValue value;
  if (object != nullptr && object->attachedClip() != nullptr) {
    value.setClipReference(*object);
  } else if (object != nullptr) {
    value = ScriptValue::fromPointer(object, ValueTag::kObject);
  }
  link->m_object.store(value);
  link->m_next = next;
  link->m_start = start;
  link->m_end = end;
  link->m_depth = depthOf(next) + 1;
  return link;
}

// Walks from the innermost block outwards and stops at the first link to keep. The range excludes
// its end: at address 120 a link for 100 to 120 is dropped, while one for 80 to 200 stays and
// becomes the head.
ScopeLink* ScopeLink::trim(ScopeLink* head, uintptr_t address) {
  ScopeLink* link = head;
  while (link != nullptr && !link->isPermanent()) {
    if (address >= link->m_start && address < link->m_end) break;
    // The link's block has ended: it gives up its object at once, though
    // another frame's chain or a closure may still hold the link itself.
    link->m_start = 0;
    link->m_object.clear();
    // The dropped link keeps its own m_next, so another chain that runs through it still reaches
    // the links behind.
    link = link->m_next.get();
  }
  return link;
}

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

CallFrame::CallFrame(Player& owner) : player(&owner) {
  // Undefined is not an object, so objectOf gives null and localScopeObject knows that no local
  // object exists yet.
  m_arguments.store(ScriptValue::undefined());
  m_localObject.store(ScriptValue::undefined());
}

CallFrame* CallFrame::create(Player& player, ActionQueue* queue, QueueOwnership ownership) {
  CallFrame* frame = new (player.collector()) CallFrame(player);
  if (frame == nullptr) return nullptr;
  frame->m_queue = queue;
  frame->m_ownsQueue = ownership == QueueOwnership::kOwned;
  return frame;
}

CallFrame* CallFrame::createForCall(Player& player) {
  CallFrame* frame = new (player.collector()) CallFrame(player);
  if (frame == nullptr) return nullptr;
  // The queue pointer leads into the frame itself. The frame counts as its owner, yet the
  // destructor must not delete it.
  frame->m_queue = &frame->m_callQueue;
  frame->m_ownsQueue = true;
  (void)frame->m_callQueue.append(&frame->m_callRecord);
  return frame;
}

CallFrame::~CallFrame() {
  // Only a separately allocated queue is deleted. The embedded one is a member and ends with the
  // frame, and a borrowed one is left alone.
  if (m_ownsQueue && m_queue != &m_callQueue) delete m_queue;
  m_queue = nullptr;
  // The frame only points to its registers, so their counted values are released slot by slot.
  for (int32_t index = 0; index < registerCount && m_registerFile.get() != nullptr; ++index) {
    m_registerFile.get()[index].clearSlot();
  }
  for (int32_t index = 0; index < argumentCount && m_argumentValues.get() != nullptr; ++index) {
    m_argumentValues.get()[index].clearSlot();
  }
  m_arguments.clearSlot();
  m_localObject.clearSlot();
}

ScriptObject* CallFrame::localScopeObject() {
  ScriptObject* local = objectOf(m_localObject);
  if (local != nullptr || !mayHaveLocalObject) return local;
  local = player->newScriptObject(ScriptObject::kMinimumCapacity);
  // Nothing is stored on failure, so the next call tries again.
  if (local == nullptr) return nullptr;
  ScriptValue value;
  value.setObject(local);
  m_localObject.store(value);
  return local;
}

void CallFrame::resetLocals() {
  m_localObject.clear();
  function = nullptr;
  thisTarget = nullptr;
  m_thisTargetObject = nullptr;
}

bool CallFrame::makeRegisterFile(int32_t count) {
  if (count <= 0) return true;
  ValueSlot* file = ValueStack::allocateValueArray(player->collector(), static_cast<size_t>(count));
  if (file == nullptr) return false;
  // File and count are set together after the allocation succeeded, so the destructor never counts
  // slots that do not exist. A count of 0 or less succeeds and leaves the frame without a file.
  m_registerFile = file;
  registerCount = count;
  return true;
}

bool CallFrame::makeArgumentArray(int32_t count) {
  if (count <= 0) return true;
  ValueSlot* values = ValueStack::allocateValueArray(player->collector(), static_cast<size_t>(count));
  if (values == nullptr) return false;
  m_argumentValues = values;
  argumentCount = count;
  return true;
}
