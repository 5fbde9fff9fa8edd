// ScriptContext: what the script runtime keeps per player: the collector and
// atom table, the movie versions, the reserved names, the value stacks, the
// script-abort flag, the security fields, the object factories and the value
// conversions. The player derives from it and answers its ClipHost questions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/context/ClipHost.h"
#include "runtime/context/ClipOpcodeHost.h"
#include "runtime/context/ClipPathHost.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/context/MemberStoreObserver.h"
#include "runtime/context/RootLock.h"
#include "runtime/memory/Memory.h"
#include "runtime/context/ScriptHost.h"
#include "runtime/context/ScriptRunState.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/context/StageHost.h"
#include "runtime/context/TimelineOpcodeHost.h"
#include "runtime/context/UrlRequestHost.h"
#include "runtime/values/ScriptValue.h"
#include "runtime/values/ValueStack.h"

class AtomMap;
class AtomTable;
class ByteString;
class Collector;
class CountedObject;
class CurrentMovieScope;
class InterpreterState;
class MovieInstance;
class PropertySlot;
class RandomGenerator;
class ScriptObject;
class ScriptString;
class SecurityContext;
struct NativeCall;

using NativeHook = void (*)(NativeCall& call);

// Which conversion an object asked for a primitive tries first.
enum class PrimitiveHint : uint8_t { kByKind = 0, kNumber = 1, kText = 2 };
// The context's access flag: set, the read under way passes the access test
// without asking it (canScriptAccess answers yes); cleared, the test applies.
enum class AccessFlag : uint8_t { kCleared, kSet };

