// MovieInstance: a clip's construct handlers and the init object of its placement.
#include "movie/display/StageView.h"
#include "movie/host/MovieOwner.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/ClipEventList.h"
#include "movie/timeline/MovieInstance.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/CallFrame.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/ScriptObject.h"

void MovieInstance::runConstructActions() {
  MovieOwner* player = m_definingMovie != nullptr ? m_definingMovie->player() : nullptr;
  InterpreterState* state = m_stage != nullptr ? m_stage->interpreter() : nullptr;
  if (player == nullptr || state == nullptr || !m_clipEvents.hasBlocks()) return;
  // A frame pushed while script cannot run would stay on the stack.
  if (!state->started || player->scriptAborted()) return;
  auto* queue = new ActionQueue();
  if (queue == nullptr) return;
  ClipEventDispatch how;
  how.queue = queue;
  if (!m_clipEvents.dispatch(*this, ClipEvent::kConstruct, how)) {
    delete queue;
    return;
  }
  CallFrame* frame = CallFrame::create(*player, queue, CallFrame::QueueOwnership::kOwned);
  if (frame == nullptr) {
    delete queue;
    return;
  }
  state->pushCallFrame(frame);
  ActionInterpreter::run(*state, NestedRun::kAllowed);
}

void MovieInstance::setPendingInitObject(ScriptObject* object) {
  if (object == m_pendingInitObject) return;
  if (object != nullptr) object->addReference();
  ScriptObject* old = m_pendingInitObject;
  m_pendingInitObject = object;
  if (old != nullptr) old->release();
}

void MovieInstance::applyInitObject() {
  ScriptObject* init = m_pendingInitObject;
  if (init == nullptr) return;
  ClipScriptObject* face = m_scriptObject.get();
  MovieOwner* player = m_player != nullptr ? m_player : (m_definingMovie != nullptr ? m_definingMovie->player() : nullptr);
  if (face != nullptr && player != nullptr) {
    // The slots are read afresh each time: a setter that runs for one
    // property may change the init object.
    for (uint32_t i = 0; i < init->slotCount(); ++i) {
      const PropertySlot& slot = init->slots()[i];
      if (slot.isEmpty() || slot.hasAttribute(kAttributeDontEnum)) continue;
      const ScriptValue name = slot.keyValue();
      const ScriptValue value = slot.value();
      const int32_t index = player->displayPropertyIndexOfName(name);
      if (index >= 0) {
        player->setDisplayProperty(*this, index, value);
      } else {
        (void)face->put(name, value, 0);
      }
      if (m_pendingInitObject != init) break;
    }
  }
  setPendingInitObject(nullptr);
}
