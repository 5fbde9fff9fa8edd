// A worker thread that runs one routine and that its owner asks to stop.
#pragma once

#include <cstdint>
#include <memory>

// How the new thread's scheduling priority relates to the starting thread's.
// Values other than these leave it.
enum class ThreadPriority : int32_t {
  kUnchanged = 0,
  kLower = 1,   //!< one step lower
  kHigher = 2,  //!< one step higher, where the system allows it
};

// The body of a worker thread. It is expected to poll stopRequested() and
// return soon after it turns true.
using WorkerRoutine = void (*)(void* argument);

// The flags a worker thread shares with its object (defined where used).
struct WorkerThreadState;

// Starts a routine on a new, detached thread and lets the owner ask it to
// stop. The object keeps only the thread's id; the thread is never ended
// forcibly. The flags the thread clears when its routine returns live in a
// block the thread shares, so a thread that outlives the object (its
// routine ignored the stop request past the destructor's time-out) still
// finishes safely.
class WorkerThread {
 public:
  WorkerThread();
  // Stops with a time-out of 2000 ms and goes on whether or not the routine
  // has returned.
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Marks the object running and stores routine and argument. With a
  // non-zero existingThreadId no thread is started and that id is recorded:
  // the owner of that thread runs the routine there with runOnThisThread().
  // Otherwise a new thread runs the routine and its system id is recorded.
  // False, with nothing started and the object left idle, when the object
  // is still running or the system refuses a new thread.
  [[nodiscard]] bool start(WorkerRoutine routine, void* argument, ThreadPriority priority,
                           uint32_t existingThreadId = 0);

  // What a started thread runs: the routine, then both flags cleared.
  void runOnThisThread();

  // Asks the routine to stop and polls every 20 ms until it has returned:
  // true when it has, false when timeoutMs milliseconds of the system tick
  // count passed first.
  [[nodiscard]] bool stop(uint32_t timeoutMs);

  [[nodiscard]] bool isRunning() const;
  [[nodiscard]] bool stopRequested() const;
  uint32_t threadId() const { return m_threadId; }

  // The interval at which stop() looks whether the routine has returned.
  static constexpr uint32_t kStopPollMs = 20;

 private:
  std::shared_ptr<WorkerThreadState> m_state;
  WorkerRoutine m_routine = nullptr;
  void* m_argument = nullptr;
  uint32_t m_threadId = 0;
};

// Milliseconds of the system's monotonic clock, wrapping at 2^32: the clock
// stop() measures its time-out with (differences are taken modulo 2^32).
uint32_t systemTickCountMs();