class ScriptContext : public EngineObject,
                      public ClipHost,
                      public ClipPathHost,
                      public StageHost,
                      public ScriptHost,
                      public TimelineOpcodeHost,
                      public ClipOpcodeHost,
                      public UrlRequestHost {
 public:
  // The deepest nesting of interpreter runs and native calls (counted
  // together as the interpreter depth) at which script stops.
  static constexpr int32_t kMaxRunNesting = 256;
  static constexpr int32_t kDefaultRecursionLimit = ScriptRunState::kDefaultRecursionLimit;
  static constexpr int32_t kDefaultTimeLimitMs = ScriptRunState::kDefaultTimeLimitMs;
  static constexpr int32_t kMaxTimeLimitMs = ScriptRunState::kMaxTimeLimitMs;
  // The movie version is a byte of the movie header.
  static constexpr int kMaxMovieVersion = 255;
  // The check a value runs before it takes an object (ScriptValue::setObject):
  // the same-domain check at kValueAccessLevel. Every counted object that a
  // value of this context holds with the object tag is a ScriptObject.
  static constexpr int kValueAccessLevel = 1;
  // Option bit of the member reads: a miss may call the resolve handler.
  static constexpr uint32_t kMemberReadResolve = 0x1;

  ScriptContext(const ScriptContext&) = delete;
  ScriptContext& operator=(const ScriptContext&) = delete;

  Collector& collector() const { return *m_collector; }
  AtomTable& atoms() const { return *m_atoms; }

  // ---- Movie versions ----
  // The root movie's version, the current call frame's (0: no frame) and
  // the active movie's (0: the running version).
  void setRootMovieVersion(int version) { m_rootVersion = version; }
  void setCallFrameVersion(int version) { m_frameVersion = version; }
  void setActiveMovieVersion(int version) { m_activeVersion = version; }
  bool hasCallFrame() const { return m_frameVersion != 0; }
  int rootMovieVersion() const { return m_rootVersion; }
  // The current call frame's movie version, else the root movie's.
  int runningVersion() const { return m_frameVersion != 0 ? m_frameVersion : m_rootVersion; }
  // The current call frame runs code of a movie below version 5.
  bool inLegacyFrame() const { return m_frameVersion != 0 && m_frameVersion < 5; }
  // No call frame runs, or the current one runs code of version 6 or later.
  bool isVersion6Context() const { return !hasCallFrame() || m_frameVersion >= 6; }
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
  ScriptValue prototypeName() const { return m_names.prototypeName; }
  ScriptValue lengthName() const { return m_names.lengthName; }
  ScriptValue resolverName() const { return m_names.resolverName; }
  ScriptValue accessorName() const { return m_names.accessorName; }
  ScriptValue textMethodName() const { return m_names.textMethodName; }
  ScriptValue valueMethodName() const { return m_names.valueMethodName; }
  // The path names (runtime/text/ReservedNames.h), the scroll names of bound
  // text fields and the class that clip objects default to.
  ScriptValue rootName() const { return m_names.rootName; }
  ScriptValue parentName() const { return m_names.parentName; }
  ScriptValue globalName() const { return m_names.globalName; }
  ScriptValue scrollName() const { return m_names.scrollName; }
  ScriptValue maximumScrollName() const { return m_names.maximumScrollName; }
  ScriptValue clipClassName() const { return m_names.clipClassName; }
  // The getter and setter behind the reserved accessor name, made with the
  // globals; null until then.
  ScriptObject* accessorGetter() const { return m_names.accessorGetter; }
  ScriptObject* accessorSetter() const { return m_names.accessorSetter; }
  void setAccessorFunctions(ScriptObject* getter, ScriptObject* setter);
  // The prototype that new arrays are linked to (the global array class's);
  // null until the globals are built.
  ScriptObject* arrayPrototype() const { return m_names.arrayPrototype; }
  void setArrayPrototype(ScriptObject* prototype) { m_names.arrayPrototype = prototype; }

  // ---- Flags ----
  bool scriptAborted() const { return m_scriptAborted; }
  // Stops the running scripts (runaway chains, nesting and call depth).
  void setScriptAbort() { m_scriptAborted = true; }
  void clearScriptAbort() { m_scriptAborted = false; }
  bool handlersFlag() const { return m_handlersFlag; }
  void setHandlersFlag() { m_handlersFlag = true; }

  // ---- Runs and limits (see ScriptRunState) ----
  ScriptRunState& scriptRunState() { return m_scriptRunState; }
  int32_t recursionLimit() const { return m_scriptRunState.recursionLimit(); }
  void setRecursionLimit(int32_t limit) { m_scriptRunState.setRecursionLimit(limit); }
  int32_t timeLimit() const { return m_scriptRunState.timeLimit(); }
  void setTimeLimit(int32_t milliseconds) { m_scriptRunState.setTimeLimit(milliseconds); }
  int32_t interpreterDepth() const { return m_scriptRunState.interpreterDepth(); }
  void enterInterpreter() { m_scriptRunState.enterInterpreter(); }
  void leaveInterpreter() { m_scriptRunState.leaveInterpreter(); }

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

  // ---- Security fields (SecurityScope guards them) ----
  SecurityContext* currentSecurityContext() const { return m_currentContext; }
  SecurityContext* currentOverrideContext() const { return m_overrideContext; }
  void setCurrentSecurityContext(SecurityContext* context) {
    m_currentContext = context;
    m_contextStores += 1;
  }
  void setCurrentOverrideContext(SecurityContext* context) {
    m_overrideContext = context;
    m_contextStores += 1;
  }
  // Counts the stores into the two security fields and the movie pair
  // (whatever they store): while it stays as it was, so do all four.
  uint64_t contextStores() const { return m_contextStores; }
  // The access flag (see AccessFlag); lookups set it for one read through
  // AccessFlagScope, which restores it.
  AccessFlag accessFlag() const { return m_accessFlag; }
  void setAccessFlag(AccessFlag flag) { m_accessFlag = flag; }
  // The ignore-root-lock switch (see RootLock); RootLockScope sets it for
  // one resolution and restores it.
  RootLock rootLock() const { return m_rootLock; }
  void setRootLock(RootLock lock) { m_rootLock = lock; }

  // ---- The running movie (CurrentMovieScope guards these) ----
  // The movie that running script or timeline work belongs to, and the
  // movie whose loaded data holds the running code (none for code built
  // by the engine); both null outside such work. Opaque to the runtime.
  MovieInstance* currentMovie() const { return m_currentMovie; }
  void setCurrentMovie(MovieInstance* movie) {
    m_currentMovie = movie;
    m_contextStores += 1;
  }
  MovieInstance* codeMovie() const { return m_codeMovie; }
  void setCodeMovie(MovieInstance* movie) {
    m_codeMovie = movie;
    m_contextStores += 1;
  }
  // The newest active movie-scope guard (they chain through next()).
  CurrentMovieScope* topMovieScope() const { return m_topMovieScope; }
  void setTopMovieScope(CurrentMovieScope* scope) { m_topMovieScope = scope; }

  // ---- Observers ----
  // The service told about stores into the objects it tracks; null: none.
  MemberStoreObserver* memberStoreObserver() const { return m_memberStoreObserver; }
  void setMemberStoreObserver(MemberStoreObserver* observer) { m_memberStoreObserver = observer; }

  // ---- The interpreter ----
  // The interpreter that runs this context's bytecode functions; null until
  // one is attached (InterpreterState attaches itself while it lives).
  InterpreterState* interpreterState() const { return m_interpreterState; }
  void attachInterpreterState(InterpreterState* state) { m_interpreterState = state; }
  // The attached interpreter; without one the context makes its own, which
  // it owns from then on and deletes first when it goes. Null when memory
  // fails.
  [[nodiscard]] InterpreterState* ensureInterpreterState();

  // ---- Values the opcodes ask about ----
  // The type-name atom of a value (a button's or text field's clip is an
  // object, a callable object a function); undefined without an interpreter.
  ScriptValue typeNameOf(ScriptValue value);
  // Whether the class's prototype is on the value's prototype chain or
  // among the interfaces of an object on it (256 steps at most: more set
  // the script-abort flag).
  bool instanceOf(ScriptValue value, ScriptValue classValue);
  // The value stepped by delta: a small integer stays one while it fits.
  ScriptValue addToNumber(ScriptValue value, int32_t delta);
  // The random generator of the script opcodes: the process's one, which
  // the host context keeps for every player.
  virtual RandomGenerator& randomSource() = 0;
  // The running script's time check: past the time limit the host is asked
  // (askStopScript); "stop" sets the script-abort flag, "go on" starts the
  // run's clock again. Nothing while the limit is off or script stopped.
  void checkScriptTimeLimit();
  // Runs a bytecode function (a callable without a native hook) on this
  // with the arguments in a nested interpreter run, to its end; *result
  // receives what it returned (undefined when nothing). False when it is
  // no bytecode function, no interpreter is attached, or script is stopped.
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
  // Undefined and null give false; numbers, strings and booleans give their
  // wrapper objects.
  [[nodiscard]] bool toObjectValue(ScriptValue value, ScriptValue* out);
  // The atom of a value as a property name: an atom as it is, an integer
  // its index atom, a double its number text's, a plain string its own;
  // null, true and false the atoms of their names at every version;
  // undefined the empty atom, or its name where names are case-sensitive;
  // anything else the atom of its text.
  ScriptValue toAtom(ScriptValue value);

  // ---- Value conversions (ValueConversion.cpp) ----
  // A new allocMemory text the caller frees; never null.
  [[nodiscard]] char* valueToCString(ScriptValue value);
  void valueToByteString(ScriptValue value, ByteString& out);
  // Whether a value's text may be the empty text: an empty string, undefined
  // (below version 7), an object or a clip reference. The conversions above
  // give the empty text when memory fails, so an empty text of any other
  // value tells of the failure.
  static bool textMayBeEmpty(ScriptValue value);
  ScriptStringRef valueToScriptString(ScriptValue value);
  double valueToNumber(ScriptValue value, bool noLegacyZero);
  [[nodiscard]] bool valueToPrimitive(ScriptValue value, ScriptValue* out, PrimitiveHint hint);
  bool valueToBoolean(ScriptValue value);
  // 1 true, 0 false, -1 undefined (NaN took part).
  int lessThan(ScriptValue a, ScriptValue b);
  bool valuesEqual(ScriptValue a, ScriptValue b);

  // ---- Objects (NativeMembers.cpp, ScriptArray.cpp) ----
  [[nodiscard]] ScriptObject* newScriptObject(uint32_t capacity);
  [[nodiscard]] ScriptObject* newArray(uint32_t count);
  [[nodiscard]] ScriptValue* newValueArray(uint32_t count);
  PropertySlot* defineNativeMethod(ScriptObject& object, const char* nameText, NativeHook hook, intptr_t number);

  // ---- Calls (NativeMembers.cpp) ----
  // The object of a value that can be called, or null.
  ScriptObject* toCallable(ScriptValue value) const;
  // Calls function with this and the arguments; *result receives what it
  // returned (undefined when nothing). False when the function cannot be
  // run: it is not callable, the nesting limit was reached, or it is a
  // bytecode function, which needs the interpreter.
  [[nodiscard]] bool callFunction(ScriptValue function, ScriptObject* thisObject, const ScriptValue* arguments,
                                  int32_t argumentCount, ScriptValue* result);
  // Calls the method of object by name without arguments, as a call by
  // name does: the method is read as a member (getters, the resolve
  // handler, clip members and hidden attributes apply) and a bytecode
  // method runs in a nested run. *result receives what it returned;
  // undefined when no method was found. False when script is stopped.
  [[nodiscard]] bool callMethod(ScriptObject& object, ScriptValue methodName, ScriptValue* result);

 protected:
  // The run state is the deriving player's, which outlives this base.
  explicit ScriptContext(ScriptRunState& runState) : m_scriptRunState(runState) {}
  virtual ~ScriptContext();
  // Makes the collector, the atom table and the reserved names for a root
  // movie of the version; false when any cannot be had. The collector is
  // made first (initialiseCollector), so that the deriving player can count
  // its host's shared records between the two steps.
  [[nodiscard]] bool initialiseCollector(int rootMovieVersion);
  [[nodiscard]] bool initialiseAtoms();
  // Takes apart what the initialising steps made: the interpreter, the
  // stacks, the names, a last collection, the atom table and the collector.
  void releaseScriptState();
  void releaseOwnedInterpreter();

 private:
  friend struct NativeCallScope;
  [[nodiscard]] bool internReservedNames();
  static int readRunningVersion(const void* context);
  char* objectToCString(ScriptObject& object);
  ScriptString* candidateString(ScriptValue value);

  // Collected words the context keeps; scanned as a root range.
  struct Names {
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
  };

  ScriptRunState& m_scriptRunState;
  Collector* m_collector = nullptr;
  AtomTable* m_atoms = nullptr;
  ValueStack m_valueStack;
  ValueStack m_exceptionStack;
  Names m_names;
  GcRoot m_namesRange;
  SecurityContext* m_currentContext = nullptr;
  SecurityContext* m_overrideContext = nullptr;
  AccessFlag m_accessFlag = AccessFlag::kCleared;
  RootLock m_rootLock = RootLock::kHonoured;
  int m_rootVersion = 0;
  int m_frameVersion = 0;
  int m_activeVersion = 0;
  bool m_scriptAborted = false;
  bool m_handlersFlag = false;
  MovieInstance* m_currentMovie = nullptr;       //!< opaque, not owned
  MovieInstance* m_codeMovie = nullptr;          //!< opaque, not owned
  uint64_t m_contextStores = 0;                  //!< see contextStores
  CurrentMovieScope* m_topMovieScope = nullptr;  //!< newest active guard, not owned
  MemberStoreObserver* m_memberStoreObserver = nullptr;  //!< not owned
  InterpreterState* m_interpreterState = nullptr;  //!< not owned
  InterpreterState* m_ownedInterpreter = nullptr;  //!< owned; made by ensureInterpreterState
};

// Sets the context's access flag for one lookup and restores the flag it
// found when the lookup ends.
class AccessFlagScope {
 public:
  AccessFlagScope(ScriptContext& context, AccessFlag flag) : m_context(context), m_saved(context.accessFlag()) {
    context.setAccessFlag(flag);
  }
  ~AccessFlagScope() { m_context.setAccessFlag(m_saved); }
  AccessFlagScope(const AccessFlagScope&) = delete;
  AccessFlagScope& operator=(const AccessFlagScope&) = delete;

 private:
  ScriptContext& m_context;
  AccessFlag m_saved;
};

// Sets the context's ignore-root-lock switch for one resolution and
// restores what it found when the resolution ends.
class RootLockScope {
 public:
  RootLockScope(ScriptContext& context, RootLock lock) : m_context(context), m_saved(context.rootLock()) {
    context.setRootLock(lock);
  }
  ~RootLockScope() { m_context.setRootLock(m_saved); }
  RootLockScope(const RootLockScope&) = delete;
  RootLockScope& operator=(const RootLockScope&) = delete;

 private:
  ScriptContext& m_context;
  RootLock m_saved;
};
