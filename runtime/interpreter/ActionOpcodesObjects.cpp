// ActionInterpreter's object opcodes: variables, members, locals, deletes,
// object and array literals, typeof, instanceof, interfaces, inheritance
// and enumeration.
#include <cstring>

#include "runtime/interpreter/ActionQueue.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/ActionOpcodeList.h"
#include "runtime/text/AtomMap.h"
#include "runtime/memory/EngineArray.h"
#include "runtime/text/AtomTable.h"
#include "runtime/values/Numeric.h"
#include "runtime/memory/Revision.h"
#include "runtime/interpreter/ScriptFunction.h"
#include "runtime/text/PathText.h"
#include "runtime/text/ScriptStringRef.h"

namespace {

// Attributes of the links that classes and instances get.
constexpr uint32_t kAttributesHidden = kAttributeDontEnum | kAttributeDontDelete;           // 3
constexpr uint32_t kAttributesSuperConstructor = kAttributeDontEnum | kAttributeHiddenBelow6;  // 129

// An array or object literal that counts more values than the stack holds
// takes undefined for the missing ones. A compiler counts only the values
// it pushed, so more missing values than this come from a count read from
// an arbitrary number; such a literal is refused (the stack is emptied and
// undefined pushed) rather than built with billions of undefined values.
constexpr int64_t kMaxMissingLiteralValues = 65536;

// Whether a literal that takes wanted values from a stack of available
// ones is refused.
bool literalRefused(int64_t wanted, int32_t available) { return wanted - available > kMaxMissingLiteralValues; }

}  // namespace

// ---------------------------------------------------------------------------
// Run members
// ---------------------------------------------------------------------------

ScriptValue ActionRun::toAtom(ScriptValue value) { return valueToAtom(m_context, value, m_version); }

ScriptObject* ActionRun::toObject(ScriptValue value) { return wrapPrimitive(m_state, value); }

bool ActionRun::getVariable(ScriptValue name, ScriptValue* value, ScriptObject** holder) {
  return lookUpVariable(m_state, m_frame, m_record->targetObject(), name, m_version, value, holder);
}

void ActionRun::setVariable(ScriptValue name, ScriptValue value) {
  assignVariable(m_state, m_frame, m_record->targetObject(), name, m_version, value);
}

bool ActionRun::getMember(ScriptObject* object, ScriptValue name, ScriptValue* value) {
  return readMember(m_state, object, name, m_version, ResolveHandler::kSkipped, value, nullptr);
}

bool ActionRun::instanceOf(ScriptValue value, ScriptValue classValue) { return m_context.instanceOf(value, classValue); }

// ---------------------------------------------------------------------------
// Variables and members
// ---------------------------------------------------------------------------

namespace {

// Whether timeline code may not reach the target it runs on; function
// frames are never refused here (their lookups check what they meet). The
// test is made with the access flag cleared.
bool targetRefused(ScriptContext& player, const CallFrame& frame, const ScriptObject* target) {
  if (frame.isFunctionContext() || target == nullptr) return false;
  AccessFlagScope cleared(player, AccessFlag::kCleared);
  return !player.isSameDomainAsNode(target, 0);
}

}  // namespace

void ActionRun::opGetVariable(Instruction& instruction) {
  (void)instruction;
  const ScriptValue name = toAtom(pop());
  ScriptObject* target = m_record->targetObject();
  ScriptValue value;
  if (!targetRefused(m_context, *m_frame, target)) {
    // Code that may reach its target reads along its scope chain with the
    // access test passed.
    AccessFlagScope set(m_context, AccessFlag::kSet);
    (void)getVariable(name, &value, nullptr);
  } else if (atomsEqual(name, m_context.parentName(), nameComparisonForVersion(m_version))) {
    // A refused target still shows its parent clip, except, in the later
    // revision, past the root of the current context's movie.
    MovieInstance* clip = target->attachedClip();
    const bool atContextRoot = isLaterRevision() && clip != nullptr && m_context.isCurrentContextRoot(*clip);
    if (!atContextRoot) value = valueOfObject(clip != nullptr ? m_context.parentClipObject(*clip) : nullptr);
  } else {
    // The restricted read: every object it meets is tested.
    AccessFlagScope cleared(m_context, AccessFlag::kCleared);
    (void)getVariable(name, &value, nullptr);
  }
  push(value);
}

