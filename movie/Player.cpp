// Player: creation and teardown, reserved names, versions, access checks and numbers.
#include "movie/Player.h"

#include "net/SecurityContext.h"
#include "runtime/AtomMap.h"
#include "runtime/AtomTable.h"
#include "runtime/Collector.h"
#include "runtime/Numeric.h"
#include "runtime/ScriptObject.h"
#include "text/EditableTextBindings.h"

namespace {

// The reserved names that the object model gives meaning to. Bytecode
// refers to them by text, so they are part of what movies see.
constexpr const char* kPrototypeNameText = "__proto__";
constexpr const char* kLengthNameText = "length";
constexpr const char* kResolverNameText = "__missingMember";
constexpr const char* kAccessorNameText = "__accessor";
constexpr const char* kTextMethodNameText = "toString";
constexpr const char* kValueMethodNameText = "valueOf";

// The pending-variable set starts small: it holds the variables changed
// since the last flush.
constexpr uint32_t kPendingVariablesCapacity = 16;

}  // namespace

Player* Player::create(int rootMovieVersion) {
  Player* player = new Player();
  if (player == nullptr) return nullptr;
  if (!player->initialise(rootMovieVersion)) {
    delete player;
    return nullptr;
  }
  return player;
}

bool Player::initialise(int rootMovieVersion) {
  m_rootVersion = rootMovieVersion;
  m_rootRange.setRange(&m_roots, sizeof m_roots);
  m_collector = Collector::create(this);
  if (m_collector == nullptr) return false;
  m_atoms = AtomTable::create(*m_collector, &Player::readRunningVersion, this);
  m_textBindings = new EditableTextBindings();
  if (m_atoms == nullptr || m_textBindings == nullptr) return false;
  // Reserved names are interned in the modern form: they are ASCII, so
  // both forms compare alike.
  m_roots.prototypeName = m_atoms->internBytes(kPrototypeNameText, 6);
  m_roots.lengthName = m_atoms->internBytes(kLengthNameText, 6);
  m_roots.resolverName = m_atoms->internBytes(kResolverNameText, 6);
  m_roots.accessorName = m_atoms->internBytes(kAccessorNameText, 6);
  m_roots.textMethodName = m_atoms->internBytes(kTextMethodNameText, 6);
  m_roots.valueMethodName = m_atoms->internBytes(kValueMethodNameText, 6);
  m_roots.pendingVariables = AtomMap::create(*m_collector, kPendingVariablesCapacity);
  return m_roots.pendingVariables != nullptr;
}

Player::~Player() {
  // The root range goes first, so the collector's teardown finalises every
  // object while the atom table still stands.
  m_roots = Roots{};
  m_rootRange.unregister();
  if (m_collector != nullptr) m_collector->collect();
  delete m_atoms;
  delete m_collector;
  delete m_textBindings;
}

int Player::readRunningVersion(const void* player) { return static_cast<const Player*>(player)->runningVersion(); }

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
  if (level == 2) return true;
  // Code below version 6 passes for objects without a clip; a clip's
  // defining movie joins this test when clips have script faces.
  if (hasCallFrame() && runningVersion() < 6 && object == nullptr) return true;
  if (object == nullptr) return true;
  if (m_currentContext == nullptr) return true;
  return SecurityContext::canAccess(m_currentContext, object->securityContext(), AccessPrompt::kMayAsk);
}

bool Player::isSameDomainAsNode(const ScriptObject* object, int level) const {
  if (object == nullptr) return true;
  const SecurityContext* own = object->securityContext();
  if (m_currentContext == own || SecurityContext::sameOwner(m_currentContext, own)) return true;
  return canScriptAccess(object, level);
}

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

ScriptValue Player::numberValue(double number) { return ::numberValue(*m_collector, number); }

double Player::toNumber(ScriptValue value) {
  if (value.isNumber()) return value.numberValue();
  return valueToNumber(value, false);
}

int32_t Player::toInteger(ScriptValue value) {
  const ScriptValue plain = value.unwrapped();
  if (plain.tag() == ValueTag::kInteger) return plain.smallIntegerValue();
  return toInt32(toNumber(plain));
}
