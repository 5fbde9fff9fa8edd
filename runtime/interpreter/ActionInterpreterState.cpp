// InterpreterState: creation, reserved names, the frame list, the queue scheduler and the global object.
#include "runtime/interpreter/InterpreterState.h"

#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionQueueScheduler.h"
#include "runtime/interpreter/ActionRecord.h"
#include "runtime/text/AtomTable.h"
#include "runtime/interpreter/CallFrame.h"
#include "runtime/memory/Collector.h"
#include "runtime/text/ReservedNames.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/objects/ScriptObject.h"
#include "winplatform/os/Clock.h"

namespace {

// Blocks the heap must have grown by since it was last at rest before the
// last pop starts a cycle: a cycle's start scans every root and walks every
// page of counted objects, and its marking reads the whole heap, which a
// run that made a handful of blocks (a frame's small script, a short
// program) cannot pay back. A cycle once started goes on at every pop.
constexpr size_t kLastPopStepGrowth = 1024;

}  // namespace

InterpreterState::InterpreterState(ScriptContext& player) : m_context(player) {}

// The engine's millisecond clock, which tests can replace (setClockSource).
uint32_t SystemInterpreterHost::tickCount() { return multimediaTimeMs(); }

int32_t SystemInterpreterHost::framesLoaded(const MovieInstance* target) {
  return m_context.framesLoadedOf(target);
}

InterpreterState* InterpreterState::create(ScriptContext& player) {
  auto* state = new InterpreterState(player);
  if (state == nullptr) return nullptr;
  if (!state->initialise()) {
    delete state;
    return nullptr;
  }
  return state;
}

bool InterpreterState::initialise() {
  m_rootRange.setRange(&m_roots, sizeof m_roots);
  AtomTable& atoms = m_context.atoms();
  // Reserved names are ASCII, so both text forms intern to the same atom.
  auto intern = [&atoms](const char* text) { return atoms.internBytes(text, 6); };
  Names& names = m_roots.names;
  names.thisName = intern(ReservedNames::kThisName);
  names.superName = intern(ReservedNames::kSuperName);
  names.argumentsName = intern(ReservedNames::kArgumentsName);
  names.calleeName = intern(ReservedNames::kCalleeName);
  names.callerName = intern(ReservedNames::kCallerName);
  names.constructorName = intern(ReservedNames::kConstructorName);
  names.prototypeName = intern(ReservedNames::kPrototypeName);
  names.superConstructorName = intern(ReservedNames::kSuperConstructorName);
  names.functionClassName = intern(ReservedNames::kFunctionClassName);
  names.objectClassName = intern(ReservedNames::kObjectClassName);
  names.numberClassName = intern(ReservedNames::kNumberClassName);
  names.stringClassName = intern(ReservedNames::kStringClassName);
  names.booleanClassName = intern(ReservedNames::kBooleanClassName);
  names.typeNumber = intern(ReservedNames::kTypeNumber);
  names.typeBoolean = intern(ReservedNames::kTypeBoolean);
  names.typeString = intern(ReservedNames::kTypeString);
  names.typeObject = intern(ReservedNames::kTypeObject);
  names.typeFunction = intern(ReservedNames::kTypeFunction);
  names.typeClip = intern(ReservedNames::kTypeClip);
  names.typeNull = intern(ReservedNames::kTypeNull);
  names.typeUndefined = intern(ReservedNames::kTypeUndefined);
  names.divisionErrorText = intern(ReservedNames::kDivisionErrorText);
  startTime = m_host->tickCount();
  if (!names.divisionErrorText.isAtom()) return false;
  // From here on the player's own calls of bytecode functions run here.
  m_context.attachInterpreterState(this);
  return true;
}

InterpreterState::~InterpreterState() {
  if (m_context.interpreterState() == this) m_context.attachInterpreterState(nullptr);
  while (m_roots.frameHead != nullptr) {
    CallFrame* frame = m_roots.frameHead;
    m_roots.frameHead = frame->next.get();
    delete frame;
  }
  while (m_freeFrameCount > 0) delete m_roots.freeFrames[--m_freeFrameCount];
  for (ActionQueue& queue : m_queues) queue.clear();
  for (ScriptObject* held : {m_roots.argumentsGetter, m_roots.argumentsSetter}) {
    if (held != nullptr) held->release();
  }
  m_roots = Roots{};
  m_rootRange.unregister();
}

