// Shared set-up of the built-in class tests: a player with an interpreter,
// rooted values, and direct calls of a handler with a filled call record.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "builtins/ArrayElements.h"
#include "builtins/StringNatives.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/objects/NativeMembers.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/ScriptString.h"
#include "tests/support/TestPlayer.h"

class NativeFixture : public testing::Test {
 protected:
  void SetUp() override {
    player = Player::create(8);
    ASSERT_NE(player, nullptr);
    state = InterpreterState::create(*player);
    ASSERT_NE(state, nullptr);
    root.setRange(held, sizeof held);
    setVersion(8);
  }
  void TearDown() override {
    for (ScriptValue& value : held) value.clear();
    root.unregister();
    delete state;
    delete player;
  }
  void setVersion(int version) {
    player->setRootMovieVersion(version);
    player->setCallFrameVersion(version);
    player->setActiveMovieVersion(version);
  }
  // Keeps a value reachable for the rest of the test.
  ScriptValue hold(ScriptValue value) {
    EXPECT_LT(heldCount, kHeld);
    if (heldCount < kHeld) held[heldCount++].assign(value);
    return value;
  }
  ScriptValue text(const char* chars) {
    return hold(ScriptStringRef::fromText(player->atoms(), chars, player->runningVersion()).asStringValue());
  }
  ScriptValue number(double value) { return hold(player->numberValue(value)); }
  static ScriptValue objectValue(ScriptObject* object) {
    ScriptValue value;
    value.setObject(object);
    return value;
  }
  ScriptObject* newObject() {
    ScriptObject* object = player->newScriptObject(4);
    hold(objectValue(object));
    return object;
  }
  // Calls the handler as the interpreter would; the result is held.
  ScriptValue call(NativeHook hook, intptr_t method, ScriptObject* self, std::vector<ScriptValue> arguments,
                   bool construct = false, MovieInstance* clip = nullptr) {
    NativeCall record{player, clip, static_cast<int32_t>(arguments.size()), arguments.data(), construct,
                      ScriptValue::undefined(), self, method};
    hook(record);
    return hold(record.result);
  }
  // The script text of a value, as a script would see it.
  std::string textOf(ScriptValue value) {
    char* chars = player->valueToCString(value);
    std::string out = chars;
    freeMemory(chars);
    return out;
  }
  // An array of the values, made as the interpreter makes them.
  ScriptObject* arrayOf(std::vector<ScriptValue> values) {
    ScriptObject* array = player->newArray(static_cast<uint32_t>(values.size()));
    hold(objectValue(array));
    for (ScriptValue value : values) (void)array->pushElement(value, 0);
    return array;
  }
  ScriptObject* numbers(std::initializer_list<double> values) {
    std::vector<ScriptValue> list;
    for (double value : values) list.push_back(number(value));
    return arrayOf(list);
  }
  ScriptObject* texts(std::initializer_list<const char*> values) {
    std::vector<ScriptValue> list;
    for (const char* value : values) list.push_back(text(value));
    return arrayOf(list);
  }
  // The elements' texts separated by '|', with undefined shown as "~".
  std::string elements(ScriptValue value) {
    value = value.unwrapped();
    if (!value.isObject()) return "<not an object: " + textOf(value) + ">";
    auto* array = static_cast<ScriptObject*>(value.countedObject());
    std::string out;
    const int32_t length = array->lengthValue();
    for (int32_t index = 0; index < length; ++index) {
      if (index > 0) out += '|';
      const ScriptValue element = readElement(*player, *array, index);
      out += element.isUndefined() ? "~" : textOf(element);
    }
    return out;
  }
  std::string elements(ScriptObject* array) { return elements(objectValue(array)); }

  static constexpr int kHeld = 4096;
  Player* player = nullptr;
  InterpreterState* state = nullptr;
  ScriptValue held[kHeld];
  int heldCount = 0;
  GcRoot root;
};
