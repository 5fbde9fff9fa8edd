// Member registration: the class links it writes directly against those of
// the general lookups and puts, and where it must fall back to them.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "builtins/NativeFunctions.h"
#include "builtins/ObjectNatives.h"
#include "builtins/tests/BuiltinTestSupport.h"
#include "runtime/text/ScriptString.h"

namespace {

std::u16string keyText(const PropertySlot& slot) {
  const ScriptValue key = slot.keyValue().unwrapped();
  if (!key.isString() || key.objectPointer() == nullptr) return u"";
  ScriptString::Units units = static_cast<ScriptString*>(key.objectPointer())->units();
  return std::u16string(units.units, static_cast<size_t>(units.length));
}

ScriptObject* objectOf(ScriptValue value) {
  return value.isObject() ? static_cast<ScriptObject*>(value.countedObject()) : nullptr;
}

// Walks two object graphs side by side and reports the first difference:
// slot order, names, attributes, value kinds, native hooks and numbers,
// accessors, and which object each link reaches (the pairing of objects
// must hold across the whole graph).
class GraphComparison {
 public:
  GraphComparison(ScriptContext& first, ScriptContext& second) : m_first(first), m_second(second) {}

  std::string compare(ScriptObject* a, ScriptObject* b, const std::string& path, int depth) {
    if ((a == nullptr) != (b == nullptr)) return path + ": an object on one side only";
    if (a == nullptr) return "";
    auto [pair, isNew] = m_pairs.try_emplace(a, b);
    if (pair->second != b) return path + ": reaches a different object";
    if (!isNew || depth == 0) return "";
    if (a->slotCount() != b->slotCount()) {
      return path + ": " + std::to_string(a->slotCount()) + " slots against " + std::to_string(b->slotCount());
    }
    if (a->extra().nativeHook != b->extra().nativeHook || a->extra().nativeData != b->extra().nativeData) {
      return path + ": another native";
    }
    if (a->kind() != b->kind() || a->flags() != b->flags()) return path + ": another kind or flags";
    if (a->prototypeCache() != nullptr || b->prototypeCache() != nullptr) {
      std::string difference = compare(a->prototypeCache(), b->prototypeCache(), path + ".(prototype cache)", depth);
      if (!difference.empty()) return difference;
    }
    for (uint32_t index = 0; index < a->slotCount(); ++index) {
      PropertySlot& left = a->slots()[index];
      PropertySlot& right = b->slots()[index];
      const std::u16string name = keyText(left);
      const std::string at = path + "." + std::string(name.begin(), name.end());
      if (left.isEmpty() != right.isEmpty()) return at + ": empty on one side only";
      if (left.isEmpty()) continue;
      if (name != keyText(right)) return at + ": named differently at " + std::to_string(index);
      if (left.attributes() != right.attributes()) {
        return at + ": attributes " + std::to_string(left.attributes()) + " against " +
               std::to_string(right.attributes());
      }
      const ScriptValue leftValue = left.value();
      const ScriptValue rightValue = right.value();
      if (leftValue.isObject() != rightValue.isObject()) return at + ": an object on one side only";
      if (leftValue.isObject()) {
        std::string difference = compare(objectOf(leftValue), objectOf(rightValue), at, depth - 1);
        if (!difference.empty()) return difference;
      } else if (m_first.toNumber(leftValue) != m_second.toNumber(rightValue) &&
                 !(m_first.toNumber(leftValue) != m_first.toNumber(leftValue))) {
        return at + ": another value";
      }
      if (left.hasWatchRecord()) {
        WatchRecord* leftRecord = a->findWatchRecord(left.keyValue());
        WatchRecord* rightRecord = b->findWatchRecord(right.keyValue());
        if ((leftRecord == nullptr) != (rightRecord == nullptr)) return at + ": an accessor on one side only";
        if (leftRecord == nullptr) continue;
        for (auto [leftPart, rightPart] : {std::pair{leftRecord->getter(), rightRecord->getter()},
                                           std::pair{leftRecord->setter(), rightRecord->setter()}}) {
          std::string difference = compare(objectOf(leftPart), objectOf(rightPart), at + ".(accessor)", depth - 1);
          if (!difference.empty()) return difference;
        }
      }
    }
    return "";
  }

