// Tests of the worker thread: starting, stopping, priorities and a thread
// that outlives its object.
#include "winplatform/os/WorkerThread.h"

#include "winplatform/os/Sleep.h"
#include "winplatform/os/WaitEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int64_t millisecondsSince(Clock::time_point begin) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
}

// What a routine sees and does; the test owns it and outlives the thread.
struct Probe {
  WorkerThread* worker = nullptr;
  WaitEvent entered;   // signalled when the routine begins
  WaitEvent release;   // the routine that waits for it returns once signalled
  WaitEvent finished;  // signalled as the routine's last act
  std::atomic<int> calls{0};
  std::atomic<uint32_t> ranOn{0};
  std::atomic<bool> sawStopAtEntry{true};
  std::atomic<int> niceLevel{0};
};

void recordEntry(Probe& probe) {
  probe.calls.fetch_add(1);
  probe.ranOn.store(static_cast<uint32_t>(gettid()));
  probe.niceLevel.store(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())));
  if (probe.worker != nullptr) {
    probe.sawStopAtEntry.store(probe.worker->stopRequested());
  }
  probe.entered.signal();
}

void returnsAtOnce(void* argument) {
  Probe& probe = *static_cast<Probe*>(argument);
  recordEntry(probe);
  probe.finished.signal();
}

// Returns soon after its owner asks it to stop.
void pollsTheStopFlag(void* argument) {
  Probe& probe = *static_cast<Probe*>(argument);
  recordEntry(probe);
  while (!probe.worker->stopRequested()) {
    sleepMs(1);
  }
  probe.finished.signal();
}

// Pays no attention to the stop flag: returns only when the test releases it.
void ignoresTheStopFlag(void* argument) {
  Probe& probe = *static_cast<Probe*>(argument);
  recordEntry(probe);
  ASSERT_EQ(probe.release.wait(kWaitForever), kWaitSignalled);
  probe.finished.signal();
}

// Waits, with a generous bound, until the started thread has cleared the
// running flag after its routine returned.
bool becomesIdle(const WorkerThread& worker) {
  auto begin = Clock::now();
  while (worker.isRunning()) {
    if (millisecondsSince(begin) > 5000) {
      return false;
    }
    sleepMs(1);
  }
  return true;
}

TEST(WorkerThreadTest, StopOnAnIdleObjectReturnsAtOnce) {
  WorkerThread worker;
  EXPECT_FALSE(worker.isRunning());
  EXPECT_EQ(worker.threadId(), 0u);
  auto begin = Clock::now();
  EXPECT_TRUE(worker.stop(500));
  EXPECT_LT(millisecondsSince(begin), 400);
}

TEST(WorkerThreadTest, RoutineThatReturnsByItselfLeavesTheObjectIdle) {
  Probe probe;
  WorkerThread worker;
  ASSERT_TRUE(worker.start(returnsAtOnce, &probe, ThreadPriority::kUnchanged));
  ASSERT_EQ(probe.finished.wait(5000), kWaitSignalled);
  ASSERT_TRUE(becomesIdle(worker));
  EXPECT_EQ(probe.calls.load(), 1);
  EXPECT_FALSE(worker.stopRequested());
  auto begin = Clock::now();
  EXPECT_TRUE(worker.stop(500));
  EXPECT_LT(millisecondsSince(begin), 400);
}

TEST(WorkerThreadTest, StopEndsARoutineThatPollsTheFlagAndClearsBothFlags) {
  Probe probe;
  WorkerThread worker;
  probe.worker = &worker;
  ASSERT_TRUE(worker.start(pollsTheStopFlag, &probe, ThreadPriority::kUnchanged));
  ASSERT_EQ(probe.entered.wait(5000), kWaitSignalled);
  EXPECT_TRUE(worker.isRunning());
  EXPECT_FALSE(worker.stopRequested());
  // The recorded id is the system id of the thread that ran the routine.
  EXPECT_NE(worker.threadId(), 0u);
  EXPECT_EQ(worker.threadId(), probe.ranOn.load());
  EXPECT_NE(worker.threadId(), static_cast<uint32_t>(gettid()));

  EXPECT_TRUE(worker.stop(5000));
  EXPECT_FALSE(worker.isRunning());
  EXPECT_FALSE(worker.stopRequested());
  EXPECT_EQ(probe.calls.load(), 1);
}

TEST(WorkerThreadTest, StopTimesOutOnARoutineThatIgnoresTheFlag) {
  Probe probe;
  WorkerThread worker;
  ASSERT_TRUE(worker.start(ignoresTheStopFlag, &probe, ThreadPriority::kUnchanged));
  ASSERT_EQ(probe.entered.wait(5000), kWaitSignalled);

  auto begin = Clock::now();
  EXPECT_FALSE(worker.stop(500));
  EXPECT_GE(millisecondsSince(begin), 480);
  EXPECT_TRUE(worker.isRunning());
  EXPECT_TRUE(worker.stopRequested());

  probe.release.signal();
  EXPECT_TRUE(worker.stop(5000));
  EXPECT_FALSE(worker.isRunning());
}

