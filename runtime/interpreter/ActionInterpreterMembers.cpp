// ActionInterpreter's names: atoms of values, property and member reads
// (the access test of each object, version-hidden slots, super objects,
// getters, bound text fields, the default clip class, the resolve handler),
// method reads for calls, the scope list and the variable reads, writes
// (display properties of clips among them) and deletes along it, primitive
// wrapping, and calls made for a value.
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/context/SecurityScope.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/ScriptFunction.h"
#include "runtime/text/AtomTable.h"
#include "runtime/context/ValueConversion.h"
#include "runtime/values/NumberText.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/objects/WatchRecord.h"

namespace {

constexpr uint32_t kAttributesHidden = kAttributeDontEnum | kAttributeDontDelete;  // 3

// Whether a slot's version attributes hide it from code of version.
bool hiddenForVersion(const PropertySlot& slot, int version) {
  if (version < 6 && slot.hasAttribute(kAttributeHiddenBelow6)) return true;
  if (version >= 6 && slot.hasAttribute(kAttributeHiddenFrom6)) return true;
  if (version < 7 && slot.hasAttribute(kAttributeHiddenBelow7)) return true;
  return version < 8 && slot.hasAttribute(kAttributeHiddenBelow8);
}

// The slot of name on object itself that code of version sees, or null.
PropertySlot* visibleOwnSlot(ScriptObject& object, ScriptValue name, int version) {
  PropertySlot* slot = object.findSlot(name, nameComparisonForVersion(version));
  return slot != nullptr && !hiddenForVersion(*slot, version) ? slot : nullptr;
}

bool isCallableValue(ScriptContext& player, ScriptValue value) { return player.toCallable(value) != nullptr; }

// The getter of an accessor slot, called on self when it is not already
// running; false when the slot has no getter to call (its value stands).
bool callGetter(InterpreterState& state, ScriptObject& holder, ScriptValue name, ScriptObject* self, int version,
                ScriptValue* value) {
  WatchRecord* record = holder.findWatchRecord(name);
  if (record == nullptr || record->isBlocked() || !isCallableValue(state.context(), record->getter())) return false;
  record->enter(version);
  {
    // The getter's own reads are checked as its code's.
    AccessFlagScope cleared(state.context(), AccessFlag::kCleared);
    (void)ActionInterpreter::callForValue(state, record->getter(), self, nullptr, 0, value);
  }
  record->leave(version);
  return true;
}

// Members of an object that stands for a clip, found when no own property
// is: the special names, level targets, children by instance name (with
// access) and the display properties.
bool readClipMember(InterpreterState& state, ScriptObject& object, ScriptValue name, int version, bool access,
                    ScriptValue* value) {
  return object.attachedClip() != nullptr &&
         state.context().readClipSpecialMember(state, object, name, version,
                               access ? MemberAccess::kAllowed : MemberAccess::kRefused, value);
}

}  // namespace

// ---------------------------------------------------------------------------
// Atoms and property reads
// ---------------------------------------------------------------------------

ScriptObject* objectOfValue(ScriptValue value) {
  value = value.unwrapped();
  if (value.isObject()) return static_cast<ScriptObject*>(value.countedObject());
  // A clip reference names its clip's object while the current code may reach it.
  if (const ClipReferenceRecord* record = value.clipReferenceRecord()) {
    ScriptContext* context = ownerContext(record);
    return context != nullptr ? context->resolveClipValue(value, ReferenceAccess::kCheck) : nullptr;
  }
  return nullptr;
}

ScriptValue valueToAtom(ScriptContext& player, ScriptValue value, int version) {
  value = value.unwrapped();
  AtomTable& atoms = player.atoms();
  if (value.isAtom()) return value;
  if (value.isString()) return atoms.internString(*value.stringRef().get());
  if (value.tag() == ValueTag::kInteger) return atoms.internIndex(value.smallIntegerValue());
  if (value.isNumber()) return atoms.internNumber(value.numberValue(), version);
  // The names of the constants do not follow the version's conversions to
  // text (true is "1" below version 5): a name is always the same word.
  if (value.isNull()) return atoms.internBytes(kNullText, version);
  if (value.isBoolean()) return atoms.internBytes(value.booleanValue() ? kTrueText : kFalseText, version);
  if (value.isUndefined()) return atoms.internBytes(player.caseSensitiveNames() ? kUndefinedText : "", version);
  return atoms.internString(*player.valueToScriptString(value).get());
}

bool lookUpProperty(ScriptContext& player, ScriptObject* object, ScriptValue name, int version, ScriptValue* value,
                    int32_t* depth) {
  int32_t links = 0;
  for (ScriptObject* holder = object; holder != nullptr; holder = holder->prototypeOf()) {
    if (PropertySlot* slot = visibleOwnSlot(*holder, name, version)) {
      *value = slot->value().unwrapped();
      if (depth != nullptr) *depth = links;
      return true;
    }
    if (++links > kMaxPrototypeLinks) {
      player.setScriptAbort();
      break;
    }
  }
  *value = ScriptValue::undefined();
  return false;
}

