// Player: the script globals, one global object per security domain built on
// first need with the native classes and the built-in class movie, and the
// first frame's actions of a movie run at once.
#include <zlib.h>

#include <cstring>
#include <limits>

#include "base/ZlibMemory.h"
#include "builtins/BuiltinNames.h"
#include "movie/format/MovieReader.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/ActionRequests.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "player/PlayerNames.h"
#include "runtime/context/SecurityScope.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/CallFrame.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/Collector.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/ScriptObject.h"
#include "net/SecurityContext.h"

namespace {

constexpr int32_t kTagShowFrame = 1;
constexpr int32_t kTagDoAction = 12;
constexpr int32_t kFirstGlobalsCapacity = 4;

// The domain a context's code shares its globals with.
const SecurityContext* domainOf(const SecurityContext* context) {
  return context != nullptr ? context->owner() : nullptr;
}

// Inflates the built-in movie into a new allocMemory block of exactly its
// inflated size; null when the bytes are missing or do not inflate to it.
// Inflated bytes at hand are copied instead.
uint8_t* inflateBuiltinMovie(const BuiltinMovieBytes& movie) {
  if (movie.data == nullptr || movie.size == 0 || movie.inflatedSize == 0) return nullptr;
  if (movie.size > std::numeric_limits<uInt>::max() || movie.inflatedSize > std::numeric_limits<uInt>::max() ||
      movie.inflatedSize > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return nullptr;
  }
  auto* out = static_cast<uint8_t*>(allocMemory(movie.inflatedSize));
  if (out == nullptr) return nullptr;
  if (movie.inflated != nullptr) {
    std::memcpy(out, movie.inflated, movie.inflatedSize);
    return out;
  }
  z_stream stream{};
  useEngineAllocator(&stream);
  if (inflateInit(&stream) != Z_OK) {
    freeMemory(out);
    return nullptr;
  }
  stream.next_in = const_cast<Bytef*>(movie.data);
  stream.avail_in = static_cast<uInt>(movie.size);
  stream.next_out = out;
  stream.avail_out = static_cast<uInt>(movie.inflatedSize);
  const int result = inflate(&stream, Z_FINISH);
  const bool whole = result == Z_STREAM_END && stream.total_out == movie.inflatedSize;
  inflateEnd(&stream);
  if (!whole) {
    freeMemory(out);
    return nullptr;
  }
  return out;
}

// The global object's members, their members (a class's methods and its
// prototype) and those of the objects there (the prototype's methods).
constexpr int32_t kBuiltMemberDepth = 3;

// Marks every member of object, and of the objects its members hold down
// to depth levels, as not enumerated. Everything reachable there was made by
// the globals construction; an object reached twice is only marked again.
void hideFromEnumeration(Collector& collector, ScriptObject& object, int32_t depth) {
  if (depth <= 0) return;
  for (uint32_t index = 0; index < object.slotCount(); ++index) {
    PropertySlot& slot = object.slots()[index];
    if (slot.isEmpty()) continue;
    (void)slot.addAttributes(collector, kAttributeDontEnum);
    const ScriptValue value = slot.value();
    if (value.isObject()) hideFromEnumeration(collector, *static_cast<ScriptObject*>(value.countedObject()), depth - 1);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The table of global objects

ScriptObject* Player::findGlobals(const SecurityContext* owner) const {
  for (int32_t index = 0; index < m_globals.count; ++index) {
    if (m_globals.owners[index] == owner) return m_globals.objects[index];
  }
  return nullptr;
}

bool Player::addGlobals(const SecurityContext* owner, ScriptObject* global) {
  GlobalsTable& table = m_globals;
  if (table.count == table.capacity) {
    const int32_t capacity = table.capacity == 0 ? kFirstGlobalsCapacity : table.capacity * 2;
    auto* owners = static_cast<const SecurityContext**>(allocMemory(sizeof(SecurityContext*) * capacity));
    auto* objects = static_cast<ScriptObject**>(allocMemory(sizeof(ScriptObject*) * capacity));
    if (owners == nullptr || objects == nullptr) {
      freeMemory(owners);
      freeMemory(objects);
      return false;
    }
    for (int32_t index = 0; index < capacity; ++index) {
      owners[index] = index < table.count ? table.owners[index] : nullptr;
      objects[index] = index < table.count ? table.objects[index] : nullptr;
    }
    // The new range is scanned before the old one goes.
    table.range.setRange(objects, sizeof(ScriptObject*) * capacity);
    freeMemory(table.owners);
    freeMemory(table.objects);
    table.owners = owners;
    table.objects = objects;
    table.capacity = capacity;
  }
  global->addReference();
  table.owners[table.count] = owner;
  table.objects[table.count] = global;
  ++table.count;
  return true;
}

void Player::releaseGlobals() {
  GlobalsTable& table = m_globals;
  for (int32_t index = 0; index < table.count; ++index) table.objects[index]->release();
  table.range.unregister();
  freeMemory(table.owners);
  freeMemory(table.objects);
  table.owners = nullptr;
  table.objects = nullptr;
  table.count = 0;
  table.capacity = 0;
}

ScriptObject* Player::globalObjectOfRunningContext() {
  // The built-in class movie runs under the context it was built for; its
  // code sees the object being built.
  if (m_buildingGlobals && m_globalUnderConstruction != nullptr) return m_globalUnderConstruction;
  if (ScriptObject* global = findGlobals(domainOf(runningOrBuiltInContext()))) return global;
  return initGlobals();
}

SystemCodePageSwitch Player::loadedVariablesCodePage() {
  const bool built = (m_buildingGlobals && m_globalUnderConstruction != nullptr) ||
                     findGlobals(domainOf(runningOrBuiltInContext())) != nullptr;
  return built && systemCodePageSwitch() ? SystemCodePageSwitch::kOn : SystemCodePageSwitch::kOff;
}

BuiltinMovieBytes Player::builtinMovie() const { return m_builtinMovieSet ? m_builtinMovie : builtinMovieBytes(); }

// ---------------------------------------------------------------------------
// Building the globals of a domain

// Code without a context of its own runs as the player's built-in code:
// the natives the built-in class movie makes carry that context, and code
// they call must see the same globals as the code that called them.
SecurityContext* Player::runningOrBuiltInContext() {
  SecurityContext* running = currentSecurityContext();
  return running != nullptr ? running : &m_builtInContext;
}

ScriptObject* Player::initGlobals() {
  SecurityContext* context = runningOrBuiltInContext();
  const SecurityContext* domain = domainOf(context);
  if (ScriptObject* built = findGlobals(domain)) return built;
  // Globals asked for while another domain's are built: that domain's code
  // is what runs.
  if (m_buildingGlobals) return m_globalUnderConstruction;
  m_buildingGlobals = true;
  // The hidden instance that runs the built-in class movie; it is in no
  // level chain and lives only while the globals are built.
  MovieInstance* instance = MovieInstance::createMovie(stage(), this, MovieInstance::kSettingsLevel);
  SecurityScope scope(this, context);
  if (instance != nullptr && instance->scriptObject() != nullptr) instance->scriptObject()->setSecurityContext(context);
  ScriptObject* global = newScriptObject(ScriptObject::kMinimumCapacity);
  if (global == nullptr || !addGlobals(domain, global)) {
    delete instance;
    m_buildingGlobals = false;
    return nullptr;
  }
  m_globalUnderConstruction = global;
  ScriptValue self;
  self.setObject(global);
  (void)global->putByCString(BuiltinNames::kGlobalSelfName, self, 0);
  self.clear();
  // Classes that memory could not hold are missing; the globals stand.
  (void)installNativeClasses(*this, *global);
  (void)global->putByCString(PlayerNames::kNotANumberName, numberValue(std::numeric_limits<double>::quiet_NaN()), 0);
  (void)global->putByCString(PlayerNames::kInfinityName, numberValue(std::numeric_limits<double>::infinity()), 0);
  // The built-in class movie runs once; when it does not inflate the
  // globals go without what it makes.
  if (uint8_t* bytes = inflateBuiltinMovie(builtinMovie())) {
    if (instance != nullptr) {
      instance->receiveData(bytes, static_cast<int32_t>(builtinMovie().inflatedSize));
      instance->activateLoaded();
      instance->haltPlayback();
      runFirstFrameActions(*instance);
    }
    (void)global->deleteProperty(intern(BuiltinNames::kGlobalSelfName));
    freeMemory(bytes);
  } else {
    (void)global->deleteProperty(intern(BuiltinNames::kGlobalSelfName));
  }
  finishNativeClasses(*this, *global);
  // What the construction made is hidden from enumeration: the globals,
  // the classes and their prototypes' members. What scripts add later is not.
  hideFromEnumeration(collector(), *global, kBuiltMemberDepth);
  delete instance;
  m_globalUnderConstruction = nullptr;
  m_buildingGlobals = false;
  // What the construction made stays while the player does: the heap's
  // growth that a collection cycle waits for counts from here.
  collector().noteHeapAtRest();
  return global;
}

// ---------------------------------------------------------------------------
// First-frame actions

void Player::runFirstFrameActions(MovieInstance& instance) {
  InterpreterState* state = ensureInterpreterState();
  if (state == nullptr || instance.data() == nullptr) return;
  auto* queue = new ActionQueue();
  if (queue == nullptr) return;
  const MovieReader& own = instance.reader();
  MovieReader reader(own.data(), own.dataSize(), instance.firstTag(), instance.version(), own.endLimit());
  ScriptObject* face = instance.scriptObject();
  for (;;) {
    const int32_t code = reader.readTagHeader(instance.bytesReceived());
    if (code == MovieReader::kTagMalformed) {
      setAbort();
      break;
    }
    if (code == MovieReader::kTagIncomplete || code == kTagShowFrame) break;
    if (code == kTagDoAction) {
      ActionRequest request;
      request.code = reader.data() + reader.position();
      request.available = reader.tagEnd() - reader.position();
      request.target = &instance;
      request.targetObject = face;
      // A refused block is dropped; the others run.
      (void)enqueueAction(*queue, this, request);
    }
    reader.setPosition(reader.tagEnd());
  }
  CallFrame* frame = CallFrame::create(*this, queue, CallFrame::QueueOwnership::kOwned);
  if (frame == nullptr) {
    delete queue;
    return;
  }
  frame->version = static_cast<uint8_t>(instance.version() > 0 && instance.version() < 256 ? instance.version() : 8);
  state->pushCallFrame(frame);
  // The built-in class movie runs with a scope of its own in front of the
  // global object it builds.
  if (instance.level() == MovieInstance::kSettingsLevel) {
    ScriptObject* local = frame->localScopeObject();
    ScopeLink* chain = ScopeLink::make(collector(), globalObjectOfRunningContext(), nullptr, 0, 0);
    frame->setChain(local != nullptr ? ScopeLink::make(collector(), local, chain, 0, 0) : chain);
  }
  const int32_t framesBefore = state->frameCount() - 1;
  const bool wasStarted = state->started;
  // The built-in class movie's run leaves behind little but the globals it
  // built: the collector's step at its last pop is left to the next run.
  const InterpreterState::LastPopStep stepBefore = state->lastPopStep;
  if (instance.level() == MovieInstance::kSettingsLevel) state->lastPopStep = InterpreterState::LastPopStep::kSkipped;
  ++m_firstFrameDepth;
  state->started = true;
  ActionInterpreter::run(*state, NestedRun::kAllowed);
  state->started = wasStarted;
  --m_firstFrameDepth;
  // A run that could not start leaves the frame behind; it goes now rather
  // than run later out of its context.
  while (state->frameCount() > framesBefore) state->popCallFrame();
  state->lastPopStep = stepBefore;
}
