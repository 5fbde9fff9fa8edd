// Player: the engine's top object: the script context of its movies, its
// stage, levels and load targets, the script globals and the host operations.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/IntPoint.h"
#include "base/IntRect.h"
#include "builtins/BuiltinGlobals.h"
#include "builtins/NativeHost.h"
#include "movie/display/StageView.h"
#include "movie/host/MovieOwner.h"
#include "movie/script/ClipClassRegistry.h"
#include "movie/host/PlayerRunState.h"
#include "movie/host/StreamRequestQueue.h"
#include "movie/timeline/StreamLoaderDisplayHooks.h"
#include "net/SecurityContext.h"
#include "net/SecurityManager.h"
#include "player/ContextMenuState.h"
#include "player/FrameLateness.h"
#include "player/PlayerLoadTargets.h"
#include "player/TickServices.h"
#include "player/UrlLoadDispatcher.h"
#include "runtime/context/CurrentMovieScope.h"
#include "runtime/memory/GcObject.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/memory/Memory.h"
#include "runtime/values/ScriptValue.h"
#include "sound/SoundCompletion.h"
#include "movie/display/TextFieldInput.h"
#include "text/KeyEvent.h"

class AtomMap;
struct CustomMenuItem;
class CountedObject;
class DisplayNode;
class EditableTextBindings;
class HostContext;
class InterpreterState;
class JobRegistry;
class LoadRequest;
class MovieInstance;
class PointerVector;
struct ColourTransformRecord;
class SecurityManager;
class PackageDownload;
class StreamRequest;
struct PrintRequest;
class PixelBuffer;
class Url;
class WindowTarget;
struct HostStream;
struct Matrix2D;
class PropertySlot;
class ScriptObject;
class SecurityContext;
struct IntPoint;
struct IntRect;

// How a player comes by its stage and root movie.
enum class PlayerStage : uint8_t {
  kOwn,         //!< construction makes the stage and the root movie (level 0)
  kCallerMade,  //!< the caller makes a stage and movies for the player
};
// Whether preparing a level keeps what the level's movie holds.
enum class LevelContents : uint8_t { kEmpty, kKeep };
// Whether the player's own hidden levels may be prepared.
enum class ReservedLevels : uint8_t { kRefused, kAllowed };

// The player on top of the engine. Its script context (ScriptContext, by
// way of MovieOwner) holds the collector, atoms, versions, stacks and
// conversions; the player adds its stage with the root movie and the levels
// chained behind it, the import targets, one global object per security
// domain, the host operations a platform subclass overrides (and through
// which loads and the root start reach the host), its reference on the host
// context, the run state its stage shares (PlayerRunState), its security
// registry, the text-field bindings and pending-variable set, the clip-event
// and display-property names, the root movie's scope and the sound
// completions, and answers the runtime's questions about clips, stages,
// globals and security.
class Player : public MovieOwner, public LoadHost, public LoadDisplayHooks, public NativeHost {
 public:
  // Reserved clip-event handler names, one per handler index and more.
  static constexpr int32_t kClipEventNameCount = 26;

  // A player of the process's host context (HostContext::process()).
  [[nodiscard]] static Player* create(int rootMovieVersion);
  // A player that holds a reference on host from now until it is deleted.
  // Null, with nothing kept and no reference held, when the version is not
  // a version byte or the host's shared records, the collector, the atom
  // table or the reserved names cannot be had.
  [[nodiscard]] static Player* create(HostContext& host, int rootMovieVersion);
  // As above, with the stage and root movie made as stageParts says.
  [[nodiscard]] static Player* create(HostContext& host, int rootMovieVersion, PlayerStage stageParts);
  // A player of a subclass that stands for the platform (its host
  // operations), with a stage and root movie of its own; null as create.
  template <class Hosted, class... Arguments>
  [[nodiscard]] static Hosted* createHosted(HostContext& host, int rootMovieVersion, Arguments&&... arguments) {
    Hosted* player = new Hosted(host, std::forward<Arguments>(arguments)...);
    if (player == nullptr) return nullptr;
    if (!player->initialise(rootMovieVersion, PlayerStage::kOwn)) {
      delete player;
      return nullptr;
    }
    return player;
  }
  ~Player() override;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  // The player a script context belongs to: every script context is the
  // base of a player (ScriptContext's constructor is protected).
  static Player* of(ScriptContext* context) { return static_cast<Player*>(context); }
  static const Player* of(const ScriptContext* context) { return static_cast<const Player*>(context); }
  static Player& of(ScriptContext& context) { return static_cast<Player&>(context); }

  // The job registry of the host's shared records; null before they exist.
  JobRegistry* jobRegistry() const override;
  // ---- Run state (abort and started flags, script limits, interpreter
  // depth and deferred frees; see PlayerRunState) ----
  PlayerRunState& runState() override { return m_runState; }
  const PlayerRunState& runState() const override { return m_runState; }
  bool aborted() const { return m_runState.aborted(); }
  void setAbort() { m_runState.setAbort(); }
  void clearAbort() { m_runState.clearAbort(); }
  bool started() const { return m_runState.started(); }

  // ---- Sound completions ----
  // The notices of this player's finished sounds, in the order the mixer
  // reaped their channels (MixerChannel::setCompletion). Notices nobody
  // took go with the player.
  SoundCompletionQueue& soundCompletions() { return m_soundCompletions; }
  void queueSoundCompletion(SoundCompletion* completion) { m_soundCompletions.append(completion); }

  // Access levels: 2 always passes; 0 also lets a clip's root timeline pass.
  // With the access flag set every object passes.
  bool canScriptAccess(const ScriptObject* object, int level) const override;
  // The current context is the object's or shares its owner; else canScriptAccess.
  bool isSameDomainAsNode(const ScriptObject* object, int level) const override;
  bool isSameDomainAsNode(const CountedObject* object) const override;
  bool sameSecurityOwner(const SecurityContext* first, const SecurityContext* second) const override;
  bool isBuiltInSecurityContext(const SecurityContext* context) const override;
  bool sharesLegacySandbox(const SecurityContext* current, const SecurityContext* context) const override;
  bool isDataOnlySecurityContext(const SecurityContext* context) const override;
  int securityContextVersion(const SecurityContext& context) const override;

  // ---- Clip values (PlayerClipReferences.cpp) ----
  MovieInstance* clipOfValue(ScriptValue value) const override;
  ScriptValue clipReferenceValue(ScriptObject& clipFace) override;
  ScriptObject* liveClipFace(ScriptValue value) const override;
  ScriptObject* resolveClipValue(ScriptValue value, ReferenceAccess access) override;
  bool isClipOfObjectKind(ScriptValue value) const override;
  int clipVersion(const MovieInstance& clip) const override;
  bool isGlobalsMovie(const MovieInstance& clip) const override;
  ScriptObject* parentClipObject(const MovieInstance& clip) const override;

  // ---- The stage and its movies, as the interpreter asks (PlayerStage.cpp) ----
  MovieInstance* actionMovieOf(InterpreterState& state, const ActionRecord& record) override;
  MovieInstance* movieOwningCode(InterpreterState& state, const ActionRecord& record) override;
  ActionMovies actionMovies(InterpreterState& state, const ActionRecord& record) override;
  void processDeferredRemovals(InterpreterState& state) override;
  [[nodiscard]] ConstantPool* constantPoolForOperand(MovieInstance* movie, const uint8_t* operand, int32_t length,
                                                     int movieVersion) override;

  // ---- Text-field bindings ----
  AtomMap* pendingVariables() const override { return m_roots.pendingVariables; }
  const EditableTextBindings& textBindings() const { return *m_textBindings; }
  EditableTextBindings& textBindings() { return *m_textBindings; }
  // Binding upkeep of clip variables (PlayerTextBindings.cpp). After a put
  // stored into slot of a clip's face while some text field is bound: a
  // slot without a binding tag gets the atom of its variable path, and the
  // variable is recorded in the pending-variable set for the fields to be
  // refreshed. Returns the slot (null only when it went away).
  bool hasBoundTextFields() const override;
  // Unbinds every text field and drops every pending change: nothing shown
  // before a clear names a variable afterwards.
  void clearTextBindings();
  PropertySlot* noteClipVariableStored(ScriptObject& object, PropertySlot* slot, ScriptValue name) override;
  // After a property of a clip's face was deleted (bindingTag: the slot's
  // tag before): the variable leaves the pending set, and the fields bound
  // to it show the empty text.
  void noteClipVariableDeleted(ScriptObject& object, ScriptValue name, ScriptValue bindingTag) override;
  // Tags a slot of a clip's face that has no binding tag yet with the atom
  // of its variable path, while some text field is bound (a member read of
  // the variable does this). Returns the slot.
  PropertySlot* tagClipVariable(ScriptObject& object, PropertySlot* slot, ScriptValue name) override;
  // The key under which text fields bind to a variable of a clip: its slash
  // path (the level-0 target in front of a path from the root), ':' and the
  // name. A new allocMemory text; null when memory fails.
  [[nodiscard]] char* canonicalVariablePath(const MovieInstance& clip, ScriptValue name);
  // The same key for a variable reference text relative to clip (a path,
  // a separator and a name, or a name): levels, the root, parent and global
  // names and ".." are applied to the clip's place without resolving any
  // clip, so a field can bind before its variable's clip exists. A text
  // that names nothing is its own key. PlayerVariableKeys.cpp.
  [[nodiscard]] char* canonicalVariablePath(const MovieInstance& clip, const char* text);
  [[nodiscard]] char* canonicalVariablePathOfValue(const MovieInstance& clip, ScriptValue value);
  // The text field bound to the variable whose binding tag is given: its
  // first visible line + 1 (kScroll) or its largest first line + 1, as a
  // number into *out. False when no field is bound; text fields are not
  // there yet, so no field ever is (PlayerTextBindings.cpp).
  [[nodiscard]] bool readBoundTextFieldLine(ScriptValue bindingTag, TextFieldLine line, ScriptValue* out) override;
  // Scrolls the field bound to the tagged variable to line int32(value) - 1
  // after pushing its pending change; false when no field is bound (none
  // is yet).
  [[nodiscard]] bool scrollBoundTextField(ScriptValue bindingTag, ScriptValue value) override;
  // Every recorded variable change goes to the text fields bound to that
  // variable, and the set of changes is emptied; a call made while one
  // runs does nothing. The end of every outermost interpreter run calls it.
  void flushBoundEditableTexts() override;
  // The recorded change of one variable (its canonical path) goes to its
  // fields and leaves the set; nothing when none is recorded.
  void flushBoundEditableText(const char* variablePath);