namespace {

bool inLegacyFrame(InterpreterState& state) {
  const CallFrame* frame = state.topFrame();
  return frame != nullptr && frame->legacy != 0;
}

// Whether code of version may read the members of object: it runs under
// the current security context or one of the same owner; the code and the
// object's clip come from movies below version 6; or the access test
// allows it (as it does while the access flag is set).
bool mayReadMembers(ScriptContext& player, const ScriptObject& object, int version) {
  if (player.isSameDomainAsNode(&object, 1)) return true;
  const MovieInstance* clip = object.attachedClip();
  return version < 6 && clip != nullptr && player.clipVersion(*clip) < 6;
}

// The scroll and maximum-scroll names, by the case rule of version.
bool isScrollName(ScriptContext& player, ScriptValue name, int version) {
  const NameComparison match = nameComparisonForVersion(version);
  return atomsEqual(name, player.scrollName(), match) || atomsEqual(name, player.maximumScrollName(), match);
}

// The binding tag an object carries when it wraps a bound variable's value;
// undefined for every other object.
ScriptValue bindingTagOf(const ScriptObject& object) { return object.extra().wrappedBindingTag.value().unwrapped(); }

// A scroll name read on an object that carries a binding tag gives a line
// of the text field bound to the variable the object was read from; false
// when no field is bound.
bool readBoundLine(ScriptContext& player, ScriptObject& object, ScriptValue name, int version, ScriptValue* value) {
  const TextFieldLine line = atomsEqual(name, player.scrollName(), nameComparisonForVersion(version))
                                 ? TextFieldLine::kScroll
                                 : TextFieldLine::kMaximumScroll;
  return player.readBoundTextFieldLine(bindingTagOf(object), line, value);
}

// The next object of a member read: the prototype. A clip's object that
// has none is made an instance of the default clip class first.
ScriptObject* nextOfMemberRead(InterpreterState& state, ScriptObject& holder) {
  ScriptObject* next = holder.prototypeOf();
  if (next == nullptr && holder.attachedClip() != nullptr) {
    makeInstanceOf(state, &holder, state.context().clipClassName(), PrototypeLinkVisibility::kVisible);
    next = holder.prototypeOf();
  }
  return next;
}

}  // namespace

bool readMember(InterpreterState& state, ScriptObject* object, ScriptValue name, int version, ResolveHandler resolve,
                ScriptValue* value, int32_t* depth) {
  ScriptContext& player = state.context();
  *value = ScriptValue::undefined();
  if (depth != nullptr) *depth = 0;
  // A super object stands n proxy links in front of its real object (the
  // this that getters receive); its members come from the prototype n + 1
  // links above the real object.
  int32_t wraps = 0;
  ScriptObject* self = object;
  while (self != nullptr && self->proxyTarget() != nullptr && wraps <= kMaxPrototypeLinks) {
    self = self->proxyTarget();
    wraps += 1;
  }
  const int32_t start = wraps == 0 ? 0 : wraps + 1;
  ScriptObject* holder = self;
  for (int32_t step = 0; step < start && holder != nullptr; ++step) holder = holder->prototypeOf();
  const bool legacy = inLegacyFrame(state);
  const bool namesPrototype =
      version >= 6 && atomsEqual(name, player.prototypeName(), nameComparisonForVersion(version));
  const bool fieldsBound = player.hasBoundTextFields();
  ScriptValue resolver;
  for (int32_t links = 0; holder != nullptr; ++links) {
    if (links > kMaxPrototypeLinks) {
      player.setScriptAbort();
      return false;
    }
    const bool access = mayReadMembers(player, *holder, version);
    PropertySlot* slot = access ? visibleOwnSlot(*holder, name, version) : nullptr;
    if (slot != nullptr) {
      // A method found on a prototype names, from version 7, the object
      // that prototype was reached from: the super object of the call
      // starts above it.
      const int32_t above = start + links;
      if (depth != nullptr && version >= 7 && above >= 1) *depth = above - 1;
      // Text fields bound to a clip's variables find it by its tag.
      if (fieldsBound && holder->attachedClip() != nullptr) slot = player.tagClipVariable(*holder, slot, name);
      if (slot->hasWatchRecord() && callGetter(state, *holder, name, self, version, value)) return true;
      *value = slot->value().unwrapped();
      return true;
    }
    if (!legacy && readClipMember(state, *holder, name, version, access, value)) return true;
    if (bindingTagOf(*holder).isAtom() && isScrollName(player, name, version)) {
      if (!access) return false;
      if (readBoundLine(player, *holder, name, version, value)) return true;
    }
    if (!legacy && !access) return false;
    if (resolve == ResolveHandler::kAllowed && resolver.isUndefined()) {
      if (PropertySlot* found = holder->findResolverSlot()) resolver = found->value().unwrapped();
    }
    ScriptObject* next = nextOfMemberRead(state, *holder);
    // From version 6 the prototype-link name names the prototype itself.
    if (namesPrototype && next != nullptr) {
      *value = valueOfObject(next);
      return true;
    }
    holder = next;
  }
  // Nothing found: the resolve handler, called on this with the name, gives the value.
  if (!isCallableValue(player, resolver)) return false;
  AccessFlagScope cleared(player, AccessFlag::kCleared);
  (void)ActionInterpreter::callForValue(state, resolver, self, &name, 1, value);
  return true;
}

bool readMethod(InterpreterState& state, ScriptObject* object, ScriptValue name, int version, ScriptValue* value,
                int32_t* depth) {
  ScriptContext& player = state.context();
  {
    AccessFlagScope cleared(player, AccessFlag::kCleared);
    if (readMember(state, object, name, version, ResolveHandler::kAllowed, value, depth)) return true;
  }
  // An object of loaded variable data still answers to the built-in
  // methods of its classes: read once more under its own context with the
  // access test passed, and keep only a function of a built-in context.
  SecurityContext* context = object != nullptr ? object->securityContext() : nullptr;
  if (!player.isDataOnlySecurityContext(context)) return false;
  SecurityScope scope(&player, context);
  AccessFlagScope set(player, AccessFlag::kSet);
  ScriptValue found;
  int32_t foundDepth = 0;
  if (!readMember(state, object, name, version, ResolveHandler::kSkipped, &found, &foundDepth)) return false;
  ScriptObject* function = player.toCallable(found);
  if (function == nullptr || !player.isBuiltInSecurityContext(function->securityContext())) {
    *value = ScriptValue::undefined();
    return false;
  }
  *value = found;
  if (depth != nullptr) *depth = foundDepth;
  return true;
}