void ActionRun::opSetVariable(Instruction& instruction) {
  (void)instruction;
  const ScriptValue value = pop();
  const ScriptValue name = toAtom(pop());
  if (!name.isAtom()) return;
  ScriptObject* target = m_record->targetObject();
  if (targetRefused(m_context, *m_frame, target)) {
    // Timeline code may still set the display properties of the target it
    // may not reach, and a name with a path (through the path, which tests
    // every object it reaches and every store). Any other name is refused.
    AccessFlagScope set(m_context, AccessFlag::kSet);
    MovieInstance* clip = target->attachedClip();
    const int32_t index = clip != nullptr ? m_context.displayPropertyIndexOfName(name) : -1;
    if (index >= 0) {
      m_context.setDisplayProperty(*clip, index, value);
      return;
    }
    char* text = m_context.valueToCString(name);
    const bool hasPath =
        PathText::findLastPathSeparator(text, m_frame->legacy != 0, nameComparisonForVersion(m_version)) >= 0;
    freeMemory(text);
    if (!hasPath) {
      // The test runs once more, so that the refusal is reported.
      (void)targetRefused(m_context, *m_frame, target);
      return;
    }
  }
  setVariable(name, value);
}

void ActionRun::opDefineLocal(Instruction& instruction) {
  (void)instruction;
  const ScriptValue value = pop();
  const ScriptValue name = toAtom(pop());
  if (m_frame->isFunctionContext() && m_frame->ownsQueue()) {
    prepareArgumentsLookup(m_state, name, m_version);
    if (ScriptObject* local = m_frame->localScopeObject()) (void)local->put(name, value, kAttributeDontDelete);
    return;
  }
  if (!targetRefused(m_context, *m_frame, targetObject())) setVariable(name, value);
}

void ActionRun::opDeclareLocal(Instruction& instruction) {
  (void)instruction;
  const ScriptValue name = toAtom(pop());
  if (m_frame->isFunctionContext() && m_frame->ownsQueue()) {
    prepareArgumentsLookup(m_state, name, m_version);
    ScriptObject* local = m_frame->localScopeObject();
    if (local != nullptr && local->findSlot(name, nameComparisonForVersion(m_version)) == nullptr) {
      (void)local->put(name, ScriptValue::undefined(), kAttributeDontDelete);
    }
    return;
  }
  if (targetRefused(m_context, *m_frame, targetObject())) return;
  ScriptValue found;
  if (!getVariable(name, &found, nullptr)) setVariable(name, ScriptValue::undefined());
}

void ActionRun::opDelete(Instruction& instruction) {
  const ScriptValue name = toAtom(pop());
  // The movie of the target clip, not the running code's, says whether a
  // missing object falls back to deleting the variable.
  const MovieInstance* clip = targetClip();
  const int targetVersion = clip != nullptr ? m_context.clipVersion(*clip) : m_context.rootMovieVersion();
  if (instruction.opcode == ActionOpcode::kDeleteMember) {
    ScriptObject* object = toObject(pop());
    if (object != nullptr) {
      // A persistent shared data object removes its members itself.
      MemberStoreObserver* observer = m_context.memberStoreObserver();
      const bool removed = observer != nullptr && observer->tracksObject(*object)
                               ? observer->deleteMember(*object, name)
                               : object->deleteProperty(name);
      push(ScriptValue::boolean(removed));
      return;
    }
    // Below version 7 a missing object deletes the variable instead.
    if (targetVersion >= 7) {
      push(ScriptValue::boolean(false));
      return;
    }
  }
  push(ScriptValue::boolean(deleteVariable(m_state, m_frame, targetObject(), name, m_version)));
}

