// Player: creation and teardown, reserved names, versions, access checks,
// the value stacks, numbers, the object and name conversions of values, and
// the run state that the player shares with its stage.
#include "movie/Player.h"

#include <cassert>
#include <iterator>

#include "movie/ClipReference.h"
#include "movie/HostContext.h"
#include "movie/JobRegistry.h"
#include "movie/MovieInstance.h"
#include "movie/StageView.h"
#include "net/SecurityContext.h"
#include "runtime/ActionInterpreterRun.h"
#include "runtime/AtomMap.h"
#include "runtime/AtomTable.h"
#include "runtime/Collector.h"
#include "runtime/Numeric.h"
#include "runtime/ReservedNames.h"
#include "runtime/ScriptObject.h"
#include "runtime/ScriptString.h"
#include "runtime/TextEncoding.h"
#include "text/EditableTextBindings.h"

namespace {

// The pending-variable set starts small: it holds the variables changed
// since the last flush.
constexpr uint32_t kPendingVariablesCapacity = 16;
// The display-property index starts at 16 entries and grows to hold every
// property name.
constexpr uint32_t kPropertyIndexCapacity = 16;

}  // namespace

// ---------------------------------------------------------------------------
// Creation and teardown
// ---------------------------------------------------------------------------

Player* Player::create(int rootMovieVersion) { return create(HostContext::process(), rootMovieVersion); }

Player* Player::create(HostContext& host, int rootMovieVersion) {
  if (rootMovieVersion < 0 || rootMovieVersion > kMaxMovieVersion) return nullptr;
  Player* player = new Player(host);
  if (player == nullptr) return nullptr;
  // The destructor takes apart whatever initialise got to, so a failed
  // player leaves nothing behind, its host reference included.
  if (!player->initialise(rootMovieVersion)) {
    delete player;
    return nullptr;
  }
  return player;
}

bool Player::initialise(int rootMovieVersion) {
  m_rootVersion = rootMovieVersion;
  m_runState.setSecurityManager(&m_securityRegistry);
  // The collector comes first; the host's shared records (the job registry
  // among them) are counted next, the first player of the process making them.
  m_collector = Collector::create(this);
  if (m_collector == nullptr) return false;
  if (!m_host->initRuntime()) return false;
  m_holdsHost = true;
  m_rootRange.setRange(&m_roots, sizeof m_roots);
  m_textBindings = new EditableTextBindings();
  if (m_textBindings == nullptr) return false;
  m_atoms = AtomTable::create(*m_collector, &Player::readRunningVersion, this);
  if (m_atoms == nullptr) return false;
  if (!internReservedNames() || !buildPropertyIndex()) return false;
  m_roots.pendingVariables = AtomMap::create(*m_collector, kPendingVariablesCapacity);
  return m_roots.pendingVariables != nullptr;
}

bool Player::buildPropertyIndex() {
  m_roots.propertyIndex = AtomMap::create(*m_collector, kPropertyIndexCapacity);
  if (m_roots.propertyIndex == nullptr) return false;
  // The n-th name maps to n, counting from 1, so that no entry holds 0.
  for (int32_t index = 0; index < ReservedNames::kDisplayPropertyCount; ++index) {
    const ScriptValue name = intern(ReservedNames::kDisplayPropertyNames[index]);
    if (name == m_atoms->emptyAtom()) return false;
    void* entry = reinterpret_cast<void*>(static_cast<intptr_t>(index) + 1);
    if (!m_roots.propertyIndex->insert(name, entry, activeNameComparison())) return false;
  }
  return true;
}

