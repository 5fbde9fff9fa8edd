// Player: the engine's top object; so far the state that the script object model reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "movie/DeferredFreeList.h"
#include "net/SecurityManager.h"
#include "runtime/ActionInterpreterContext.h"
#include "runtime/GcRoot.h"
#include "runtime/Memory.h"
#include "runtime/ScriptStringRef.h"
#include "runtime/ScriptValue.h"
#include "runtime/ValueStack.h"
#include "sound/SoundCompletion.h"

class AtomMap;
class AtomTable;
class ByteString;
class Collector;
class CountedObject;
class DisplayNode;
class EditableTextBindings;
class HostContext;
class InterpreterState;
class JobRegistry;
class LoadHost;
class LoadDisplayHooks;
class LoadTargetHooks;
class MovieInstance;
struct ColourTransformRecord;
class SecurityManager;
struct Matrix2D;
class PropertySlot;
class ScriptObject;
class ScriptString;
class SecurityContext;
struct IntPoint;
struct IntRect;
struct NativeCall;

using NativeHook = void (*)(NativeCall& call);

// Whether targetPathOf may answer from a clip's path cache; kRebuild also
// stops the ancestor walk at a node whose flags word is negative.
enum class TargetPathCache : uint8_t { kUse, kRebuild };

// Which conversion an object asked for a primitive tries first.
enum class PrimitiveHint : uint8_t { kByKind = 0, kNumber = 1, kText = 2 };
// Whether a call gives way to the privacy settings panel (Player::callWithArguments).
enum class PrivacyCheck : uint8_t { kSkip, kCheck };
// The player's access flag: set, the read under way passes the access test
// without asking it (canScriptAccess answers yes); cleared, the test applies.
enum class AccessFlag : uint8_t { kCleared, kSet };
// Which line of a bound text field a read asks for.
enum class TextFieldLine : uint8_t { kScroll, kMaximumScroll };

// The player state that the loader, the timelines and the interpreter runs
// share: the abort and started flags, the script limits, the nesting of
// interpreter runs with the movie data whose release waits for them, and
// the load host and security registry until the player's host operations
// and its own registry take them. A Player holds the one record of its
// stage; a stage without a player keeps a record of its own (StageView).
class PlayerRunState {
 public:
  // The limits a player starts with; a movie's script-limits tag changes them.
  static constexpr int32_t kDefaultRecursionLimit = 256;
  static constexpr int32_t kDefaultTimeLimitMs = 15000;
  // The longest time limit a movie may ask for.
  static constexpr int32_t kMaxTimeLimitMs = 60000;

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
  // In the later revision: the root movie is of version 8 (its header set
  // this when it was read).
  bool hasVersion8Root() const { return m_version8Root; }
  void setVersion8Root() { m_version8Root = true; }
  // Jobs that a purge keeps are told once more through their client (in
  // the later revision) while this is set.
  bool noticesKeptJobs() const { return m_noticeKeptJobs; }
  void setNoticeKeptJobs(bool notice) { m_noticeKeptJobs = notice; }

  // Nested calls (frames) at which calls stop script.
  int32_t recursionLimit() const { return m_recursionLimit; }
  void setRecursionLimit(int32_t limit) { m_recursionLimit = limit; }
  // Milliseconds a script may run before the host is asked to stop it.
  int32_t timeLimit() const { return m_timeLimit; }
  void setTimeLimit(int32_t milliseconds) { m_timeLimit = milliseconds; }

