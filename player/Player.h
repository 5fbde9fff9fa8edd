// Player: the engine's top object; so far the state that the script object model reads.
#pragma once

#include <cstddef>
#include <cstdint>

#include "movie/host/MovieOwner.h"
#include "movie/script/ClipClassRegistry.h"
#include "movie/host/PlayerRunState.h"
#include "net/SecurityManager.h"
#include "runtime/context/CurrentMovieScope.h"
#include "runtime/memory/GcObject.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/memory/Memory.h"
#include "runtime/values/ScriptValue.h"
#include "sound/SoundCompletion.h"

class AtomMap;
class CountedObject;
class DisplayNode;
class EditableTextBindings;
class HostContext;
class InterpreterState;
class JobRegistry;
class MovieInstance;
class PointerVector;
struct ColourTransformRecord;
class SecurityManager;
struct Matrix2D;
class PropertySlot;
class ScriptObject;
class SecurityContext;
struct IntPoint;
struct IntRect;

// The player on top of the engine. Its script context (ScriptContext, by
// way of MovieOwner) holds the collector, atoms, versions, stacks and
// conversions; the player adds its reference on the host context, the run
// state its stage shares (PlayerRunState), its security registry, the
// text-field bindings and pending-variable set, the clip-event and
// display-property names, the root movie's scope and the sound completions,
// and answers the runtime's questions about clips, stages and security.
class Player : public MovieOwner {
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
  ~Player() override;
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;
  // The player a script context belongs to: every script context is the
  // base of a player (ScriptContext's constructor is protected).
  static Player* of(ScriptContext* context) { return static_cast<Player*>(context); }
  static const Player* of(const ScriptContext* context) { return static_cast<const Player*>(context); }
  static Player& of(ScriptContext& context) { return static_cast<Player&>(context); }

  HostContext& host() const override { return *m_host; }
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
  // A display property of a clip by index into *out; false when it is not
  // available. No display property is available yet.
  [[nodiscard]] bool getDisplayProperty(MovieInstance& clip, int32_t index, ScriptValue* out) override;
  // The display property converted by toNumber; 0 when not available.
  double displayPropertyNumber(MovieInstance& clip, int32_t index);
  // Sets a display property of a clip by index. The display properties
  // are not there yet: nothing changes.
  void setDisplayProperty(MovieInstance& clip, int32_t index, ScriptValue value) override;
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
  // The import target loading from the URL, or null.
  MovieInstance* findImportTargetByUrl(const char* url) const;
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

 private:
  friend struct NativeCallScope;
  explicit Player(HostContext& host) : MovieOwner(m_runState), m_host(&host) {}
  [[nodiscard]] bool initialise(int rootMovieVersion);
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
  bool m_holdsHost = false;
  EditableTextBindings* m_textBindings = nullptr;
  Roots m_roots;
  GcRoot m_rootRange;
  PlayerRunState m_runState;
  bool m_flushingBoundTexts = false;             //!< flushBoundEditableTexts is running
  CurrentMovieScope m_rootMovieScope;            //!< entered for the root movie
  bool m_privacyPanelShown = false;
  PointerVector* m_importTargets = nullptr;  //!< owned list of owned import targets
  int32_t m_importCounter = 0;
  // Its contexts must outlive the collector's last pass over the objects
  // that name them, so it goes with the members, after the destructor.
  SecurityManager m_securityRegistry;
  SoundCompletionQueue m_soundCompletions;
  ClipClassRegistry m_clipClasses;
};

// The player whose collector owns a collected address; null outside
// collected memory.
inline Player* ownerPlayer(const void* collectedAddress) { return Player::of(ownerContext(collectedAddress)); }
