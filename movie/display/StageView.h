// StageView: the stage of a player, as the loader and the timelines ask
// for it: the root movie, the display list with its stage operations, the
// action queues, the background colour and device-text use, the drawing
// surface with its dirty rectangles and redraw, and the way to the
// player's run state.
#pragma once

#include <cstdint>

#include "base/IntRect.h"
#include "movie/host/MovieOwner.h"
#include "movie/render/RenderTarget.h"
#include "movie/render/StageRasterClient.h"
#include "render/EdgeBuilder.h"
#include "render/RasterEdge.h"
#include "runtime/memory/GcField.h"
#include "runtime/memory/SmallBlockAllocator.h"
#include "runtime/memory/Memory.h"
#include "runtime/text/TextEncoding.h"
#include "movie/render/ViewTransform.h"

class ColourRampCache;
class DisplayList;
class JobRegistry;
class PixelBuffer;
class DisplayNode;
class MovieInstance;
struct PlacementRecord;
struct ButtonRecord;
using ChildSlot = GcField<DisplayNode>;
class ActionQueue;
class InterpreterState;
class ScriptObject;
enum class StageQueue : uint8_t;

// How a policy-file load ended: kLoaded only when the file came whole from
// the URL asked for (or from under one of the host's built-in addresses).
enum class PolicyOutcome : uint8_t { kFailed, kLoaded };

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
  // Loaded text was converted from the system code page.
  virtual void noteLoadedTextConverted() {}
  // The host's mode flag that keeps the two local sandboxes apart.
  virtual bool separatesLocalSandboxes() { return false; }
  // Sets a variable of a timeline (the timeline's script object takes them
  // when it exists).
  virtual void setTimelineVariable(MovieInstance& timeline, const char* name, const char* value) {
    (void)timeline, (void)name, (void)value;
  }

  // ---- Finishing loads ----
  // Set while the host window is torn down: no load completion then waits
  // for a permission decision and no script is called.
  virtual bool isShuttingDown() { return false; }
  // The timeline a target path names from the root, or null.
  virtual MovieInstance* timelineAtPath(const char* path) {
    (void)path;
    return nullptr;
  }
  // The movie of a level, made behind the root when the level has none;
  // null when refused or memory fails.
  virtual MovieInstance* timelineForLevel(int32_t level) {
    (void)level;
    return nullptr;
  }
  // A policy-file load ended: the policy record that asked for the
  // loader's requested URL is given the outcome and the zero-terminated
  // data (null when the load failed; the text that came when only the URL
  // it came from was wrong).
  virtual void filePolicyFile(MovieInstance& loader, PolicyOutcome outcome, const char* data) {
    (void)loader, (void)outcome, (void)data;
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

  // The background colour (red in bits 0-7), or -1 (white) when none was
  // set since construction or the last reset.
  int64_t backgroundColour() const { return m_backgroundColour; }
  // A background tag's colour: the first of a movie wins (tag priority).
  void setBackgroundColour(uint32_t colour) { setBackground(colour, kBackgroundTagPriority); }
  bool usesDeviceText() const { return m_deviceText; }
  void noteDeviceText() { m_deviceText = true; }

  // ---- Drawing: the stage surface, dirty rectangles and redraw (movie/render/StageRedraw*.cpp) ----
  // The stage surface, made by attachPlayer with the host's renderer
  // records; null before.
  RenderSurface* surface() const { return m_surface; }
  // The current rasterizer: the surface's own, or the one swapped in (a
  // printer's); null before attachPlayer.
  Rasterizer* rasterizer() const { return m_rasterizer; }
  // Null gives the surface's own back.
  void swapRasterizer(Rasterizer* rasterizer);
  // The pool the stage's render edges come from and go back to.
  SizeClass& edgePool() { return m_edgePool; }
  // The pool, the running version and the current rasterizer's factor.
  EdgeTarget edgeTarget() const;
  // The colour ramps the surface's rasterizer shares between its gradients;
  // null before attachPlayer.
  ColourRampCache* rampCache() const { return m_rampCache; }
  // Edges back to the pool, and the fill's kind data released.
  void returnEdges(FillNode* fill, RasterEdge* edges);
  // Releases and frees every fill of a list.
  static void freeFills(FillNode* fills);

  // Dirty rectangles on the rasterizer grid; the stage's are inflated by
  // two pixels. Without a surface they do nothing.
  void invalidateAll();
  void invalidateRect(const IntRect& rect);
  // The bounds again from the buffer, everything dirty, the root changed.
  void refreshTarget();
  // The buffer (or none) becomes the surface's target; the surface never
  // deletes it.
  void attachPixelBuffer(PixelBuffer* buffer);

  // The update pass from the root under the view matrix, when one is due.
  void flushPendingUpdate();
  // Draws every dirty rectangle into the buffer and empties the list.
  void redrawDirty();
  // Draws the display list into one rectangle of the buffer (window
  // pixels): background, nodes, focus highlight.
  void renderRegion(const IntRect& rect);
  // Rectangles drawn since the host last copied the buffer, in window
  // pixels; four at most.
  void addPresented(const IntRect& rect);
  const DirtyRectList& presented() const { return m_presented; }
  void clearPresented() { m_presented.clear(); }
  // The pending update runs, the surface's dirty rectangles join the
  // presented list, which is normalised and copied out; its count.
  int32_t collectDirtyRegions(IntRect out[kMaxDirtyRects]);

  // A background of a higher priority than the last replaces it; a change
  // of colour redraws everything. A reset clears a tag's colour (priority 1
  // or less) back to white.
  static constexpr int32_t kBackgroundTagPriority = 1;
  void setBackground(uint32_t colour, int32_t priority);
  void resetBackground();
  int32_t backgroundPriority() const { return m_backgroundPriority; }

  // The focus rectangle on the grid, empty when no highlight shows.
  const IntRect& focusRect() const { return m_focusRect; }
  void setFocusRect(const IntRect& rect) { m_focusRect = rect; }
  // The global focus-rectangle setting.
  bool highlightOn() const { return m_highlightOn; }
  void setHighlightOn(bool on) { m_highlightOn = on; }
  // Four yellow bars inside the focus rectangle go to the current
  // rasterizer when the focus node is drawn into this stage's surface.
  void buildFocusHighlight();
  void releaseFocusHighlight();
  // Marks the focus rectangle dirty (the node, or the focus node, whose
  // highlight changed).
  void invalidateFocusHighlight(DisplayNode* node);
  // Every node from the root down gives its built render objects back.
  void releaseRenderCaches();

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

  // ---- Hit test (movie/render/StageHitTest.cpp) ----
  // The topmost visible node drawn under a window point, or null.
  DisplayNode* hitTest(const IntPoint& windowPoint) const;
  // The interactive node (button, sprite acting as one, text field; with
  // sprite mode any sprite with a timeline) under a window point, or null;
  // null for a point outside the stage surface.
  DisplayNode* interactiveHitTest(const IntPoint& windowPoint, bool spriteMode) const;

  // ---- Buttons (movie/display/StageButtons*.cpp) ----
  // Button states: what a button node shows and how the stage tracks it.
  enum ButtonState : uint32_t {
    kButtonIdle = 1,           //!< pointer not over the button
    kButtonOver = 2,           //!< over it, not pressed
    kButtonDown = 3,           //!< pressed over it
    kButtonPressedOutside = 4, //!< pressed on it, the pointer now outside
  };
  // Shows the records of state (nothing for a node that is no button or
  // acts as one; nothing when the state is unchanged and force is clear).
  void setButtonState(DisplayNode& node, uint32_t state, bool force);
  // Runs transition 0..8 of a button: its actions, clip events or
  // handlers, and its sound.
  void sendButtonEvent(DisplayNode& node, int32_t transition);
  // The tracking machine, fed with the node under the pointer (or null)
  // and whether the button is pressed; true when a transition happened.
  bool trackButton(DisplayNode* node, bool pressed);
  // The tracking state (a ButtonState), kButtonIdle with nothing tracked.
  uint32_t buttonTrackingState() const;
  // Nodes one outermost state change may place, its nested ones (buttons
  // and sprites placed by its records) included: records that name
  // buttons which name buttons again multiply with every level.
  static constexpr int32_t kMaxButtonRecordPlacements = 1 << 14;

  // ---- The pointer over text ----
  // 0: not over text, 1: over a link of a text field, 2: over selectable text.
  int32_t textPointer() const { return m_textPointer; }
  void setTextPointer(int32_t value) { m_textPointer = value; }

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
  // Makes the surface, its ramp cache and the root's link to it; false
  // when memory fails.
  [[nodiscard]] bool makeSurface(MovieOwner& player);
  // After the display list: its nodes' fills still name the rasterizer.
  void releaseSurface();
  // Disjoint rectangles (grid) of one opaque colour (red in bits 0-7) to
  // the current rasterizer as one shape: their sides onto *edges, their
  // fill on the region's fill list.
  void addSolidRectangles(const IntRect* rects, int32_t count, uint32_t rgb, RasterEdge** edges);
  RenderSurface* m_surface = nullptr;   //!< owned
  Rasterizer* m_rasterizer = nullptr;   //!< not owned: the surface's, or one swapped in
  ColourRampCache* m_rampCache = nullptr;  //!< owned
  StageRasterClient m_rasterClient{*this};
  // Mutable: edgeTarget hands it out from a const stage.
  mutable SizeClass m_edgePool{sizeof(RasterEdge)};
  DirtyRectList m_presented;             //!< window pixels
  IntRect m_focusRect;                   //!< rasterizer grid
  RasterEdge* m_highlightEdges = nullptr;  //!< the bars of the region being drawn
  FillNode* m_regionFills = nullptr;     //!< background and bar fills of the region being drawn
  int32_t m_backgroundPriority = 0;
  bool m_highlightOn = true;
  int32_t m_textPointer = 0;

  // ---- View state ----
  // The view and the current rasterizer's factor and flags are view's.
  bool isCurrentView(const ViewSettings& view) const;
  // Stores a changed view, gives the rasterizer its factor and flags, and
  // draws everything again.
  void applyView(const ViewSettings& view);
  ViewSettings m_view;
  const void* m_viewLocked = nullptr;  //!< the print job's; not owned
  bool m_noSmoothing = false;
  bool m_bestQuality = false;

  // ---- Button state changes ----
  // One record's step of a state change: removes or places its child.
  void removeButtonRecord(DisplayNode& node, const ButtonRecord& record);
  void placeButtonRecord(DisplayNode& node, const ButtonRecord& record);
  int32_t m_buttonStateDepth = 0;   //!< state changes under way, nested ones included
  int32_t m_buttonPlacementsLeft = 0;  //!< of the outermost change's budget
};