  // Runs of the interpreter nest; movie data freed while one runs waits on
  // the deferred-free list, since queued actions, labels and definitions
  // point into it. The outermost run's end flushes the list.
  int32_t interpreterDepth() const { return m_interpreterDepth; }
  bool isInsideInterpreter() const { return m_interpreterDepth > 0; }
  void enterInterpreter() { ++m_interpreterDepth; }
  void leaveInterpreter();
  // Frees an allocMemory block now, or at the end of the running
  // interpreter run.
  void releaseWhenIdle(void* block);
  const DeferredFreeList& deferredFrees() const { return m_deferredFrees; }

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
  int32_t m_recursionLimit = kDefaultRecursionLimit;  //!< nested calls
  int32_t m_timeLimit = kDefaultTimeLimitMs;           //!< ms
  int32_t m_interpreterDepth = 0;
  DeferredFreeList m_deferredFrees;
  LoadHost* m_loadHost = nullptr;                //!< not owned
  SecurityManager* m_securityManager = nullptr;  //!< not owned
  LoadTargetHooks* m_loadTargetHooks = nullptr;  //!< not owned
  LoadDisplayHooks* m_loadDisplayHooks = nullptr;  //!< not owned
};

// The player grows with the engine: this form holds its reference on the
// host context, the collector and atom table, the interpreter's two value
// stacks, the movie versions that select behaviour, the reserved names, the
// script-abort flag, the run state its stage shares (PlayerRunState), the
// security contexts, the pending-variable set, the text-field bindings and
// the object factories, the native call path and the value conversions. Levels, the stage, the timers and the
// interpreter's frames join it later; the version setters below stand in
// for the call-frame and movie state until then.
class Player : public EngineObject {
 public:
  // The deepest nesting of interpreter runs and native calls (counted
  // together as the interpreter depth) at which script stops.
  static constexpr int32_t kMaxRunNesting = 256;
  static constexpr int32_t kDefaultRecursionLimit = PlayerRunState::kDefaultRecursionLimit;
  static constexpr int32_t kDefaultTimeLimitMs = PlayerRunState::kDefaultTimeLimitMs;
  static constexpr int32_t kMaxTimeLimitMs = PlayerRunState::kMaxTimeLimitMs;
  // The movie version is a byte of the movie header.
  static constexpr int kMaxMovieVersion = 255;
  // Reserved clip-event handler names, one per handler index and more.
  static constexpr int32_t kClipEventNameCount = 26;

  // A player of the process's host context (HostContext::process()).
  [[nodiscard]] static Player* create(int rootMovieVersion);
  // A player that holds a reference on host from now until it is deleted.
  // Null, with nothing kept and no reference held, when the version is not
  // a version byte or the host's shared records, the collector, the atom
  // table or the reserved names cannot be had.
  [[nodiscard]] static Player* create(HostContext& host, int rootMovieVersion);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  HostContext& host() const { return *m_host; }
  // The job registry of the host's shared records; null before they exist.
  JobRegistry* jobRegistry() const;
  Collector& collector() const { return *m_collector; }
  AtomTable& atoms() const { return *m_atoms; }

  // ---- Movie versions ----
  // The root movie's version, the current call frame's (0: no frame) and
  // the active movie's (0: the running version).
  void setRootMovieVersion(int version) { m_rootVersion = version; }
  void setCallFrameVersion(int version) { m_frameVersion = version; }
  void setActiveMovieVersion(int version) { m_activeVersion = version; }
  bool hasCallFrame() const { return m_frameVersion != 0; }
  // The current call frame's movie version, else the root movie's.
  int runningVersion() const { return m_frameVersion != 0 ? m_frameVersion : m_rootVersion; }
  // The current call frame runs code of a movie below version 5.
  bool inLegacyFrame() const { return m_frameVersion != 0 && m_frameVersion < 5; }
  // No call frame runs, or the current one runs code of version 6 or later.
  bool isVersion6Context() const;
  int activeMovieVersion() const { return m_activeVersion != 0 ? m_activeVersion : runningVersion(); }
  // Movies of version 7 and later compare names exactly.
  bool caseSensitiveNames() const { return activeMovieVersion() >= 7; }
  NameComparison activeNameComparison() const {
    return caseSensitiveNames() ? NameComparison::kExact : NameComparison::kIgnoreCase;
  }

