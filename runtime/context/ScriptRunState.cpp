// ScriptRunState: leaving a run and the release of blocks that wait for it.
#include "runtime/context/ScriptRunState.h"

#include <cassert>

void ScriptRunState::leaveInterpreter() {
  assert(m_interpreterDepth > 0);
  if (--m_interpreterDepth == 0) m_deferredFrees.flush();
}

void ScriptRunState::releaseWhenIdle(void* block) {
  if (isInsideInterpreter()) {
    m_deferredFrees.add(block);
  } else {
    freeMemory(block);
  }
}
