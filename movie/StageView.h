// StageView: the stage of a player; so far what the loader and the
// timelines ask of it: the root movie, the display list with its stage
// operations, the seam for what no subsystem takes yet, the background
// colour and device-text use, and the player state the loader sets until
// the player core holds it.
#pragma once

#include <cstdint>

#include "movie/ControlTagSeam.h"
#include "movie/DeferredFreeList.h"
#include "runtime/GcField.h"
#include "runtime/Memory.h"
#include "runtime/TextEncoding.h"

class DisplayList;
class JobRegistry;
class SecurityManager;
class DisplayNode;
class MovieInstance;
class Player;
struct PlacementRecord;
using ChildSlot = GcField<DisplayNode>;

// What a load asks of the host, until the player's host services take it.
// The defaults stand for a host that offers nothing and sets no mode.
class LoadHost {
 public:
  // The root movie's initial variables (URL-encoded pairs), or null; the
  // loader calls releaseInitialVariables once it has decoded them.
  virtual const char* initialVariables() { return nullptr; }
  virtual SystemCodePageSwitch initialVariablesCodePage() { return SystemCodePageSwitch::kOff; }
  virtual void releaseInitialVariables() {}
  // The code-page choice for variables that loads bring.
  virtual SystemCodePageSwitch loadedVariablesCodePage() { return SystemCodePageSwitch::kOff; }
  // The host's mode flag that keeps the two local sandboxes apart.
  virtual bool separatesLocalSandboxes() { return false; }
  // Sets a variable of a timeline (the timeline's script object takes them
  // when it exists).
  virtual void setTimelineVariable(MovieInstance& timeline, const char* name, const char* value) {
    (void)timeline, (void)name, (void)value;
  }
  virtual ~LoadHost() = default;
};

class StageView : public EngineObject {
 public:
  // Script limits of the player until a movie sets them.
  static constexpr int32_t kDefaultRecursionLimit = 256;
  static constexpr int32_t kDefaultTimeLimitMs = 15000;
  // The longest time limit a movie may ask for.
  static constexpr int32_t kMaxTimeLimitMs = 60000;

  StageView() = default;
  // The display list goes first; the player it was made for must still live.
  ~StageView();
  StageView(const StageView&) = delete;
  StageView& operator=(const StageView&) = delete;

  // Frame actions, sounds, clip events and the host requests go here until
  // the action queues, the mixer and the clip events take them.
  ControlTagSeam& seam() { return m_seam; }
  void record(const SeamRecord& record) { m_seam.record(record); }

  // ---- The display list ----
  // Makes the display list for the player, once; false when it or its root
  // node cannot be had. The player must outlive the stage's display list.
  [[nodiscard]] bool attachPlayer(Player& player);
  bool hasDisplayList() const { return m_displayList != nullptr; }
  // Only while hasDisplayList().
  DisplayList& displayList() const;
  // The stage root, or null without a display list.
  DisplayNode* rootNode() const;

  // The stage operations. Without a display list they do nothing and
  // return null or false.
  [[nodiscard]] DisplayNode* placeObject(DisplayNode* parent, const PlacementRecord& record);
  // The move operation of a place tag with the move flag.
  DisplayNode* modifyObjectAt(DisplayNode* parent, const PlacementRecord& record);
  // The removed node (already deleted: compare, never dereference), or null.
  DisplayNode* removeObjectAtDepth(DisplayNode* parent, int32_t depth);
  bool removeNodeAt(ChildSlot* slot);
  void beginChildRebuild(DisplayNode* node);
  void mergeRebuiltChildren();
  void swapChildDepths(DisplayNode* parentA, int32_t depthA, DisplayNode* parentB, int32_t depthB);
  void moveToRemovedDepth(DisplayNode* parent, DisplayNode* node);
  void processDeferredRemovals();

  // The level-0 movie, or null.
  MovieInstance* rootMovie() const { return m_rootMovie; }
  void setRootMovie(MovieInstance* movie) { m_rootMovie = movie; }

  // The background colour (red in bits 0-7), or -1 when no tag set it.
  int64_t backgroundColour() const { return m_backgroundColour; }
  void setBackgroundColour(uint32_t colour) { m_backgroundColour = colour; }
  bool usesDeviceText() const { return m_deviceText; }
  void noteDeviceText() { m_deviceText = true; }

  // ---- Player state kept here until the player core holds it ----
  // Set by a malformed tag; every entry point of the host then quits.
  bool isAborted() const { return m_aborted; }
  void setAborted() { m_aborted = true; }
  bool isPlayerStarted() const { return m_playerStarted; }
  void setPlayerStarted() { m_playerStarted = true; }
  int32_t recursionLimit() const { return m_recursionLimit; }
  int32_t timeLimitMs() const { return m_timeLimitMs; }
  void setScriptLimits(int32_t recursionLimit, int32_t timeLimitMs) {
    m_recursionLimit = recursionLimit;
    m_timeLimitMs = timeLimitMs;
  }
  // The host services, the security registry and the job registry a load
  // uses; none (null) until set, the host's defaults then stand.
  LoadHost& loadHost() const;
  void setLoadHost(LoadHost* host) { m_loadHost = host; }
  SecurityManager* securityManager() const { return m_securityManager; }
  void setSecurityManager(SecurityManager* manager) { m_securityManager = manager; }
  JobRegistry* jobRegistry() const { return m_jobRegistry; }
  void setJobRegistry(JobRegistry* registry) { m_jobRegistry = registry; }

  // Runs of the interpreter nest; movie data freed while one runs waits on
  // the deferred-free list, since queued actions, labels and definitions
  // point into it. The outermost run's end flushes the list.
  bool isInsideInterpreter() const { return m_interpreterNesting > 0; }
  void enterInterpreter() { ++m_interpreterNesting; }
  void leaveInterpreter();
  // Frees an allocMemory block now, or at the end of the running
  // interpreter run.
  void releaseWhenIdle(void* block);
  const DeferredFreeList& deferredFrees() const { return m_deferredFrees; }

  // The root movie's frame size as the host was told it (twips), or empty.
  int32_t frameWidth() const { return m_frameWidth; }
  int32_t frameHeight() const { return m_frameHeight; }
  void setFrameSize(int32_t width, int32_t height) {
    m_frameWidth = width;
    m_frameHeight = height;
  }

 private:
  ControlTagSeam m_seam;
  DisplayList* m_displayList = nullptr;  //!< owned; made by attachPlayer
  MovieInstance* m_rootMovie = nullptr;
  int64_t m_backgroundColour = -1;
  bool m_deviceText = false;
  bool m_aborted = false;
  bool m_playerStarted = false;
  int32_t m_recursionLimit = kDefaultRecursionLimit;
  int32_t m_timeLimitMs = kDefaultTimeLimitMs;
  int32_t m_frameWidth = 0;
  int32_t m_frameHeight = 0;
  int32_t m_interpreterNesting = 0;
  LoadHost* m_loadHost = nullptr;                //!< not owned
  SecurityManager* m_securityManager = nullptr;  //!< not owned
  JobRegistry* m_jobRegistry = nullptr;          //!< not owned
  DeferredFreeList m_deferredFrees;
};
