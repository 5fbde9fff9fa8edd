// Tests of the job registry: ids, lookup, purging, detaching and the abort
// of a player's jobs.
#include "movie/host/JobRegistry.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestPlayer.h"
#include "runtime/memory/Revision.h"
#include "winplatform/os/Clock.h"

namespace {

// Players and movies are only compared by address here.
int g_playerA;
int g_playerB;
int g_movieA;
int g_movieB;
Player* const kPlayerA = reinterpret_cast<Player*>(&g_playerA);
Player* const kPlayerB = reinterpret_cast<Player*>(&g_playerB);
MovieInstance* const kMovieA = reinterpret_cast<MovieInstance*>(&g_movieA);
MovieInstance* const kMovieB = reinterpret_cast<MovieInstance*>(&g_movieB);

// A client that counts its detach calls and, like a loader that lets go of
// its target, looks its job up again while it is told.
class TestClient final : public JobClient {
 public:
  TestClient(JobRegistry& registry, MovieInstance* target) : m_registry(registry), m_target(target) {}
  MovieInstance* targetMovie() override { return m_target; }
  void detach() override {
    ++detachCount;
    if (jobId != 0) (void)m_registry.findMarked(jobId);
    // Whether another thread could take the registry's lock meanwhile.
    std::thread probe([this] {
      lockWasFree = m_registry.lock().try_lock();
      if (lockWasFree) m_registry.lock().unlock();
    });
    probe.join();
  }
  void notify(int32_t argument) override { notices.push_back(argument); }
  int detachCount = 0;
  std::vector<int32_t> notices;
  int32_t jobId = 0;
  bool lockWasFree = false;

 private:
  JobRegistry& m_registry;
  MovieInstance* m_target;
};

// Cancel calls of every test job, readable after the jobs are gone.
std::atomic<int> g_cancels{0};

// A job whose running state, cancel behaviour and removability the test sets.
class TestJob final : public Job {
 public:
  enum class OnCancel : uint8_t { kKeepRunning, kStop };

  TestJob(JobRegistry& registry, Player* owner, std::atomic<int>* deletions, TestClient* client = nullptr)
      : Job(registry, owner), m_deletions(deletions), m_client(client) {
    if (client != nullptr) client->jobId = id();
  }
  ~TestJob() override {
    if (m_deletions != nullptr) ++*m_deletions;
  }
  JobClient* client() override { return m_client; }
  void cancel() override {
    ++cancelCount;
    ++g_cancels;
    if (onCancel == OnCancel::kStop) setIdle(true);
  }
  bool isRemovable() const override { return removable && Job::isRemovable(); }
  bool ownerNoticesKeptJobs() const override { return ownerNotices; }

  OnCancel onCancel = OnCancel::kStop;
  bool removable = true;
  bool ownerNotices = false;
  std::atomic<int> cancelCount{0};

