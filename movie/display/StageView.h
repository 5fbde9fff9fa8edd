// StageView: the stage of a player, as the loader and the timelines ask
// for it: the root movie, the display list with its stage operations, the
// action queues, the background colour and device-text use, and the way
// to the player's run state.
#pragma once

#include <cstdint>

#include "movie/host/MovieOwner.h"
#include "runtime/memory/GcField.h"
#include "runtime/memory/Memory.h"
#include "runtime/text/TextEncoding.h"
#include "movie/render/ViewTransform.h"

class DisplayList;
class JobRegistry;
class DisplayNode;
class MovieInstance;
struct PlacementRecord;
using ChildSlot = GcField<DisplayNode>;
class ActionQueue;
class InterpreterState;
class ScriptObject;
enum class StageQueue : uint8_t;

// What a load asks of the host, until the player's host operations take it.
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
  StageView() = default;
  // The display list goes first; the player it was made for must still live.
  ~StageView();
  StageView(const StageView&) = delete;
  StageView& operator=(const StageView&) = delete;

  // ---- The display list ----
  // Makes the display list for the player, once, and from then on shares
  // the player's run state; the player's interpreter serves the stage's
  // queues (unless one was attached before) and carries out the stage's
  // deferred removals. False when the list, its root node or the
  // interpreter cannot be had. The player must outlive the stage.
  [[nodiscard]] bool attachPlayer(MovieOwner& player);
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
  // Whether the removal under way takes out a clip that a load replaces
  // and that had left its own depth for the removed range; the player sets
  // it around that removal only.
  bool replacing() const { return m_replacing; }
  void setReplacing(bool replacing) { m_replacing = replacing; }

  // ---- Action queues ----
  // The interpreter whose four queues (urgent, init, normal, late) and
  // frame list serve the stage; null detaches it. Not owned: it must
  // outlive the stage or be detached first. attachPlayer attaches the
  // player's own. Without one nothing is queued (the timelines then play
  // without running script).
  void attachInterpreter(InterpreterState* state) { m_interpreter = state; }
  InterpreterState* interpreter() const { return m_interpreter; }
  // One of the four queues, or null without an interpreter.
  ActionQueue* actionQueue(StageQueue which) const;
  // The clip's script object (the timeline's own face), or null when the
  // timeline has none (no player).
  static ScriptObject* clipScriptObject(MovieInstance& clip);
  // A frame's action block for the normal queue: no special id, no context
  // of its own (the target clip's), no limit beyond the bytes available.
  void queueFrameActions(const uint8_t* code, int32_t available, MovieInstance* target);
  // An init-action block of a sprite definition, for the urgent queue, run
  // on the timeline whose tag brought it.
  void queueInitActions(const uint8_t* code, int32_t available, MovieInstance* target);
  // The movie goes away: every record that targets it, in the stage queues
  // and the queues of the frames, is purged, and no frame keeps it as its
  // set-target override or this-target.
  void purgeMovie(const MovieInstance* movie);

  // The level-0 movie, or null.
  MovieInstance* rootMovie() const { return m_rootMovie; }
  void setRootMovie(MovieInstance* movie) { m_rootMovie = movie; }

  // The background colour (red in bits 0-7), or -1 when no tag set it.
  int64_t backgroundColour() const { return m_backgroundColour; }
  void setBackgroundColour(uint32_t colour) { m_backgroundColour = colour; }
  bool usesDeviceText() const { return m_deviceText; }
  void noteDeviceText() { m_deviceText = true; }

  // ---- Drawing: the stage surface, dirty rectangles and redraw (movie/render/StageRedraw*.cpp) ----

  // ---- View transform, background and quality (movie/render/StageViewTransform.cpp) ----
  // Movie twips to the rasterizer grid (window pixels times the factor);
  // identity until the first layout.
  const Matrix2D& viewMatrix() const { return m_view.matrix; }
  // The matrix, anti-aliasing factor and quality flags of the view.
  const ViewSettings& viewSettings() const { return m_view; }
  int32_t viewFactor() const { return m_view.factor; }
  // Lays the frame rectangle (twips) out in the client rectangle (window
  // pixels) at quality (factor 1 << quality) by the scale-mode word. When
  // the view changes, the target is refreshed and everything is drawn
  // again; true then. Nothing changes while a print job holds the view at
  // the same factor.
  bool setViewTransform(const IntRect& frameRect, const IntRect& clientRect, int32_t quality, uint32_t scaleWord);
  // The view that prints rect of the node (the node's own twips) onto
  // pageRect (page pixels), scaled uniformly to fit; true when it changed.
  bool fitToPage(const DisplayNode& node, const IntRect& rect, const IntRect& pageRect, int32_t quality);
  // The view matrix divided by the factor: twips to window pixels.
  Matrix2D getViewMatrix() const;
  // The scales filters are applied with: the window pixels per movie pixel
  // of the view on each axis (kViewScaleFactor times getViewMatrix's
  // scales). While the stage surface is frozen and either lies outside
  // [kMinFrozenViewScale, kMaxFrozenViewScale], both are 1.
  struct FilterScale {
    double x = 1.0;
    double y = 1.0;
  };
  static constexpr double kViewScaleFactor = 20.0;
  static constexpr double kMinFrozenViewScale = 1.0 / 64;
  static constexpr double kMaxFrozenViewScale = 64.0;
  FilterScale getViewScale() const;
  // A print job holds the view while holder is set (null releases it).
  void setViewLock(const void* holder) { m_viewLocked = holder; }
  bool isViewLocked() const { return m_viewLocked != nullptr; }
  // The quality flags the next layout gives the rasterizer.
  bool noSmoothing() const { return m_noSmoothing; }
  void setNoSmoothing(bool off) { m_noSmoothing = off; }
  bool bestQuality() const { return m_bestQuality; }
  void setBestQuality(bool best) { m_bestQuality = best; }

  // ---- The player's run state ----
  // The player the display list was made for, or null.
  MovieOwner* player() const { return m_player; }
  // The run state (abort and started flags, script limits, interpreter
  // depth, deferred frees, load host and security registry) lives in the
  // attached player. A stage without a player (the loader's own tests, its
  // benchmark and fuzz target) keeps a record of its own instead, so the
  // loader and the timelines run alike on both; these two functions and
  // jobRegistry are the only places that choose. A player is attached
  // before anything is set, since what a stage set on its own record stays
  // there.
  PlayerRunState& runState() { return m_player != nullptr ? m_player->runState() : m_standalone.runState; }
  // The collector that the stage's timelines come from: the player's, else
  // one of the stage's own, made on first use (null when it cannot be
  // made). The stage's own goes with the stage: its timelines go first.
  Collector* collector();
  const PlayerRunState& runState() const {
    return m_player != nullptr ? m_player->runState() : m_standalone.runState;
  }
  // The abort flag of the run state, for the display list and the loader's
  // fuzz target, which reach it through the stage.
  bool isAborted() const { return runState().aborted(); }
  void setAborted() { runState().setAbort(); }
  // The job registry of the player's host; without a player the one set
  // with setJobRegistry, none (null) until then.
  JobRegistry* jobRegistry() const;
  void setJobRegistry(JobRegistry* registry);

  // The root movie's frame size as the host was told it (twips), or empty.
  int32_t frameWidth() const { return m_frameWidth; }
  int32_t frameHeight() const { return m_frameHeight; }
  void setFrameSize(int32_t width, int32_t height) {
    m_frameWidth = width;
    m_frameHeight = height;
  }

 private:
  // A block of action code queued on one of the stage queues for the target.
  void queueActions(StageQueue which, const uint8_t* code, int32_t available, MovieInstance* target);
  DisplayList* m_displayList = nullptr;  //!< owned; made by attachPlayer
  InterpreterState* m_interpreter = nullptr;  //!< not owned
  MovieInstance* m_rootMovie = nullptr;
  int64_t m_backgroundColour = -1;
  bool m_deviceText = false;
  bool m_replacing = false;
  int32_t m_frameWidth = 0;
  int32_t m_frameHeight = 0;
  MovieOwner* m_player = nullptr;  //!< not owned; set by attachPlayer
  // What a stage without a player keeps of the player's state.
  struct Standalone {
    PlayerRunState runState;
    JobRegistry* jobRegistry = nullptr;  //!< not owned
    Collector* collector = nullptr;      //!< owned; made on first use
  };
  Standalone m_standalone;
  // ---- Drawing state ----

  // ---- View state ----
  // Stores a changed view and draws everything again.
  void applyView(const ViewSettings& view);
  ViewSettings m_view;
  const void* m_viewLocked = nullptr;  //!< the print job's; not owned
  bool m_noSmoothing = false;
  bool m_bestQuality = false;
};