bool ActionInterpreter::callForValue(InterpreterState& state, ScriptValue function, ScriptObject* thisObject,
                                     const ScriptValue* arguments, int32_t argumentCount, ScriptValue* result) {
  *result = ScriptValue::undefined();
  const int32_t base = state.valueStack().top();
  // Arguments go on the stack last first, so that the first is on top.
  for (int32_t index = argumentCount - 1; index >= 0; --index) {
    if (!state.push(arguments[index])) {
      state.cutValueStack(base);
      return false;
    }
  }
  CallRequest request;
  request.object = thisObject;
  request.function = function;
  request.argumentCount = argumentCount;
  callAndRun(state, request);
  // A call whose frame could not run (script stopped) leaves no result.
  if (state.valueStack().top() > base) *result = state.pop();
  state.cutValueStack(base);
  return !state.context().scriptAborted();
}

// ---------------------------------------------------------------------------
// Primitive wrapping
// ---------------------------------------------------------------------------

ScriptObject* wrapPrimitive(InterpreterState& state, ScriptValue value) {
  // A bound variable's value keeps its binding tag in the wrapper.
  const ScriptValue bindingTag = value.cellTag();
  value = value.unwrapped();
  if (ScriptObject* object = objectOfValue(value)) return object;
  const InterpreterState::Names& names = state.names();
  ScriptValue className;
  if (value.isNumber()) {
    className = names.numberClassName;
  } else if (value.isString()) {
    className = names.stringClassName;
  } else if (value.typeCode() == ValueType::kBoolean) {
    className = names.booleanClassName;
  } else {
    // Undefined and null have no object; clip references get theirs from the clip model.
    return nullptr;
  }
  ScriptObject* global = state.globalObject();
  if (global == nullptr || state.context().scriptAborted()) return nullptr;
  // The class is called on the global object as a constructor with the value.
  const int32_t base = state.valueStack().top();
  if (!state.push(value)) return nullptr;
  CallRequest request;
  request.object = global;
  request.name = className;
  request.argumentCount = 1;
  request.construct = true;
  ActionInterpreter::callAndRun(state, request);
  ScriptObject* wrapper = state.valueStack().top() > base ? objectOfValue(state.pop()) : nullptr;
  state.cutValueStack(base);
  if (wrapper != nullptr && bindingTag.isAtom()) wrapper->setWrappedBindingTag(bindingTag);
  return wrapper;
}

// ---------------------------------------------------------------------------
// The scope list and variables
// ---------------------------------------------------------------------------

ScopeWalk::ScopeWalk(InterpreterState& state, CallFrame* frame, ScriptObject* clipObject)
    : m_state(state), m_clipObject(clipObject) {
  if (frame != nullptr && frame->legacy != 0) {
    m_source = clipObject != nullptr ? Source::kClipOnly : Source::kDone;
    return;
  }
  m_link = frame != nullptr ? frame->chain() : nullptr;
  if (m_link != nullptr) {
    m_source = Source::kChain;
  } else {
    m_source = clipObject != nullptr ? Source::kClipThenGlobal : Source::kGlobal;
  }
}

namespace {

// Whether exactly one link with a live object follows link, which holds
// one. Inline into the walks: a call by name from a function whose local
// object heads the chain asks it for the entry after that object.
[[gnu::always_inline]] inline bool followedByOneLiveLink(const InterpreterState& state, const ScopeLink* link) {
  // A plain chain keeps the count of its objects from each link on.
  const int32_t plain = link->plainLiveDepth();
  if (plain >= 0 || state.disabledGuard == InterpreterState::DisabledGuard::kPlainChainCount) return plain == 2;
  const ScopeLink* after = link->next();
  while (after != nullptr && after->object() == nullptr) after = after->next();
  if (after == nullptr) return false;
  for (after = after->next(); after != nullptr; after = after->next()) {
    if (after->object() != nullptr) return false;
  }
  return true;
}

// The object a chain entry stands for: the entry before the last is the
// timeline's target clip, so a lookup made for another clip (a set-target
// override) looks there instead, unless that clip is the hidden one that
// holds the globals; a chain of two entries keeps both. standIn is the
// clip that may stand in for the entry: null for the first entry (and for
// a lookup made for no clip), else the lookup's clip.
[[gnu::always_inline]] inline ScriptObject* standInFor(InterpreterState& state, ScriptObject* object,
                                                       ScriptObject* standIn) {
  const MovieInstance* clip = standIn->attachedClip();
  return clip == nullptr || !state.context().isGlobalsMovie(*clip) ? standIn : object;
}
[[gnu::always_inline]] inline ScriptObject* entryOrStandIn(InterpreterState& state, const ScopeLink* link,
                                                           ScriptObject* object, ScriptObject* standIn) {
  if (standIn != nullptr && standIn != object && followedByOneLiveLink(state, link)) {
    return standInFor(state, object, standIn);
  }
  return object;
}

// The same by the entry's index among the live entries.
[[gnu::always_inline]] inline ScriptObject* chainEntryObject(InterpreterState& state, const ScopeLink* link,
                                                             ScriptObject* object, int32_t index,
                                                             ScriptObject* clipObject) {
  return entryOrStandIn(state, link, object, index >= 1 ? clipObject : nullptr);
}

}  // namespace

