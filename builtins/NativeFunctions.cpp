// NativeFunctions: making native function objects and registering members from name lists.
#include "builtins/NativeFunctions.h"

#include <cctype>
#include <cstring>

#include "builtins/NativeClassTable.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/Memory.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/ReservedNames.h"
#include "runtime/text/ScriptString.h"
#include "runtime/text/TextEncoding.h"
#include "runtime/values/Numeric.h"

namespace {

// The links between a class and its prototype: not enumerated, not deletable.
constexpr uint32_t kClassLinkAttributes = kAttributeDontEnum | kAttributeDontDelete;

// Links object to a global class of the interpreter's names.
void linkToClass(ScriptContext& player, ScriptObject* object, ScriptValue InterpreterState::Names::*className,
                 PrototypeLinkVisibility visibility) {
  InterpreterState* state = player.ensureInterpreterState();
  if (state == nullptr) return;
  makeInstanceOf(*state, object, state->names().*className, visibility);
}

// The attribute a registered name's version prefix gives, with the prefix
// dropped from *name.
uint32_t takeVersionPrefix(const char** name) {
  switch (**name) {
    case '6': ++*name; return kAttributeHiddenBelow6;
    case '7': ++*name; return kAttributeHiddenBelow7;
    case '8': ++*name; return kAttributeHiddenBelow8;
    default: return 0;
  }
}

// The function class and its prototype, looked up once for a whole list
// when nothing the list does can change what the lookups find.
struct FunctionClassLinks {
  ScriptValue constructorName;
  ScriptValue classValue;
  ScriptValue prototype;
  ScriptValue prototypeName;
  ScriptObject* global = nullptr;
  ScriptObject* classObject = nullptr;
  bool found = false;
};

// A native function object for each row of the class, out the last made;
// with links, its class links are written directly when they can be.
void makeNativeFunction(ScriptContext& player, uint32_t classId, intptr_t methodNumber, NativePrototype prototype,
                        const FunctionClassLinks* links, ScriptValue* out) {
  for (size_t row = 0; row < nativeClassTableSize; ++row) {
    const NativeClassEntry& entry = nativeClassTable[row];
    if (entry.classId != classId) continue;
    ScriptObject* function = player.newScriptObject(ScriptObject::kMinimumCapacity);
    if (function == nullptr) continue;
    out->setObject(function);
    if (prototype == NativePrototype::kWith) {
      if (ScriptObject* object = player.newScriptObject(ScriptObject::kMinimumCapacity)) {
        linkToClass(player, object, &InterpreterState::Names::objectClassName, PrototypeLinkVisibility::kVisible);
        ScriptValue functionValue;
        functionValue.setObject(function);
        ScriptValue prototypeValue;
        prototypeValue.setObject(object);
        if (InterpreterState* state = player.ensureInterpreterState()) {
          (void)object->put(state->names().constructorName, functionValue, kClassLinkAttributes);
          (void)function->put(state->names().prototypeName, prototypeValue, kClassLinkAttributes);
        }
      }
    }
    function->setNativeHook(entry.handler);
    function->setNativeData(methodNumber);
    // Links found once for a whole list are written directly.
    if (links == nullptr || !function->appendNewClassLinks(links->constructorName, links->classValue,
                                                           kClassLinkAttributes, links->prototype,
                                                           kAttributeHiddenBelow6)) {
      linkToClass(player, function, &InterpreterState::Names::functionClassName,
                  PrototypeLinkVisibility::kHiddenBelowVersion6);
    }
  }
}

}  // namespace

void createNativeFunction(ScriptContext& player, uint32_t classId, intptr_t methodNumber, NativePrototype prototype,
                          ScriptValue* out) {
  makeNativeFunction(player, classId, methodNumber, prototype, nullptr, out);
}

void newNativeFunction(NativeCall& call) {
  if (call.argumentCount != 2) return;
  ScriptContext& player = *call.player;
  const int32_t classId = truncToInt32(player.toNumber(call.arguments[0]));
  const int32_t number = truncToInt32(player.toNumber(call.arguments[1]));
  createNativeFunction(player, static_cast<uint32_t>(classId), number,
                       call.methodIndex == 1 ? NativePrototype::kWith : NativePrototype::kNone, &call.result);
}

