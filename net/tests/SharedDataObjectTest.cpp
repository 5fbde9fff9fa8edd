// Member stores and deletes of scripts on persistent shared data objects:
// a store that changes a member marks it changed; one that stores the same
// value does not; a delete goes through the object.
#include <gtest/gtest.h>

#include <limits>

#include "net/SharedDataObject.h"
#include "runtime/objects/PropertySlot.h"
#include "tests/support/InterpreterTestSupport.h"

namespace {

using Op = ActionOpcode;

// Asks the comparison directly, with no script run: each row gives the old value, the new one and
// whether the store counts as a change.
TEST_F(InterpreterFixture, StoresThatChangeAValueAreTold) {
  ScriptObject* other = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(other, nullptr);
  // NaN never equals itself, so a store of NaN over NaN is expected to count as a change.
  const ScriptValue nan = player->numberValue(std::numeric_limits<double>::quiet_NaN());
  struct Row {
    const char* what;
    // Tells a missing member from one that holds undefined: storing undefined changes the first
    // and leaves the second as it was.
    bool present;
    ScriptValue old;
    ScriptValue value;
    bool changes;
  } rows[] = {
      {"a new member", false, ScriptValue(), ScriptValue::undefined(), true},
      {"the same number held two ways", true, ScriptValue::smallInteger(1), player->numberValue(1.0), false},
      {"another number", true, ScriptValue::smallInteger(1), ScriptValue::smallInteger(2), true},
      {"NaN over NaN", true, nan, nan, true},
      {"the same text as atom and string", true, player->intern("a"),
       [&] {
         ScriptValue text;
         // Makes "a" as a string, while the row's old value is the atom, so the comparison has to
         // go by the text and not by the form it is held in.
         text.setString(ScriptStringRef::fromText(player->atoms(), "a", 8));
         return text;
       }(),
       false},
      {"another text", true, player->intern("a"), player->intern("b"), true},
      {"undefined again", true, ScriptValue::undefined(), ScriptValue::undefined(), false},
      {"null over undefined", true, ScriptValue::undefined(), ScriptValue::null(), true},
      {"the same boolean", true, ScriptValue::boolean(true), ScriptValue::boolean(true), false},
      {"the same object", true, objectValue(target), objectValue(target), false},
      {"another object", true, objectValue(target), objectValue(other), true},
      {"a number over its text", true, ScriptValue::smallInteger(1), player->intern("1"), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(SharedDataObject::valueChanges(row.present, row.old, row.value), row.changes);
  }
}

TEST_F(InterpreterFixture, ScriptStoresMarkTheMembersTheyChange) {
  ScriptObject* shared = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ScriptObject* plain = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(shared, nullptr);
  ASSERT_NE(plain, nullptr);
  // Only this object gets the shared kind. The plain one takes the same store of "fresh" and must
  // stay unmarked.
  shared->setKind(static_cast<ObjectKind>(SharedDataObject::kKind));
  ASSERT_NE(target->put(player->intern("shared"), objectValue(shared), 0), nullptr);
  ASSERT_NE(target->put(player->intern("plain"), objectValue(plain), 0), nullptr);
  // These members are put straight into the object before the script runs. The script then stores
  // 1 over the 1 of "kept", and the last checks expect it unmarked.
  ASSERT_NE(shared->put(player->intern("kept"), ScriptValue::smallInteger(1), 0), nullptr);
  ASSERT_NE(shared->put(player->intern("gone"), ScriptValue::smallInteger(1), 0), nullptr);
  BytecodeAssembler code;
  const auto store = [&](const char* holder, const char* name, int32_t value) {
    // The holder's name is replaced by its object before the member name and value are pushed, so
    // the store finds object, name and value on the stack in that order.
    code.pushString(holder).op(Op::kGetVariable).pushString(name).pushInteger(value).op(Op::kSetMember);
  };
  store("shared", "kept", 1);
  store("shared", "fresh", 2);
  store("plain", "fresh", 2);
  // The delete leaves its result on the stack, where the trace picks it up; "true" says the member
  // was there and went.
  code.pushString("shared").op(Op::kGetVariable).pushString("gone").op(Op::kDeleteMember);
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "true");
  // A member that is not found reads as unmarked, so the slot is never used when null.
  const auto marked = [&](ScriptObject* object, const char* name) {
    PropertySlot* slot = object->findPropertyByCString(name);
    return slot != nullptr && slot->isMarkedChanged();
  };
  EXPECT_FALSE(marked(shared, "kept"));
  EXPECT_TRUE(marked(shared, "fresh"));
  EXPECT_FALSE(marked(plain, "fresh"));
  EXPECT_EQ(shared->findPropertyByCString("gone"), nullptr);
}

}  // namespace