inline ScriptObject* ScopeWalk::nextEntry() {
  switch (m_source) {
    case Source::kClipOnly:
      // A legacy frame sees its clip only.
      m_source = Source::kDone;
      return m_clipObject;
    case Source::kClipThenGlobal:
      // Without a chain: the clip, then the global object.
      m_source = Source::kGlobal;
      return m_clipObject;
    case Source::kGlobal:
      m_source = Source::kDone;
      return m_state.globalObject();
    case Source::kChain:
      // A link whose object went away is skipped.
      while (m_link != nullptr && m_count < ScopeLink::kMaxScopeLinks) {
        const ScopeLink* link = m_link;
        m_link = link->next();
        ScriptObject* object = link->object();
        if (object == nullptr) continue;
        return chainEntryObject(m_state, link, object, m_count++, m_clipObject);
      }
      m_source = Source::kDone;
      return nullptr;
    case Source::kDone:
      return nullptr;
  }
  return nullptr;
}

ScriptObject* ScopeWalk::next() { return nextEntry(); }

int32_t scopeList(InterpreterState& state, CallFrame* frame, ScriptObject* clipObject,
                  ScriptObject* (&entries)[ScopeLink::kMaxScopeLinks]) {
  int32_t count = 0;
  ScopeWalk walk(state, frame, clipObject);
  while (count < ScopeLink::kMaxScopeLinks) {
    ScriptObject* entry = walk.next();
    if (entry == nullptr) break;
    entries[count++] = entry;
  }
  return count;
}

namespace {

// Gives visit the scope entries of frame one after another, as ScopeWalk
// gives them, until it answers true. A function's frame, which has a
// chain, walks the links in a plain loop (the walks of calls and reads by
// name take this path); every other frame takes ScopeWalk.
// Whether the unbuilt local object of a frame in the slot form would miss
// name, looked up by code of version: an atom under the exact comparison
// that names no parameter. The object would hold nothing else: the slot
// form's body defines nothing, the object has no prototype link or hooks,
// and an owed this, super or arguments entry is given by building it
// first (see giveOwedLocalEntries, which every lookup by such a name meets
// before the walk).
[[gnu::always_inline]] inline bool slotLocalsMiss(const InterpreterState& state, const CallFrame& frame,
                                                  ScriptValue name, int version) {
  if (state.disabledGuard == InterpreterState::DisabledGuard::kSlotLocalsBuild) return true;
  if (name.tag() != ValueTag::kAtom || nameComparisonForVersion(version) != NameComparison::kExact) return false;
  return frame.slotLocalPosition(reinterpret_cast<uintptr_t>(name.objectPointer())) < 0;
}

// A frame in the slot form (CallFrame::bindSlotLocals) heads its chain with
// the function's empty link, which stands for the unbuilt local object:
// the first entry when the object would miss name (looked up by code of
// version); else the object is built there and the walk starts again at
// its link.
template <typename Visit>
[[gnu::always_inline]] inline void visitScopeEntries(InterpreterState& state, CallFrame* frame, ScriptObject* clipObject,
                                                     ScriptValue name, int version, Visit visit) {
  const ScopeLink* link = frame != nullptr && frame->legacy == 0 ? frame->chainAsIs() : nullptr;
  if (link == nullptr) {
    ScopeWalk walk(state, frame, clipObject);
    while (ScriptObject* entry = walk.nextEntry()) {
      if (visit(*entry)) return;
    }
    return;
  }
  // The stand-in is chainEntryObject's, kept from one entry to the next
  // rather than worked out from the entry's index.
  ScriptObject* standIn = nullptr;
  int32_t count = 0;
  for (; link != nullptr && count < ScopeLink::kMaxScopeLinks; link = link->next()) {
    ScriptObject* object = link->object();
    if (object == nullptr) {
      if (count != 0 || !frame->hasSlotLocals()) [[likely]] continue;
      if (slotLocalsMiss(state, *frame, name, version)) {
        standIn = clipObject;
        count = 1;
        continue;
      }
      (void)frame->buildSlotLocals();
      // Without a link of its own (memory) the object takes no part, as
      // for a binding whose object could not be had.
      link = frame->chainAsIs();
      if (link == nullptr) return;
      object = link->object();
      if (object == nullptr) continue;
    }
    if (visit(*entryOrStandIn(state, link, object, standIn))) return;
    standIn = clipObject;
    ++count;
  }
}

// What the short read of one scope entry found.
enum class PlainEntryRead : uint8_t { kFound, kMissed, kFullRead };

// What the short reads of one lookup share, read once for all its entries:
// the running security context and the case rule of the code's version.
struct PlainReadScope {
  ScriptContext& player;
  const SecurityContext* current;
  NameComparison comparison;
  // The name's atom when the comparison is exact, for the scan by key
  // word; null otherwise.
  const ScriptString* exactAtom;
};

PlainReadScope plainReadScope(InterpreterState& state, ScriptValue name, int version) {
  ScriptContext& player = state.context();
  const NameComparison comparison = nameComparisonForVersion(version);
  const bool exact = comparison == NameComparison::kExact && name.tag() == ValueTag::kAtom;
  return PlainReadScope{player, player.currentSecurityContext(), comparison,
                        exact ? static_cast<const ScriptString*>(name.objectPointer()) : nullptr};
}

// Whether an entry may have a proxy target, a clip or a binding tag, which
// the short reads must then look at; an entry without the flag has none.
[[gnu::always_inline]] inline bool hasLookupHooks(const InterpreterState& state, const ScriptObject& entry) {
  return entry.hasFlag(ScriptObject::kFlagHasLookupHooks) &&
         state.disabledGuard != InterpreterState::DisabledGuard::kLookupHooksFlag;
}

// Whether an entry's slots may be read as they stand: it belongs to the
// running security context (when one runs) and to this player, and stands
// for no proxy.
[[gnu::always_inline]] inline bool readsPlainly(const InterpreterState& state, const ScriptContext& player,
                                                const SecurityContext* current, const ScriptObject& entry) {
  if (current != nullptr && current != entry.securityContext()) return false;
  if (entry.scriptContext() != &player) return false;
  return !hasLookupHooks(state, entry) || entry.proxyTarget() == nullptr;
}

// A slot's value with its binding tag's cell looked through; the cell test
// stays inline, which the general unwrapping need not.
[[gnu::always_inline]] inline ScriptValue plainSlotValue(const PropertySlot& slot) {
  const ScriptValue value = slot.value();
  return value.tag() == ValueTag::kIndirectCell ? value.unwrapped() : value;
}

// The slot of an atom among the positions in use of an object without an
// index, by its key word alone: the scan the exact lookup makes there (an
// object holds a name in one slot at most, and positions past the count
// are empty). Local objects and most scope entries are this small.
[[gnu::always_inline]] inline const PropertySlot* scanUnindexedKeys(const ScriptObject& object,
                                                                    const ScriptString* atom) {
  const PropertySlot* slots = object.slots();
  const PropertySlot* end = slots + object.slotCount();
  for (const PropertySlot* slot = slots; slot != end; ++slot) {
    if (slot->hasKey(atom)) return slot;
  }
  return nullptr;
}

// The read of a variable on one scope entry where the member read has
// nothing to do beyond the entry's own slots: the entry is no super
// object, the running code's context is the entry's (or there is none), so
// the access tests pass without asking the host; an unboxed slot carries
// no version-hidden attribute and no watch record, so its value is the
// answer, as in a member read. A clip's found slot needs the full read
// while text fields are bound (its slot gets tagged). A miss is final on an
// entry whose flags say it can have no prototype link, proxy target, clip
// or binding tag; every other case is the full read's.
[[gnu::always_inline]] inline PlainEntryRead readPlainEntry(InterpreterState& state, const PlainReadScope scope,
                                                            ScriptObject& entry, ScriptValue name,
                                                            ScriptValue* value) {
  if (!readsPlainly(state, scope.player, scope.current, entry)) return PlainEntryRead::kFullRead;
  const PropertySlot* slot = nullptr;
  if (scope.exactAtom != nullptr && entry.index() == nullptr) {
    slot = scanUnindexedKeys(entry, scope.exactAtom);
  } else {
    slot = state.variableHints.find(entry, name, scope.comparison);
  }
  if (slot != nullptr) {
    if (slot->isBoxed()) return PlainEntryRead::kFullRead;
    // A face whose clip has gone takes the full read too, which tags nothing then.
    if (hasLookupHooks(state, entry) && entry.isClipFace() && scope.player.hasBoundTextFields()) {
      return PlainEntryRead::kFullRead;
    }
    *value = plainSlotValue(*slot);
    return PlainEntryRead::kFound;
  }
  // One test of the flags for the usual entry, which has neither.
  const uint8_t consulted =
      entry.flags() & (ScriptObject::kFlagMayHavePrototypeSlot | ScriptObject::kFlagHasLookupHooks);
  if (consulted == 0) return PlainEntryRead::kMissed;
  return (consulted & ScriptObject::kFlagMayHavePrototypeSlot) != 0 || hasLookupHooks(state, entry)
             ? PlainEntryRead::kFullRead
             : PlainEntryRead::kMissed;
}

}  // namespace