  // ---- Clip events ----
  // The clip-event index of a handler name (a folded-case match of the
  // reserved event names), or -1; only handler indexes (isClipEventIndex)
  // are given (PlayerClipValues.cpp, as the rest of the clip block below).
  int32_t clipEventIndexForName(ScriptValue name) override;
  // The reserved handler-name atom of a clip-event index (0..25); undefined
  // for any other index.
  ScriptValue clipEventHandlerName(int32_t index) override;
  // Copies the colour-transform record of a colour transform object (kind
  // 37) into *out; false for a null out or any other value.
  [[nodiscard]] bool copyColourTransformRecord(ScriptValue value, ColourTransformRecord* out);

  // ---- Clips (PlayerClipValues.cpp) ----
  // The target path of a clip, a new allocMemory text the caller frees
  // (null only when memory fails): instance names from the clip's level
  // down, after the level prefix and number ("_layer0.a.b"), or slash
  // separated ("/a/b"; a level other than 0 leads with its prefix).
  // In the later revision the path stops at the running code's root clip
  // (isCurrentContextRoot); that clip, when it is not a level, shows as the
  // root name in a dot path.
  [[nodiscard]] char* targetPathOf(const MovieInstance& clip, char separator, TargetPathCache cache) override;
  // The clip is the root clip of the running code's movie: a movie that
  // holds the current security context, or the root movie when no context
  // runs.
  bool isCurrentContextRoot(const MovieInstance& clip) const override;
  // The display-property index of a name (an atom that starts with '_' and
  // is in the property-name table, compared by the active movie's case
  // rule), or -1 (PlayerCalls.cpp).
  int32_t displayPropertyIndexOfName(ScriptValue name) const override;

  // ---- The running movie ----
  // Outside any action the pair names the root movie: the player enters a
  // scope of its own for it when the stage takes its root movie
  // (PlayerMovieScope.cpp).
  void enterRootMovieScope(MovieInstance& root) override;
  // A movie goes: the player's pair, and what its root scope saved, stop
  // naming it.
  void forgetMovie(const MovieInstance& movie) override;

  // ---- Import targets (PlayerImports.cpp) ----
  // Hidden movies loading the sources that import tags name, numbered from
  // kFirstImportLevel; the host's stream layer feeds each from its URL.
  static constexpr int32_t kFirstImportLevel = 0x7E000000;
  MovieInstance* movieLoadedFrom(const char* url) override;
  MovieInstance* importSourceAt(int32_t level) override;
  int32_t loadImportedMovie(MovieInstance& importer, const char* url, const char* referrer) override;
  int32_t importTargetCount() const;
  // Deletes every import target; their stage must still be there.
  void releaseImportTargets();
  // Whether the privacy settings panel is shown: argument events and calls
  // made with the privacy check reach only privileged objects meanwhile.
  bool privacyPanelShown() const { return m_privacyPanelShown; }
  void setPrivacyPanelShown(bool shown) { m_privacyPanelShown = shown; }
  // Pushes the arguments (last first) and message, and calls the dispatch
  // method (ReservedNames::kDispatchMethodName) on object with count + 1 arguments,
  // running the interpreter when it must; the truth of a boolean result,
  // else false. With the privacy check, nothing is called while the privacy
  // panel is shown and object's context is not privileged (PlayerCalls.cpp).
  [[nodiscard]] bool callWithArguments(ScriptObject& object, ScriptValue message, const ScriptValue* arguments,
                                       int32_t count, PrivacyCheck check) override;
  [[nodiscard]] bool callWithArgumentsByCString(ScriptObject& object, const char* message,
                                                const ScriptValue* arguments, int32_t count, PrivacyCheck check);
  // Gives a placed clip's face its class and runs its construction
  // (PlayerClipConstruction.cpp): a sprite exported under a registered
  // name gets that class's prototype and its constructor runs once; a
  // named button, edit text or video runs its built-in class's constructor
  // when the global object has one; any other sprite becomes an instance
  // of the default clip class. Without a constructor call the clip's
  // construct handlers run. Nothing for a clip without a face or
  // definition, or while script is stopped.
  void constructClipByClass(MovieInstance& clip) override;
  // Registers constructor as the class of the sprites whose definition is
  // exported under name (interned by the running movie's rule), in the
  // current security context; a null constructor removes the name. False
  // when memory fails or name is not a text.
  [[nodiscard]] bool registerClipClass(ScriptValue name, ScriptObject* constructor);
  // The class registered under name in the current security context, or null.
  ScriptObject* registeredClipClass(ScriptValue name);
  // Whether a broadcast runs the handlers it queued at once.
  enum class RunHandlers : uint8_t { kLater, kNow };
  // Dispatches an input event (no key code, no queue of its own) to every
  // clip of the stage; while the privacy panel is shown, pointer and key
  // events reach only clips of privileged contexts. With kNow the queued
  // handlers then run. True when anything was queued (PlayerClipEvents.cpp).
  bool broadcastClipEvent(uint32_t event, RunHandlers run);

  // ---- Target paths over clips (ClipPathHost, PlayerClipPaths.cpp) ----
  // The walks of ClipTargetPaths.h.
  ScriptObject* clipObjectOfNode(DisplayNode* node) override;
  ScriptObject* resolveTargetPath(InterpreterState& state, ScriptObject* start, const char* path, int version,
                                  uint32_t flags) override;
  bool readClipSpecialMember(InterpreterState& state, ScriptObject& object, ScriptValue name, int version,
                             MemberAccess access, ScriptValue* value) override;
  bool lookUpPathVariable(InterpreterState& state, ScriptObject* const* entries, int32_t count,
                          ScriptObject* clipObject, ScriptValue name, int version, ScriptValue* value,
                          ScriptObject** holder, bool* handled) override;
  void pushChildNames(InterpreterState& state, MovieInstance& clip) override;

  // ---- Script names for native code (PlayerScriptEntryPoints.cpp) ----
  // Reads and writes as the running code would: the current call frame's
  // scope chain and version (the root movie's outside any frame). A clip
  // of null stands for the root movie. Without an interpreter nothing is
  // found and nothing is stored.
  // The stage's root movie, or null.
  MovieInstance* rootMovie() const;
  // The object or clip a path names from start (TargetPathFlag bits), or null.
  ScriptObject* resolveTargetPath(ScriptObject* start, const char* path, uint32_t flags);
  // The clip a path names from start's clip (null: the root movie), ':'
  // ordinary in legacy frames; null when it names none.
  MovieInstance* findClipByPath(DisplayNode* start, const char* path);
  // findClipByPath from clip's node, kept only when the running code may
  // reach the result at the access level.
  MovieInstance* resolveTargetChecked(MovieInstance* clip, const char* path, int level) override;
  // Splits a variable reference at its last path separator: *name points
  // at the name in text; the result is the clip the part before names from
  // base (null: the root movie), base itself without a path, or null when
  // the path names no clip the code may reach.
  MovieInstance* splitVariablePath(const char* text, MovieInstance* base, const char** name);
  // A frame given as a number from 1 or a label, after an optional path
  // and separator: the clip and its 0-based frame into *frame; null (and
  // -1) when the clip, its access or the frame is missing.
  MovieInstance* resolveFrameSpec(const char* text, MovieInstance* base, int32_t* frame) override;
  // Pushes a value native code hands to script: a clip that went away, or
  // an object the running code may not reach, goes as null. False when the
  // stack cannot grow.
  [[nodiscard]] bool pushArgumentValue(ScriptValue value);
  // Calls the method of a C-text name on object with the arguments waiting
  // on the value stack; true when a script frame was pushed (run it).
  [[nodiscard]] bool callMethodByCString(ScriptObject& object, const char* name, int32_t argumentCount);
  // Links object to the global class of a C-text name, under the object's
  // own security context.
  void makeInstanceOfNamed(ScriptObject* object, const char* className, bool hidden);
  // Whether external text of version-6 movies is in the system code page
  // (the global system object's switch converts to true).
  bool systemCodePageSwitch() override;
  // A member as the running code reads it (getters run, clips answer their
  // special names); *holder, when asked for, receives the object from which
  // the member's prototype was reached. getMemberExact compares names
  // exactly; getOrCallMember picks it when the active movie's names are
  // case-sensitive.
  [[nodiscard]] bool getMember(ScriptObject* object, ScriptValue name, ScriptValue* out, uint32_t options,
                               ScriptObject** holder);
  [[nodiscard]] bool getMemberExact(ScriptObject* object, ScriptValue name, ScriptValue* out, uint32_t options,
                                    ScriptObject** holder);
  [[nodiscard]] bool getOrCallMember(ScriptObject* object, ScriptValue name, ScriptValue* out, uint32_t options,
                                     ScriptObject** holder);
  [[nodiscard]] bool getMemberByCString(ScriptObject* object, const char* name, ScriptValue* out);
  // A variable along the scope chain from clip; *thisOut receives the scope
  // entry it was found on.
  [[nodiscard]] bool getVariable(MovieInstance* clip, ScriptValue name, ScriptValue* out, ScriptValue* thisOut);
  void setVariable(MovieInstance* clip, ScriptValue name, ScriptValue value);
  void setVariableFromCString(MovieInstance* clip, const char* name, const char* text);
  bool deleteVariable(MovieInstance* clip, ScriptValue name);
  // The text of a variable's value, a new allocMemory text; null when the
  // variable is not found.
  [[nodiscard]] char* getVariableAsText(MovieInstance* clip, ScriptValue name);
  [[nodiscard]] char* getVariableAsTextByCString(MovieInstance* clip, const char* name);
  // The atom of a value used as a member name: integers by their index
  // atom, numbers by their text, strings as atoms; null, true and false by
  // their words, whatever the version; undefined by its word when names are
  // case-sensitive, else the empty name.
  ScriptValue valueToAtom(ScriptValue value);

