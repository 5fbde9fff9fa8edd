// ActionInterpreter's object opcodes: variables, members, locals, deletes,
// object and array literals, typeof, instanceof, interfaces, inheritance
// and enumeration.
#include <cstring>

#include "movie/ActionQueue.h"
#include "movie/Player.h"
#include "runtime/ActionInterpreterRun.h"
#include "runtime/AtomTable.h"
#include "runtime/Numeric.h"
#include "runtime/ScriptFunction.h"
#include "runtime/ScriptStringRef.h"

namespace {

// Attributes of the links that classes and instances get.
constexpr uint32_t kAttributesHidden = kAttributeDontEnum | kAttributeDontDelete;           // 3
// Unlike kAttributesHidden this set has no kAttributeDontDelete; opEnumerate skips a slot that
// carries it because kAttributeDontEnum is part of it.
constexpr uint32_t kAttributesSuperConstructor = kAttributeDontEnum | kAttributeHiddenBelow6;  // 129

}  // namespace

// ---------------------------------------------------------------------------
// Shared lookups
// ---------------------------------------------------------------------------

ScriptObject* objectOfValue(ScriptValue value) {
  value = value.unwrapped();
  // Anything that is not an object becomes null, so callers need one null test for both a wrong
  // type and a missing object.
  return value.isObject() ? static_cast<ScriptObject*>(value.countedObject()) : nullptr;
}

// Property slots are looked up by atom, so a name from the stack has to pass through here first.
// An atom comes back unchanged whatever the version is; the version matters only for the text form
// of a number. Booleans, objects and other types are turned into a string and then interned.
ScriptValue valueToAtom(Player& player, ScriptValue value, int version) {
  value = value.unwrapped();
  if (value.isAtom()) return value;
  if (value.isString()) return player.atoms().internString(*value.stringRef().get());
  if (value.isNumber()) return player.atoms().internNumber(value.numberValue(), version);
  return player.atoms().internString(*player.valueToScriptString(value).get());
}

// Walks from object up its prototype links and stops at the first holder with a matching slot, so
// a nearer property shadows one further up. A hit on object itself gives depth 0, on its prototype
// 1. On a miss value becomes undefined and depth is left untouched.
bool lookUpProperty(Player& player, ScriptObject* object, ScriptValue name, int version, ScriptValue* value,
                    int32_t* depth) {
  const NameComparison comparison = nameComparisonForVersion(version);
  int32_t links = 0;
  for (ScriptObject* holder = object; holder != nullptr; holder = holder->prototypeOf()) {
    if (PropertySlot* slot = holder->findSlot(name, comparison)) {
      *value = slot->value().unwrapped();
      if (depth != nullptr) *depth = links;
      return true;
    }
    // Counted after the holder was searched: the starting object and kMaxPrototypeLinks prototypes
    // are examined before the abort. Without the limit a cyclic prototype chain would loop
    // forever.
    if (++links > kMaxPrototypeLinks) {
      player.setScriptAbort();
      break;
    }
  }
  *value = ScriptValue::undefined();
  return false;
}

bool lookUpMember(Player& player, ScriptObject* object, ScriptValue name, int version, ScriptValue* value,
                  int32_t* depth) {
  // A super object wraps its real object once for the method's own level
  // and once more for every prototype link the method was found above its
  // this: its members come from as many links above the real object.
  int32_t wraps = 0;
  ScriptObject* real = object;
  // Peels one proxy per round and counts it. The bound ends the loop even if proxies refer to each
  // other.
  while (real != nullptr && real->proxyTarget() != nullptr && wraps <= kMaxPrototypeLinks) {
    real = real->proxyTarget();
    wraps += 1;
  }
  if (wraps == 0) return lookUpProperty(player, object, name, version, value, depth);
  ScriptObject* start = real;
  // Climbs as many links as there were wraps. With one wrap the search begins at the real object's
  // prototype, with two at that prototype's own prototype. If the chain ends early, start is null
  // and the lookup below misses.
  for (int32_t step = 0; step < wraps && start != nullptr; ++step) start = start->prototypeOf();
  int32_t found = 0;
  if (!lookUpProperty(player, start, name, version, value, &found)) return false;
  // The depth is measured from the real object, not from start: one wrap and a hit one link above
  // start give 1 + 1 = 2.
  if (depth != nullptr) *depth = wraps + found;
  return true;
}

