// Player: creation and teardown, reserved names, versions, access checks,
// the value stacks, numbers and the object and name conversions of values.
#include "player/Player.h"

#include <cassert>
#include <iterator>

#include "movie/script/ClipReference.h"
#include "movie/host/HostContext.h"
#include "movie/host/HostSettings.h"
#include "movie/host/JobRegistry.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/display/StageView.h"
#include "net/SecurityContext.h"
#include "net/SharedDataObject.h"
#include "render/PixelBuffer.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/text/AtomMap.h"
#include "runtime/text/AtomTable.h"
#include "runtime/memory/Collector.h"
#include "runtime/values/Numeric.h"
#include "runtime/text/ReservedNames.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/ScriptString.h"
#include "runtime/text/TextEncoding.h"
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
  return create(host, rootMovieVersion, PlayerStage::kCallerMade);
}

Player* Player::create(HostContext& host, int rootMovieVersion, PlayerStage stageParts) {
  if (rootMovieVersion < 0 || rootMovieVersion > kMaxMovieVersion) return nullptr;
  Player* player = new Player(host);
  if (player == nullptr) return nullptr;
  // The destructor takes apart whatever initialise got to, so a failed
  // player leaves nothing behind, its host reference included.
  if (!player->initialise(rootMovieVersion, stageParts)) {
    delete player;
    return nullptr;
  }
  return player;
}

bool Player::initialise(int rootMovieVersion, PlayerStage stageParts) {
  if (rootMovieVersion < 0 || rootMovieVersion > kMaxMovieVersion) return false;
  m_runState.setSecurityManager(&m_securityRegistry);
  // Loaded images and sounds become movies of their timelines.
  m_runState.setLoadTargetHooks(&m_loadTargets);
  m_builtInContext.setBuiltIn(true);
  // Loads ask the player for the host's variables and tell it when the
  // root movie starts.
  m_runState.setLoadHost(this);
  m_runState.setLoadDisplayHooks(this);
  setMemberStoreObserver(&SharedDataObject::storeObserver());
  // The collector comes first; the host's shared records (the job registry
  // among them) are counted next, the first player of the process making them.
  if (!initialiseCollector(rootMovieVersion)) return false;
  if (!m_host->initRuntime()) return false;
  m_holdsHost = true;
  m_rootRange.setRange(&m_roots, sizeof m_roots);
  m_textBindings = new EditableTextBindings();
  if (m_textBindings == nullptr) return false;
  if (!initialiseAtoms() || !buildPropertyIndex()) return false;
  m_roots.pendingVariables = AtomMap::create(collector(), kPendingVariablesCapacity);
  if (m_roots.pendingVariables == nullptr) return false;
  return stageParts == PlayerStage::kCallerMade || makeOwnStage();
}

bool Player::buildPropertyIndex() {
  m_roots.propertyIndex = AtomMap::create(collector(), kPropertyIndexCapacity);
  if (m_roots.propertyIndex == nullptr) return false;
  // The n-th name maps to n, counting from 1, so that no entry holds 0.
  for (int32_t index = 0; index < ReservedNames::kDisplayPropertyCount; ++index) {
    const ScriptValue name = intern(ReservedNames::kDisplayPropertyNames[index]);
    if (name == atoms().emptyAtom()) return false;
    void* entry = reinterpret_cast<void*>(static_cast<intptr_t>(index) + 1);
    if (!m_roots.propertyIndex->insert(name, entry, activeNameComparison())) return false;
  }
  return true;
}

Player::~Player() {
  // No context is current while the player goes.
  setCurrentSecurityContext(nullptr);
  setCurrentOverrideContext(nullptr);
  m_effectiveContext = nullptr;
  // The jobs of this player are stopped and let go of before anything they
  // could reach (movies, the collector) goes.
  JobRegistry* registry = m_holdsHost ? m_host->jobRegistry() : nullptr;
  if (registry != nullptr) registry->abortJobsOf(this);
  // Requests still queued go unserved while their collector lives.
  runUrlRequests(true);
  // The custom menu items hold values of the collector too.
  freeCustomMenuItems();
  clearContextMenuLink();
  setDisplayBuffer(nullptr);
  if (registry != nullptr) registry->purge();
  // The levels, the import targets and the stage go while the interpreter
  // whose queues name them still lives; nothing is started or asked on the
  // way out.
  m_runState.setLoadDisplayHooks(nullptr);
  releaseLevels();
  // The player's own interpreter goes next: its queues and frames hold
  // objects of the collector.
  releaseOwnedInterpreter();
  releaseGlobals();
  // No movie is current any more.
  m_rootMovieScope.clear();
  // The player's roots go before the last collection; then the script
  // state is taken apart (ScriptContext::releaseScriptState).
  m_roots = Roots{};
  m_rootRange.unregister();
  m_clipClasses.clear();
  // The statistics read the collector, which the script state takes with
  // it. A file that cannot be written costs the player nothing else.
  if (m_holdsHost && m_host->settings().timingStatistics != 0) (void)writeTimingStatistics(nullptr);
  releaseScriptState();
  delete m_textBindings;
  m_textBindings = nullptr;
  freeMemory(m_keys.focusables);
  m_keys.focusables = nullptr;
  m_keys.focusableCount = 0;
  m_keys.focusableCapacity = 0;
  // The host reference goes last: the last player of the process frees the
  // shared records.
  if (m_holdsHost) m_host->shutdownRuntime();
}

JobRegistry* Player::jobRegistry() const { return m_host->jobRegistry(); }

// ---------------------------------------------------------------------------
// Access checks
// ---------------------------------------------------------------------------

bool Player::canScriptAccess(const ScriptObject* object, int level) const {
  if (level == 2 || accessFlag() == AccessFlag::kSet) return true;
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
  if (currentSecurityContext() == nullptr) return true;
  return SecurityContext::canAccess(currentSecurityContext(), object->securityContext(), AccessPrompt::kMayAsk);
}

bool Player::isSameDomainAsNode(const ScriptObject* object, int level) const {
  if (object == nullptr) return true;
  const SecurityContext* own = object->securityContext();
  if (currentSecurityContext() == own || SecurityContext::sameOwner(currentSecurityContext(), own)) return true;
  return canScriptAccess(object, level);
}

bool Player::isSameDomainAsNode(const CountedObject* object) const {
  return isSameDomainAsNode(static_cast<const ScriptObject*>(object), kValueAccessLevel);
}

bool Player::sameSecurityOwner(const SecurityContext* first, const SecurityContext* second) const {
  return SecurityContext::sameOwner(first, second);
}

bool Player::isBuiltInSecurityContext(const SecurityContext* context) const {
  return context != nullptr && context->isBuiltIn();
}

bool Player::isDataOnlySecurityContext(const SecurityContext* context) const {
  return context != nullptr && context->isDataOnly();
}

int Player::securityContextVersion(const SecurityContext& context) const { return context.movieVersion(); }

bool Player::sharesLegacySandbox(const SecurityContext* current, const SecurityContext* context) const {
  return current != nullptr && context != nullptr && SecurityContext::sameOwner(current, context) &&
         current->movieVersion() <= 6 && context->movieVersion() <= 6;
}