bool lookUpVariable(InterpreterState& state, CallFrame* frame, ScriptObject* clipObject, ScriptValue name,
                    int version, ScriptValue* value, ScriptObject** holder) {
  ScriptContext& player = state.context();
  *value = ScriptValue::undefined();
  prepareArgumentsLookup(state, name, version);
  // Slash paths and path:name pairs resolve through clips before the scope
  // entries are read by name; the path lookup wants the whole list.
  if (mayBePathName(name)) {
    ScriptObject* entries[ScopeLink::kMaxScopeLinks];
    const int32_t count = scopeList(state, frame, clipObject, entries);
    bool isPath = false;
    if (state.context().lookUpPathVariable(state, entries, count, clipObject, name, version, value, holder,
                                           &isPath)) {
      return true;
    }
    if (isPath) {
      *value = ScriptValue::undefined();
      return false;
    }
  }
  const PlainReadScope scope = plainReadScope(state, name, version);
  bool found = false;
  auto visit = [&](ScriptObject& entry, const PlainReadScope entryScope) __attribute__((always_inline)) {
    const PlainEntryRead read = readPlainEntry(state, entryScope, entry, name, value);
    if (read == PlainEntryRead::kFound ||
        (read == PlainEntryRead::kFullRead &&
         readMember(state, &entry, name, version, ResolveHandler::kSkipped, value, nullptr))) {
      if (holder != nullptr) *holder = &entry;
      found = true;
      return true;
    }
    return player.scriptAborted();
  };
  // Two walks, so that the one of an exact name (the usual lookup from
  // version 7) knows it at every entry without asking.
  if (scope.exactAtom != nullptr) {
    const PlainReadScope exactScope{scope.player, scope.current, NameComparison::kExact, scope.exactAtom};
    visitScopeEntries(state, frame, clipObject, name, version, [&](ScriptObject& entry) __attribute__((always_inline)) {
      return visit(entry, exactScope);
    });
  } else {
    visitScopeEntries(state, frame, clipObject, name, version, [&](ScriptObject& entry) __attribute__((always_inline)) {
      return visit(entry, scope);
    });
  }
  if (!found) *value = ScriptValue::undefined();
  return found;
}