bool ActionRun::readPlainOwnMember(ScriptObject* object, ScriptValue name, ScriptValue* value) {
  // The object's own slot comes first in a member read; an unboxed key
  // carries no attribute beyond bits 0 and 1, so the slot is neither
  // version-hidden nor watched and its value is the answer. A context that
  // might have to ask for access is left to the full read, which asks once;
  // past this test the lookup's own access test passes.
  if (object->proxyTarget() != nullptr) return false;
  // A clip's variable read while text fields are bound tags its slot with
  // the variable's binding key: the full read does that.
  if (object->attachedClip() != nullptr && m_context.hasBoundTextFields()) return false;
  const ScriptContext* owner = object->scriptContext();
  const SecurityContext* current = owner != nullptr ? owner->currentSecurityContext() : nullptr;
  if (current != nullptr && current != object->securityContext()) return false;
  const PropertySlot* slot = m_memberHints.find(*object, name, nameComparisonForVersion(m_version));
  if (slot == nullptr || slot->isBoxed()) return false;
  *value = slot->value().unwrapped();
  return true;
}

void ActionRun::opGetMember(Instruction& instruction) {
  (void)instruction;
  const ScriptValue name = pop();
  ScriptObject* object = toObject(pop());
  ScriptValue value;
  if (object != nullptr) {
    const ScriptValue atom = toAtom(name);
    if (!readPlainOwnMember(object, atom, &value)) {
      (void)readMember(m_state, object, atom, m_version, ResolveHandler::kAllowed, &value, nullptr);
    }
  }
  push(value);
}

void ActionRun::opSetMember(Instruction& instruction) {
  (void)instruction;
  const ScriptValue value = pop();
  const ScriptValue name = toAtom(pop());
  ScriptObject* object = toObject(pop());
  if (object == nullptr || name == m_context.atoms().emptyAtom()) return;
  // A bound variable's wrapper scrolls the field bound to the variable.
  const ScriptValue tag = object->extra().wrappedBindingTag.value().unwrapped();
  if (tag.isAtom() && atomsEqual(name, m_context.scrollName(), nameComparisonForVersion(m_version)) &&
      m_context.scrollBoundTextField(tag, value)) {
    return;
  }
  // A clip takes its display properties by name.
  if (MovieInstance* clip = object->attachedClip()) {
    const int32_t index = m_context.displayPropertyIndexOfName(name);
    if (index >= 0) {
      m_context.setDisplayProperty(*clip, index, value);
      return;
    }
  }
  // A persistent shared data object records which members a store changed.
  MemberStoreObserver* observer = m_context.memberStoreObserver();
  const bool shared = observer != nullptr && observer->tracksObject(*object);
  bool changes = false;
  if (shared) {
    const PropertySlot* slot = object->findSlot(name, nameComparisonForVersion(m_version));
    changes = observer->valueChanges(slot != nullptr, slot != nullptr ? slot->value() : ScriptValue(), value);
  }
  if (object->put(name, value, 0) != nullptr && shared && changes) {
    observer->memberChanged(m_context.collector(), *object, name);
  }
}

// ---------------------------------------------------------------------------
// Literals and types
// ---------------------------------------------------------------------------

void ActionRun::opInitArray(Instruction& instruction) {
  (void)instruction;
  const int32_t n = truncToInt32(popNumber());
  const int32_t available = m_state.valueStack().top();
  if (n < 0 || literalRefused(n, available)) {
    if (n >= 0) m_state.cutValueStack(0);
    push(ScriptValue::undefined());
    return;
  }
  ScriptObject* array = m_context.newArray(static_cast<uint32_t>(n));
  // The first value popped is element 0; an empty stack gives undefined.
  for (int32_t index = 0; index < n; ++index) {
    const ScriptValue element = pop();
    if (array != nullptr) (void)array->pushElement(element, 0);
  }
  noteBulkWork(static_cast<size_t>(n));
  ScriptValue result;
  result.setObject(array);
  push(result);
}