  // The player's own security registry: the run state's unless another is
  // set there. It gives loaded movies their contexts.
  SecurityManager& securityRegistry() { return m_securityRegistry; }

  // ---- Geometry of values (PlayerGeometryValues.cpp) ----
  [[nodiscard]] bool valueToRect(ScriptValue value, IntRect& out);
  [[nodiscard]] bool valueToPoint(ScriptValue value, IntPoint& out);
  [[nodiscard]] bool valueToMatrix(ScriptValue value, Matrix2D& out);

  // ---- Host operations, in slot order (PlayerHostOperations.cpp) ----
  // The platform's subclass overrides them; the player's own versions stand
  // for a host without a window: nothing is shown, asked or started. The
  // virtual destructor, declared with creation above, comes before them.
  // The player's window has the keyboard focus.
  virtual bool hasFocus();
  virtual bool imeEnabled();
  virtual void setImeEnabled(bool enabled);
  // The input method's conversion mode, a text the host keeps; null: none.
  virtual const char* imeConversionMode();
  virtual void setImeConversionMode(const char* mode);
  virtual void setImeComposition(const char* text);
  virtual void imeConvert();
  // Variables handed to the player from outside (URL-encoded pairs), or
  // null; decoded into the root timeline once its header is read, then
  // released. The flag goes to the decoder with the text.
  const char* initialVariables() override;
  void releaseInitialVariables() override;
  virtual uint8_t initialVariablesFlag();
  // A key released and pressed in the player's window, as the host reports
  // them: the key events go to every clip and to the key listeners
  // (PlayerKeys.cpp). A window host's override calls these, and for the
  // special keys 1 to 6, 8 and 13 to 19 keyPress after keyDown.
  virtual void keyUp(const KeyEvent& event);
  virtual void keyDown(const KeyEvent& event);
  // True refuses a custom menu caption.
  virtual bool rejectMenuCaption(const char* caption);
  // The host context that serves host commands, URL loads and buffers.
  HostContext& host() const override { return *m_host; }
  // A periodic tick source of periodMs (and idleMs for the idle timer);
  // true when started.
  virtual bool startTimer(int32_t periodMs, int32_t idleMs);
  virtual void stopTimer();
  virtual void openBrowserWindow(const char* url, const char* target);
  // The window's client area and the size wanted for the offscreen buffer,
  // in pixels; empty while the window has no size.
  virtual IntRect clientRect();
  virtual IntRect bufferRect();
  // Non-zero stops the running scripts; the player's own answer is "stop",
  // since with nobody to ask a runaway script must not run forever.
  int askStopScript() override;
  // The answer of the security question; an all-zero call follows up a
  // question answered on another thread.
  virtual int32_t securityQuestion(int32_t question, const char* url, int32_t flag);
  // The settings dialog, as the default one or as a numbered panel, with
  // a text for it (empty when none); the answer goes to the calling script.
  // The player's own answer is 0: nothing was shown, nothing allowed.
  virtual int32_t showSettingsDialog(const char* text);
  virtual int32_t showSettingsPanel(int32_t panel, const char* text);
  // Fills the window with the stage colour when no buffer can be shown.
  virtual void paintBackground(uint32_t colour);
  virtual void captureMouse();
  virtual void releaseMouse();
  virtual void setCursor(int32_t kind);
  // The host's print dialog for the request's page range: true with the
  // chosen pages, the no-page-numbers byte and the printer's context stored
  // into the request; false when cancelled, the request unchanged. The
  // player's own answer is false: it has no printer to offer.
  virtual bool printDialog(PrintRequest& request);
  virtual void endPrintDocument();
  // The print-job word (0: clear); the host's print dialog clears it as
  // it opens.
  int32_t printJobWord() const { return m_printJobWord; }
  void setPrintJobWord(int32_t word) { m_printJobWord = word; }
  // The dirty region gets painted soon; the player's own version hands it
  // to invalidateWindowRect (invalidateDirty).
  virtual void requestRedraw();
  // The dirty region is painted before this returns; the player's own
  // version paints it into the window (paintDirty).
  virtual void updateNow();
  // Prints clip (null: the root movie) as the print flags say: bit 0 the
  // full page range, bit 3 the bounds of all frames, bit 4 each frame's
  // bounds, bit 5 as a bitmap. False when nothing was printed.
  virtual bool printTarget(MovieInstance* clip, int32_t flags);
  // Starts the network transfer of a load request; false when none was
  // started, as the player's own version answers: it has no network.
  [[nodiscard]] virtual bool startTransfer(LoadRequest& request);
  // Starts and closes the host's side of a stream that feeds a load.
  virtual bool startHostStream(HostStream& stream);
  virtual void closeHostStream(HostStream& stream);
  // The root movie's frame size in pixels: the host may size its window.
  virtual void rootFrameSize(int32_t width, int32_t height);
  // An absolute URL for a relative one, and the form a browser is given;
  // the player's own versions copy the text. False when memory fails.
  [[nodiscard]] virtual bool resolveUrl(Url& out, const char* url);
  [[nodiscard]] virtual bool browserUrl(Url& out, const char* url);
  [[nodiscard]] virtual bool makeUrl(Url& out, const char* url);
  // False when no buffer can be made now.
  virtual bool canDraw();
  // Asked after the offscreen buffer was brought up to date: true lets it
  // be copied to the window.
  virtual bool presentBuffer();
  // The code page of external text.
  virtual int32_t systemCodePage();
  // A local file's path for a URL, and the URL of a path; false when there
  // is none or memory fails. The path is a new allocMemory text.
  [[nodiscard]] virtual bool urlToPath(const Url& url, char** path);
  [[nodiscard]] virtual bool pathToUrl(const char* path, Url& out);
  // A localized text by resource id, a new allocMemory text; null: none.
  [[nodiscard]] virtual char* localizedText(int32_t id);
  // The file dialog of the file transfer object: shown with a filter text,
  // whether the user chose a file, and its path (a new allocMemory text).
  virtual bool browseForFile(const char* filter);
  virtual bool fileDialogSucceeded();
  [[nodiscard]] virtual char* selectedFile();
  // Handles for dialogs; null without a window.
  virtual void* ownerWindow();
  virtual void* moduleHandle();

  // ---- Stage and levels (PlayerLevels.cpp) ----
  // The stage: the player's own, or the one the caller made (the stage its
  // interpreter serves); null before there is one.
  StageView* stage() const;
  // The movie instance that a load into the level fills, made and linked
  // behind the root when the level has none. Null for a reserved level
  // (kFirstPlayerLevel and up) unless allowed, for a negative level, and
  // when memory fails. Level 0 while the root holds a movie clears
  // everything first unless its contents are kept.
  [[nodiscard]] MovieInstance* prepareLevel(int32_t level, LevelContents contents, ReservedLevels reserved);
  // Level 0 clears everything; another level goes from the chain and is
  // deleted; a level that no movie has changes nothing.
  void unloadLevel(int32_t level);
  // Unloads the level when the instance's node sits directly under the
  // stage root, else removes the clip from its parent timeline; an
  // instance without a node is ignored.
  void removeClipOrLevel(MovieInstance& instance);
  // Every level behind the root goes, the root is emptied, the import
  // targets go.
  void unloadAllLevels();
  // The player back to its state before the first movie: playback stops,
  // every level and import target goes, the stage is laid out again. A
  // call made while one runs does nothing.
  void clearAll();
  bool isClearing() const { return m_clearing; }
  // The instance of a number in the chain that starts at first, or null.
  static MovieInstance* findInChain(MovieInstance* first, int32_t number);
  MovieInstance* findLevel(int32_t level) const { return findInChain(rootMovie(), level); }
  MovieInstance* findImportTarget(int32_t number) const { return findInChain(m_importTargets, number); }
  // The import target whose URL equals url once parsed, letter case
  // ignored; null when none.
  MovieInstance* findImportTargetByUrl(const char* url) const;
  MovieInstance* importTargets() const { return m_importTargets; }
  // The next number for a generated import target.
  int32_t nextImportNumber() { return ++m_importCounter; }

