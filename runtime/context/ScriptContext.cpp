// ScriptContext: creation and teardown of the runtime's per-player state,
// reserved names, numbers, the value stacks, the object and name
// conversions of values, and the interpreter the context makes for itself.
#include "runtime/context/ScriptContext.h"

#include <iterator>

#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/text/AtomTable.h"
#include "runtime/memory/Collector.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/values/Numeric.h"
#include "runtime/text/ReservedNames.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/ScriptString.h"
#include "runtime/text/TextEncoding.h"

// ---------------------------------------------------------------------------
// Creation and teardown
// ---------------------------------------------------------------------------

bool ScriptContext::initialiseCollector(int rootMovieVersion) {
  m_rootVersion = rootMovieVersion;
  m_collector = Collector::create(this);
  return m_collector != nullptr;
}

bool ScriptContext::initialiseAtoms() {
  m_namesRange.setRange(&m_names, sizeof m_names);
  m_atoms = AtomTable::create(*m_collector, &ScriptContext::readRunningVersion, this);
  if (m_atoms == nullptr) return false;
  return internReservedNames();
}

bool ScriptContext::internReservedNames() {
  // Reserved names are interned in the modern form: they are ASCII, so
  // both forms compare alike. The atom table gives the empty-string atom
  // when it has no room, and a reserved name must never be that.
  ScriptValue* const names[] = {&m_names.prototypeName,     &m_names.lengthName,     &m_names.resolverName,
                                &m_names.accessorName,      &m_names.textMethodName, &m_names.valueMethodName,
                                &m_names.rootName,          &m_names.parentName,     &m_names.globalName,
                                &m_names.scrollName,        &m_names.maximumScrollName, &m_names.clipClassName};
  const char* const texts[] = {ReservedNames::kPrototypeLinkName, ReservedNames::kLengthName,
                               ReservedNames::kResolverName,      ReservedNames::kAccessorName,
                               ReservedNames::kTextMethodName,    ReservedNames::kValueMethodName,
                               ReservedNames::kRootName,          ReservedNames::kParentName,
                               ReservedNames::kGlobalName,        ReservedNames::kScrollName,
                               ReservedNames::kMaximumScrollName, ReservedNames::kClipClassName};
  static_assert(std::size(names) == std::size(texts));
  for (size_t i = 0; i < std::size(names); ++i) {
    *names[i] = m_atoms->internBytes(texts[i], kFirstUtf8MovieVersion);
    if (*names[i] == m_atoms->emptyAtom()) return false;
  }
  return true;
}

void ScriptContext::releaseOwnedInterpreter() {
  delete m_ownedInterpreter;
  m_ownedInterpreter = nullptr;
}

void ScriptContext::releaseScriptState() {
  releaseOwnedInterpreter();
  m_currentMovie = nullptr;
  m_codeMovie = nullptr;
  m_currentContext = nullptr;
  m_overrideContext = nullptr;
  m_contextStores += 1;
  // Both stacks are emptied, so no value in flight keeps an object alive
  // into the last collection; their arrays go with the members.
  while (m_valueStack.top() > 0) (void)m_valueStack.pop();
  while (m_exceptionStack.top() > 0) (void)m_exceptionStack.pop();
  // Every object is finalised while the atom table still stands; the atom
  // table goes before the collector, which it registered its roots and
  // weak sweeper with. No last collection runs first: nothing outlives the
  // collector, so it would only finalise the same objects in two groups.
  m_names = Names{};
  m_namesRange.unregister();
  if (m_collector != nullptr) m_collector->finaliseEverything();
  delete m_atoms;
  m_atoms = nullptr;
  delete m_collector;
  m_collector = nullptr;
}

ScriptContext::~ScriptContext() { releaseScriptState(); }

int ScriptContext::readRunningVersion(const void* context) {
  return static_cast<const ScriptContext*>(context)->runningVersion();
}