 private:
  ScriptContext& m_first;
  ScriptContext& m_second;
  std::map<ScriptObject*, ScriptObject*> m_pairs;
};

// Deep enough for a global's class, its prototype, a method there and the
// method's own class links.
constexpr int kCompareDepth = 6;

class NativeRegistrationTest : public BuiltinFixture {};

// Every built-in class, method, property and global function as the
// direct links make them is what the general registration makes: members
// in the same order with the same attributes, the same natives, and the
// same constructor and prototype links.
TEST_F(NativeRegistrationTest, DirectLinksBuildTheGlobalsTheGeneralRegistrationBuilds) {
  Player* general = Player::create(8);
  ASSERT_NE(general, nullptr);
  InterpreterState* generalState = InterpreterState::create(*general);
  ASSERT_NE(generalState, nullptr);
  ASSERT_EQ(general->ensureInterpreterState(), generalState);
  generalState->registrationLinks = InterpreterState::RegistrationLinks::kGeneral;
  ScriptObject* generalGlobal = generalState->globalObject();
  ASSERT_NE(generalGlobal, nullptr);
  ASSERT_EQ(state->registrationLinks, InterpreterState::RegistrationLinks::kDirect);
  // The fixture's own native, made the same way on both sides.
  ASSERT_NE(general->defineNativeMethod(*generalGlobal, "trace", &InterpreterFixture::traceHook, 0), nullptr);
  GraphComparison comparison(*player, *general);
  EXPECT_EQ(comparison.compare(global, generalGlobal, "_global", kCompareDepth), "");
  // The comparison sees a difference where there is one.
  ScriptObject* math = globalClass("Math");
  ASSERT_NE(math, nullptr);
  PropertySlot* abs = member(math, "abs");
  ASSERT_NE(abs, nullptr);
  ASSERT_NE(objectIn(abs), nullptr);
  (void)objectIn(abs)->setPrototypeLink(objectValue(math), kAttributeHiddenBelow6);
  GraphComparison changed(*player, *general);
  EXPECT_NE(changed.compare(global, generalGlobal, "_global", kCompareDepth), "");
  delete generalState;
  delete general;
}

// A watch callback on the target that replaces the function class while a
// list registers: the functions made after it are instances of the new
// class, as the general lookups would make them.
ScriptObject* replacementClass = nullptr;
ScriptObject* globalToChange = nullptr;

void replaceFunctionClass(NativeCall& call) {
  ScriptValue replacement;
  replacement.setObject(replacementClass);
  (void)globalToChange->putByCString(BuiltinNames::kFunctionClassName, replacement, 0);
  // The watched put stores the new value unchanged.
  if (call.argumentCount >= 3) call.result = call.arguments[2];
}

TEST_F(NativeRegistrationTest, APutIntoAWatchedTargetMakesTheLaterFunctionsLookTheClassUpAgain) {
  struct Case {
    const char* name;
    InterpreterState::DisabledGuard guard;
    bool linkedToReplacement;
  } cases[] = {{"guarded", InterpreterState::DisabledGuard::kNone, true},
               {"guard off", InterpreterState::DisabledGuard::kRegistrationTargetCheck, false}};
  for (const Case& c : cases) {
    ScriptObject* original = globalClass(BuiltinNames::kFunctionClassName);
    ASSERT_NE(original, nullptr);
    held[4].assignObject(original);
    ScriptObject* replacement = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ScriptObject* replacementPrototype = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_NE(replacement, nullptr);
    ASSERT_NE(replacementPrototype, nullptr);
    held[2].assignObject(replacement);
    held[3].assignObject(replacementPrototype);
    ASSERT_NE(replacement->putByCString("prototype", objectValue(replacementPrototype), 0), nullptr);
    replacementClass = replacement;
    globalToChange = global;
    ScriptObject* callback = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_NE(callback, nullptr);
    held[5].assignObject(callback);
    callback->setNativeHook(&replaceFunctionClass);
    ScriptObject* target = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_NE(target, nullptr);
    held[1].assignObject(target);
    ASSERT_TRUE(target->watch(player->intern("first"), objectValue(callback), ScriptValue::undefined(),
                              NameComparison::kExact));
    state->disabledGuard = c.guard;
    TestCall test(player,
                  {objectValue(target), player->numberValue(kObjectClassId),
                   ScriptStringRef::fromText(player->atoms(), "first,second", 8).asStringValue(),
                   player->numberValue(0)},
                  0);
    registerNativeMembers(test.call);
    state->disabledGuard = InterpreterState::DisabledGuard::kNone;
    ScriptObject* second = objectIn(member(target, "second"));
    ASSERT_NE(second, nullptr) << c.name;
    EXPECT_EQ(second->prototypeCache() == replacementPrototype, c.linkedToReplacement) << c.name;
    EXPECT_EQ(objectIn(member(second, "constructor")) == replacement, c.linkedToReplacement) << c.name;
    // The class goes back for the next case.
    ASSERT_NE(global->putByCString(BuiltinNames::kFunctionClassName, objectValue(original), 0), nullptr);
  }
}

// A list that puts a name over the function class (into the global
// object), over its prototype (into the class) or a resolver: the functions
// after that name get the links the general lookups give them then.
TEST_F(NativeRegistrationTest, ANameThatReplacesTheFunctionClassEndsTheDirectLinks) {
  struct Case {
    const char* into;
    const char* list;
  } cases[] = {{"global", "Function,after"}, {"global", "function,after"},   {"global", "FUNCTION,after"},
               {"class", "prototype,after"}, {"class", "PROTOTYPE,after"},    {"global", "__resolve,after"},
               {"global", "other,after"},    {"class", "prototypes,after"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.into) + " " + c.list);
    struct Outcome {
      bool linked;           // an instance of the class the globals were built with
      bool hasConstructor;
    };
    Outcome outcomes[2];
    for (InterpreterState::RegistrationLinks links :
         {InterpreterState::RegistrationLinks::kDirect, InterpreterState::RegistrationLinks::kGeneral}) {
      Player* other = Player::create(8);
      ASSERT_NE(other, nullptr);
      InterpreterState* otherState = InterpreterState::create(*other);
      ASSERT_NE(otherState, nullptr);
      ScriptObject* otherGlobal = otherState->globalObject();
      ASSERT_NE(otherGlobal, nullptr);
      otherState->registrationLinks = links;
      ScriptObject* functionClass = objectIn(member(otherGlobal, BuiltinNames::kFunctionClassName));
      ASSERT_NE(functionClass, nullptr);
      ScriptObject* functionPrototype = objectIn(member(functionClass, "prototype"));
      ASSERT_NE(functionPrototype, nullptr);
      ScriptObject* into = std::string(c.into) == "global" ? otherGlobal : functionClass;
      {
        TestCall test(other,
                      {objectValue(into), other->numberValue(kObjectClassId),
                       ScriptStringRef::fromText(other->atoms(), c.list, 8).asStringValue(), other->numberValue(0)},
                      0);
        registerNativeMembers(test.call);
      }
      ScriptObject* after = objectIn(member(into, "after"));
      ASSERT_NE(after, nullptr);
      Outcome& outcome = outcomes[links == InterpreterState::RegistrationLinks::kDirect ? 0 : 1];
      outcome.linked = after->prototypeCache() == functionPrototype;
      outcome.hasConstructor = member(after, "constructor") != nullptr;
      delete otherState;
      delete other;
    }
    EXPECT_EQ(outcomes[0].linked, outcomes[1].linked);
    EXPECT_EQ(outcomes[0].hasConstructor, outcomes[1].hasConstructor);
  }
}

// The run that builds the globals skips the collector's step at its last
// pop; the next runs take it again.
TEST_F(NativeRegistrationTest, TheGlobalsLeaveTheLastPopStepOn) {
  EXPECT_EQ(state->lastPopStep, InterpreterState::LastPopStep::kTaken);
}

}  // namespace