void rememberFunctionLookup(InterpreterState& state, CallFrame* frame, ScriptObject* clipObject, ScriptValue name,
                            int version, ScriptObject* holder) {
  if (frame == nullptr || frame->legacy != 0 || holder == nullptr || name.tag() != ValueTag::kAtom ||
      nameComparisonForVersion(version) != NameComparison::kExact) {
    return;
  }
  ScriptObject* functionObject = frame->function.get();
  if (functionObject == nullptr || !functionObject->hasFlag(ScriptObject::kFlagScriptFunction)) return;
  auto& function = *static_cast<ScriptFunction*>(functionObject);
  // The frame's own front link, then the saved chain, whose links and
  // objects never change while the function lives.
  const ScopeLink* head = frame->chainAsIs();
  const ScopeLink* saved = function.scopeChain();
  if (head == nullptr || saved == nullptr || head->next() != saved || !head->isPermanent() ||
      saved->plainLiveDepth() < 0) {
    return;
  }
  // A name that a lookup could owe entries for first, or that may be a
  // path, keeps the full lookup.
  const InterpreterState::Names& names = state.names();
  if (name == names.thisName || name == names.superName || name == names.argumentsName ||
      mayBePrototypeLinkName(name) || mayBePathName(name) || function.mayNameParameter(name)) {
    return;
  }
  const PlainReadScope scope = plainReadScope(state, name, version);
  ScriptValue value;
  // The front link's object, the frame's local object, is read at every
  // call: it is no saved entry.
  ScriptObject* front = head->object();
  if (front != nullptr &&
      (front == holder || readPlainEntry(state, scope, *front, name, &value) != PlainEntryRead::kMissed)) {
    return;
  }
  ScriptObject* missed[ScopeLink::kMaxScopeLinks];
  int32_t missedCount = 0;
  ScriptObject* standIn = front != nullptr ? clipObject : nullptr;
  int32_t count = front != nullptr ? 1 : 0;
  for (const ScopeLink* link = saved; link != nullptr && count < ScopeLink::kMaxScopeLinks; link = link->next()) {
    ScriptObject* object = link->object();
    if (object == nullptr) continue;
    // An entry that the lookup's clip could stand in for depends on that
    // clip: only one that is the clip itself is remembered.
    if (standIn != nullptr && standIn != object && followedByOneLiveLink(state, link)) return;
    const uint8_t hooks =
        object->flags() & (ScriptObject::kFlagMayHavePrototypeSlot | ScriptObject::kFlagHasLookupHooks);
    const PlainEntryRead read = readPlainEntry(state, scope, *object, name, &value);
    if (read == PlainEntryRead::kFullRead || (object->flags() & ScriptObject::kFlagHasLookupHooks) != 0) return;
    if (read == PlainEntryRead::kMissed) {
      if (hooks != 0) return;
      missed[missedCount++] = object;
      standIn = clipObject;
      ++count;
      continue;
    }
    if (object != holder) return;
    const PropertySlot* slot = object->index() == nullptr
                                   ? scanUnindexedKeys(*object, scope.exactAtom)
                                   : state.variableHints.find(*object, name, NameComparison::kExact);
    if (slot == nullptr || slot->isBoxed()) return;
    for (int32_t index = 0; index < missedCount; ++index) missed[index]->markScopeEntry();
    object->markScopeEntry();
    ScriptFunction::RememberedLookup lookup;
    lookup.stamp = state.context().collector().scopeEntryStamp();
    lookup.holder = object;
    lookup.clipObject = clipObject;
    lookup.security = scope.current;
    lookup.position = static_cast<uint32_t>(slot - object->slots());
    lookup.version = version;
    lookup.frontHeld = front != nullptr;
    function.rememberLookup(name, lookup);
    return;
  }
}