bool lookUpVariable(InterpreterState& state, CallFrame* frame, ScriptObject* targetObject, ScriptValue name,
                    int version, ScriptValue* value, ScriptObject** holder) {
  Player& player = state.player();
  ScopeLink* chain = frame != nullptr ? frame->scopeChain.get() : nullptr;
  // Without a scope chain the order is target object, then global object, so a target variable
  // shadows a global one of the same name.
  if (chain == nullptr) {
    for (ScriptObject* entry : {targetObject, state.globalObject()}) {
      if (entry != nullptr && lookUpProperty(player, entry, name, version, value, nullptr)) {
        if (holder != nullptr) *holder = entry;
        return true;
      }
    }
    return false;
  }
  for (ScopeLink* link = chain; link != nullptr; link = link->next()) {
    ScriptObject* entry = link->object();
    if (entry != nullptr && lookUpProperty(player, entry, name, version, value, nullptr)) {
      // The holder is the scope entry whose prototype chain was searched, which need not be the
      // object that has the slot. assignVariable and opDelete therefore act on the entry itself.
      if (holder != nullptr) *holder = entry;
      return true;
    }
    // A chain that is too long raises the abort flag inside lookUpProperty and looks like a miss;
    // going on to outer scopes could then return a different variable of the same name.
    if (player.scriptAborted()) break;
  }
  *value = ScriptValue::undefined();
  return false;
}

// An existing variable is written at the scope entry where lookUpVariable found it. A new one
// needs a place chosen here, and if neither a target nor a global object exists the value is
// dropped.
void assignVariable(InterpreterState& state, CallFrame* frame, ScriptObject* targetObject, ScriptValue name,
                    int version, ScriptValue value) {
  ScriptValue found;
  ScriptObject* holder = nullptr;
  if (!lookUpVariable(state, frame, targetObject, name, version, &found, &holder)) {
    // A new variable goes to the entry before the global object: the
    // target clip, also inside functions.
    ScriptObject* global = state.globalObject();
    holder = targetObject != nullptr ? targetObject : global;
    ScopeLink* chain = frame != nullptr ? frame->scopeChain.get() : nullptr;
    for (ScopeLink* link = chain; link != nullptr; link = link->next()) {
      // Each match overwrites the previous one, so the outermost entry that is not the global
      // object wins. For the chain local, clip, global the holder becomes local and then clip. A
      // chain holding just the global object leaves the default from above.
      if (link->object() != nullptr && link->object() != global) holder = link->object();
    }
  }
  if (holder != nullptr) (void)holder->put(name, value, 0);
}

void makeInstanceOf(InterpreterState& state, ScriptObject* object, ScriptValue className, bool hidden) {
  Player& player = state.player();
  ScriptValue classValue;
  ScriptObject* global = state.globalObject();
  if (object == nullptr || global == nullptr) return;
  // Version 6 is fixed here, so the class is found under the same name rules whatever version the
  // running script has. All checks come before the first write: an object whose class or prototype
  // is missing stays unchanged.
  if (!lookUpProperty(player, global, className, 6, &classValue, nullptr)) return;
  ScriptObject* classObject = objectOfValue(classValue);
  ScriptValue prototype;
  if (classObject == nullptr ||
      !lookUpProperty(player, classObject, state.names().prototypeName, 6, &prototype, nullptr) ||
      !prototype.isObject()) {
    return;
  }
  (void)object->put(state.names().constructorName, classValue, kAttributesHidden);
  (void)object->setPrototypeLink(prototype, hidden ? kAttributeHiddenBelow6 : 0);
}

// ---------------------------------------------------------------------------
// Run members
// ---------------------------------------------------------------------------

ScriptValue ActionRun::toAtom(ScriptValue value) { return valueToAtom(m_player, value, m_version); }

ScriptObject* ActionRun::toObject(ScriptValue value) { return objectOfValue(value); }

bool ActionRun::getVariable(ScriptValue name, ScriptValue* value, ScriptObject** holder) {
  return lookUpVariable(m_state, m_frame, m_record->targetObject(), name, m_version, value, holder);
}

void ActionRun::setVariable(ScriptValue name, ScriptValue value) {
  assignVariable(m_state, m_frame, m_record->targetObject(), name, m_version, value);
}

bool ActionRun::getMember(ScriptObject* object, ScriptValue name, ScriptValue* value) {
  return lookUpMember(m_player, object, name, m_version, value, nullptr);
}