  // ---- Atoms ----
  // The atom of a byte text for the active movie's version.
  ScriptValue intern(const char* text);
  ScriptValue internIndex(int32_t index);
  ScriptValue prototypeName() const { return m_roots.prototypeName; }
  ScriptValue lengthName() const { return m_roots.lengthName; }
  ScriptValue resolverName() const { return m_roots.resolverName; }
  ScriptValue accessorName() const { return m_roots.accessorName; }
  ScriptValue textMethodName() const { return m_roots.textMethodName; }
  ScriptValue valueMethodName() const { return m_roots.valueMethodName; }
  // The path names (runtime/ReservedNames.h), the scroll names of bound
  // text fields and the class that clip objects default to.
  ScriptValue rootName() const { return m_roots.rootName; }
  ScriptValue parentName() const { return m_roots.parentName; }
  ScriptValue globalName() const { return m_roots.globalName; }
  ScriptValue scrollName() const { return m_roots.scrollName; }
  ScriptValue maximumScrollName() const { return m_roots.maximumScrollName; }
  ScriptValue clipClassName() const { return m_roots.clipClassName; }
  // The getter and setter behind the reserved accessor name, made with the
  // globals; null until then.
  ScriptObject* accessorGetter() const { return m_roots.accessorGetter; }
  ScriptObject* accessorSetter() const { return m_roots.accessorSetter; }
  void setAccessorFunctions(ScriptObject* getter, ScriptObject* setter);
  // The prototype that new arrays are linked to (the global array class's);
  // null until the globals are built.
  ScriptObject* arrayPrototype() const { return m_roots.arrayPrototype; }
  void setArrayPrototype(ScriptObject* prototype);

  // ---- Flags ----
  bool scriptAborted() const { return m_scriptAborted; }
  // Stops the running scripts (runaway chains, nesting and call depth).
  void setScriptAbort() { m_scriptAborted = true; }
  void clearScriptAbort() { m_scriptAborted = false; }
  bool handlersFlag() const { return m_handlersFlag; }
  void setHandlersFlag() { m_handlersFlag = true; }

  // ---- Run state (abort and started flags, script limits, interpreter
  // depth and deferred frees; see PlayerRunState) ----
  PlayerRunState& runState() { return m_runState; }
  const PlayerRunState& runState() const { return m_runState; }
  bool aborted() const { return m_runState.aborted(); }
  void setAbort() { m_runState.setAbort(); }
  void clearAbort() { m_runState.clearAbort(); }
  bool started() const { return m_runState.started(); }
  int32_t recursionLimit() const { return m_runState.recursionLimit(); }
  void setRecursionLimit(int32_t limit) { m_runState.setRecursionLimit(limit); }
  int32_t timeLimit() const { return m_runState.timeLimit(); }
  void setTimeLimit(int32_t milliseconds) { m_runState.setTimeLimit(milliseconds); }
  int32_t interpreterDepth() const { return m_runState.interpreterDepth(); }
  void enterInterpreter() { m_runState.enterInterpreter(); }
  void leaveInterpreter() { m_runState.leaveInterpreter(); }

  // ---- Sound completions ----
  // The notices of this player's finished sounds, in the order the mixer
  // reaped their channels (MixerChannel::setCompletion). Notices nobody
  // took go with the player.
  SoundCompletionQueue& soundCompletions() { return m_soundCompletions; }
  void queueSoundCompletion(SoundCompletion* completion) { m_soundCompletions.append(completion); }

  // ---- Value stacks ----
  // The interpreter's operand stack and the stack of values in flight while
  // an exception unwinds. Both are root ranges; their values hold no
  // references of their own.
  ValueStack& valueStack() { return m_valueStack; }
  ValueStack& exceptionStack() { return m_exceptionStack; }
  // Pushes onto the operand stack. False when the stack cannot grow: the
  // value is not pushed and the running scripts are stopped.
  [[nodiscard]] bool pushValue(ScriptValue value);
  // Pushes numberValue(number), as pushValue.
  [[nodiscard]] bool pushNumber(double number);
  // The top of the operand stack (its place reset); undefined when empty.
  ScriptValue popValue() { return m_valueStack.pop(); }
  // Discards the top of the operand stack; nothing on an empty stack.
  void dropValue() { (void)m_valueStack.pop(); }