 private:
  std::atomic<int>* m_deletions;
  TestClient* m_client;
};

TEST(JobRegistryTest, IdsStartAtOneAndGrowAcrossPlayers) {
  JobRegistry registry;
  std::atomic<int> deletions{0};
  TestJob* first = new TestJob(registry, kPlayerA, &deletions);
  TestJob* second = new TestJob(registry, kPlayerB, &deletions);
  TestJob* third = new TestJob(registry, kPlayerA, &deletions);
  EXPECT_EQ(first->id(), 1);
  EXPECT_EQ(second->id(), 2);
  EXPECT_EQ(third->id(), 3);
  EXPECT_TRUE(first->isIdle());
  EXPECT_FALSE(first->isMarked());
  EXPECT_EQ(second->owner(), kPlayerB);
  registry.markAll();
  EXPECT_TRUE(first->isMarked() && second->isMarked() && third->isMarked());
  registry.purge();
  EXPECT_EQ(deletions, 3);
}

TEST(JobRegistryTest, APurgeOfTheLaterRevisionNotifiesTheClientsOfKeptJobs) {
  // Only a job that stays hears of the purge, once per purge, with 0, and
  // only while its owner asks for it; the base revision sends nothing.
  struct Case {
    EngineRevision revision;
    bool running;
    bool ownerNotices;
    std::vector<int32_t> notices;
  };
  const Case cases[] = {
      {EngineRevision::kLater, true, true, {0}},  {EngineRevision::kLater, true, false, {}},
      {EngineRevision::kLater, false, true, {}},  {EngineRevision::kBase, true, true, {}},
  };
  for (const Case& c : cases) {
    if (c.revision != engineRevision()) continue;
    JobRegistry registry;
    TestClient client(registry, kMovieA);
    std::atomic<int> deletions{0};
    TestJob* job = new TestJob(registry, kPlayerA, &deletions, &client);
    job->markForRemoval();
    job->setIdle(!c.running);
    job->ownerNotices = c.ownerNotices;
    registry.purge();
    EXPECT_EQ(client.notices, c.notices) << c.running << c.ownerNotices;
    EXPECT_EQ(deletions, c.running ? 0 : 1);
    EXPECT_EQ(client.detachCount, 0);
    if (c.running) {
      job->setIdle(true);
      registry.purge();
      EXPECT_EQ(deletions, 1);
    }
  }
}

TEST(JobRegistryTest, TheOwnersRunStateDecidesWhetherKeptJobsAreNotified) {
  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  JobRegistry* registry = player->jobRegistry();
  ASSERT_NE(registry, nullptr);
  struct PlainJob final : Job {
    using Job::Job;
  };
  PlainJob* owned = new PlainJob(*registry, player);
  PlainJob* ownerless = new PlainJob(*registry, nullptr);
  EXPECT_FALSE(owned->ownerNoticesKeptJobs());
  player->runState().setNoticeKeptJobs(true);
  EXPECT_TRUE(owned->ownerNoticesKeptJobs());
  EXPECT_FALSE(ownerless->ownerNoticesKeptJobs());
  player->runState().setNoticeKeptJobs(false);
  const int32_t ownedId = owned->id();
  owned->markForRemoval();
  ownerless->markForRemoval();
  registry->purge();
  EXPECT_EQ(registry->findMarked(ownedId), nullptr);
  delete player;
}

TEST(JobRegistryTest, MarkedJobsAreFoundOnlyAsMarked) {
  JobRegistry registry;
  TestJob* job = new TestJob(registry, kPlayerA, nullptr);
  EXPECT_EQ(registry.findActive(job->id()), job);
  EXPECT_EQ(registry.findMarked(job->id()), nullptr);
  job->markForRemoval();
  EXPECT_EQ(registry.findActive(job->id()), nullptr);
  EXPECT_EQ(registry.findMarked(job->id()), job);
  EXPECT_EQ(registry.findActive(99), nullptr);
  EXPECT_EQ(registry.findMarked(99), nullptr);
  registry.purge();
  EXPECT_EQ(registry.findMarked(1), nullptr);
}

TEST(JobRegistryTest, PurgeDeletesOnlyIdleMarkedJobs) {
  // The later revision asks each job whether it may go; the base revision
  // goes by the two flags alone.
  struct Case {
    EngineRevision revision;
    bool idle;
    bool marked;
    bool removable;
    bool deleted;
  };
  const Case cases[] = {
      {EngineRevision::kBase, true, true, true, true},    {EngineRevision::kBase, true, false, true, false},
      {EngineRevision::kBase, false, true, true, false},  {EngineRevision::kBase, true, true, false, true},
      {EngineRevision::kLater, true, true, true, true},   {EngineRevision::kLater, true, false, true, false},
      {EngineRevision::kLater, false, true, true, false}, {EngineRevision::kLater, true, true, false, false},
  };
  for (const Case& c : cases) {
    if (c.revision != engineRevision()) continue;
    JobRegistry registry;
    std::atomic<int> deletions{0};
    TestJob* job = new TestJob(registry, kPlayerA, &deletions);
    job->setIdle(c.idle);
    if (c.marked) job->markForRemoval();
    job->removable = c.removable;
    registry.purge();
    EXPECT_EQ(deletions, c.deleted ? 1 : 0) << c.idle << c.marked << c.removable;
    if (!c.deleted) {
      EXPECT_EQ(c.marked ? registry.findMarked(job->id()) : registry.findActive(job->id()), job);
      job->setIdle(true);
      job->removable = true;
      job->markForRemoval();
      registry.purge();
      EXPECT_EQ(deletions, 1);
    }
  }
}

TEST(JobRegistryTest, DetachClientsOfTellsTheMovieClientsOutsideTheLock) {
  JobRegistry registry;
  TestClient clientA(registry, kMovieA);
  TestClient otherA(registry, kMovieA);
  TestClient clientB(registry, kMovieB);
  new TestJob(registry, kPlayerA, nullptr, &clientA);
  new TestJob(registry, kPlayerB, nullptr, &otherA);
  new TestJob(registry, kPlayerA, nullptr, &clientB);
  new TestJob(registry, kPlayerA, nullptr);  // a job without a client
  registry.detachClientsOf(kMovieA);
  EXPECT_EQ(clientA.detachCount, 1);
  EXPECT_EQ(otherA.detachCount, 1);
  EXPECT_EQ(clientB.detachCount, 0);
  EXPECT_TRUE(clientA.lockWasFree);
  EXPECT_TRUE(otherA.lockWasFree);
  // Detaching clients marks nothing.
  EXPECT_NE(registry.findActive(clientA.jobId), nullptr);
  registry.markAll();
  registry.purge();
}

TEST(JobRegistryTest, AbortOfIdleJobsDetachesMarksAndPurgesThatPlayersJobs) {
  JobRegistry registry;
  std::atomic<int> deletions{0};
  TestClient client(registry, kMovieA);
  new TestJob(registry, kPlayerA, &deletions, &client);
  TestJob* other = new TestJob(registry, kPlayerB, &deletions);
  int cancelsBefore = g_cancels;
  registry.abortJobsOf(kPlayerA);
  EXPECT_EQ(g_cancels, cancelsBefore) << "an idle job is not cancelled";
  EXPECT_EQ(client.detachCount, 1);
  EXPECT_EQ(deletions, 1);
  EXPECT_EQ(registry.findActive(1), nullptr);
  EXPECT_EQ(registry.findActive(other->id()), other);
  EXPECT_FALSE(other->isMarked());
  registry.abortJobsOf(kPlayerB);
  EXPECT_EQ(deletions, 2);
}

TEST(JobRegistryTest, AbortWaitsForRunningJobsThatStop) {
  JobRegistry registry;
  std::atomic<int> deletions{0};
  TestClient client(registry, kMovieA);
  TestJob* job = new TestJob(registry, kPlayerA, &deletions, &client);
  // The job runs on a thread of its own and becomes idle a little after it
  // was asked to stop.
  job->onCancel = TestJob::OnCancel::kKeepRunning;
  job->setIdle(false);
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (job->cancelCount == 0) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    job->setIdle(true);
    stop = true;
  });
  registry.abortJobsOf(kPlayerA);
  worker.join();
  EXPECT_TRUE(stop);
  EXPECT_EQ(client.detachCount, 1);
  EXPECT_EQ(deletions, 1);
}