  // ---- Load targets (PlayerLevels.cpp) ----
  // Fresh movie instances of the player for the loads that script load
  // requests start; the caller owns them. Null when memory fails.
  [[nodiscard]] MovieInstance* newPackageDownloadTarget(PackageDownload& package);
  [[nodiscard]] MovieInstance* newPolicyFileTarget();
  [[nodiscard]] MovieInstance* newObjectLoadTarget(ScriptValue target);
  [[nodiscard]] MovieInstance* newObjectStreamTarget(ScriptValue target);
  // An import target: it supplies definitions only, is attached to the
  // stage and heads importTargets, which owns it.
  [[nodiscard]] MovieInstance* newImportTarget(int32_t number);
  // A movie loaded into an existing clip: a fresh instance takes the old
  // clip's place, depth, transform, name and flags in its parent (a clip
  // parked for removal stands for the sibling at its level number). The
  // player owns the instance until everything is cleared. Null when the
  // clip has no node or is a level's root (levels load through
  // prepareLevel), no parked sibling matches or memory fails.
  [[nodiscard]] MovieInstance* replaceClipWithLoadTarget(MovieInstance& clip);
  MovieInstance* clipMovies() const { return m_clipMovies; }

  // ---- Globals and first-frame actions (PlayerGlobals.cpp) ----
  // The global object of the running context's domain, built on first need.
  ScriptObject* globalObjectOfRunningContext() override;
  // Builds the globals of the running context's domain (once per domain):
  // the native classes, the constants and the built-in class movie, whose
  // members are then hidden from enumeration. Null when memory fails.
  ScriptObject* initGlobals();
  // The running security context, or the player's built-in one for code
  // that runs without a context.
  SecurityContext* runningOrBuiltInContext();
  bool isBuildingGlobals() const { return m_buildingGlobals; }
  // First-frame runs under way (runFirstFrameActions nests through the
  // globals it may build).
  int32_t firstFrameDepth() const { return m_firstFrameDepth; }
  // Runs the action blocks of the instance's first frame at once, in one
  // interpreter run; a malformed tag on the way sets the abort flag.
  void runFirstFrameActions(MovieInstance& instance);
  // The built-in class movie the globals run; builtinMovieBytes() unless
  // another was set (a host with classes of its own, or a test).
  BuiltinMovieBytes builtinMovie() const;
  void setBuiltinMovie(BuiltinMovieBytes bytes) {
    m_builtinMovie = bytes;
    m_builtinMovieSet = true;
  }
  // The number of domains whose globals are built.
  int32_t globalsCount() const { return m_globals.count; }

  // ---- Playback, versions and contexts (PlayerPlayback.cpp) ----
  // Moves the root movie to a frame; outside an interpreter run the queued
  // actions run and the stage is painted (updateNow).
  void gotoRootFrame(int32_t frame);
  // Frees the offscreen buffer and asks for the stage to be painted anew.
  void discardDisplayBuffer();
  // Takes an offscreen buffer (owned from now on; an earlier one is freed)
  // and makes it the stage's target.
  void setDisplayBuffer(PixelBuffer* buffer);
  PixelBuffer* displayBuffer() const { return m_displayBuffer; }
  // The current call frame's version is above 7, or else the root movie's
  // or a movie's it is loaded into.
  bool isVersion8Context() const;
  // The running and the effective security context.
  void setRunningContext(SecurityContext* context);
  void setEffectiveContext(SecurityContext* context);
  SecurityContext* effectiveContext() const { return m_effectiveContext; }
  // Writes the collector's timing figures to a text file in directory (the
  // working directory when null); false when the file cannot be written.
  [[nodiscard]] bool writeTimingStatistics(const char* directory);
  // The frame timer runs (startTimer answered yes and no stop since).
  bool frameTimerRunning() const { return m_timerRunning; }
  // While the frame timer runs: it stops, and every timeline that plays a
  // streaming sound stops the stream and its sounds (PlayerFrameClock.cpp).
  void stopPlayback();
  // The interpreter drains the stage queues now, unless a run is under way.
  void runQueuedActions();

  // ---- The frame step (PlayerFrameStep.cpp) ----
  // One frame of the stage, as the frame clock's tick runs it each time a
  // frame is due: every timeline registered on the stage steps one frame
  // (sending its enter-frame event), the late queue goes in front of the
  // normal one and the queued actions run. Timelines placed during the
  // step wait for the next frame. False when memory fails before any
  // timeline stepped.
  [[nodiscard]] bool playFrame();

  // ---- What the loader asks (LoadHost, LoadDisplayHooks) ----
  // The host's flag picks the code page of the initial variables.
  SystemCodePageSwitch initialVariablesCodePage() override {
    return initialVariablesFlag() != 0 ? SystemCodePageSwitch::kOn : SystemCodePageSwitch::kOff;
  }
  void setTimelineVariable(MovieInstance& timeline, const char* name, const char* value) override;
  void selectHighQualityIfAutomatic() override;
  void refreshPointerPosition() override;
  void sizeInlineObject(MovieInstance& movie, int32_t widthPixels, int32_t heightPixels) override;
  void startFrameClock(MovieInstance& root) override;
  void layOutStage() override { updateLayout(LayoutRedraw::kRequest); }
  void runStartActions() override { runQueuedActions(); }
  void askForRedraw() override { requestRedraw(); }
  // Frames loaded of the movie that defines target (ScriptHost).
  int32_t framesLoadedOf(const MovieInstance* target) override;
  // ---- What the built-in classes ask (PlayerNativeHost.cpp) ----
  void setRedrawRequest() override { m_redrawRequested = true; }
  bool redrawRequested() const { return m_redrawRequested; }
  // Asks the host for the redraw a native requested, if one did.
  void redrawIfRequested();
  void copyTextToClipboard(const char* text, int movieVersion) override;
  HostPageStatus hostPageContext(HostPageForm form, char** url) override;
  [[nodiscard]] LoopbackRequest* newLoopbackRequest() override;
  LoopbackPortList& loopbackPorts() override { return m_loopbackPorts; }
  const char* markupEntities() override;
  // The table of registered class names of the current security context,
  // the one clip construction looks export names up in.
  AtomMap* classAliasTable() override;

  // ---- The view: layout, the offscreen buffer and painting, zoom and
  // quality (PlayerView*.cpp) ----
  // What a layout asks of the host once the view is set.
  enum class LayoutRedraw : uint8_t {
    kNone,     //!< nothing
    kRequest,  //!< requestRedraw: the dirty region gets painted soon
    kNow,      //!< updateNow: the dirty region is painted before the call returns
  };
  // The stage size is checked, the quality flags chosen, and the stage's
  // view laid out: the root frame (or the zoomed view rectangle) in the
  // client rectangle at the player's quality by the scale-mode word.
  void updateLayout(LayoutRedraw redraw);
  // The stage size: the client size in pixels with no scale, else the root
  // frame's size in pixels; kept for the stage's listeners.
  void checkStageResize();
  int32_t stageWidth() const { return m_stageWidth; }
  int32_t stageHeight() const { return m_stageHeight; }
  // The visible part of the root frame (twips) while zoomed; empty shows
  // the whole frame.
  const IntRect& viewRect() const { return m_viewRect; }
  // The scale mode (ScaleWord::kModeMask) and alignment flags.
  uint32_t scaleWord() const { return m_scaleWord; }
  void setScaleWord(uint32_t word) { m_scaleWord = word; }
  // Whether prepareDisplayBuffer draws the dirty rectangles.
  enum class BufferRedraw : uint8_t { kNo, kYes };
  // Brings the offscreen buffer up: made for the window at the host's
  // buffer size when there is none (then attached to the stage, laid out
  // and drawn anew), the dirty rectangles drawn with kYes. False when the
  // host cannot draw, the buffer cannot be had, or the host does not let
  // it be shown; true, with nothing done, while the host has no buffer size.
  [[nodiscard]] bool prepareDisplayBuffer(BufferRedraw redraw);
  // Copies the rectangle (window pixels; null: the whole buffer) of the
  // brought-up buffer to the window, or fills the window with the
  // background colour when there is no buffer to show.
  void paintRect(const IntRect* rect);
  // The dirty region is drawn and copied to the window now (what the
  // player's own updateNow does).
  void paintDirty();
  // The dirty region goes to the host's window invalidation, which paints
  // it later (what the player's own requestRedraw does).
  void invalidateDirty();
  // Host operations of the view: the window the offscreen buffer copies
  // to (null: none, the buffer stays offscreen), and a rectangle of it
  // (pixels) to be painted later.
  virtual WindowTarget* windowTarget();
  virtual void invalidateWindowRect(const IntRect& rect);
  // The host's zoom factors (16.16): in to half the size, out to double.
  static constexpr int32_t kZoomIn = 0x8000;
  static constexpr int32_t kZoomOut = 0x20000;
  // Zooms the visible movie rectangle by factor (16.16) about a window
  // point (pixels), or about its centre when point is null.
  void zoom(int32_t factor, const IntPoint* point);
  // Shows the width x height twips centred on (centreX, centreY), kept
  // inside the root frame; a rectangle that covers the frame shows it all.
  void setZoomRect(int32_t width, int32_t height, int32_t centreX, int32_t centreY);
  void showAll();
  // One twip per twentieth of a pixel: with ScaleWord::kActualSizeKeepsMode
  // the window's size in twips from the origin, else the no-scale mode.
  void viewActualSize();
  // The anti-aliasing quality (factor 1 << quality); automatic quality is off.
  void setQuality(int32_t quality);
  int32_t quality() const { return m_quality; }
  bool bestQuality() const { return m_bestQuality; }
  bool autoQuality() const { return m_autoQuality; }
  void setAutoQuality(bool automatic) { m_autoQuality = automatic; }
  // The quality names, letter case ignored: "low", "medium", "high",
  // "best" (high with area averaging), "auto-low" and "auto-high"
  // (automatic quality that a one-frame movie raises to high). False,
  // with nothing changed, for any other name.
  [[nodiscard]] bool setQualityByName(const char* name);
  // "low", "medium", "high" or "best"; null for a quality without a name.
  const char* qualityName() const;