  // ---- Security ----
  SecurityContext* currentSecurityContext() const { return m_currentContext; }
  SecurityContext* currentOverrideContext() const { return m_overrideContext; }
  void setCurrentSecurityContext(SecurityContext* context) { m_currentContext = context; }
  void setCurrentOverrideContext(SecurityContext* context) { m_overrideContext = context; }
  // Access levels: 2 always passes; 0 also lets a clip's root timeline pass.
  // With the access flag set every object passes.
  bool canScriptAccess(const ScriptObject* object, int level) const;
  // The access flag (see AccessFlag); lookups set it for one read through
  // AccessFlagScope, which restores it.
  AccessFlag accessFlag() const { return m_accessFlag; }
  void setAccessFlag(AccessFlag flag) { m_accessFlag = flag; }
  // The current context is the object's or shares its owner; else canScriptAccess.
  bool isSameDomainAsNode(const ScriptObject* object, int level) const;
  // The check a value runs before it takes an object (ScriptValue::setObject):
  // the same-domain check at kValueAccessLevel. Every counted object that a
  // value of this player holds with the object tag is a ScriptObject.
  static constexpr int kValueAccessLevel = 1;
  bool isSameDomainAsNode(const CountedObject* object) const;

  // ---- Text-field bindings ----
  AtomMap* pendingVariables() const { return m_roots.pendingVariables; }
  const EditableTextBindings& textBindings() const { return *m_textBindings; }
  EditableTextBindings& textBindings() { return *m_textBindings; }
  // Binding upkeep of clip variables (PlayerTextBindings.cpp). After a put
  // stored into slot of a clip's face while some text field is bound: a
  // slot without a binding tag gets the atom of its variable path, and the
  // variable is recorded in the pending-variable set for the fields to be
  // refreshed. Returns the slot (null only when it went away).
  PropertySlot* noteClipVariableStored(ScriptObject& object, PropertySlot* slot, ScriptValue name);
  // After a property of a clip's face was deleted (bindingTag: the slot's
  // tag before): the variable leaves the pending set, and the fields bound
  // to it show the empty text.
  void noteClipVariableDeleted(ScriptObject& object, ScriptValue name, ScriptValue bindingTag);
  // Tags a slot of a clip's face that has no binding tag yet with the atom
  // of its variable path, while some text field is bound (a member read of
  // the variable does this). Returns the slot.
  PropertySlot* tagClipVariable(ScriptObject& object, PropertySlot* slot, ScriptValue name);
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
  [[nodiscard]] bool readBoundTextFieldLine(ScriptValue bindingTag, TextFieldLine line, ScriptValue* out);
  // Scrolls the field bound to the tagged variable to line int32(value) - 1
  // after pushing its pending change; false when no field is bound (none
  // is yet).
  [[nodiscard]] bool scrollBoundTextField(ScriptValue bindingTag, ScriptValue value);
  // Every recorded variable change goes to the text fields bound to that
  // variable, and the set of changes is emptied; a call made while one
  // runs does nothing. The end of every outermost interpreter run calls it.
  void flushBoundEditableTexts();
  // The recorded change of one variable (its canonical path) goes to its
  // fields and leaves the set; nothing when none is recorded.
  void flushBoundEditableText(const char* variablePath);

