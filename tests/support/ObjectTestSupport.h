// Shared set-up of the object-model tests: a player and rooted value slots,
// for the tests of every layer that need a player without naming its folder.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/TestPlayer.h"
#include "runtime/text/AtomTable.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/objects/NativeMembers.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/ScriptString.h"

class ObjectFixture : public testing::Test {
 protected:
  void SetUp() override {
    player = Player::create(7);
    ASSERT_NE(player, nullptr);
    root.setRange(held, sizeof held);
  }
  void TearDown() override {
    for (ScriptValue& value : held) value.clear();
    root.unregister();
    delete player;
  }
  // All three versions at once: root movie, call frame and active movie.
  void setVersion(int version) {
    player->setRootMovieVersion(version);
    player->setCallFrameVersion(version);
    player->setActiveMovieVersion(version);
  }
  // A new object held by one of the rooted slots.
  ScriptObject* newObject(uint32_t capacity = 4) {
    ScriptObject* object = player->newScriptObject(capacity);
    hold(object);
    return object;
  }
  ScriptObject* newArray() {
    ScriptObject* array = player->newArray(0);
    hold(array);
    return array;
  }
  void hold(ScriptObject* object) {
    ASSERT_NE(object, nullptr);
    ASSERT_LT(heldCount, kHeld);
    held[heldCount++].assignObject(object);
  }
  ScriptValue name(const char* text) { return player->intern(text); }
  ScriptValue number(double value) { return player->numberValue(value); }
  ScriptValue objectValue(ScriptObject* object) {
    ScriptValue value;
    value.setObject(object);
    return value;
  }
  ScriptValue text(const char* chars) {
    return ScriptStringRef::fromText(player->atoms(), chars, player->runningVersion()).asStringValue();
  }
  // The value of a property, or a sentinel text when it is absent.
  ScriptValue valueOf(ScriptObject* object, const char* property) {
    PropertySlot* slot = object->findPropertyByCString(property);
    return slot == nullptr ? ScriptValue::null() : slot->value().unwrapped();
  }
  std::string nameList(ScriptObject* object, PropertyIterator::Direction direction = PropertyIterator::Direction::kForward) {
    std::string out;
    PropertyIterator iterator(object, direction);
    while (PropertySlot* slot = iterator.next()) {
      if (slot->hasAttribute(kAttributeDontEnum)) continue;
      if (!out.empty()) out += ',';
      char* chars = slot->keyAtom()->toUtf8();
      out += chars;
      freeMemory(chars);
    }
    return out;
  }
  // A native function object whose hook is the given one.
  ScriptObject* nativeFunction(NativeHook hook, intptr_t number = 0) {
    ScriptObject* function = newObject();
    function->setNativeHook(hook);
    function->setNativeData(number);
    return function;
  }

  static constexpr int kHeld = 64;
  Player* player = nullptr;
  ScriptValue held[kHeld];
  int heldCount = 0;
  GcRoot root;
};