void ActionRun::opInitObject(Instruction& instruction) {
  (void)instruction;
  const int32_t n = truncToInt32(popNumber());
  const int32_t available = m_state.valueStack().top();
  if (n < 0 || literalRefused(2 * static_cast<int64_t>(n), available)) {
    if (n >= 0) m_state.cutValueStack(0);
    push(ScriptValue::undefined());
    return;
  }
  // Room for the pairs that are there: the missing ones all store undefined
  // under one name.
  const int32_t pairs = n < available / 2 + 1 ? n : available / 2 + 1;
  ScriptObject* object = m_context.newScriptObject(static_cast<uint32_t>(pairs) + 2);
  makeInstanceOf(m_state, object, m_state.names().objectClassName, PrototypeLinkVisibility::kVisible);
  for (int32_t index = 0; index < n; ++index) {
    const ScriptValue value = pop();
    const ScriptValue name = toAtom(pop());
    if (object != nullptr) (void)object->put(name, value, 0);
  }
  noteBulkWork(static_cast<size_t>(n));
  ScriptValue result;
  result.setObject(object);
  push(result);
}

void ActionRun::opTypeOf(Instruction& instruction) {
  (void)instruction;
  push(m_context.typeNameOf(pop()));
}

void ActionRun::opInstanceOf(Instruction& instruction) {
  const ScriptValue classValue = pop();
  const ScriptValue object = pop();
  pushComparison(instruction, instanceOf(object, classValue) ? 1 : 0);
}

void ActionRun::opCastObject(Instruction& instruction) {
  (void)instruction;
  const ScriptValue object = pop();
  const ScriptValue classValue = pop();
  push(instanceOf(object, classValue) ? object : ScriptValue::null());
}

void ActionRun::opDeclareInterfaces(Instruction& instruction) {
  (void)instruction;
  ScriptObject* classObject = objectOfValue(pop());
  const double count = popNumber();
  const int32_t available = m_state.valueStack().top();
  const int32_t n = !(count > 0) ? 0 : (count > available ? available : truncToInt32(count));
  ScriptValue prototypeValue;
  ScriptObject* prototype = nullptr;
  if (classObject != nullptr && getMember(classObject, m_state.names().prototypeName, &prototypeValue)) {
    prototype = objectOfValue(prototypeValue);
  }
  auto* faces = n > 0 ? static_cast<ScriptValue*>(allocMemory(sizeof(ScriptValue) * static_cast<size_t>(n))) : nullptr;
  int32_t faceCount = 0;
  for (int32_t index = 0; index < n; ++index) {
    ScriptObject* face = objectOfValue(pop());
    ScriptValue facePrototype;
    if (faces != nullptr && face != nullptr && getMember(face, m_state.names().prototypeName, &facePrototype) &&
        facePrototype.isObject()) {
      faces[faceCount++] = facePrototype;
    }
  }
  if (prototype != nullptr && faceCount > 0 && prototype->interfaceCount() == 0) {
    prototype->setInterfaceList(faces, faceCount);
  }
  freeMemory(faces);
}

void ActionRun::opInheritPrototype(Instruction& instruction) {
  (void)instruction;
  const ScriptValue superclass = pop();
  ScriptObject* subclass = toObject(pop());
  ScriptObject* superObject = toObject(superclass);
  if (subclass == nullptr || superObject == nullptr) return;
  ScriptObject* prototype = m_context.newScriptObject(ScriptObject::kMinimumCapacity);
  if (prototype == nullptr) return;
  ScriptValue superPrototype;
  if (getMember(superObject, m_state.names().prototypeName, &superPrototype)) {
    (void)prototype->setPrototypeLink(superPrototype, 0);
  }
  (void)prototype->put(m_state.names().superConstructorName, superclass, kAttributesSuperConstructor);
  ScriptValue prototypeValue;
  prototypeValue.setObject(prototype);
  (void)subclass->put(m_state.names().prototypeName, prototypeValue, kAttributesHidden);
}