  // ---- Objects (NativeMembers.cpp, ScriptArray.cpp) ----
  [[nodiscard]] ScriptObject* newScriptObject(uint32_t capacity);
  [[nodiscard]] ScriptObject* newArray(uint32_t count);
  [[nodiscard]] ScriptValue* newValueArray(uint32_t count);
  PropertySlot* defineNativeMethod(ScriptObject& object, const char* nameText, NativeHook hook, intptr_t number);
  // The clip-event index of a handler name (a folded-case match of the
  // reserved event names), or -1; only handler indexes (isClipEventIndex)
  // are given (PlayerClipValues.cpp, as the rest of the clip block below).
  int32_t clipEventIndexForName(ScriptValue name);
  // The reserved handler-name atom of a clip-event index (0..25); undefined
  // for any other index.
  ScriptValue clipEventHandlerName(int32_t index);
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
  [[nodiscard]] char* targetPathOf(const MovieInstance& clip, char separator, TargetPathCache cache);
  // The clip is the root clip of the running code's movie: a movie that
  // holds the current security context, or the root movie when no context
  // runs.
  bool isCurrentContextRoot(const MovieInstance& clip) const;
  // A display property of a clip by index into *out; false when it is not
  // available. No display property is available yet.
  [[nodiscard]] bool getDisplayProperty(MovieInstance& clip, int32_t index, ScriptValue* out);
  // The display property converted by toNumber; 0 when not available.
  double displayPropertyNumber(MovieInstance& clip, int32_t index);
  // Sets a display property of a clip by index. The display properties
  // are not there yet: nothing changes.
  void setDisplayProperty(MovieInstance& clip, int32_t index, ScriptValue value);
  // The display-property index of a name (an atom that starts with '_' and
  // is in the property-name table, compared by the active movie's case
  // rule), or -1 (PlayerCalls.cpp).
  int32_t displayPropertyIndexOfName(ScriptValue name) const;