  // ---- Display properties (PlayerDisplayProperties*.cpp) ----
  // The 22 properties of a clip by index (ReservedNames::kDisplayPropertyNames
  // names them): positions and sizes in pixels, scales and alpha in percent,
  // rotation in degrees, frames, paths, name, quality, focus rectangle,
  // sound buffer time and the mouse position.
  // The property into *out; false, with *out untouched, when the clip has no
  // defining movie or no node, and false with undefined for an index
  // outside 0..21. A button's or edit text's clip reads its current frame,
  // frame count, frames loaded and drop target as undefined.
  [[nodiscard]] bool getDisplayProperty(MovieInstance& clip, int32_t index, ScriptValue* out) override;
  // The numeric properties of a node (0-3, 6-10, 20, 21) into *out; any
  // other index leaves *out as it is. Legacy frames read scales and
  // rotation from the matrix, converting it in place to the form of the
  // context.
  void getDisplayPropertyNumeric(DisplayNode& node, int32_t index, ScriptValue* out);
  // The display property converted by toNumber; 0 when not available.
  double displayPropertyNumber(MovieInstance& clip, int32_t index);
  // Sets a property by index: nothing for a clip of a privileged context
  // while another context runs, nor without a node, nor for the read-only
  // indexes. The name, the focus rectangle (version 6 and later) and the
  // quality text take the value; the others its number.
  void setDisplayProperty(MovieInstance& clip, int32_t index, ScriptValue value) override;
  // The numeric setter on the clip's node; nothing without a defining movie
  // or a node, or for NaN.
  void setDisplayPropertyNumber(MovieInstance& clip, int32_t index, double number);
  void setDisplayPropertyOnNode(DisplayNode& node, int32_t index, double number);
  // Where stage points are measured: stage twips, or window pixels (the
  // stage view's matrix applied last).
  enum class StageSpace : uint8_t { kTwips, kWindow };
  // The node's bounds under the matrices from the node up to the stage.
  void nodeBoundsInSpace(DisplayNode& node, IntRect* out, StageSpace space);
  // A point of the node's space to the stage, and back.
  void nodeToStagePoint(const DisplayNode& node, IntPoint* point, StageSpace space);
  void stageToNodePoint(const DisplayNode& node, IntPoint* point, StageSpace space);
  // After node moved: a focus highlight shown around it or a node inside it
  // is drawn at its new place.
  void refreshFocusHighlightFor(DisplayNode& node);

  // ---- The pointer (what input reports; read by display properties,
  // drags and the tick) ----
  // The mouse position in window pixels, and the buttons held (-1 until
  // the first mouse dispatch).
  const IntPoint& mousePoint() const { return m_mousePoint; }
  void setMousePoint(const IntPoint& point) { m_mousePoint = point; }
  int32_t mouseButtons() const { return m_mouseButtons; }
  void setMouseButtons(int32_t buttons) { m_mouseButtons = buttons; }
  // Seconds of sound the player buffers before a stream plays.
  int32_t soundBufferTime() const { return m_soundBufferTime; }
  void setSoundBufferTime(int32_t seconds) { m_soundBufferTime = seconds; }

  // ---- Dragging a clip (PlayerDrag.cpp) ----
  // Starts dragging clip (ignored without a clip or a node): with
  // lockCentre 1 the clip's origin follows the pointer, else its offset
  // from the pointer is kept; with constrained 1 the position stays in
  // the rectangle of the four pixel values. The next tick snaps the clip
  // to the pointer once.
  void beginNodeDrag(MovieInstance* clip, int32_t lockCentre, int32_t constrained, int32_t left, int32_t top,
                     int32_t right, int32_t bottom) override;
  // Ends the drag, updating the drop target once more.
  void endNodeDrag() override;
  // Moves the dragged clip for a pointer at point (window pixels).
  void updateDrag(const IntPoint& point);
  // The dragged clip's drop-target path names the clip under the pointer.
  void updateDropTarget();
  // A node goes: when it is the dragged one, the drag ends without a last
  // drop-target update; mouse input and the focus stop naming it.
  void forgetDisplayNode(DisplayNode& node) override;
  void forgetMouseNode(DisplayNode& node);
  void forgetFocusNode(DisplayNode& node);
  DisplayNode* dragNode() const { return m_drag.node; }
  bool dragStartPending() const { return m_drag.startPending; }
  void clearDragStartPending() { m_drag.startPending = false; }

  // ---- Clip and timeline opcodes (PlayerClipOpcodes.cpp, PlayerTimelineOpcodes.cpp) ----
  // The timeline opcodes' questions (TimelineOpcodeHost).
  int32_t clipCurrentFrame(const MovieInstance& clip) const override;
  void gotoClipFrame(MovieInstance& clip, int32_t frame) override;
  void playClip(MovieInstance& clip) override;
  void stopClip(MovieInstance& clip) override;
  int32_t findClipFrameLabel(MovieInstance& clip, const char* label) override;
  // High quality, or low when it was high (best becomes low too);
  // automatic quality off, the view laid out and painted now.
  void toggleQuality() override;
  void stopAllSounds() override;
  MovieInstance* resolveTargetPastRootLock(MovieInstance* clip, const char* path) override;
  // Whether the movie at clip's root (the first node up from the clip's
  // own that shows a movie, below the stage) or the movie that node is
  // shown in is of version 8 or later: the root locks of such movies hold
  // for every lookup.
  bool rootLockHoldsForClip(const MovieInstance& clip) const;
  [[nodiscard]] FrameActions queueFrameActions(MovieInstance& clip, int32_t frame, ActionQueue& queue) override;

  // Duplicating, removing and dragging clips.
  // The copy goes under the parent timeline of clip's node (duplicateClip).
  [[nodiscard]] DisplayNode* cloneClipNode(MovieInstance& clip, ScriptValue name, int32_t depth,
                                           ScriptObject* init) override;
  // Script-made depths: above DisplayDepth::kTimelineMax and below
  // kScriptClipDepthEnd, or below kLaterScriptClipDepthEnd in the later
  // revision when the running version is 9 or above.
  static constexpr int32_t kScriptClipDepthEnd = 0x104000;
  static constexpr int32_t kLaterScriptClipDepthEnd = 0x7EFFFFF0;
  void removeScriptClip(MovieInstance& clip) override;

  // ---- URL requests (PlayerUrlRequests.cpp) ----
  // Runs the requests that scripts queued since the last run, in order;
  // with discard they are only deleted. A request whose handling queues
  // more (a method it calls runs script) leaves those to the next run.
  void runUrlRequests(bool discard);
  // Takes the request into the queue (null: nothing): last, or, while the
  // running version is 8 or later or for a data-object or media-stream
  // load, in place of a queued request for the same target object, which
  // is deleted. True when queued.
  [[nodiscard]] bool queueStreamRequest(StreamRequest* request);
  StreamRequestQueue& urlRequests() { return m_urlRequests; }
  // Where resolved requests go (the network's dispatcher, not owned);
  // null restores the player's own, which has no network.
  void setLoadDispatcher(UrlLoadDispatcher* dispatcher);
  // A print URL opened by the host (PlayerPrintUrls.cpp): a URL with the
  // vector print prefix prints in mode 1, with the bitmap prefix in mode
  // 0x21, through printTarget; the target text names the clip to print
  // from the root (none, or one the running code may not reach: the whole
  // stage). After the prefix, the frame-bounds option adds 0x10 to the
  // mode, the movie-bounds option 8; any other text is the print option
  // text while the host prints. 1 when printed as a print URL, 0 for any
  // other URL.
  int32_t handlePrintUrl(const char* url, const char* target);
  // The print option text of the print URL being printed; null otherwise.
  const char* printOptionText() const { return m_printOption; }
  // What the request opcodes ask (UrlRequestHost, PlayerUrlRequestHost.cpp).
  bool isPrintUrl(const char* url) const override;
  bool isPlayerUrl(const char* url) const override;
  bool hasNoBodyScheme(const char* url) const override;
  SecurityContext* requestSecurityContext() const override;
  bool isLocalWithFileAccess(const SecurityContext* context) const override;
  bool mayLoadIntoLevel() const override;
  // The target of a load request's text from clip's code: a level name
  // stays as it is (a level); "/" from a clip whose root is not locked is
  // the level-0 target, or the slash path of the clip it names when that
  // is not a level; any other text is the slash path of the clip it names
  // (a level when that path is "/" or a level name); null when it names
  // no clip. Clears StreamRequest::kLoadIntoTarget in *flags for a level.
  // The path is resolved with root locks ignored unless clip's root movie
  // or its parent's is of version 8 or later (loadTargetRootLock).
  [[nodiscard]] char* resolveLoadTarget(const char* text, MovieInstance* clip, uint32_t* flags) override;
  [[nodiscard]] bool appendClipVariables(MovieInstance& clip, ByteString& text, QuestionMark mark) override;
  bool mayLoadVariablesInto(MovieInstance* clip, const char* path) override;
  void queueUrlRequest(UrlRequestDraft& draft, MovieInstance* requester) override;