ScriptValue ScriptContext::intern(const char* text) { return m_atoms->internBytes(text, activeMovieVersion()); }

ScriptValue ScriptContext::internIndex(int32_t index) { return m_atoms->internIndex(index); }

void ScriptContext::setAccessorFunctions(ScriptObject* getter, ScriptObject* setter) {
  m_names.accessorGetter = getter;
  m_names.accessorSetter = setter;
}

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

ScriptValue ScriptContext::numberValue(double number) {
  const ScriptValue value = ::numberValue(*m_collector, number);
  // Undefined is never the value of a number: it says that no double cell
  // could be had. Scripts cannot go on with a number they did not get.
  if (value.isUndefined()) setScriptAbort();
  return value;
}

double ScriptContext::toNumber(ScriptValue value) {
  if (value.isNumber()) return value.numberValue();
  return valueToNumber(value, false);
}

int32_t ScriptContext::toInteger(ScriptValue value) {
  const ScriptValue plain = value.unwrapped();
  if (plain.tag() == ValueTag::kInteger) return plain.smallIntegerValue();
  return toInt32(toNumber(plain));
}

int32_t ScriptContext::toInt32(double number) { return ::toInt32(number); }

ScriptValue ScriptContext::addToNumber(ScriptValue value, int32_t delta) {
  value = value.unwrapped();
  // A small integer stays one unless the step leaves its range; it then
  // becomes a double.
  if (value.tag() == ValueTag::kInteger) {
    const int32_t stepped = value.smallIntegerValue() + delta;
    if (ScriptValue::fitsSmallInteger(stepped)) return ScriptValue::smallInteger(stepped);
    return numberValue(stepped);
  }
  return numberValue(toNumber(value) + delta);
}

// ---------------------------------------------------------------------------
// Value stacks
// ---------------------------------------------------------------------------

bool ScriptContext::pushValue(ScriptValue value) {
  if (m_valueStack.push(value)) return true;
  // An operand that cannot be pushed leaves the stack short of what the
  // running code expects: it must not run on.
  setScriptAbort();
  return false;
}

bool ScriptContext::pushNumber(double number) { return pushValue(numberValue(number)); }

// ---------------------------------------------------------------------------
// Objects and names of values
// ---------------------------------------------------------------------------

bool ScriptContext::toObjectValue(ScriptValue value, ScriptValue* out) {
  if (value.isObject()) {
    *out = value;
    return true;
  }
  // A clip value gives the script face of the clip it resolves to, with
  // the object tag (which values made by setObject never carry for a face).
  if (value.clipReferenceRecord() != nullptr) {
    ScriptObject* face = resolveClipValue(value, ReferenceAccess::kCheck);
    if (face == nullptr) return false;
    *out = ScriptValue::fromPointer(face, ValueTag::kObject);
    return true;
  }
  // Numbers, strings and booleans are wrapped in their class objects by
  // the interpreter; undefined and null (and a context without one) have none.
  if (m_interpreterState == nullptr) return false;
  ScriptObject* wrapper = wrapPrimitive(*m_interpreterState, value);
  if (wrapper == nullptr) return false;
  *out = ScriptValue::fromPointer(wrapper, ValueTag::kObject);
  return true;
}

// The same rule as the opcodes' names: the constants name themselves at
// every version (true is "true" also where its text is "1").
ScriptValue ScriptContext::toAtom(ScriptValue value) { return valueToAtom(*this, value, activeMovieVersion()); }

// ---------------------------------------------------------------------------
// The interpreter
// ---------------------------------------------------------------------------