namespace {

// Whether reading members of object and of its prototypes only reads: no
// getter, resolver, proxy or clip on the way, and, with kWatches, no watch
// that a put there would call.
enum class WatchTest : uint8_t { kIgnored, kWatches };
bool plainChain(ScriptObject* object, WatchTest watches) {
  for (int32_t links = 0; object != nullptr; ++links) {
    if (links >= kMaxPrototypeLinks || object->hasFlag(ScriptObject::kFlagHasAccessors) ||
        object->hasFlag(ScriptObject::kFlagHasResolverObject) || object->proxyTarget() != nullptr ||
        object->attachedClip() != nullptr) {
      return false;
    }
    if (watches == WatchTest::kWatches && object->extra().watchMap.get() != nullptr) return false;
    object = object->prototypeCache();
  }
  return true;
}

// Whether an interned name may be the same as a plain ASCII name in some
// case: only plain ASCII names are told apart.
bool maySameName(ScriptValue name, const char* other) {
  const ScriptValue atom = name.unwrapped();
  if (!atom.isString() || atom.objectPointer() == nullptr) return false;
  const ScriptString::Units units = static_cast<ScriptString*>(atom.objectPointer())->units();
  int32_t index = 0;
  for (; index < units.length; ++index) {
    const char16_t unit = units.units[index];
    if (unit >= 0x80) return true;
    const char expected = other[index];
    if (expected == '\0' || std::tolower(static_cast<unsigned char>(unit)) !=
                                 std::tolower(static_cast<unsigned char>(expected))) {
      return false;
    }
  }
  return other[index] == '\0';
}

// Whether putting name into target may change what the lookups found: the
// class under its name in the global object, the prototype under its name
// in the class, or a name with an effect (a resolver) there.
bool mayChangeLinks(const FunctionClassLinks& links, const ScriptObject& target, ScriptValue name) {
  const char* expected = &target == links.global        ? ReservedNames::kFunctionClassName
                         : &target == links.classObject ? ReservedNames::kPrototypeName
                                                        : nullptr;
  if (expected == nullptr) return false;
  const ScriptValue atom = name.unwrapped();
  if (atom.isString() && atom.objectPointer() != nullptr) {
    const ScriptString::Units units = static_cast<ScriptString*>(atom.objectPointer())->units();
    if (units.length > 0 && units.units[0] == u'_') return true;
  }
  return maySameName(name, expected);
}

// The lookups of makeInstanceOf for the function class; found stays false
// (every function then takes the general path) where they could call out,
// or where the puts into target could run script or replace the class.
FunctionClassLinks findFunctionClassLinks(ScriptContext& player, ScriptObject& target) {
  FunctionClassLinks links;
  InterpreterState* state = player.ensureInterpreterState();
  if (state == nullptr || state->registrationLinks == InterpreterState::RegistrationLinks::kGeneral) return links;
  ScriptObject* global = state->globalObject();
  if (global == nullptr || !plainChain(global, WatchTest::kIgnored)) return links;
  ScriptValue classValue;
  if (!lookUpProperty(player, global, state->names().functionClassName, 6, &classValue, nullptr)) return links;
  ScriptObject* classObject = objectOfValue(classValue);
  if (classObject == nullptr || !plainChain(classObject, WatchTest::kIgnored)) return links;
  ScriptValue prototype;
  if (!lookUpProperty(player, classObject, state->names().prototypeName, 6, &prototype, nullptr) ||
      !prototype.isObject()) {
    return links;
  }
  if (state->disabledGuard != InterpreterState::DisabledGuard::kRegistrationTargetCheck &&
      !plainChain(&target, WatchTest::kWatches)) {
    return links;
  }
  links.global = global;
  links.classObject = classObject;
  links.constructorName = state->names().constructorName;
  links.classValue = classValue;
  links.prototype = prototype;
  links.prototypeName = player.prototypeName();
  links.found = true;
  return links;
}

// A native function without a prototype, as createNativeFunction makes it,
// its class links written directly when they were found for the list.
void createNativeMethod(ScriptContext& player, uint32_t classId, intptr_t methodNumber,
                        const FunctionClassLinks& links, ScriptValue* out) {
  makeNativeFunction(player, classId, methodNumber, NativePrototype::kNone, links.found ? &links : nullptr, out);
}

// A name of a list as text: the general path's C text, interned for the
// running movie version, or units ending in 0 that intern as they are.
struct ListName {
  const char* text = nullptr;
  const char16_t* units = nullptr;
};

ScriptValue internName(ScriptContext& player, ListName name) {
  return name.units != nullptr ? player.atoms().internUnits(name.units) : player.intern(name.text);
}

// One name of a list into target: a method, or a getter/setter pair. The
// name is interned after its functions are made, as a put by text would.
void registerName(ScriptContext& player, ScriptObject& target, uint32_t classId, ListName name, uint32_t attributes,
                  intptr_t method, FunctionClassLinks& links, intptr_t* number) {
  if (method == 0) {
    ScriptValue function;
    createNativeMethod(player, classId, *number, links, &function);
    const ScriptValue atom = internName(player, name);
    (void)target.put(atom, function, attributes);
    *number += 1;
    // From such a name on, every function of the list looks the class up again.
    if (links.found && mayChangeLinks(links, target, atom)) links.found = false;
    return;
  }
  ScriptValue getter;
  ScriptValue setter;
  createNativeMethod(player, classId, *number, links, &getter);
  createNativeMethod(player, classId, *number + 1, links, &setter);
  const ScriptValue atom = internName(player, name);
  (void)target.addGetterSetter(atom, getter, setter, attributes);
  *number += 2;
  if (links.found && mayChangeLinks(links, target, atom)) links.found = false;
}

// The units of a list that the general path's round trip through UTF-8 text
// would give back unchanged (plain ASCII without a 0, names of UTF-8
// movies), copied with a 0 after them into an allocMemory block; null for
// any other list.
char16_t* plainListUnits(ScriptContext& player, ScriptValue list) {
  list = list.unwrapped();
  if (!list.isString() || list.objectPointer() == nullptr || player.activeMovieVersion() < kFirstUtf8MovieVersion) {
    return nullptr;
  }
  const ScriptString::Units units = static_cast<ScriptString*>(list.objectPointer())->units();
  if (units.length < 0 || (units.length > 0 && units.units == nullptr)) return nullptr;
  for (int32_t index = 0; index < units.length; ++index) {
    if (units.units[index] == 0 || units.units[index] >= 0x80) return nullptr;
  }
  auto* copy = static_cast<char16_t*>(allocMemory((static_cast<size_t>(units.length) + 1) * sizeof(char16_t)));
  if (copy == nullptr) return nullptr;
  for (int32_t index = 0; index < units.length; ++index) copy[index] = units.units[index];
  copy[units.length] = 0;
  return copy;
}

// The attribute a version prefix of a name's units gives, with the prefix
// dropped from *name.
uint32_t takeVersionPrefix(const char16_t** name) {
  switch (**name) {
    case u'6': ++*name; return kAttributeHiddenBelow6;
    case u'7': ++*name; return kAttributeHiddenBelow7;
    case u'8': ++*name; return kAttributeHiddenBelow8;
    default: return 0;
  }
}

// Names end at each comma and at the end of the list; none is trimmed, so
// two commas in a row, or one at the end, register an empty name.
template <typename Unit>
void registerList(ScriptContext& player, ScriptObject& target, uint32_t classId, Unit* list, intptr_t method,
                  FunctionClassLinks& links, intptr_t number) {
  Unit* name = list;
  for (;;) {
    Unit* comma = name;
    while (*comma != 0 && *comma != ',') ++comma;
    const bool last = *comma == 0;
    *comma = 0;
    const Unit* plain = name;
    const uint32_t attributes = takeVersionPrefix(&plain);
    ListName listed;
    if constexpr (sizeof(Unit) == 1) {
      listed.text = plain;
    } else {
      listed.units = plain;
    }
    registerName(player, target, classId, listed, attributes, method, links, &number);
    if (last) break;
    name = comma + 1;
  }
}

}  // namespace