  // ---- The tick and the frame clock (PlayerTick.cpp, PlayerFrameClock.cpp) ----
  // One tick of the frame clock, as the host's frame timer calls it on the
  // window's thread: the collector's step, the media and network passes,
  // the streaming sound kept in step with its timeline, and, once the next
  // frame is due, one frame (or several, to catch up with a streaming
  // sound) of every timeline with its timers, sound completions and queued
  // actions; then the URL requests, the pointer state, a redraw request
  // and automatic quality. A tick that comes while script runs (a question
  // asked from inside a run) does nothing at all.
  void tick();
  // The root movie's frame interval (ms, at least 1).
  int32_t frameInterval() const;
  // Starts the host's periodic timer at a tenth of the frame interval (at
  // least 1 ms) with the idle timer beside it; the next tick then finds a
  // frame due. False, with nothing started, while the root does not play.
  [[nodiscard]] bool startFrameTimer();
  // Starts the frame timer once (nothing while it runs); the first frame
  // is due at once.
  void startPlaybackClock();
  // When the frame is due next (ms of the masked clock).
  int64_t nextFrameTime() const { return m_nextFrameTime; }
  // The abort step of the tick and of the host's entry points: while the
  // abort flag is set the host's quit command runs and everything is
  // cleared. Returns the flag afterwards.
  bool checkAbort();
  // Runs a host command by its name (the abort step's is
  // PlayerNames::kQuitCommandName), with an argument or null; the player's
  // own version has no host to run it.
  virtual void runHostCommand(const char* command, const char* argument);
  // While paused the tick does nothing.
  void pause() { m_paused = true; }
  void resume() { m_paused = false; }
  bool paused() const { return m_paused; }
  // The host is being asked whether a long script may go on.
  bool askingHost() const;
  // The host plays sound: only then do streaming sounds pace their
  // timelines. The player's own answer: the mixer's output device is open.
  virtual bool hasSoundOutput();
  // A security question answered on another thread is completed by the
  // next tick (an all-zero securityQuestion on the window's thread).
  void noteSecurityAnswered() { m_securityFollowUp.store(true); }
  // The next frame refreshes the handler masks of every timeline's clip
  // object.
  void requestClipObjectRefresh() { m_refreshClipObjects = true; }
  // The per-tick passes of the other services; null restores the set that
  // does nothing (NoTickServices). Not owned: it must outlive its use.
  void setTickServices(TickServices* services) { m_tickServices = services != nullptr ? services : &m_noTickServices; }
  TickServices& tickServices() const { return *m_tickServices; }
  // The mixer reaps its stopped channels (whose notices join the queue);
  // then each notice queued so far is taken and its clip, when it still
  // exists, gets its completion method called (PlayerSoundCompletions.cpp).
  void deliverSoundCompletions();
  // The queued actions run (never nested) when the running version is 6
  // or more: from then on script also runs between frames.
  void runActionsIfVersion6();
  // The lateness samples of the stream-synced frames, the frame counts of
  // automatic quality, and the frame ticks since quality last switched.
  const FrameLateness& frameLateness() const { return m_lateness; }
  const QualityMeter& qualityMeter() const { return m_qualityMeter; }
  int32_t ticksSinceQualitySwitch() const { return m_ticksSinceQualitySwitch; }
  // Later revision: a corrupt movie or an overflowing size stops the
  // player for good. The first tick that finds the flag stops the frame
  // clock and every sound; every tick then returns at once.
  void setFatalError() { m_fatalError = true; }
  bool fatalError() const { return m_fatalError; }

  // ---- Text fields as input sees them ----
  // What pointer and key input ask of text fields; the player's own
  // answers for nodes without one. Not owned; null restores the player's.
  TextFieldInput& textFieldInput() override { return *m_textFieldInput; }
  void setTextFieldInput(TextFieldInput* input) {
    m_textFieldInput = input != nullptr ? input : &m_noTextFieldInput;
  }

  // ---- What input asks of clips' script objects (PlayerInputMembers.cpp) ----
  ScriptValue inputMemberName(InputMember which) override;
  [[nodiscard]] bool readNodeMember(DisplayNode& node, ScriptValue name, ScriptValue* out) override;
  [[nodiscard]] bool valueIsTrue(ScriptValue value) override;
  DisplayNode* nodeOfClipValue(ScriptValue value) override;

  // ---- Mouse input (PlayerMouse*.cpp) ----
  // Cursor kinds given to setCursor.
  enum CursorKind : int32_t { kCursorHidden = 0, kCursorArrow = 1, kCursorHand = 2, kCursorPan = 3, kCursorText = 4 };
  // The host's mouse messages, in window pixels.
  void mouseDown(int32_t x, int32_t y);
  void mouseUp(int32_t x, int32_t y);
  // A move to the same point is ignored unless force is set.
  void mouseMove(int32_t x, int32_t y, bool force);
  // delta in lines, positive away from the user; true when a text field
  // scrolled or a listener handled it.
  bool mouseWheel(int32_t delta, int32_t x, int32_t y);
  // The common dispatch (also the tick's rollover refresh); returns the
  // buttons value it stored, or 0 for a point outside an old movie.
  int32_t dispatchMouse(const IntPoint& point, int32_t buttons, bool redraw);
  // The host lost the mouse capture (leftWindow: the pointer left it).
  void mouseCaptureLost(bool leftWindow);
  // The cursor for the pointer's place now; kept as the last kind.
  int32_t cursorKind();
  // Shows or hides the cursor; the previous visibility.
  bool setCursorVisible(bool visible);
  // Every text field of node's subtree is told where the pointer is.
  void notifyTextPointer(DisplayNode* node, const IntPoint& point);
  bool buttonDown() const { return m_input.buttonDown; }
  bool panning() const { return m_input.panning; }
  // Set while a print job renders: mouse and wheel input are ignored.
  void setInputBlocked(bool blocked) { m_input.inputBlocked = blocked; }
  bool inputBlocked() const { return m_input.inputBlocked; }
  DisplayNode* nodeUnderMouse() const { return m_input.nodeUnderMouse; }
  // Calls method on the object a dotted path names from each domain's
  // global object (domains without globals are skipped), under
  // that domain's context, with the arguments (first first). With the
  // privacy check, only privileged domains are called while the privacy
  // panel is shown. True when a call's result was true (PlayerDomainGlobals.cpp).
  bool callOnDomainGlobals(const char* objectPath, const char* method, const ScriptValue* arguments, int32_t count,
                           PrivacyCheck check);

  // ---- Keyboard, focus and tab order (PlayerKeys*.cpp, PlayerFocus*.cpp) ----
  // A focus target with its highlight rectangle, its interactive bounds
  // on the rasterizer grid (window pixels times the anti-aliasing factor).
  struct FocusRecord {
    DisplayNode* node = nullptr;
    IntRect bounds;
  };
  // One entry of the tab order.
  struct TabOrderEntry {
    DisplayNode* node = nullptr;
    IntRect bounds;  //!< interactive bounds, rasterizer grid
    int32_t key = 0;
  };
  // True when something used the key. out, when given, receives -1 or 1
  // when tab navigation runs off either end instead of wrapping.
  bool keyPress(const KeyEvent& event, int32_t* out);
  bool navigateByKey(const KeyEvent& event, int32_t* out);
  void tabNavigate(bool backward, int32_t* out);
  // direction: 0 up, 1 down, 2 right, 3 left.
  void moveFocusInDirection(int32_t direction);
  void pressFocusedButton();
  // The sorted tab order into *count entries (count + 1 allocated, freed
  // by the caller with freeMemory); null when there are none.
  [[nodiscard]] TabOrderEntry* buildTabOrder(int32_t* count);
  // Fills the focusable list from node down; the count.
  int32_t collectFocusables(DisplayNode* node, bool* explicitOrder);
  bool isFocusable(DisplayNode& node, int32_t* tabIndex);
  void setFocusTarget(DisplayNode* node);
  void setKeyboardFocus(DisplayNode* node, int32_t buttons, bool redraw);
  void focusTextField(DisplayNode* node);
  void setFocusObject(DisplayNode* node);
  // Whether releasing the keyboard-pressed button asks the host for a
  // redraw in the later revision (the base revision always asks).
  enum class ReleaseRedraw : uint8_t { kNotAsked, kAsked };
  void releaseKeyboardButton(ReleaseRedraw redraw);
  void windowFocusChanged(bool gained);
  void suspendFocus();
  void resumeFocus();
  // The focusable node whose interactive bounds equal rect; false when none.
  bool findFocusableWithBounds(const IntRect& rect, TabOrderEntry* out);
  // The focusable nodes the last collection found, in collection order.
  int32_t focusableCount() const { return m_keys.focusableCount; }
  DisplayNode* focusableAt(int32_t index) const { return m_keys.focusables[index]; }
  const KeyEvent& lastKey() const { return m_keys.lastKey; }
  // Bit 0 while a key-down event is dispatched; bit 1 when script moved
  // the focus meanwhile (the focus native sets it through
  // noteFocusMovedDuringKey, which outside that dispatch does nothing).
  uint32_t keyDispatching() const { return m_keys.dispatching; }
  void noteFocusMovedDuringKey() {
    if ((m_keys.dispatching & 1) != 0) m_keys.dispatching |= 2;
  }
  DisplayNode* focusedText() const { return m_keys.focusedText; }
  DisplayNode* focusObject() const { return m_keys.focusObject; }
  DisplayNode* focusTarget() const { return m_keys.focusTarget; }
  const FocusRecord& focusRecord() const { return m_keys.focusRecord; }

