// The text and value methods of the conversions are found by a member
// read, as a call by name finds them: a getter can supply the method, the
// version's hidden attributes hide it, the resolve handler answers for a
// missing one, and a bytecode method runs to its end.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/context/ValueConversion.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/text/ReservedNames.h"
#include "runtime/text/ScriptStringRef.h"
#include "tests/support/InterpreterTestSupport.h"

namespace {

using Op = ActionOpcode;
using ReservedNames::kResolverName;
using ReservedNames::kTextMethodName;
using ReservedNames::kValueMethodName;

ScriptValue textValue(ScriptContext& player, const char* text) {
  return ScriptStringRef::fromText(player.atoms(), text, 8).asStringValue();
}

void returnOwn(NativeCall& call) { call.result = textValue(*call.player, "own"); }
void returnInherited(NativeCall& call) { call.result = textValue(*call.player, "inherited"); }
void returnFromGetter(NativeCall& call) { call.result = textValue(*call.player, "from getter"); }
void returnSeven(NativeCall& call) { call.result = ScriptValue::smallInteger(7); }
void returnResolved(NativeCall& call) { call.result = textValue(*call.player, "resolved"); }

enum class Shape : uint8_t { kGetter, kHiddenBelow7, kResolver, kBytecode, kValueGetter };

class CallMethodFixture : public InterpreterFixture {
 public:
  // Versions for the conversion made from outside any frame.
  void setVersion(int version) {
    player->setRootMovieVersion(version);
    player->setCallFrameVersion(version);
    player->setActiveMovieVersion(version);
  }
  // A function value held by a slot of the holder object.
  ScriptValue nativeFunction(NativeHook hook) {
    PropertySlot* slot = player->defineNativeMethod(*functions, "f", hook, 0);
    EXPECT_NE(slot, nullptr);
    const ScriptValue function = slot->value();
    (void)functions->put(player->intern(std::to_string(++made).c_str()), function, 0);
    return function;
  }
  // An object of the shape, held by the target.
  ScriptObject* make(Shape shape) {
    ScriptObject* object = player->newScriptObject(ScriptObject::kMinimumCapacity);
    EXPECT_NE(object, nullptr);
    (void)target->put(player->intern(std::to_string(++made).c_str()), objectValue(object), 0);
    ScriptObject* prototype = player->newScriptObject(ScriptObject::kMinimumCapacity);
    EXPECT_NE(prototype, nullptr);
    EXPECT_NE(object->setPrototypeLink(objectValue(prototype), 0), nullptr);
    switch (shape) {
      case Shape::kGetter:
        EXPECT_TRUE(object->addGetterSetter(player->intern(kTextMethodName), nativeFunction(returnTextMethod),
                                            ScriptValue::null(), 0));
        break;
      case Shape::kHiddenBelow7: {
        EXPECT_NE(player->defineNativeMethod(*prototype, kTextMethodName, returnInherited, 0), nullptr);
        PropertySlot* own = player->defineNativeMethod(*object, kTextMethodName, returnOwn, 0);
        EXPECT_NE(own, nullptr);
        EXPECT_TRUE(own->addAttributes(player->collector(), kAttributeHiddenBelow7));
        break;
      }
      case Shape::kResolver:
        EXPECT_NE(prototype->put(player->intern(kResolverName), nativeFunction(returnResolverResult), 0), nullptr);
        break;
      case Shape::kBytecode: {
        BytecodeAssembler body;
        body.pushString("script").op(Op::kReturn);
        run(BytecodeAssembler().defineFunction("scriptText", {}, body));
        EXPECT_NE(object->put(player->intern(kTextMethodName), definedFunction("scriptText"), 0), nullptr);
        break;
      }
      case Shape::kValueGetter:
        EXPECT_TRUE(object->addGetterSetter(player->intern(kValueMethodName), nativeFunction(returnValueMethod),
                                            ScriptValue::null(), 0));
        break;
    }
    return object;
  }
  // The resolve handler gives a function that returns "resolved".
  static void returnResolverResult(NativeCall& call);
  // The text method's getter gives a function that returns "from getter".
  static void returnTextMethod(NativeCall& call);
  // The value method's getter gives a function that returns 7.
  static void returnValueMethod(NativeCall& call);

  void SetUp() override {
    InterpreterFixture::SetUp();
    functions = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_NE(functions, nullptr);
    held[1].assignObject(functions);
    current() = this;
  }
  static CallMethodFixture*& current() {
    static CallMethodFixture* fixture = nullptr;
    return fixture;
  }

  ScriptObject* functions = nullptr;
  int made = 0;
};

void CallMethodFixture::returnResolverResult(NativeCall& call) { call.result = current()->nativeFunction(returnResolved); }
void CallMethodFixture::returnTextMethod(NativeCall& call) { call.result = current()->nativeFunction(returnFromGetter); }
void CallMethodFixture::returnValueMethod(NativeCall& call) { call.result = current()->nativeFunction(returnSeven); }

TEST_F(CallMethodFixture, ConversionsFindTheirMethodsByAMemberRead) {
  struct Case {
    const char* what;
    Shape shape;
    int version;
    const char* text;
    double number;  // NaN: not a number
  } cases[] = {
      {"getter", Shape::kGetter, 7, "from getter", std::nan("")},
      {"hidden below 7, version 6", Shape::kHiddenBelow7, 6, "inherited", 0},
      {"hidden below 7, version 7", Shape::kHiddenBelow7, 7, "own", std::nan("")},
      {"resolve handler", Shape::kResolver, 7, "resolved", std::nan("")},
      {"bytecode method", Shape::kBytecode, 7, "script", std::nan("")},
      {"value method from a getter", Shape::kValueGetter, 7, kObjectPlaceholderText, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setVersion(c.version);
    ScriptObject* object = make(c.shape);
    char* text = player->valueToCString(objectValue(object));
    EXPECT_STREQ(text, c.text);
    freeMemory(text);
    const double number = player->toNumber(objectValue(object));
    if (std::isnan(c.number)) {
      EXPECT_TRUE(std::isnan(number)) << number;
    } else {
      EXPECT_EQ(number, c.number);
    }
    EXPECT_EQ(state->valueStack().top(), 0);
  }
  setVersion(8);
}

}  // namespace
