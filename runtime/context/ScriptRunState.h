// ScriptRunState: the nesting of interpreter runs, the script limits and the
// blocks whose release waits for the outermost run to end.
#pragma once

#include <cstdint>

#include "runtime/context/DeferredFreeList.h"

// Shared by a script context and the stage it drives; a stage without a
// player keeps one of its own.
class ScriptRunState {
 public:
  // The limits a player starts with; a movie's script-limits tag changes them.
  static constexpr int32_t kDefaultRecursionLimit = 256;
  static constexpr int32_t kDefaultTimeLimitMs = 15000;
  // The longest time limit a movie may ask for.
  static constexpr int32_t kMaxTimeLimitMs = 60000;

  ScriptRunState() = default;
  ScriptRunState(const ScriptRunState&) = delete;
  ScriptRunState& operator=(const ScriptRunState&) = delete;

  // Nested calls (frames) at which calls stop script.
  int32_t recursionLimit() const { return m_recursionLimit; }
  void setRecursionLimit(int32_t limit) { m_recursionLimit = limit; }
  // Milliseconds a script may run before the host is asked to stop it.
  int32_t timeLimit() const { return m_timeLimit; }
  void setTimeLimit(int32_t milliseconds) { m_timeLimit = milliseconds; }

  // Runs of the interpreter nest; movie data freed while one runs waits on
  // the deferred-free list, since queued actions, labels and definitions
  // point into it. The outermost run's end flushes the list.
  int32_t interpreterDepth() const { return m_interpreterDepth; }
  bool isInsideInterpreter() const { return m_interpreterDepth > 0; }
  void enterInterpreter() { ++m_interpreterDepth; }
  void leaveInterpreter();
  // Frees an allocMemory block now, or at the end of the running
  // interpreter run.
  void releaseWhenIdle(void* block);
  const DeferredFreeList& deferredFrees() const { return m_deferredFrees; }

 private:
  int32_t m_recursionLimit = kDefaultRecursionLimit;  //!< nested calls
  int32_t m_timeLimit = kDefaultTimeLimitMs;           //!< ms
  int32_t m_interpreterDepth = 0;
  DeferredFreeList m_deferredFrees;
};
