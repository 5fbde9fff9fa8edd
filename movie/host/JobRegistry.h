// The job registry: the process-wide list of the loads and connections that
// run as jobs, their ids, lookup, detaching, aborting and deletion.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "runtime/memory/Memory.h"

class JobRegistry;
class MovieInstance;
class MovieOwner;

// The object a job feeds (a loader of the network layer).
class JobClient {
 public:
  // The movie the client feeds, or null.
  virtual MovieInstance* targetMovie() = 0;
  // Lets go of the target: nothing more is delivered to it.
  virtual void detach() = 0;
  // A notice with an argument; a purge of the later revision sends 0 to
  // the client of a job it keeps while the job's owner asks for it.
  virtual void notify(int32_t argument) { (void)argument; }

 protected:
  ~JobClient() = default;
};

// A load or connection of the network layer. It is made idle and unmarked,
// clears its idle flag while it runs (on a thread of its own, perhaps) and
// sets it again when it stops; a job that is done is marked for removal,
// and the registry deletes it on a purge once it is idle. Only the registry
// deletes registered jobs.
class Job : public EngineObject {
 public:
  // Registers the job: it takes the registry's next id and goes at the head
  // of the list.
  Job(JobRegistry& registry, MovieOwner* owner);
  virtual ~Job();
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  // The job's client, or null.
  virtual JobClient* client() { return nullptr; }
  // Asks a running job to stop; it becomes idle when it has.
  virtual void cancel() {}
  // Whether a purge may delete the job (asked in the later revision).
  virtual bool isRemovable() const { return isIdle() && isMarked(); }
  // Whether the owner player asks that a job a purge keeps be told
  // (PlayerRunState::noticesKeptJobs); false without an owner.
  virtual bool ownerNoticesKeptJobs() const;

  // The client, if any, is told to detach; then the job is marked.
  void detachAndMark();

  int32_t id() const { return m_id; }
  // Null once the owner was torn down while the job still ran.
  MovieOwner* owner() const { return m_owner.load(std::memory_order_acquire); }
  bool isIdle() const { return m_idle.load(std::memory_order_acquire) != 0; }
  void setIdle(bool idle) { m_idle.store(idle ? 1 : 0, std::memory_order_release); }
  bool isMarked() const { return m_marked.load(std::memory_order_acquire) != 0; }
  void markForRemoval() { m_marked.store(1, std::memory_order_release); }

 private:
  friend class JobRegistry;

  std::atomic<uint8_t> m_idle{1};    //!< 0 while the job runs
  std::atomic<uint8_t> m_marked{0};  //!< set when the job is done with
  int32_t m_id = 0;
  Job* m_next = nullptr;
  std::atomic<MovieOwner*> m_owner;  //!< written under the registry's lock
  bool m_linked = false;  //!< in the registry's list
};

// The list of jobs of every player of the process, behind one lock. The lock
// is re-entrant: detaching clients under it may reach the registry again.
class JobRegistry : public EngineObject {
 public:
  // How long abortJobsOf waits for running jobs to stop, and how often it looks.
  static constexpr uint32_t kAbortWaitMs = 2000;
  static constexpr uint32_t kAbortPollMs = 20;

  JobRegistry() = default;
  // Deletes the jobs that may go; jobs still running are let go of, not
  // deleted, since their threads may still touch them.
  ~JobRegistry();
  JobRegistry(const JobRegistry&) = delete;
  JobRegistry& operator=(const JobRegistry&) = delete;

  // The first job with the id; null when there is none or it is marked.
  Job* findActive(int32_t id);
  // The first job with the id that is marked for removal, or null.
  Job* findMarked(int32_t id);
  // Marks every job (the host is shutting down).
  void markAll();
  // Unlinks and deletes every job that is idle and marked (in the later
  // revision: every job that says it is removable; the client of a job
  // that stays is then notified with 0 when its owner asks for it).
  void purge();
  // Stops, detaches and marks the jobs of a player that is torn down, waits
  // up to kAbortWaitMs for running ones, then purges; the jobs that are
  // left have no owner from then on.
  void abortJobsOf(MovieOwner* player);
  // Tells the clients of every job that feeds the movie to detach; the
  // clients are called outside the lock.
  void detachClientsOf(MovieInstance* movie);

  std::recursive_mutex& lock() { return m_lock; }

 private:
  friend class Job;
  enum class KeptJobNotice : uint8_t { kNone, kWhenOwnerAsks };
  int32_t takeNextId();
  void purgeJobs(KeptJobNotice notice);
  void noticeKeptJob(Job& job);
  void pushFront(Job* job);
  // Under the lock: detaches and marks the player's unmarked jobs; true
  // when all of the player's jobs are idle.
  bool detachAndMarkJobsOf(MovieOwner* player);

  std::recursive_mutex m_lock;
  Job* m_head = nullptr;
  int32_t m_lastId = 0;  //!< the id given last; the first job gets 1
};
