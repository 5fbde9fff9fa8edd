// A worker thread that runs one routine and that its owner asks to stop.
#include "winplatform/os/WorkerThread.h"

#include "winplatform/os/Sleep.h"
#include "winplatform/os/WaitEvent.h"

#include <cerrno>
#include <ctime>
#include <mutex>
#include <new>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

struct WorkerThreadState {
  mutable std::mutex lock;  // guards both flags
  int32_t stopRequested = 0;
  int32_t running = 0;
};

namespace {

// Everything the new thread needs, owned by it. The thread never touches
// the WorkerThread object, which may be gone before the routine returns.
struct ThreadStart {
  std::shared_ptr<WorkerThreadState> state;
  WorkerRoutine routine;
  void* argument;
  ThreadPriority priority;
  // Lives on the starting thread's stack: written and signalled once, then
  // never touched again by the new thread.
  struct Handshake {
    WaitEvent started;
    uint32_t threadId = 0;
  }* handshake;
};

// Threads of the default time-sharing policy share one static priority, so
// the step is one nice level of this thread alone (Linux gives every thread
// its own). Raising needs a privilege the player normally lacks; without it
// the priority is left as it is.
void adjustPriority(pid_t threadId, ThreadPriority priority) {
  int step = 0;
  if (priority == ThreadPriority::kLower) {
    step = 1;
  } else if (priority == ThreadPriority::kHigher) {
    step = -1;
  } else {
    return;
  }
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(threadId));
  if (nice == -1 && errno != 0) {
    return;
  }
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), nice + step);
}

void finish(WorkerThreadState& state) {
  std::lock_guard<std::mutex> hold(state.lock);
  state.running = 0;
  state.stopRequested = 0;
}

void* threadEntry(void* raw) {
  ThreadStart* start = static_cast<ThreadStart*>(raw);
  pid_t id = gettid();
  adjustPriority(id, start->priority);
  start->handshake->threadId = static_cast<uint32_t>(id);
  start->handshake->started.signal();
  start->handshake = nullptr;
  start->routine(start->argument);
  finish(*start->state);
  delete start;
  return nullptr;
}

}  // namespace

uint32_t systemTickCountMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1'000'000u;
  return static_cast<uint32_t>(ms);
}

WorkerThread::WorkerThread() : m_state(std::make_shared<WorkerThreadState>()) {}

WorkerThread::~WorkerThread() { (void)stop(2000); }

bool WorkerThread::start(WorkerRoutine routine, void* argument, ThreadPriority priority,
                         uint32_t existingThreadId) {
  {
    std::lock_guard<std::mutex> hold(m_state->lock);
    // A second thread would share the flags with the first, and whichever
    // ended first would mark both idle.
    if (m_state->running != 0) {
      return false;
    }
    m_state->running = 1;
    // A stop asked of the idle object must not end the new routine at once.
    m_state->stopRequested = 0;
  }
  m_routine = routine;
  m_argument = argument;
  if (existingThreadId != 0) {
    m_threadId = existingThreadId;
    return true;
  }

  ThreadStart::Handshake handshake;
  ThreadStart* packet = new (std::nothrow) ThreadStart{m_state, routine, argument, priority, &handshake};
  pthread_attr_t attributes;
  bool created = false;
  if (packet != nullptr && pthread_attr_init(&attributes) == 0) {
    pthread_t thread;
    created = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
              pthread_create(&thread, &attributes, threadEntry, packet) == 0;
    pthread_attr_destroy(&attributes);
  }
  if (!created) {
    delete packet;
    finish(*m_state);
    return false;
  }
  // The id is the system's, known only once the thread runs.
  (void)handshake.started.wait(kWaitForever);
  m_threadId = handshake.threadId;
  return true;
}

void WorkerThread::runOnThisThread() {
  if (m_routine != nullptr) {
    m_routine(m_argument);
  }
  finish(*m_state);
}

bool WorkerThread::stop(uint32_t timeoutMs) {
  {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->stopRequested = 1;
  }
  const uint32_t begin = systemTickCountMs();
  do {
    if (!isRunning()) {
      return true;
    }
    sleepMs(kStopPollMs);
  } while (systemTickCountMs() - begin < timeoutMs);
  return false;
}

bool WorkerThread::isRunning() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->running != 0;
}

bool WorkerThread::stopRequested() const {
  std::lock_guard<std::mutex> hold(m_state->lock);
  return m_state->stopRequested != 0;
}