InterpreterState* ScriptContext::ensureInterpreterState() {
  if (m_interpreterState != nullptr) return m_interpreterState;
  // An own interpreter that a test's state displaced serves again; a stage
  // may still name it.
  if (m_ownedInterpreter != nullptr) {
    m_interpreterState = m_ownedInterpreter;
    return m_ownedInterpreter;
  }
  // The state attaches itself to the context as it is made.
  m_ownedInterpreter = InterpreterState::create(*this);
  return m_ownedInterpreter;
}
ScriptValue ScriptContext::typeNameOf(ScriptValue value) {
  if (m_interpreterState == nullptr) return ScriptValue::undefined();
  const InterpreterState::Names& names = m_interpreterState->names();
  switch (value.typeCode()) {
    case ValueType::kInteger:
    case ValueType::kDouble: return names.typeNumber;
    case ValueType::kBoolean: return names.typeBoolean;
    case ValueType::kString:
    case ValueType::kAtom: return names.typeString;
    // Buttons and text fields are objects to scripts.
    case ValueType::kClipReference: return isClipOfObjectKind(value) ? names.typeObject : names.typeClip;
    case ValueType::kNull: return names.typeNull;
    case ValueType::kUndefined: return names.typeUndefined;
    case ValueType::kObject: return objectOfValue(value)->isCallable() ? names.typeFunction : names.typeObject;
  }
  return names.typeObject;
}

bool ScriptContext::instanceOf(ScriptValue value, ScriptValue classValue) {
  if (m_interpreterState == nullptr) return false;
  InterpreterState& state = *m_interpreterState;
  ScriptObject* object = objectOfValue(value);
  ScriptObject* classObject = objectOfValue(classValue);
  ScriptValue prototypeValue;
  if (object == nullptr || classObject == nullptr ||
      !readMember(state, classObject, state.names().prototypeName, runningVersion(), ResolveHandler::kSkipped,
                  &prototypeValue, nullptr)) {
    return false;
  }
  ScriptObject* prototype = objectOfValue(prototypeValue);
  if (prototype == nullptr) return false;
  int32_t steps = 0;
  for (ScriptObject* link = object->prototypeOf(); link != nullptr; link = link->prototypeOf()) {
    if (++steps > kMaxPrototypeLinks) {
      setScriptAbort();
      return false;
    }
    if (link == prototype) return true;
    for (int32_t index = 0; index < link->interfaceCount(); ++index) {
      // Each interface, then the first interface of each one in turn.
      for (ScriptObject* face = link->interfaceAt(index); face != nullptr; face = face->interfaceAt(0)) {
        if (face == prototype) return true;
        if (++steps > kMaxPrototypeLinks) {
          setScriptAbort();
          return false;
        }
      }
    }
  }
  return false;
}

void ScriptContext::checkScriptTimeLimit() {
  if (m_interpreterState == nullptr) return;
  InterpreterState& state = *m_interpreterState;
  if (state.noTimeLimit || scriptAborted()) return;
  const int32_t elapsed = state.maskedTickCount() - state.runStart;
  const int32_t limit = state.hostScriptTimeout != 0 ? state.hostScriptTimeout : timeLimit();
  if (elapsed <= limit) return;
  // The host says whether the long run may go on; the run's clock starts
  // again when it may.
  state.hostQuestion = true;
  const int answer = state.host().askStopScript();
  state.hostQuestion = false;
  if (answer != 0) {
    setScriptAbort();
  } else {
    state.runStart = state.maskedTickCount();
  }
}

bool ScriptContext::callScriptFunction(ScriptValue function, ScriptObject* thisObject, const ScriptValue* arguments,
                                int32_t argumentCount, ScriptValue* result) {
  result->setUndefined();
  ScriptObject* callee = toCallable(function);
  if (callee == nullptr || callee->asScriptFunction() == nullptr || m_interpreterState == nullptr) return false;
  if (scriptAborted()) return false;
  // The function and this stay reachable while the run may collect: the
  // caller often holds them in nothing but locals.
  ScriptValue held[2];
  held[0] = function;
  held[1].setObject(thisObject);
  GcRoot root;
  root.setRange(held, sizeof held);
  const bool ran =
      ActionInterpreter::callForValue(*m_interpreterState, function, thisObject, arguments, argumentCount, result);
  root.unregister();
  return ran;
}