  // ---- Desktop shell services ----
  // What a window host's shell asks of the player: its context menu and
  // the movie's custom items (PlayerContextMenu.cpp, PlayerCustomMenuItems.cpp),
  // the focused text field's caret and composition (PlayerShellText.cpp),
  // URL requests of the host (PlayerUrlRequests.cpp) and opening the root
  // movie (PlayerOpenMovie.cpp).

  // What a custom item is besides its caption.
  struct CustomMenuItemOptions {
    bool visible = true;
    bool enabled = true;
    bool separatorBefore = false;
  };
  enum class AddMenuItemResult : uint8_t {
    kAdded,
    kCaptionRefused,  //!< rejectMenuCaption refused the caption (or it was empty)
    kNoMemory,
  };
  // Appends an item to the list of custom items: caption (UTF-8), the
  // handler function its choice calls with the item and target objects.
  [[nodiscard]] AddMenuItemResult addCustomMenuItem(const char* caption, ScriptValue handler, ScriptObject* item,
                                                    ScriptObject* target, const CustomMenuItemOptions& options);
  // The list becomes items (owned from now on); the one held before is
  // freed unless it is the same list.
  void setCustomMenuItems(CustomMenuItem* items);
  CustomMenuItem* customMenuItems() const { return m_customMenuItems; }
  // Frees every custom item; the list is empty afterwards.
  void freeCustomMenuItems();
  // Builds the context-menu table for a right click at a window point
  // (pixels): whether a text field is under it, each standard item's
  // presence, state and check from the root movie, the view and the
  // quality, and the link under the click. *customOut, when given, gets
  // the list of custom items (null when there are none); they stay the
  // player's.
  const ContextMenuState& buildContextMenuState(int32_t x, int32_t y, CustomMenuItem** customOut);
  const ContextMenuState& contextMenuState() const { return m_contextMenu; }
  // The link URL and target the last right click found; null when it was
  // not on a link.
  const char* contextMenuLinkUrl() const { return m_contextMenuLinkUrl; }
  const char* contextMenuLinkTarget() const { return m_contextMenuLinkTarget; }
  // The state of the host's menu items as they open.
  void fillHostMenuState(HostMenuState& out);
  // The focused text field's caret blinks once (the host's caret timer).
  void toggleCaret();
  // The host's input method shows (or stops showing) a composition in the
  // focused field.
  void setCompositionActive(bool active);
  bool compositionActive() const { return m_compositionActive; }
  // A right click on a text field gives it the focus first: the field
  // under the window point (pixels), or nothing when none is there.
  void focusTextAt(int32_t x, int32_t y);
  // Where a host URL request opens.
  enum class HostUrlWindow : uint8_t {
    kTarget,     //!< the target given
    kNewWindow,  //!< a new browser window (PlayerNames::kNewWindowTarget)
  };
  // Queues a load of url into target as the host asks for it (the link of
  // a context menu, for one); false when nothing was queued.
  [[nodiscard]] bool queueHostUrlRequest(const char* url, const char* target, HostUrlWindow window);
  // How the path given to openMovie is encoded.
  enum class MoviePathText : uint8_t { kUtf8, kCodePage };
  enum class OpenMovieResult : uint8_t {
    kOpened,           //!< the movie plays
    kCannotRead,       //!< missing, unreadable or a directory (openMovieError has the system's code)
    kNotAMovie,        //!< the bytes are not a movie
    kTooLarge,         //!< larger than kMaxOpenMovieBytes
    kNetworkAddress,   //!< a URL the player cannot fetch (no network loads)
    kStoppedHalfWay,   //!< the movie broke off while loading; what played stays
    kNoMemory,
  };
  // The longest movie file openMovie reads.
  static constexpr int64_t kMaxOpenMovieBytes = int64_t{256} << 20;
  // Opens a movie as the root movie from a path (or a file URL): the file
  // is read whole, then the player cleared and the bytes fed to the root,
  // whose start starts playback. A text, file or size refused before the
  // clearing (kCannotRead, kTooLarge, kNetworkAddress, kNotAMovie for bytes
  // without a movie signature) leaves the movie shown so far; a header
  // the loader refuses (kNotAMovie) leaves the player with no movie.
  [[nodiscard]] OpenMovieResult openMovie(const char* path, MoviePathText text);
  // The system's error code of the last kCannotRead (errno; EISDIR for a
  // directory) or kTooLarge (EFBIG); 0 otherwise.
  int32_t openMovieError() const { return m_openMovieError; }

  // ---- Finishing loads (PlayerLoadFinish.cpp) ----
  // The host sets this when its window is torn down: loads then complete
  // at once and call no script.
  void setShuttingDown(bool shuttingDown) { m_shuttingDown = shuttingDown; }
  bool isShuttingDown() override { return m_shuttingDown; }
  // Loaded data is in the system code page when the global system
  // object's switch says so; a text conversion is noted.
  // Only globals that exist hold the switch: asking builds none.
  SystemCodePageSwitch loadedVariablesCodePage() override;
  void noteLoadedTextConverted() override { m_loadedTextConverted = true; }
  bool loadedTextConverted() const { return m_loadedTextConverted; }
  // The clip a path names from the root movie.
  MovieInstance* timelineAtPath(const char* path) override;
  // The level's movie, prepared when the level has none; the player's own
  // hidden levels are refused.
  MovieInstance* timelineForLevel(int32_t level) override;

 protected:
  // Subclasses are made through createHosted.
  explicit Player(HostContext& host) : MovieOwner(m_runState), m_host(&host) {}

 private:
  friend struct NativeCallScope;
  [[nodiscard]] bool initialise(int rootMovieVersion, PlayerStage stageParts);
  [[nodiscard]] bool makeOwnStage();
  void releaseLevels();
  // The levels behind the root go; then (once the trees that show them
  // have gone) the import targets and the movies loaded into clips.
  void deleteLevelsBehindRoot();
  void deleteDetachedMovies();
  void releaseGlobals();
  // The no-scale stage took a new size: the stage's listeners are told.
  void notifyStageResize();
  void putVersionText(MovieInstance& movie);
  // One global object per security domain (the owner of a context; null
  // for code that runs under none).
  struct GlobalsTable {
    const SecurityContext** owners = nullptr;  //!< allocMemory
    ScriptObject** objects = nullptr;          //!< allocMemory, a root range; each counted
    int32_t count = 0;
    int32_t capacity = 0;
    GcRoot range;
  };
  ScriptObject* findGlobals(const SecurityContext* owner) const;
  [[nodiscard]] bool addGlobals(const SecurityContext* owner, ScriptObject* global);
  bool readMemberAt(ScriptObject* object, ScriptValue name, int version, ScriptValue* out, uint32_t options,
                    ScriptObject** holder);
  // Fills the display-property index from the property-name table.
  [[nodiscard]] bool buildPropertyIndex();
  // Interns the reserved clip-event names once; false when the atom table has no room.
  [[nodiscard]] bool internClipEventNames();

  // Collected words the player keeps; scanned as a root range.
  struct Roots {
    AtomMap* pendingVariables = nullptr;
    // Display-property name to its index + 1.
    AtomMap* propertyIndex = nullptr;
    // The reserved clip-event handler names, interned on first use.
    ScriptValue clipEventNames[kClipEventNameCount];
  };