namespace {

// The running function frame's own local object (its parameters and
// defined locals) when reads by name may take its slots as they stand:
// the object heads the chain, so that it is the walk's first entry (no
// with or catch block stands in front of it, and the chain had room for
// its link: a full chain leaves a frame's local object out of its
// lookups); an object without flags holds no key that may be the
// prototype link's (nor an accessor or a resolver); the running code's
// context is the object's and the comparison is exact, as the scan of
// its slots by key word needs. Null sends the reads the usual way. What
// the read of one name adds is localSlotNameReadable's.
[[gnu::always_inline]] inline ScriptObject* plainLocalOf(InterpreterState& state, CallFrame& frame, int version) {
  // A frame in the slot form has no local object yet (see readLocalSlot).
  if (nameComparisonForVersion(version) != NameComparison::kExact || frame.legacy != 0) return nullptr;
  ScriptObject* local = frame.localObjectAsIs();
  const ScopeLink* head = frame.chainAsIs();
  if (local == nullptr || head == nullptr || local->flags() != 0 || local->index() != nullptr) return nullptr;
  if (head->object() != local && state.disabledGuard != InterpreterState::DisabledGuard::kLocalSlotChainHead) {
    return nullptr;
  }
  // Without flags the object has no proxy target and is no clip's face.
  ScriptContext& player = state.context();
  const SecurityContext* current = player.currentSecurityContext();
  if ((current != nullptr && current != local->securityContext()) || local->scriptContext() != &player) return nullptr;
  return local;
}

// The parameter position of name in a frame in the slot form, where a read
// by name may take it: code of the exact comparison under the context of
// the frame's parked object (or none); -1 otherwise. A parameter's name is
// never reserved and holds no path character (ScriptFunction::kStepSlotLocals).
[[gnu::always_inline]] inline int32_t slotLocalPosition(const InterpreterState& state, const CallFrame& frame,
                                                        ScriptValue name, int version) {
  if (name.tag() != ValueTag::kAtom || nameComparisonForVersion(version) != NameComparison::kExact) return -1;
  const SecurityContext* current = state.context().currentSecurityContext();
  if (current != nullptr && current != frame.slotLocalSecurity()) return -1;
  return frame.slotLocalPosition(reinterpret_cast<uintptr_t>(name.objectPointer()));
}

// The read of one name from plainLocalOf's object: the lookup would owe
// nothing first (while a frame waits for its this, super or arguments
// entry, those names take the usual way), and the name is no path.
[[gnu::always_inline]] inline bool localSlotNameReadable(InterpreterState& state, ScriptValue name) {
  if (state.pendingArgumentsFrames > 0 || state.pendingLocalFrames > 0) {
    // Under the exact comparison a name is its reserved name's atom or none.
    const InterpreterState::Names& names = state.names();
    if (name == names.thisName || name == names.superName || name == names.argumentsName) return false;
  }
  auto* atom = static_cast<ScriptString*>(name.objectPointer());
  return atom != nullptr && !atom->hasPathCharacter();
}

// The read of a name that the running function frame's own local object
// holds, where plainLocalOf and localSlotNameReadable allow it; an unboxed
// slot is readPlainEntry's found slot. False sends the read the usual way.
[[gnu::always_inline]] inline bool readLocalSlot(InterpreterState& state, CallFrame& frame, ScriptValue name,
                                                 int version, ScriptValue* value) {
  if (frame.hasSlotLocals()) [[unlikely]] {
    // A parameter of a frame in the slot form, read where the binding left
    // it, under the context the built object would have (see plainLocalOf).
    const int32_t position = slotLocalPosition(state, frame, name, version);
    if (position < 0) return false;
    *value = frame.slotLocalValue(position);
    return true;
  }
  ScriptObject* local = plainLocalOf(state, frame, version);
  if (local == nullptr || !localSlotNameReadable(state, name)) return false;
  const PropertySlot* slot = scanUnindexedKeys(*local, static_cast<const ScriptString*>(name.objectPointer()));
  if (slot == nullptr || slot->isBoxed()) return false;
  *value = plainSlotValue(*slot);
  return true;
}

}  // namespace

ScriptObject* ActionRun::plainLocalObject() {
  return m_frame->isFunctionContext() ? plainLocalOf(m_state, *m_frame, m_version) : nullptr;
}

int32_t ActionRun::plainLocalSlotPosition(ScriptValue name) {
  if (name.tag() != ValueTag::kAtom) return -1;
  if (m_frame->hasSlotLocals()) {
    return m_frame->isFunctionContext() ? slotLocalPosition(m_state, *m_frame, name, m_version) : -1;
  }
  ScriptObject* local = plainLocalObject();
  // A reserved name stays the usual read's whether or not a frame owes it.
  const InterpreterState::Names& names = m_state.names();
  if (local == nullptr || name == names.thisName || name == names.superName || name == names.argumentsName ||
      !localSlotNameReadable(m_state, name)) {
    return -1;
  }
  const PropertySlot* slot = scanUnindexedKeys(*local, static_cast<const ScriptString*>(name.objectPointer()));
  if (slot == nullptr || slot->isBoxed()) return -1;
  return static_cast<int32_t>(slot - local->slots());
}

bool ActionRun::readPlainVariable(ScriptValue name, ScriptValue* value) {
  // The same read as opGetVariable's lookUpVariable where that comes down
  // to plain slots: timeline code with a target takes the full read (its
  // target may be refused); a name with a path character may resolve
  // through clips; a lookup that could give a frame its owed this, super or
  // arguments entry first is the full read's, which a name already found
  // plain (the state's short list) never is. readPlainEntry does not depend
  // on the access flag the full read sets.
  if (name.tag() != ValueTag::kAtom) return false;
  InterpreterState& state = m_state;
  const bool functionContext = m_frame->isFunctionContext();
  if (functionContext && readLocalSlot(state, *m_frame, name, m_version, value)) return true;
  ScriptObject* target = m_record->targetObject();
  if (!functionContext && target != nullptr) return false;
  if ((state.pendingArgumentsFrames > 0 || state.pendingLocalFrames > 0) &&
      !state.isPlainLookupName(name, nameComparisonForVersion(m_version))) {
    return false;
  }
  if (mayBePathName(name)) return false;
  const PlainReadScope scope = plainReadScope(state, name, m_version);
  PlainEntryRead read = PlainEntryRead::kMissed;
  visitScopeEntries(state, m_frame, target, name, m_version, [&](ScriptObject& entry) __attribute__((always_inline)) {
    read = readPlainEntry(state, scope, entry, name, value);
    return read != PlainEntryRead::kMissed;
  });
  if (read == PlainEntryRead::kMissed) *value = ScriptValue::undefined();
  return read != PlainEntryRead::kFullRead;
}

