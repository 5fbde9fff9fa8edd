// PlayerRunState: the run state that a player and its stage share.
#pragma once

#include "runtime/context/ScriptRunState.h"

class LoadDisplayHooks;
class LoadHost;
class LoadTargetHooks;
class SecurityManager;

// The player state that the loader, the timelines and the interpreter runs
// share: the abort and started flags, the script limits, the nesting of
// interpreter runs with the movie data whose release waits for them, and
// the load host and security registry until the player's host operations
// and its own registry take them. A player holds the one record of its
// stage; a stage without a player keeps a record of its own (StageView).
class PlayerRunState : public ScriptRunState {
 public:
  PlayerRunState() = default;
  PlayerRunState(const PlayerRunState&) = delete;
  PlayerRunState& operator=(const PlayerRunState&) = delete;

  // The abort flag: a malformed movie stops the player; every entry point
  // of the host then quits and the next tick closes it down.
  bool aborted() const { return m_abort; }
  void setAbort() { m_abort = true; }
  void clearAbort() { m_abort = false; }
  // The root movie plays; the tick and the frame timer need it.
  bool started() const { return m_started; }
  void setStarted() { m_started = true; }
  void clearStarted() { m_started = false; }
  // In the later revision: the root movie is of version 8 (its header set
  // this when it was read).
  bool hasVersion8Root() const { return m_version8Root; }
  void setVersion8Root() { m_version8Root = true; }
  // Jobs that a purge keeps are told once more through their client (in
  // the later revision) while this is set.
  bool noticesKeptJobs() const { return m_noticeKeptJobs; }
  void setNoticeKeptJobs(bool notice) { m_noticeKeptJobs = notice; }

  // The host services and the security registry a load uses; none (null)
  // until set, the host's defaults then stand. Neither is owned.
  LoadHost& loadHost() const;
  void setLoadHost(LoadHost* host) { m_loadHost = host; }
  SecurityManager* securityManager() const { return m_securityManager; }
  void setSecurityManager(SecurityManager* manager) { m_securityManager = manager; }
  // Where loads hand images, sounds and the data of other targets; null
  // until set, those bytes are then let go. Not owned.
  LoadTargetHooks* loadTargetHooks() const { return m_loadTargetHooks; }
  void setLoadTargetHooks(LoadTargetHooks* hooks) { m_loadTargetHooks = hooks; }
  // What a load asks of the display and the shell when the root movie
  // starts or a movie sits in a text field; null until set. Not owned.
  LoadDisplayHooks* loadDisplayHooks() const { return m_loadDisplayHooks; }
  void setLoadDisplayHooks(LoadDisplayHooks* hooks) { m_loadDisplayHooks = hooks; }

 private:
  bool m_abort = false;
  bool m_started = false;
  bool m_version8Root = false;
  bool m_noticeKeptJobs = false;
  LoadHost* m_loadHost = nullptr;                //!< not owned
  SecurityManager* m_securityManager = nullptr;  //!< not owned
  LoadTargetHooks* m_loadTargetHooks = nullptr;  //!< not owned
  LoadDisplayHooks* m_loadDisplayHooks = nullptr;  //!< not owned
};