  HostContext* m_host;        //!< not owned; one reference held while m_holdsHost
  StageView* m_stage = nullptr;            //!< owned with PlayerStage::kOwn
  MovieInstance* m_rootMovie = nullptr;    //!< level 0, owned with PlayerStage::kOwn
  PixelBuffer* m_displayBuffer = nullptr;  //!< owned
  MovieInstance* m_importTargets = nullptr;  //!< owned chain through the next-level link
  MovieInstance* m_clipMovies = nullptr;     //!< owned chain of movies loaded into clips
  int32_t m_importCounter = 0;
  int32_t m_quality = 2;
  bool m_autoQuality = false;
  bool m_bestQuality = false;
  uint32_t m_scaleWord = 0;
  IntRect m_viewRect;                    //!< twips; empty: the whole frame
  int32_t m_stageWidth = -1;             //!< pixels; -1 before the first check
  int32_t m_stageHeight = -1;
  bool m_timerRunning = false;
  bool m_clearing = false;
  bool m_buildingGlobals = false;
  int32_t m_firstFrameDepth = 0;
  bool m_builtinMovieSet = false;
  BuiltinMovieBytes m_builtinMovie;
  SecurityContext* m_effectiveContext = nullptr;  //!< not owned
  GlobalsTable m_globals;
  ScriptObject* m_globalUnderConstruction = nullptr;  //!< held by m_globals
  bool m_holdsHost = false;
  EditableTextBindings* m_textBindings = nullptr;
  Roots m_roots;
  GcRoot m_rootRange;
  PlayerRunState m_runState;
  bool m_flushingBoundTexts = false;             //!< flushBoundEditableTexts is running
  CurrentMovieScope m_rootMovieScope;            //!< entered for the root movie
  bool m_privacyPanelShown = false;
  // Its contexts must outlive the collector's last pass over the objects
  // that name them, so it goes with the members, after the destructor.
  SecurityManager m_securityRegistry;
  // The context of the built-in class movie for code that runs under none.
  SecurityContext m_builtInContext{8};
  SoundCompletionQueue m_soundCompletions;
  ClipClassRegistry m_clipClasses;
  LoopbackPortList m_loopbackPorts;
  bool m_redrawRequested = false;  //!< set by a native, taken after the run

  // The pointer and the sound buffer.
  IntPoint m_mousePoint;
  int32_t m_mouseButtons = -1;
  // Text fields as input sees them.
  TextFieldInput m_noTextFieldInput;
  TextFieldInput* m_textFieldInput = &m_noTextFieldInput;  //!< not owned
  // Mouse input.
  struct MouseInputState {
    bool buttonDown = false;
    bool panning = false;
    IntPoint panStart;
    bool inputBlocked = false;
    DisplayNode* nodeUnderMouse = nullptr;
    bool cursorHidden = false;
    int32_t cursorKind = kCursorArrow;
  };
  MouseInputState m_input;
  // The pointer over a text field: capture, focus and caret on a press,
  // and what the cursor shows over it.
  void pointerOverTextField(DisplayNode& field, const IntPoint& point, int32_t buttons);
  // A press outside every text field takes the focus from the focused one.
  void dropTextFocusOnPress();
  // After a tracking transition: highlights dropped, script run, cursor
  // and capture brought up to date.
  void afterTrackingChange(bool redraw, bool pressed);
  // The press, move and release's calls of the listeners and text fields.
  void notifyPointerListeners(const char* method, const IntPoint& point);
  // A pan of the zoomed view follows the pointer to point.
  void panTo(const IntPoint& point);
  // A window point in node's own space (twips).
  IntPoint windowToNodePoint(const DisplayNode& node, const IntPoint& point);
  // The node that button tracking holds, or null.
  DisplayNode* trackedNode() const;
  // Keyboard and focus.
  // A node the focus code holds across script runs: forgetFocusNode clears
  // it when the node goes meanwhile (PlayerFocusGuard.h).
  struct FocusNodeGuard {
    DisplayNode* node = nullptr;
    FocusNodeGuard* next = nullptr;
  };
  friend class FocusGuard;
  struct KeyFocusState {
    KeyEvent lastKey;
    uint32_t dispatching = 0;
    DisplayNode* focusedText = nullptr;
    DisplayNode* focusObject = nullptr;
    DisplayNode* focusTarget = nullptr;
    FocusRecord focusRecord;
    FocusRecord savedFocusRecord;
    DisplayNode** focusables = nullptr;  //!< allocMemory; grows by 50
    int32_t focusableCount = 0;
    int32_t focusableCapacity = 0;
    bool focusablesFailed = false;  //!< the list could not grow during this walk
    FocusRecord directionCandidates[4];
    bool focusSuspended = false;
    DisplayNode* suspendedFocus = nullptr;
    FocusNodeGuard* guards = nullptr;  //!< newest first; records on the stack
  };
  KeyFocusState m_keys;
  // The record of a key as lastKey keeps it (the down byte from motion,
  // the focused field's context).
  void storeLastKey(const KeyEvent& event, KeyMotion motion);
  // The key-press handlers of one focusable: a sprite that acts as a
  // button, or a button's key conditions; true when one ran.
  bool runKeyHandlersOf(DisplayNode& node, const KeyEvent& event);
  bool runButtonKeyConditions(DisplayNode& button, int32_t keyCode);
  // The focused text field's share of a key press; true when one has the
  // focus.
  bool textFieldKeyPress(const KeyEvent& event);
  // The field's text changed: its variable, its change handler and event.
  void textFieldChanged(DisplayNode& field, const char* text);
  // The focusable list grows by one; false (and the list empty from then
  // on) when it cannot.
  bool appendFocusable(DisplayNode& node);
  // The focusable list collected afresh from the stage root; its count.
  int32_t collectStageFocusables(bool* explicitOrder);
  // A tab-order key from interactive bounds: xmin / 3 + ymin * 2 in
  // window pixels.
  int32_t positionKey(const IntRect& bounds) const;
  // Whether the node's focus-rectangle setting (its own, or the stage's
  // when it follows the stage) shows the highlight.
  bool showsFocusHighlight(const DisplayNode& node) const;
  // The stage's focus rectangle becomes node's interactive bounds, or
  // empty; the old and new places are drawn again.
  void moveStageFocusRect(DisplayNode* node);
  int32_t m_soundBufferTime = 5;

  // Display properties.

  // The drag of a clip.
  struct DragState {
    DisplayNode* node = nullptr;  //!< the dragged clip's node; null: no drag
    bool startPending = false;    //!< the next tick snaps the clip once
    IntPoint start;               //!< pointer position the offset is measured from
    IntRect bounds;               //!< constraint in twips; empty: none
  };
  DragState m_drag;

  // Clip and timeline opcodes.

  // URL requests.
  // How load-target paths of clip's code treat root locks: content of
  // version 8 and later keeps them; older content has them ignored.
  RootLock loadTargetRootLock(const MovieInstance* clip) const;
  // What runUrlRequest did with a request.
  enum class RequestFate : uint8_t { kDelete, kHandedOver };
  RequestFate runUrlRequest(StreamRequest& request);
  // A request for a method of its clip: the method is called with the
  // request's one optional text argument under the clip's context.
  void callRequestedMethod(StreamRequest& request);
  // The clip a request loads into, when the running code may reach it.
  MovieInstance* requestTargetClip(StreamRequest& request);
  bool mayReachRequestTarget(MovieInstance& clip);
  // The failure notices of a refused load.
  void reportRefusedLoad(StreamRequest& request);
  // Calls a method of a C-text name on object, under its context, with the
  // arguments (first first); the result is dropped.
  void callNotifyMethod(ScriptObject& object, const char* name, const ScriptValue* arguments, int32_t count);
  StreamRequestQueue m_urlRequests;
  OfflineLoadDispatcher m_offlineDispatcher;
  UrlLoadDispatcher* m_loadDispatcher = &m_offlineDispatcher;  //!< not owned
  const char* m_printOption = nullptr;  //!< borrowed from the URL being printed
  int32_t m_printJobWord = 0;

  // Where loads that are not movies end (images, sounds).
  PlayerLoadTargets m_loadTargets;
  bool m_loadedTextConverted = false;

  // The tick and the frame clock.
  // The timelines step one frame: a timeline that plays a streaming sound
  // and is not the one synced waits for its sound. False when memory
  // fails before any timeline stepped (PlayerFrameStep.cpp).
  [[nodiscard]] bool stepTimelines(const MovieInstance* synced);
  // One frame of the clock, after the timelines stepped.
  void finishClockFrame();
  // The streaming sound that paces the frames (PlayerStreamSync.cpp).
  struct StreamSync {
    MovieInstance* timeline = nullptr;  //!< the synced timeline; null: none
    int32_t frames = 1;                 //!< frames this tick steps
  };
  StreamSync syncStreamSound(int64_t now);
  // The next frame is due at now (ms of the masked clock).
  bool frameDue(int64_t now) const;
  bool waitsForItsSound(MovieInstance& timeline, const MovieInstance* synced);
  void adaptQuality(int64_t tickStart);
  void runFatalErrorStep();
  int64_t m_nextFrameTime = 0;                 //!< ms of the masked clock (one interval past it at most)
  bool m_paused = false;
  std::atomic<bool> m_securityFollowUp{false};  //!< set on the dialog's thread
  bool m_refreshClipObjects = false;
  int32_t m_ticksSinceQualitySwitch = 1000;     //!< frame ticks; high at first, so a first switch may come early
  FrameLateness m_lateness;
  QualityMeter m_qualityMeter;
  NoTickServices m_noTickServices;
  TickServices* m_tickServices = &m_noTickServices;  //!< not owned
  bool m_fatalError = false;
  bool m_fatalErrorHandled = false;

  // ---- Finishing loads ----
  bool m_shuttingDown = false;

  // ---- Desktop shell services ----
  CustomMenuItem* m_customMenuItems = nullptr;  //!< owned list
  ContextMenuState m_contextMenu;
  char* m_contextMenuLinkUrl = nullptr;     //!< allocMemory
  char* m_contextMenuLinkTarget = nullptr;  //!< allocMemory
  bool m_compositionActive = false;
  int32_t m_openMovieError = 0;
  // Frees the link of the last right click.
  void clearContextMenuLink();
};

// The player whose collector owns a collected address; null outside
// collected memory.
inline Player* ownerPlayer(const void* collectedAddress) { return Player::of(ownerContext(collectedAddress)); }