  // ---- Calls (NativeMembers.cpp) ----
  // The object of a value that can be called, or null.
  ScriptObject* toCallable(ScriptValue value) const;
  // Calls function with this and the arguments; *result receives what it
  // returned (undefined when nothing). False when the function cannot be
  // run: it is not callable, the nesting limit was reached, or it is a
  // bytecode function, which needs the interpreter.
  [[nodiscard]] bool callFunction(ScriptValue function, ScriptObject* thisObject, const ScriptValue* arguments,
                                  int32_t argumentCount, ScriptValue* result);
  // Looks method up on object and its prototypes and calls it without arguments.
  [[nodiscard]] bool callMethod(ScriptObject& object, ScriptValue methodName, ScriptValue* result);
  // The interpreter that runs this player's bytecode functions; null until
  // one is attached (InterpreterState attaches itself while it lives).
  InterpreterState* interpreterState() const { return m_interpreterState; }
  void attachInterpreterState(InterpreterState* state) { m_interpreterState = state; }
  // The attached interpreter; without one the player makes its own, which
  // it owns from then on and deletes first when it goes. Null when memory
  // fails (PlayerInterpreter.cpp).
  [[nodiscard]] InterpreterState* ensureInterpreterState();
  // The movie that running script or timeline work belongs to, and the
  // movie whose loaded data holds the running code (none for code built
  // by the engine); both null outside such work (CurrentMovieScope).
  MovieInstance* currentMovie() const { return m_currentMovie; }
  void setCurrentMovie(MovieInstance* movie) { m_currentMovie = movie; }
  MovieInstance* codeMovie() const { return m_codeMovie; }
  void setCodeMovie(MovieInstance* movie) { m_codeMovie = movie; }
  // Outside any action the pair names the root movie: the player enters a
  // scope of its own for it when the stage takes its root movie
  // (PlayerMovieScope.cpp).
  void enterRootMovieScope(MovieInstance& root);
  // A movie goes: the player's pair, and what its root scope saved, stop
  // naming it.
  void forgetMovie(const MovieInstance& movie);
  // The newest active movie-scope guard (they chain through next()).
  CurrentMovieScope* topMovieScope() const { return m_topMovieScope; }
  void setTopMovieScope(CurrentMovieScope* scope) { m_topMovieScope = scope; }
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
                                       int32_t count, PrivacyCheck check);
  [[nodiscard]] bool callWithArgumentsByCString(ScriptObject& object, const char* message,
                                                const ScriptValue* arguments, int32_t count, PrivacyCheck check);
  // Gives a placed sprite's face its class (PlayerClipConstruction.cpp):
  // the default clip class while no class can be registered for an export
  // name. Nothing for other kinds, a clip without a face or definition, or
  // while script is stopped.
  void constructClipByClass(MovieInstance& clip);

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
  MovieInstance* resolveTargetChecked(MovieInstance* clip, const char* path, int level);
  // Splits a variable reference at its last path separator: *name points
  // at the name in text; the result is the clip the part before names from
  // base (null: the root movie), base itself without a path, or null when
  // the path names no clip the code may reach.
  MovieInstance* splitVariablePath(const char* text, MovieInstance* base, const char** name);
  // A frame given as a number from 1 or a label, after an optional path
  // and separator: the clip and its 0-based frame into *frame; null (and
  // -1) when the clip, its access or the frame is missing.
  MovieInstance* resolveFrameSpec(const char* text, MovieInstance* base, int32_t* frame);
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
  bool systemCodePageSwitch();
  // Option bit of the member reads: a miss may call the resolve handler.
  static constexpr uint32_t kMemberReadResolve = 0x1;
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

  // ---- Values the opcodes ask about (PlayerScriptValues.cpp) ----
  // The type-name atom of a value (a button's or text field's clip is an
  // object, a callable object a function); undefined without an interpreter.
  ScriptValue typeNameOf(ScriptValue value);
  // Whether the class's prototype is on the value's prototype chain or
  // among the interfaces of an object on it (256 steps at most: more set
  // the script-abort flag).
  bool instanceOf(ScriptValue value, ScriptValue classValue);
  // The value stepped by delta: a small integer stays one while it fits.
  ScriptValue addToNumber(ScriptValue value, int32_t delta);
  // The running script's time check: past the time limit the host is asked
  // (askStopScript); "stop" sets the script-abort flag, "go on" starts the
  // run's clock again. Nothing while the limit is off or script stopped.
  void checkScriptTimeLimit();
  // The player's own security registry: the run state's unless another is
  // set there. It gives loaded movies their contexts.
  SecurityManager& securityRegistry() { return m_securityRegistry; }
  // Runs a bytecode function (a callable without a native hook) on this
  // with the arguments in a nested interpreter run, to its end; *result
  // receives what it returned (undefined when nothing). False when it is
  // no bytecode function, no interpreter is attached, or script is stopped
  // (PlayerCalls.cpp).
  [[nodiscard]] bool callScriptFunction(ScriptValue function, ScriptObject* thisObject, const ScriptValue* arguments,
                                        int32_t argumentCount, ScriptValue* result);

  // ---- Numbers ----
  // The value of a number (a small integer when integral and in range, else
  // a double cell). When no cell can be had the running scripts are stopped
  // and undefined stands in for the number.
  ScriptValue numberValue(double number);
  // Numbers as they are, anything else through valueToNumber.
  double toNumber(ScriptValue value);
  // A small integer as it is, anything else toInt32 of toNumber.
  int32_t toInteger(ScriptValue value);
  // The modulo conversion of script numbers (NaN and infinities give 0).
  static int32_t toInt32(double number);

  // ---- Objects and names of values ----
  // An object value is copied to *out (true); a clip value gives the script
  // face of the clip it resolves to (false when it resolves to none).
  // Undefined and null give false; numbers, strings and booleans give false
  // until their wrapper classes exist.
  [[nodiscard]] bool toObjectValue(ScriptValue value, ScriptValue* out);
  // The atom of a value as a property name: an atom as it is, an integer
  // its index atom, a double its number text's, a plain string its own;
  // anything else the atom of its text (valueToCString).
  ScriptValue toAtom(ScriptValue value);

  // ---- Value conversions (ValueConversion.cpp) ----
  // A new allocMemory text the caller frees; never null.
  [[nodiscard]] char* valueToCString(ScriptValue value);
  void valueToByteString(ScriptValue value, ByteString& out);
  ScriptStringRef valueToScriptString(ScriptValue value);
  double valueToNumber(ScriptValue value, bool noLegacyZero);
  [[nodiscard]] bool valueToPrimitive(ScriptValue value, ScriptValue* out, PrimitiveHint hint);
  bool valueToBoolean(ScriptValue value);
  // 1 true, 0 false, -1 undefined (NaN took part).
  int lessThan(ScriptValue a, ScriptValue b);
  bool valuesEqual(ScriptValue a, ScriptValue b);
  [[nodiscard]] bool valueToRect(ScriptValue value, IntRect& out);
  [[nodiscard]] bool valueToPoint(ScriptValue value, IntPoint& out);
  [[nodiscard]] bool valueToMatrix(ScriptValue value, Matrix2D& out);

 private:
  friend struct NativeCallScope;
  explicit Player(HostContext& host) : m_host(&host) {}
  [[nodiscard]] bool initialise(int rootMovieVersion);
  bool readMemberAt(ScriptObject* object, ScriptValue name, int version, ScriptValue* out, uint32_t options,
                    ScriptObject** holder);
  [[nodiscard]] bool internReservedNames();
  // Fills the display-property index from the property-name table.
  [[nodiscard]] bool buildPropertyIndex();
  static int readRunningVersion(const void* player);
  char* objectToCString(ScriptObject& object);
  // Interns the reserved clip-event names once; false when the atom table has no room.
  [[nodiscard]] bool internClipEventNames();
  ScriptString* candidateString(ScriptValue value);

  // Collected words the player keeps; scanned as a root range.
  struct Roots {
    ScriptValue prototypeName;
    ScriptValue lengthName;
    ScriptValue resolverName;
    ScriptValue accessorName;
    ScriptValue textMethodName;
    ScriptValue valueMethodName;
    ScriptValue rootName;
    ScriptValue parentName;
    ScriptValue globalName;
    ScriptValue scrollName;
    ScriptValue maximumScrollName;
    ScriptValue clipClassName;
    ScriptObject* accessorGetter = nullptr;
    ScriptObject* accessorSetter = nullptr;
    ScriptObject* arrayPrototype = nullptr;
    AtomMap* pendingVariables = nullptr;
    // Display-property name to its index + 1.
    AtomMap* propertyIndex = nullptr;
    // The reserved clip-event handler names, interned on first use.
    ScriptValue clipEventNames[kClipEventNameCount];
  };

  HostContext* m_host;        //!< not owned; one reference held while m_holdsHost
  bool m_holdsHost = false;
  Collector* m_collector = nullptr;
  AtomTable* m_atoms = nullptr;
  ValueStack m_valueStack;
  ValueStack m_exceptionStack;
  EditableTextBindings* m_textBindings = nullptr;
  Roots m_roots;
  GcRoot m_rootRange;
  SecurityContext* m_currentContext = nullptr;
  SecurityContext* m_overrideContext = nullptr;
  int m_rootVersion = 0;
  int m_frameVersion = 0;
  int m_activeVersion = 0;
  PlayerRunState m_runState;
  bool m_scriptAborted = false;
  bool m_handlersFlag = false;
  InterpreterState* m_interpreterState = nullptr;  //!< not owned
  InterpreterState* m_ownedInterpreter = nullptr;  //!< owned; made by ensureInterpreterState
  MovieInstance* m_currentMovie = nullptr;  //!< not owned
  MovieInstance* m_codeMovie = nullptr;     //!< not owned
  bool m_flushingBoundTexts = false;             //!< flushBoundEditableTexts is running
  CurrentMovieScope* m_topMovieScope = nullptr;  //!< newest active guard, not owned
  CurrentMovieScope m_rootMovieScope;            //!< entered for the root movie
  bool m_privacyPanelShown = false;
  AccessFlag m_accessFlag = AccessFlag::kCleared;
  void releaseOwnedInterpreter();
  // Its contexts must outlive the collector's last pass over the objects
  // that name them, so it goes with the members, after the destructor.
  SecurityManager m_securityRegistry;
  SoundCompletionQueue m_soundCompletions;
};

// Sets the player's access flag for one lookup and restores the flag it
// found when the lookup ends.
class AccessFlagScope {
 public:
  AccessFlagScope(Player& player, AccessFlag flag) : m_player(player), m_saved(player.accessFlag()) {
    player.setAccessFlag(flag);
  }
  ~AccessFlagScope() { m_player.setAccessFlag(m_saved); }
  AccessFlagScope(const AccessFlagScope&) = delete;
  AccessFlagScope& operator=(const AccessFlagScope&) = delete;

 private:
  Player& m_player;
  AccessFlag m_saved;
};