void InterpreterState::afterLastPop() {
  releaseKeptFrameTargets();
  collectAtLastPop();
}

void InterpreterState::releaseKeptFrameTargets() {
  if (disabledGuard == DisabledGuard::kKeptFrameTargets) return;
  for (int32_t index = 0; index < m_freeFrameCount; ++index) m_roots.freeFrames[index]->releaseKeptTarget();
}

// The objects on the value stack need no extra counts here: the stack is a
// root range of the collector, so a collection cannot free them. A full
// cycle costs time in proportion to the whole heap, and this pop comes at
// least once per tick that runs script, so the full cycle runs only when
// the heap has doubled since the last one (and is past a floor); otherwise
// one incremental step keeps the collector moving, once the heap has grown
// enough since it was last at rest to hold garbage worth a cycle. The debug
// mode that collects at every safe point collects here too.
void InterpreterState::collectAtLastPop() {
  Collector& collector = m_context.collector();
  const size_t inUse = collector.blocksInUse();
  if (inUse >= kLastPopCollectionFloor && inUse >= 2 * m_blocksAfterLastCollection) {
    collector.collect();
    m_blocksAfterLastCollection = collector.blocksInUse();
    return;
  }
  if (collector.tortureMode() == TortureMode::kOn) {
    collector.safePoint();
    return;
  }
  if (lastPopStep == LastPopStep::kSkipped) return;
  if (!collector.isCollecting() && inUse < collector.blocksAtRest() + kLastPopStepGrowth) return;
  (void)collector.step(Collector::kDefaultStepWords);
}

// A loop that makes a number or a text per pass would otherwise hold every
// one of them until its last frame pops. The same doubling rule as at the
// last pop, above a floor of its own, keeps the cost of these collections
// in proportion to what the run allocates; no incremental step runs here,
// since the last pop's steps already keep a cycle moving between runs.
void InterpreterState::collectDuringRun() {
  if (m_context.interpreterDepth() != 1 && disabledGuard != DisabledGuard::kOutermostRunCollection) return;
  Collector& collector = m_context.collector();
  if (collector.tortureMode() == TortureMode::kOn) {
    releaseKeptFrameTargets();
    collector.safePoint();
    return;
  }
  const size_t inUse = collector.blocksInUse();
  if (inUse < kRunCollectionFloor || inUse < 2 * m_blocksAfterLastCollection) return;
  releaseKeptFrameTargets();
  collector.collect();
  m_blocksAfterLastCollection = collector.blocksInUse();
}

bool InterpreterState::hasFrameFor(const ActionQueue& queue) const {
  for (CallFrame* frame = m_roots.frameHead; frame != nullptr; frame = frame->next.get()) {
    if (frame->queue() == &queue) return true;
  }
  return false;
}

bool InterpreterState::scheduleQueuesAboveTop() { return ActionQueueScheduler::scheduleUrgentFrames(*this); }

ScriptObject* InterpreterState::argumentsGetter() {
  return m_roots.argumentsGetter != nullptr ? m_roots.argumentsGetter
                                            : makeArgumentsAccessor(&m_roots.argumentsGetter, true);
}

ScriptObject* InterpreterState::argumentsSetter() {
  return m_roots.argumentsSetter != nullptr ? m_roots.argumentsSetter
                                            : makeArgumentsAccessor(&m_roots.argumentsSetter, false);
}

ScriptObject* InterpreterState::makeArgumentsAccessor(ScriptObject** slot, bool getter) {
  ScriptObject* function = m_context.newScriptObject(ScriptObject::kMinimumCapacity);
  if (function == nullptr) return nullptr;
  function->setNativeHook(getter ? &ActionInterpreter::readArgumentsHook : &ActionInterpreter::writeArgumentsHook);
  function->setNativeData(reinterpret_cast<intptr_t>(this));
  if (function->extra().nativeHook == nullptr) return nullptr;
  function->addReference();
  *slot = function;
  return function;
}