bool Player::internReservedNames() {
  // Reserved names are interned in the modern form: they are ASCII, so
  // both forms compare alike. The atom table gives the empty-string atom
  // when it has no room, and a reserved name must never be that.
  ScriptValue* const names[] = {&m_roots.prototypeName,     &m_roots.lengthName,     &m_roots.resolverName,
                                &m_roots.accessorName,      &m_roots.textMethodName, &m_roots.valueMethodName,
                                &m_roots.rootName,          &m_roots.parentName,     &m_roots.globalName,
                                &m_roots.scrollName,        &m_roots.maximumScrollName, &m_roots.clipClassName};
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

Player::~Player() {
  // The player's own interpreter goes first: its queues and frames hold
  // objects of the collector.
  releaseOwnedInterpreter();
  // No context is current while the player goes, and no movie.
  m_rootMovieScope.clear();
  m_currentMovie = nullptr;
  m_codeMovie = nullptr;
  m_currentContext = nullptr;
  m_overrideContext = nullptr;
  // The jobs of this player are stopped and let go of before anything they
  // could reach (movies, the collector) goes; then the idle ones are purged.
  if (m_holdsHost) {
    if (JobRegistry* registry = m_host->jobRegistry()) {
      registry->abortJobsOf(this);
      registry->purge();
    }
  }
  // Both stacks are emptied, so no value in flight keeps an object alive
  // into the last collection; their arrays go with the members.
  while (m_valueStack.top() > 0) (void)m_valueStack.pop();
  while (m_exceptionStack.top() > 0) (void)m_exceptionStack.pop();
  // The root range goes next, so the collection below finalises every
  // object that nothing else holds while the atom table still stands; the
  // atom table goes before the collector, which it registered its roots and
  // weak sweeper with.
  m_roots = Roots{};
  m_rootRange.unregister();
  if (m_collector != nullptr) m_collector->collect();
  delete m_atoms;
  m_atoms = nullptr;
  delete m_collector;
  m_collector = nullptr;
  delete m_textBindings;
  m_textBindings = nullptr;
  // The host reference goes last: the last player of the process frees the
  // shared records.
  if (m_holdsHost) m_host->shutdownRuntime();
}

JobRegistry* Player::jobRegistry() const { return m_host->jobRegistry(); }

int Player::readRunningVersion(const void* player) { return static_cast<const Player*>(player)->runningVersion(); }

// The interpreter publishes the version of the frame at the head of its frame
// list through setCallFrameVersion (0 when the list is empty). Once the
// player holds the frame list, this reads the head CallFrame's version.
bool Player::isVersion6Context() const { return !hasCallFrame() || m_frameVersion >= 6; }

ScriptValue Player::intern(const char* text) { return m_atoms->internBytes(text, activeMovieVersion()); }

ScriptValue Player::internIndex(int32_t index) { return m_atoms->internIndex(index); }

void Player::setAccessorFunctions(ScriptObject* getter, ScriptObject* setter) {
  m_roots.accessorGetter = getter;
  m_roots.accessorSetter = setter;
}

void Player::setArrayPrototype(ScriptObject* prototype) { m_roots.arrayPrototype = prototype; }

// ---------------------------------------------------------------------------
// Access checks
// ---------------------------------------------------------------------------

bool Player::canScriptAccess(const ScriptObject* object, int level) const {
  if (level == 2 || m_accessFlag == AccessFlag::kSet) return true;
  // Code below version 6 passes for objects without a clip and for clips
  // of movies below version 6.
  if (hasCallFrame() && runningVersion() < 6) {
    if (object == nullptr) return true;
    const MovieInstance* clip = object->attachedClip();
    if (clip != nullptr && clip->version() < 6) return true;
  }
  if (object == nullptr) return true;
  // Level 0 lets the root timeline of a movie pass.
  if (level == 0 && object->attachedClip() != nullptr && object->attachedClip()->isMovie()) return true;
  if (m_currentContext == nullptr) return true;
  return SecurityContext::canAccess(m_currentContext, object->securityContext(), AccessPrompt::kMayAsk);
}

bool Player::isSameDomainAsNode(const ScriptObject* object, int level) const {
  if (object == nullptr) return true;
  const SecurityContext* own = object->securityContext();
  if (m_currentContext == own || SecurityContext::sameOwner(m_currentContext, own)) return true;
  return canScriptAccess(object, level);
}

bool Player::isSameDomainAsNode(const CountedObject* object) const {
  return isSameDomainAsNode(static_cast<const ScriptObject*>(object), kValueAccessLevel);
}

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

ScriptValue Player::numberValue(double number) {
  const ScriptValue value = ::numberValue(*m_collector, number);
  // Undefined is never the value of a number: it says that no double cell
  // could be had. Scripts cannot go on with a number they did not get.
  if (value.isUndefined()) setScriptAbort();
  return value;
}

double Player::toNumber(ScriptValue value) {
  if (value.isNumber()) return value.numberValue();
  return valueToNumber(value, false);
}

int32_t Player::toInteger(ScriptValue value) {
  const ScriptValue plain = value.unwrapped();
  if (plain.tag() == ValueTag::kInteger) return plain.smallIntegerValue();
  return toInt32(toNumber(plain));
}

int32_t Player::toInt32(double number) { return ::toInt32(number); }

// ---------------------------------------------------------------------------
// Value stacks
// ---------------------------------------------------------------------------

bool Player::pushValue(ScriptValue value) {
  if (m_valueStack.push(value)) return true;
  // An operand that cannot be pushed leaves the stack short of what the
  // running code expects: it must not run on.
  setScriptAbort();
  return false;
}

bool Player::pushNumber(double number) { return pushValue(numberValue(number)); }

// ---------------------------------------------------------------------------
// Objects and names of values
// ---------------------------------------------------------------------------

bool Player::toObjectValue(ScriptValue value, ScriptValue* out) {
  if (value.isObject()) {
    *out = value;
    return true;
  }
  // A clip value gives the script face of the clip it resolves to, with
  // the object tag (which values made by setObject never carry for a face).
  if (ClipReferenceRecord* record = value.clipReferenceRecord()) {
    ScriptObject* face = record->resolve(ReferenceAccess::kCheck);
    if (face == nullptr) return false;
    *out = ScriptValue::fromPointer(face, ValueTag::kObject);
    return true;
  }
  // Numbers, strings and booleans are wrapped in their class objects by
  // the interpreter; undefined and null (and a player without one) have none.
  if (m_interpreterState == nullptr) return false;
  ScriptObject* wrapper = wrapPrimitive(*m_interpreterState, value);
  if (wrapper == nullptr) return false;
  *out = ScriptValue::fromPointer(wrapper, ValueTag::kObject);
  return true;
}

ScriptValue Player::toAtom(ScriptValue value) {
  const ScriptValue plain = value.unwrapped();
  switch (plain.tag()) {
    case ValueTag::kAtom:
      return plain;
    case ValueTag::kInteger:
      return m_atoms->internIndex(plain.smallIntegerValue());
    case ValueTag::kDouble:
      return m_atoms->internNumber(plain.numberValue(), activeMovieVersion());
    case ValueTag::kString:
      return m_atoms->internString(*static_cast<ScriptString*>(plain.objectPointer()));
    default:
      break;
  }
  char* text = valueToCString(plain);
  const ScriptValue atom = intern(text);
  freeMemory(text);
  return atom;
}

// ---------------------------------------------------------------------------
// Run state
// ---------------------------------------------------------------------------

void PlayerRunState::leaveInterpreter() {
  assert(m_interpreterDepth > 0);
  if (--m_interpreterDepth == 0) m_deferredFrees.flush();
}

void PlayerRunState::releaseWhenIdle(void* block) {
  if (isInsideInterpreter()) {
    m_deferredFrees.add(block);
  } else {
    freeMemory(block);
  }
}

LoadHost& PlayerRunState::loadHost() const {
  static LoadHost defaults;
  return m_loadHost != nullptr ? *m_loadHost : defaults;
}