TEST(WorkerThreadTest, ExistingThreadIdIsRecordedAndNothingStarts) {
  Probe probe;
  WorkerThread worker;
  ASSERT_TRUE(worker.start(returnsAtOnce, &probe, ThreadPriority::kHigher, 4321));
  EXPECT_EQ(worker.threadId(), 4321u);
  EXPECT_TRUE(worker.isRunning());
  EXPECT_EQ(probe.finished.wait(50), kWaitTimedOut);
  EXPECT_EQ(probe.calls.load(), 0);

  // The owner of that thread runs the routine there.
  worker.runOnThisThread();
  EXPECT_EQ(probe.calls.load(), 1);
  EXPECT_EQ(probe.ranOn.load(), static_cast<uint32_t>(gettid()));
  EXPECT_FALSE(worker.isRunning());
}

TEST(WorkerThreadTest, StartIsRefusedWhileRunningAndWorksAgainOnceIdle) {
  Probe first;
  WorkerThread worker;
  first.worker = &worker;
  // A stop asked of the idle object is not left pending for the next start.
  ASSERT_TRUE(worker.stop(0));
  ASSERT_TRUE(worker.start(pollsTheStopFlag, &first, ThreadPriority::kUnchanged));
  ASSERT_EQ(first.entered.wait(5000), kWaitSignalled);
  EXPECT_FALSE(first.sawStopAtEntry.load());

  Probe second;
  second.worker = &worker;
  EXPECT_FALSE(worker.start(returnsAtOnce, &second, ThreadPriority::kUnchanged));
  EXPECT_TRUE(worker.isRunning());
  EXPECT_EQ(second.finished.wait(50), kWaitTimedOut);

  ASSERT_TRUE(worker.stop(5000));
  ASSERT_TRUE(worker.start(returnsAtOnce, &second, ThreadPriority::kUnchanged));
  ASSERT_EQ(second.finished.wait(5000), kWaitSignalled);
  EXPECT_FALSE(second.sawStopAtEntry.load());
  EXPECT_TRUE(becomesIdle(worker));
  EXPECT_EQ(first.calls.load(), 1);
  EXPECT_EQ(second.calls.load(), 1);
}

TEST(WorkerThreadTest, PriorityMovesTheNewThreadOneNiceLevel) {
  errno = 0;
  const int own = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  ASSERT_EQ(errno, 0);
  struct Case {
    ThreadPriority priority;
    int lowest;  // the accepted range of the thread's nice level
    int highest;
  };
  const Case cases[] = {
      {ThreadPriority::kUnchanged, own, own},
      {ThreadPriority::kLower, own < 19 ? own + 1 : own, own < 19 ? own + 1 : own},
      // Raising needs a privilege; without it the level stays.
      {ThreadPriority::kHigher, own - 1, own},
      {static_cast<ThreadPriority>(7), own, own},
  };
  for (const Case& c : cases) {
    Probe probe;
    WorkerThread worker;
    ASSERT_TRUE(worker.start(returnsAtOnce, &probe, c.priority));
    ASSERT_EQ(probe.finished.wait(5000), kWaitSignalled);
    EXPECT_GE(probe.niceLevel.load(), c.lowest) << static_cast<int>(c.priority);
    EXPECT_LE(probe.niceLevel.load(), c.highest) << static_cast<int>(c.priority);
    ASSERT_TRUE(worker.stop(5000));
  }
  // The starting thread keeps its own level.
  EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), own);
}

TEST(WorkerThreadTest, DestructorGivesUpAfterItsTimeOutAndTheThreadFinishesSafely) {
  Probe probe;
  auto worker = std::make_unique<WorkerThread>();
  ASSERT_TRUE(worker->start(ignoresTheStopFlag, &probe, ThreadPriority::kUnchanged));
  ASSERT_EQ(probe.entered.wait(5000), kWaitSignalled);

  auto begin = Clock::now();
  worker.reset();
  EXPECT_GE(millisecondsSince(begin), 1980);

  // The thread was not killed: it still runs its routine, and clears its
  // flags after the object is gone.
  EXPECT_EQ(probe.finished.wait(0), kWaitTimedOut);
  probe.release.signal();
  EXPECT_EQ(probe.finished.wait(5000), kWaitSignalled);
  // Room for the thread to clear the flags it shares before the probe goes.
  sleepMs(50);
}

}  // namespace