// A clock that moves one second each time it is read.
class SteppingClock final : public ClockSource {
 public:
  uint64_t monotonicNanoseconds() override {
    m_now += 1'000'000'000;
    ++reads;
    return m_now;
  }
  int64_t systemFileTime() override { return kUnixEpochFileTime; }
  // The first reading lies half a second below a wrap of the 31-bit
  // millisecond clock.
  uint64_t m_now = uint64_t{0x7FFFFFFF - 1500} * 1'000'000;
  int reads = 0;
};

TEST(JobRegistryTest, AbortGivesUpOnAJobThatNeverStopsAndKeepsIt) {
  JobRegistry registry;
  std::atomic<int> deletions{0};
  TestClient client(registry, kMovieA);
  TestJob* stuck = new TestJob(registry, kPlayerA, &deletions, &client);
  stuck->onCancel = TestJob::OnCancel::kKeepRunning;
  stuck->setIdle(false);
  new TestJob(registry, kPlayerA, &deletions);  // an idle job of the same player
  SteppingClock clock;
  setClockSource(&clock);
  // The clock wraps during the wait, which must still end after 2 seconds.
  registry.abortJobsOf(kPlayerA);
  setClockSource(nullptr);
  EXPECT_EQ(stuck->cancelCount, 1);
  EXPECT_EQ(client.detachCount, 1) << "a job is detached once, when it is first marked";
  EXPECT_TRUE(stuck->isMarked());
  EXPECT_LE(clock.reads, 4);
  EXPECT_EQ(deletions, 1) << "the idle job goes, the running one stays";
  EXPECT_EQ(registry.findMarked(stuck->id()), stuck);
  EXPECT_EQ(stuck->owner(), nullptr) << "the job that stays forgets the player that went";
  stuck->setIdle(true);
  registry.purge();
  EXPECT_EQ(deletions, 2);
}

}  // namespace