// True when the class's prototype object is among the value's prototypes or the interfaces
// attached to them. A class without a prototype object gives false.
bool ActionRun::instanceOf(ScriptValue value, ScriptValue classValue) {
  ScriptObject* object = toObject(value);
  ScriptObject* classObject = toObject(classValue);
  ScriptValue prototypeValue;
  if (object == nullptr || classObject == nullptr ||
      !getMember(classObject, m_state.names().prototypeName, &prototypeValue)) {
    return false;
  }
  ScriptObject* prototype = toObject(prototypeValue);
  if (prototype == nullptr) return false;
  int32_t steps = 0;
  // Starts one link above the object, so the object itself is never compared: a class's prototype
  // object is not an instance of that class by itself.
  for (ScriptObject* link = object->prototypeOf(); link != nullptr; link = link->prototypeOf()) {
    if (++steps > kMaxPrototypeLinks) {
      m_player.setScriptAbort();
      return false;
    }
    if (link == prototype) return true;
    for (int32_t index = 0; index < link->interfaceCount(); ++index) {
      // Each interface, then the first interface of each one in turn.
      for (ScriptObject* face = link->interfaceAt(index); face != nullptr; face = face->interfaceAt(0)) {
        if (face == prototype) return true;
        // The same counter covers prototype links and interfaces, so it bounds the whole search:
        // 10 links with 12 interfaces visited between them use 22 steps. A cycle among interfaces
        // ends here as well.
        if (++steps > kMaxPrototypeLinks) {
          m_player.setScriptAbort();
          return false;
        }
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Variables and members
// ---------------------------------------------------------------------------

void ActionRun::opGetVariable(Instruction& instruction) {
  (void)instruction;
  // The lookup result is ignored on purpose: a missing variable pushes undefined and the script
  // continues.
  ScriptValue value;
  (void)getVariable(toAtom(pop()), &value, nullptr);
  push(value);
}

void ActionRun::opSetVariable(Instruction& instruction) {
  (void)instruction;
  // The value lies above the name. The two pops stay in separate statements because C++ does not
  // fix the order in which call arguments are evaluated.
  const ScriptValue value = pop();
  setVariable(toAtom(pop()), value);
}

void ActionRun::opDefineLocal(Instruction& instruction) {
  (void)instruction;
  const ScriptValue value = pop();
  const ScriptValue name = toAtom(pop());
  // Inside such a function the value goes straight to the local scope object, with no lookup, so
  // an outer variable of the same name keeps its value. Elsewhere this acts like opSetVariable and
  // may overwrite a variable found along the scope chain.
  if (m_frame->isFunctionContext() && m_frame->ownsQueue()) {
    if (ScriptObject* local = m_frame->localScopeObject()) (void)local->put(name, value, kAttributeDontDelete);
    return;
  }
  setVariable(name, value);
}

void ActionRun::opDeclareLocal(Instruction& instruction) {
  (void)instruction;
  const ScriptValue name = toAtom(pop());
  if (m_frame->isFunctionContext() && m_frame->ownsQueue()) {
    ScriptObject* local = m_frame->localScopeObject();
    // Just the local object's own slots are checked: an outer variable or an inherited property
    // does not prevent the declaration, while a local that already exists keeps its value.
    if (local != nullptr && local->findSlot(name, nameComparisonForVersion(m_version)) == nullptr) {
      (void)local->put(name, ScriptValue::undefined(), kAttributeDontDelete);
    }
    return;
  }
  ScriptValue found;
  // Outside a function, a variable that is visible anywhere along the lookup keeps its value;
  // undefined is assigned only on a miss.
  if (!getVariable(name, &found, nullptr)) setVariable(name, ScriptValue::undefined());
}

void ActionRun::opDelete(Instruction& instruction) {
  const ScriptValue name = toAtom(pop());
  ScriptObject* holder = nullptr;
  // This opcode has an object below the name; the other form has the name alone and goes directly
  // to the variable lookup.
  if (instruction.opcode == 0x3A) {
    holder = toObject(pop());
    // From version 7 on, deleting from a value that is not an object yields false. Below 7 the
    // name is looked up as a variable instead.
    if (holder == nullptr && m_version >= 7) {
      push(ScriptValue::boolean(false));
      return;
    }
  }
  if (holder == nullptr) {
    ScriptValue found;
    if (!getVariable(name, &found, &holder)) holder = nullptr;
  }
  push(ScriptValue::boolean(holder != nullptr && holder->deleteProperty(name)));
}

void ActionRun::opGetMember(Instruction& instruction) {
  (void)instruction;
  // The name is converted to an atom only once an object is known to exist. Two values are popped
  // and one is pushed on either path, which keeps the stack balanced.
  const ScriptValue name = pop();
  ScriptObject* object = toObject(pop());
  ScriptValue value;
  if (object != nullptr) (void)getMember(object, toAtom(name), &value);
  push(value);
}

void ActionRun::opSetMember(Instruction& instruction) {
  (void)instruction;
  const ScriptValue value = pop();
  const ScriptValue name = toAtom(pop());
  ScriptObject* object = toObject(pop());
  // Tested after all three pops, so an ignored write still consumes its operands.
  if (object == nullptr || name == m_player.atoms().emptyAtom()) return;
  (void)object->put(name, value, 0);
}

// ---------------------------------------------------------------------------
// Literals and types
// ---------------------------------------------------------------------------

void ActionRun::opInitArray(Instruction& instruction) {
  (void)instruction;
  const double count = popNumber();
  // Read after the count was popped, so it covers only the values that can become elements.
  const int32_t available = m_state.valueStack().top();
  // A count beyond the values on the stack cannot come from a compiler; it
  // is refused instead of building an array of that many undefined values.
  if (!(count >= 0) || count > available) {
    // NaN and negative counts also get here, but fail this comparison and leave the stack alone.
    // With 3 values left, a count of 5 cuts the stack and a count of -1 does not.
    if (count > available) m_state.cutValueStack(0);
    push(ScriptValue::undefined());
    return;
  }
  // The range check has to come first: the count now lies between 0 and available, so the
  // conversion cannot overflow. A count of 2.7 gives 2 elements.
  const int32_t n = truncToInt32(count);
  ScriptObject* array = m_player.newArray(static_cast<uint32_t>(n));
  for (int32_t index = 0; index < n; ++index) {
    // Popped even when no array could be created, so the operands never stay behind. The topmost
    // value becomes the first element.
    const ScriptValue element = pop();
    if (array != nullptr) (void)array->pushElement(element, 0);
  }
  ScriptValue result;
  result.setObject(array);
  push(result);
}

void ActionRun::opInitObject(Instruction& instruction) {
  (void)instruction;
  const double count = popNumber();
  const int32_t available = m_state.valueStack().top();
  // Each member takes two stack values, and the integer division ignores an odd one: 5 values
  // allow at most 2 members.
  if (!(count >= 0) || count > available / 2) {
    if (count > available / 2) m_state.cutValueStack(0);
    push(ScriptValue::undefined());
    return;
  }
  const int32_t n = truncToInt32(count);
  // The 2 extra places are for the constructor and prototype links that makeInstanceOf adds before
  // the members.
  ScriptObject* object = m_player.newScriptObject(static_cast<uint32_t>(n) + 2);
  makeInstanceOf(m_state, object, m_state.names().objectClassName, false);
  for (int32_t index = 0; index < n; ++index) {
    // Each pair has its value above its name. Pairs come off from the top down, so if a name
    // occurs twice the deeper pair is written last.
    const ScriptValue value = pop();
    const ScriptValue name = toAtom(pop());
    if (object != nullptr) (void)object->put(name, value, 0);
  }
  ScriptValue result;
  result.setObject(object);
  push(result);
}

void ActionRun::opTypeOf(Instruction& instruction) {
  (void)instruction;
  const ScriptValue value = pop();
  const InterpreterState::Names& names = m_state.names();
  // The default for objects that are not callable, and for a value type without a case below.
  ScriptValue type = names.typeObject;
  switch (value.typeCode()) {
    case ValueType::kInteger:
    case ValueType::kDouble: type = names.typeNumber; break;
    case ValueType::kBoolean: type = names.typeBoolean; break;
    case ValueType::kString:
    case ValueType::kAtom: type = names.typeString; break;
    case ValueType::kClipReference: type = names.typeClip; break;
    case ValueType::kNull: type = names.typeNull; break;
    case ValueType::kUndefined: type = names.typeUndefined; break;
    case ValueType::kObject:
      if (toObject(value)->isCallable()) type = names.typeFunction;
      break;
  }
  push(type);
}

void ActionRun::opInstanceOf(Instruction& instruction) {
  const ScriptValue classValue = pop();
  const ScriptValue object = pop();
  // Goes through pushComparison rather than push so that a following not or branch can be folded
  // into the result.
  pushComparison(instruction, instanceOf(object, classValue) ? 1 : 0);
}

void ActionRun::opCastObject(Instruction& instruction) {
  (void)instruction;
  // The operand order is the reverse of opInstanceOf: here the object is on top and the class
  // below it.
  const ScriptValue object = pop();
  const ScriptValue classValue = pop();
  // A successful cast pushes the same value that was popped; nothing is converted.
  push(instanceOf(object, classValue) ? object : ScriptValue::null());
}

void ActionRun::opDeclareInterfaces(Instruction& instruction) {
  (void)instruction;
  ScriptObject* classObject = toObject(pop());
  const double count = popNumber();
  const int32_t available = m_state.valueStack().top();
  // A bad count is clamped here, not refused as in the literals: NaN and negatives give 0, and 5
  // with 3 values left gives 3.
  const int32_t n = !(count > 0) ? 0 : (count > available ? available : truncToInt32(count));
  ScriptValue prototypeValue;
  ScriptObject* prototype = nullptr;
  if (classObject != nullptr && getMember(classObject, m_state.names().prototypeName, &prototypeValue)) {
    prototype = toObject(prototypeValue);
  }
  auto* faces = n > 0 ? static_cast<ScriptValue*>(allocMemory(sizeof(ScriptValue) * static_cast<size_t>(n))) : nullptr;
  int32_t faceCount = 0;
  // All n operands are popped even if the allocation failed or an entry has no prototype. Skipped
  // entries leave no gap, because faceCount advances only for a stored one.
  for (int32_t index = 0; index < n; ++index) {
    ScriptObject* face = toObject(pop());
    ScriptValue facePrototype;
    if (faces != nullptr && face != nullptr && getMember(face, m_state.names().prototypeName, &facePrototype) &&
        facePrototype.isObject()) {
      // The interface's prototype is stored, not its constructor, since instanceOf compares
      // prototype objects.
      faces[faceCount++] = facePrototype;
    }
  }
  // A prototype that already has interfaces keeps them; a later declaration has no effect.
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
  // Both operands are off the stack by now, so returning early leaves it balanced.
  if (subclass == nullptr || superObject == nullptr) return;
  // The subclass gets a fresh object linked to the superclass's prototype. Sharing that prototype
  // directly would make members added for the subclass appear in the superclass too.
  ScriptObject* prototype = m_player.newScriptObject(ScriptObject::kMinimumCapacity);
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

void ActionRun::opEnumerate(Instruction& instruction) {
  ScriptValue value;
  // This opcode finds the object by variable name; the other form takes it from the stack.
  if (instruction.opcode == 0x46) {
    (void)getVariable(toAtom(pop()), &value, nullptr);
  } else {
    value = pop();
  }
  // Lies below the names and marks the end of the list for code that pops them. It is pushed for a
  // value that is not an object too, which then gives an empty list.
  push(ScriptValue::undefined());
  ScriptObject* object = toObject(value);
  const NameComparison comparison = nameComparisonForVersion(m_version);
  // Taken after the undefined marker was pushed, so the duplicate search compares names only.
  const int32_t firstName = m_state.valueStack().top();
  int32_t steps = 0;
  for (ScriptObject* holder = object; holder != nullptr; holder = holder->prototypeOf()) {
    if (++steps > kMaxPrototypeLinks) {
      m_player.setScriptAbort();
      return;
    }
    PropertyIterator iterator(holder, PropertyIterator::Direction::kForward);
    while (PropertySlot* slot = iterator.next()) {
      // Skipped before the duplicate check, so a hidden property does not suppress an enumerable
      // one of the same name further up the chain.
      if (slot->hasAttribute(kAttributeDontEnum)) continue;
      const ScriptValue name = slot->keyValue();
      // Names already pushed by a nearer object are not pushed again.
      bool seen = false;
      // The top is read again each round because push moves it. An object with a and b whose
      // prototype has b and c yields a, b and c, with b listed once.
      for (int32_t index = firstName; index < m_state.valueStack().top() && !seen; ++index) {
        seen = atomsEqual(m_state.valueStack().itemAt(index), name, comparison);
      }
      if (!seen) push(name);
    }
  }
}