namespace {

// Whether a prototype of object that holds accessors has a setter for name.
bool inheritsSetter(ScriptContext& player, ScriptObject& object, ScriptValue name, int version) {
  int32_t links = 0;
  for (ScriptObject* link = object.prototypeOf(); link != nullptr; link = link->prototypeOf()) {
    if (++links > kMaxPrototypeLinks) {
      player.setScriptAbort();
      return false;
    }
    if (!link->hasFlag(ScriptObject::kFlagHasAccessors)) continue;
    PropertySlot* slot = visibleOwnSlot(*link, name, version);
    if (slot == nullptr || !slot->hasWatchRecord()) continue;
    WatchRecord* record = link->findWatchRecord(name);
    if (record != nullptr && isCallableValue(player, record->setter())) return true;
  }
  return false;
}

// The version of the movie a scope entry belongs to: a clip's movie, else
// the movie its security context was made for. An entry with neither
// belongs to no movie older than version 6.
int entryMovieVersion(const ScriptContext& player, const ScriptObject& entry) {
  if (const MovieInstance* clip = entry.attachedClip()) return player.clipVersion(*clip);
  if (const SecurityContext* context = entry.securityContext()) return player.securityContextVersion(*context);
  return 6;
}

// Whether code of version may store into a scope entry: the entry runs
// under the current security context or one of the same owner; code and
// entry both come from movies below version 6; or the access test allows
// it. The test is made afresh for every store, whatever the access flag of
// the read around it says.
bool mayWriteTo(ScriptContext& player, const ScriptObject& entry, int version) {
  AccessFlagScope cleared(player, AccessFlag::kCleared);
  if (player.isSameDomainAsNode(&entry, 1)) return true;
  return version < 6 && entryMovieVersion(player, entry) < 6;
}

// The entry a store by a path and a name goes to for one scope entry: the
// entry itself for an empty path, else the object the path names from it.
ScriptObject* entryThroughPath(InterpreterState& state, ScriptObject* entry, const char* path, int version) {
  if (path == nullptr || path[0] == '\0') return entry;
  return state.context().resolveTargetPath(state, entry, path, version, 0);
}

// What a store into one scope entry did.
enum class StoreStep : uint8_t { kNext, kDone };

// The store rules of one entry: a bound variable's wrapper scrolls its
// field; a clip outside legacy frames takes its display properties; the
// last two entries, an entry that has the variable and one that inherits a
// setter for it take the store.
StoreStep storeInEntry(InterpreterState& state, ScriptObject& entry, bool lastTwo, ScriptValue name, int version,
                       ScriptValue value) {
  ScriptContext& player = state.context();
  const ScriptValue tag = bindingTagOf(entry);
  if (tag.isAtom() && atomsEqual(name, player.scrollName(), nameComparisonForVersion(version)) &&
      player.scrollBoundTextField(tag, value)) {
    return StoreStep::kDone;
  }
  if (MovieInstance* clip = entry.attachedClip(); clip != nullptr && !inLegacyFrame(state)) {
    const int32_t index = player.displayPropertyIndexOfName(name);
    if (index >= 0) {
      player.setDisplayProperty(*clip, index, value);
      return StoreStep::kDone;
    }
  }
  if (lastTwo || visibleOwnSlot(entry, name, version) != nullptr || inheritsSetter(player, entry, name, version)) {
    (void)entry.put(name, value, 0);
    return StoreStep::kDone;
  }
  return player.scriptAborted() ? StoreStep::kDone : StoreStep::kNext;
}

}  // namespace

void assignVariable(InterpreterState& state, CallFrame* frame, ScriptObject* clipObject, ScriptValue name,
                    int version, ScriptValue value) {
  ScriptContext& player = state.context();
  prepareArgumentsLookup(state, name, version);
  ScriptObject* entries[ScopeLink::kMaxScopeLinks];
  const int32_t count = scopeList(state, frame, clipObject, entries);
  ScriptValue variable = name;
  char* path = splitPathAndName(state, name, version, &variable);
  // New variables go to the entry before the global object (the target
  // clip, also inside functions); an entry nearer the front takes the store
  // when it has the variable itself or inherits a setter for it. Entries
  // the code may not write to are passed over.
  for (int32_t index = 0; index < count; ++index) {
    ScriptObject* entry = entryThroughPath(state, entries[index], path, version);
    if (entry == nullptr || !mayWriteTo(player, *entry, version)) {
      if (player.scriptAborted()) break;
      continue;
    }
    if (storeInEntry(state, *entry, index >= count - 2, variable, version, value) == StoreStep::kDone) break;
  }
  freeMemory(path);
}

bool deleteVariable(InterpreterState& state, CallFrame* frame, ScriptObject* clipObject, ScriptValue name,
                    int version) {
  if (!name.unwrapped().isAtom()) name = valueToAtom(state.context(), name, version);
  prepareArgumentsLookup(state, name, version);
  ScriptObject* entries[ScopeLink::kMaxScopeLinks];
  const int32_t count = scopeList(state, frame, clipObject, entries);
  ScriptValue variable = name;
  char* path = splitPathAndName(state, name, version, &variable);
  bool deleted = false;
  for (int32_t index = 0; index < count; ++index) {
    ScriptObject* entry = entryThroughPath(state, entries[index], path, version);
    if (entry != nullptr && visibleOwnSlot(*entry, variable, version) != nullptr) {
      deleted = entry->deleteProperty(variable);
      break;
    }
    if (state.context().scriptAborted()) break;
  }
  freeMemory(path);
  return deleted;
}

void makeInstanceOf(InterpreterState& state, ScriptObject* object, ScriptValue className,
                    PrototypeLinkVisibility visibility) {
  ScriptContext& player = state.context();
  ScriptValue classValue;
  ScriptObject* global = state.globalObject();
  if (object == nullptr || global == nullptr) return;
  if (!lookUpProperty(player, global, className, 6, &classValue, nullptr)) return;
  ScriptObject* classObject = objectOfValue(classValue);
  ScriptValue prototype;
  if (classObject == nullptr ||
      !lookUpProperty(player, classObject, state.names().prototypeName, 6, &prototype, nullptr) ||
      !prototype.isObject()) {
    return;
  }
  (void)object->put(state.names().constructorName, classValue, kAttributesHidden);
  (void)object->setPrototypeLink(
      prototype, visibility == PrototypeLinkVisibility::kHiddenBelowVersion6 ? kAttributeHiddenBelow6 : 0);
}