void registerNativeMembers(NativeCall& call) {
  if (call.argumentCount < 3 || (call.methodIndex != 0 && call.methodIndex != 1)) return;
  ScriptContext& player = *call.player;
  ScriptValue targetValue;
  if (!player.toObjectValue(call.arguments[0], &targetValue) || !targetValue.isObject()) return;
  auto* target = static_cast<ScriptObject*>(targetValue.countedObject());
  const uint32_t classId = static_cast<uint32_t>(player.toInteger(call.arguments[1]));
  // A plain list is split in its own units; any other goes through its text
  // (which may call script, before the first number is read).
  char16_t* units = nullptr;
  char* text = nullptr;
  if (InterpreterState* state = player.ensureInterpreterState();
      state != nullptr && state->registrationLinks == InterpreterState::RegistrationLinks::kDirect) {
    units = plainListUnits(player, call.arguments[2]);
  }
  if (units == nullptr) {
    text = player.valueToCString(call.arguments[2]);
    if (text == nullptr) return;
  }
  const intptr_t number = call.argumentCount >= 4 ? player.toInteger(call.arguments[3]) : 0;
  FunctionClassLinks links = findFunctionClassLinks(player, *target);
  if (units != nullptr) {
    registerList(player, *target, classId, units, call.methodIndex, links, number);
    freeMemory(units);
  } else {
    registerList(player, *target, classId, text, call.methodIndex, links, number);
    freeMemory(text);
  }
}
