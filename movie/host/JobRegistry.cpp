// The job registry and the registration of jobs.
#include "movie/host/JobRegistry.h"

#include <cassert>
#include <chrono>
#include <thread>

#include "movie/host/MovieOwner.h"
#include "runtime/values/Numeric.h"
#include "runtime/memory/Revision.h"
#include "winplatform/os/Clock.h"

// ---------------------------------------------------------------------------
// Jobs

Job::Job(JobRegistry& registry, MovieOwner* owner) : m_owner(owner) {
  m_id = registry.takeNextId();
  registry.pushFront(this);
}

Job::~Job() { assert(!m_linked && "a registered job is deleted only by the registry's purge"); }

bool Job::ownerNoticesKeptJobs() const {
  MovieOwner* player = owner();
  return player != nullptr && player->runState().noticesKeptJobs();
}

void Job::detachAndMark() {
  if (JobClient* jobClient = client()) jobClient->detach();
  markForRemoval();
}

// ---------------------------------------------------------------------------
// The registry

int32_t JobRegistry::takeNextId() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_lastId = wrappingAdd32(m_lastId, 1);
  return m_lastId;
}

void JobRegistry::pushFront(Job* job) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  job->m_next = m_head;
  job->m_linked = true;
  m_head = job;
}

JobRegistry::~JobRegistry() {
  // The owners of jobs left at this point may be gone, so no job is asked
  // about its owner.
  purgeJobs(KeptJobNotice::kNone);
  // What is left still runs; its memory stays with it.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (Job* job = m_head; job != nullptr;) {
    Job* next = job->m_next;
    job->m_next = nullptr;
    job->m_linked = false;
    job = next;
  }
  m_head = nullptr;
}

Job* JobRegistry::findActive(int32_t id) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (Job* job = m_head; job != nullptr; job = job->m_next) {
    if (job->m_id == id) return job->isMarked() ? nullptr : job;
  }
  return nullptr;
}

Job* JobRegistry::findMarked(int32_t id) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (Job* job = m_head; job != nullptr; job = job->m_next) {
    if (job->m_id == id && job->isMarked()) return job;
  }
  return nullptr;
}

void JobRegistry::markAll() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (Job* job = m_head; job != nullptr; job = job->m_next) job->markForRemoval();
}

void JobRegistry::purge() { purgeJobs(KeptJobNotice::kWhenOwnerAsks); }

// The client of a job the purge keeps hears of it when the owner asks; the
// lock is re-entrant, so a client that looks its job up again may.
void JobRegistry::noticeKeptJob(Job& job) {
  if (!job.ownerNoticesKeptJobs()) return;
  if (JobClient* jobClient = job.client()) jobClient->notify(0);
}

void JobRegistry::purgeJobs(KeptJobNotice notice) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  bool askJobs = isLaterRevision();
  Job** link = &m_head;
  while (Job* job = *link) {
    bool removable = askJobs ? job->isRemovable() : job->isIdle() && job->isMarked();
    if (!removable) {
      if (askJobs && notice == KeptJobNotice::kWhenOwnerAsks) noticeKeptJob(*job);
      link = &job->m_next;
      continue;
    }
    // Unlinked before it is deleted, so a destructor that reaches the
    // registry finds a consistent list.
    *link = job->m_next;
    job->m_next = nullptr;
    job->m_linked = false;
    delete job;
  }
}

bool JobRegistry::detachAndMarkJobsOf(MovieOwner* player) {
  bool allIdle = true;
  for (Job* job = m_head; job != nullptr; job = job->m_next) {
    if (job->owner() != player) continue;
    if (!job->isMarked()) job->detachAndMark();
    if (!job->isIdle()) allIdle = false;
  }
  return allIdle;
}

void JobRegistry::abortJobsOf(MovieOwner* player) {
  bool anyRunning = false;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (Job* job = m_head; job != nullptr; job = job->m_next) {
      if (job->owner() != player || job->isIdle()) continue;
      job->cancel();
      anyRunning = true;
    }
  }
  if (!anyRunning) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    (void)detachAndMarkJobsOf(player);
  } else {
    // The wait is measured as time elapsed on the 31-bit clock, so that it
    // also ends when the clock wraps during it.
    uint32_t start = multimediaTimeMs() & 0x7FFFFFFF;
    while (((multimediaTimeMs() - start) & 0x7FFFFFFF) < kAbortWaitMs) {
      bool allIdle;
      {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        allIdle = detachAndMarkJobsOf(player);
      }
      if (allIdle) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(kAbortPollMs));
    }
  }
  purge();
  // A job that outlives the wait outlives its player too: it forgets the
  // owner, so that later purges never ask a player that is gone, and a new
  // player at the same address does not take it for its own.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (Job* job = m_head; job != nullptr; job = job->m_next) {
    if (job->owner() == player) job->m_owner.store(nullptr, std::memory_order_release);
  }
}

void JobRegistry::detachClientsOf(MovieInstance* movie) {
  JobClient** clients = nullptr;
  int32_t count = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    int32_t capacity = 0;
    for (Job* job = m_head; job != nullptr; job = job->m_next) {
      JobClient* jobClient = job->client();
      if (jobClient != nullptr && jobClient->targetMovie() == movie) ++capacity;
    }
    if (capacity == 0) return;
    clients = static_cast<JobClient**>(allocMemory(sizeof(JobClient*) * static_cast<size_t>(capacity)));
    for (Job* job = m_head; job != nullptr; job = job->m_next) {
      JobClient* jobClient = job->client();
      if (jobClient == nullptr || jobClient->targetMovie() != movie) continue;
      // Without memory for the copy the clients are told under the lock,
      // which the lock's re-entrance allows, rather than not at all.
      if (clients == nullptr) {
        jobClient->detach();
      } else {
        clients[count++] = jobClient;
      }
    }
  }
  for (int32_t i = 0; i < count; ++i) clients[i]->detach();
  freeMemory(clients);
}