namespace {

// The names an enumeration has pushed (value stack positions from first
// on), found by hash: an object of many thousand properties would make a
// pairwise test quadratic. Names hash by their folded-case key, so that
// exact and case-blind matches land in the same bucket; the match itself
// is atomsEqual under the movie's comparison.
class PushedNames {
 public:
  PushedNames(ValueStack& stack, int32_t first, NameComparison comparison)
      : m_stack(stack), m_first(first), m_comparison(comparison) {}
  // Whether name was pushed before; false when the table cannot grow (the
  // name is then pushed again, which only repeats it).
  bool contains(ScriptValue name) const {
    if (m_table.empty()) {
      for (int32_t index = m_first; index < m_stack.top(); ++index) {
        if (atomsEqual(m_stack.itemAt(index), name, m_comparison)) return true;
      }
      return false;
    }
    const size_t mask = m_table.size() - 1;
    for (size_t slot = hashOf(name) & mask;; slot = (slot + 1) & mask) {
      const int32_t position = m_table[slot];
      if (position < 0) return false;
      if (atomsEqual(m_stack.itemAt(position), name, m_comparison)) return true;
    }
  }
  // Records the name just pushed at the top of the stack.
  void notePushed() {
    const int32_t count = m_stack.top() - m_first;
    if (count <= kPairwiseLimit) return;
    if (static_cast<size_t>(count) * 2 > m_table.size() && !rebuild(static_cast<size_t>(count) * 4)) return;
    place(m_stack.top() - 1);
  }

 private:
  // Below this many names the pairwise test is cheaper than hashing.
  static constexpr int32_t kPairwiseLimit = 32;

  static size_t hashOf(ScriptValue name) {
    const ScriptValue value = name.unwrapped();
    const void* key = value.isAtom() ? static_cast<const void*>(foldedKeyOf(static_cast<const ScriptString*>(
                                           value.objectPointer())))
                                     : reinterpret_cast<const void*>(value.word());
    return static_cast<size_t>(reinterpret_cast<uintptr_t>(key) >> 3) * 0x9E3779B97F4A7C15ull >> 16;
  }
  bool rebuild(size_t wanted) {
    size_t capacity = 64;
    while (capacity < wanted) capacity *= 2;
    if (capacity > kMaxTable) return false;
    if (!m_table.assign(capacity, -1)) return false;
    for (int32_t position = m_first; position < m_stack.top() - 1; ++position) place(position);
    return true;
  }
  void place(int32_t position) {
    const size_t mask = m_table.size() - 1;
    size_t slot = hashOf(m_stack.itemAt(position)) & mask;
    while (m_table[slot] >= 0) slot = (slot + 1) & mask;
    m_table[slot] = position;
  }
  // The value stack holds at most this many values, so no more names can be pushed.
  static constexpr size_t kMaxTable = size_t{1} << 26;

  ValueStack& m_stack;
  int32_t m_first;
  NameComparison m_comparison;
  EngineArray<int32_t> m_table;
};

}  // namespace

void ActionRun::opEnumerate(Instruction& instruction) {
  ScriptValue value;
  if (instruction.opcode == ActionOpcode::kEnumerateVariable) {
    (void)getVariable(toAtom(pop()), &value, nullptr);
  } else {
    value = pop();
  }
  push(ScriptValue::undefined());
  // Numbers, strings and booleans are enumerated through their wrappers,
  // which show what their class prototypes hold.
  ScriptObject* object = toObject(value);
  const NameComparison comparison = nameComparisonForVersion(m_version);
  const int32_t firstName = m_state.valueStack().top();
  // A clip's children come first, by instance name.
  if (object != nullptr && object->attachedClip() != nullptr) {
    m_context.pushChildNames(m_state, *object->attachedClip());
  }
  PushedNames pushed(m_state.valueStack(), firstName, comparison);
  int32_t steps = 0;
  for (ScriptObject* holder = object; holder != nullptr; holder = holder->prototypeOf()) {
    if (++steps > kMaxPrototypeLinks) {
      m_context.setScriptAbort();
      return;
    }
    PropertyIterator iterator(holder, PropertyIterator::Direction::kForward);
    while (PropertySlot* slot = iterator.next()) {
      if (slot->hasAttribute(kAttributeDontEnum)) continue;
      const ScriptValue name = slot->keyValue();
      // Names already pushed by a nearer object are not pushed again.
      if (pushed.contains(name)) continue;
      push(name);
      pushed.notePushed();
    }
  }
}
