// The base object class: every method number, through script where the
// method calls back into script and directly where it answers at once.
#include <gtest/gtest.h>

#include "builtins/ObjectNatives.h"
#include "builtins/tests/BuiltinTestSupport.h"

namespace {

// Tests reach the handler in two ways. Some assemble bytecode, run it and compare everything it
// traced, joined by '|'; others call callObjectMethod and look at the result. In the value strings
// given to the emit and trace helpers, '$' reads a variable, a leading quote marks a string and
// '#' a number.
class ObjectNativesTest : public BuiltinFixture {
 protected:
  // function name(parameters...) { trace(parameters...); return result }
  void defineTracing(BytecodeAssembler& code, const char* name, const std::vector<const char*>& parameters,
                     const std::string& result) {
    BytecodeAssembler body;
    // A call takes its first argument from the top of the stack, so the parameters are pushed last
    // to first. For (a, b) the stack holds b, then a, then the count, then the function name.
    for (auto it = parameters.rbegin(); it != parameters.rend(); ++it) {
      body.pushString(*it).op(ActionOpcode::kGetVariable);
    }
    // The result of trace is popped so that it does not stay on the stack beneath the value
    // returned next.
    body.push({Item::integer(static_cast<int32_t>(parameters.size())), Item::string("trace")})
        .op(ActionOpcode::kCallFunction)
        .op(ActionOpcode::kPop);
    pushValue(body, result);
    body.op(ActionOpcode::kReturn);
    code.defineFunction(name, parameters, body);
  }
  // A direct call of the handler.
  ScriptValue callObjectMethod(ObjectMethod method, ScriptObject* self, std::vector<ScriptValue> arguments) {
    TestCall test(player, std::move(arguments), static_cast<intptr_t>(method), self);
    objectNatives(test.call);
    return test.call.result;
  }
  // The string is made for version 8 whatever version a script runs at, and nothing here roots it.
  ScriptValue text(const char* chars) { return ScriptStringRef::fromText(player->atoms(), chars, 8).asStringValue(); }
};

// The expected text follows the calls in order. Setting a to 5 runs the watcher, which traces the
// name, the old value, the new value and the user data. After unwatch a store goes straight
// through, so 6 stays 6. The calls that trace false each have fewer arguments than their method
// needs.
TEST_F(ObjectNativesTest, WatchesAndAccessorsTakeTheirArgumentCounts) {
  BytecodeAssembler code;
  emitNew(code, "o", "Object", {});
  defineTracing(code, "watcher", {"name", "old", "value", "data"}, "#99");
  BytecodeAssembler getterBody;
  getterBody.pushInteger(42).op(ActionOpcode::kReturn);
  code.defineFunction("getter", {}, getterBody);
  traceCall(code, "$o", "watch", {"'a", "$watcher", "'user"});
  // The watcher's return value is what gets stored, so the next trace shows 99 and not 5.
  emitSetMember(code, "$o", "a", "#5");
  traceMember(code, "$o", "a");
  traceCall(code, "$o", "unwatch", {"'a"});
  emitSetMember(code, "$o", "a", "#6");
  traceMember(code, "$o", "a");
  traceCall(code, "$o", "watch", {"'b"});
  traceCall(code, "$o", "unwatch", {});
  // The third argument must be present even when there is no setter. With null in its place the
  // property is added and reads 42 from the getter; with two arguments the call fails.
  traceCall(code, "$o", "addProperty", {"'p", "$getter", "null"});
  traceMember(code, "$o", "p");
  traceCall(code, "$o", "addProperty", {"'q", "$getter"});
  run(code);
  EXPECT_EQ(traceText(), "true|a undefined 5 user|99|true|6|false|false|true|42|false");
}

// The child has an own property, one hidden from enumeration and one hidden from version 6 on, and
// it inherits another from its parent. Together they separate the questions asked: an own property
// that cannot be enumerated is still found by hasOwnProperty, while an inherited one fails both
// tests.
TEST_F(ObjectNativesTest, DirectAnswersOfTheObjectMethods) {
  ScriptObject* parent = player->newScriptObject(4);
  held[1].assignObject(parent);
  ScriptObject* child = player->newScriptObject(4);
  held[2].assignObject(child);
  (void)child->setPrototypeLink(objectValue(parent), 0);
  (void)parent->putByCString("inherited", ScriptValue::smallInteger(1), 0);
  (void)child->putByCString("own", ScriptValue::smallInteger(1), 0);
  (void)child->putByCString("hidden", ScriptValue::smallInteger(1), kAttributeDontEnum);
  // A store makes a property visible to every version; the attribute comes after.
  (void)child->putByCString("legacyOnly", ScriptValue::smallInteger(1), 0)->addAttributes(player->collector(),
                                                                                          kAttributeHiddenFrom6);
  // The Object class is itself a function, so toString has to give the function text for it and
  // the object text for an instance.
  ScriptObject* function = globalClass(BuiltinNames::kObjectClassName);
  // An object is not its own prototype, so isPrototypeOf answers true just for the parent asked
  // about its child. The rows compare texts, so "false" and "undefined" stay distinct.
  const struct {
    ObjectMethod method;
    ScriptObject* self;
    std::vector<ScriptValue> arguments;
    std::string expected;
  } cases[] = {
      {ObjectMethod::kToString, child, {}, BuiltinNames::kObjectText},
      {ObjectMethod::kToString, function, {}, BuiltinNames::kFunctionText},
      {ObjectMethod::kHasOwnProperty, child, {text("own")}, "true"},
      {ObjectMethod::kHasOwnProperty, child, {text("hidden")}, "true"},
      {ObjectMethod::kHasOwnProperty, child, {text("legacyOnly")}, "false"},
      {ObjectMethod::kHasOwnProperty, child, {text("inherited")}, "false"},
      {ObjectMethod::kHasOwnProperty, child, {}, "false"},
      {ObjectMethod::kPropertyIsEnumerable, child, {text("own")}, "true"},
      {ObjectMethod::kPropertyIsEnumerable, child, {text("hidden")}, "false"},
      {ObjectMethod::kPropertyIsEnumerable, child, {text("inherited")}, "false"},
      {ObjectMethod::kIsPrototypeOf, parent, {objectValue(child)}, "true"},
      {ObjectMethod::kIsPrototypeOf, child, {objectValue(parent)}, "false"},
      {ObjectMethod::kIsPrototypeOf, child, {objectValue(child)}, "false"},
      {ObjectMethod::kIsPrototypeOf, parent, {}, "false"},
      {ObjectMethod::kWatch, child, {text("a")}, "false"},
      {ObjectMethod::kUnwatch, child, {}, "false"},
      {ObjectMethod::kAddProperty, child, {text("a"), ScriptValue::null()}, "false"},
      // Without a this object, and for a number no handler serves, nothing.
      {ObjectMethod::kHasOwnProperty, nullptr, {text("own")}, "undefined"},
      {static_cast<ObjectMethod>(13), child, {}, "undefined"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textOf(player, callObjectMethod(c.method, c.self, c.arguments)), c.expected)
        << static_cast<int>(c.method) << " " << (c.arguments.empty() ? "" : textOf(player, c.arguments[0]));
  }
  // This stands outside the table because valueOf must return the very same object, and comparing
  // texts could not tell two plain objects apart.
  EXPECT_EQ(callObjectMethod(ObjectMethod::kValueOf, child, {}), objectValue(child));
}

// A test number class whose construct call marks the new object a number object.
void testNumberClass(NativeCall& call) {
  // A plain call changes nothing, so an object of kind kNumberObject in the next test shows that
  // the class was run as a constructor.
  if (call.constructorFlag && call.thisObject != nullptr) call.thisObject->setKind(ObjectKind::kNumberObject);
}

// The test puts its own Number class into the global object, so wrapping a number ends in
// testNumberClass. The existing object is stored there too, which lets the bytecode reach it by
// name.
TEST_F(ObjectNativesTest, TheConstructorConvertsAndWraps) {
  ScriptObject* numberClass = player->newScriptObject(4);
  ScriptObject* numberPrototype = player->newScriptObject(4);
  held[1].assignObject(numberClass);
  numberClass->setNativeHook(&testNumberClass);
  (void)numberClass->putByCString("prototype", objectValue(numberPrototype), 3);
  (void)global->putByCString("Number", objectValue(numberClass), 0);
  ScriptObject* existing = player->newScriptObject(4);
  held[2].assignObject(existing);
  (void)global->putByCString("existing", objectValue(existing), 0);

  // As a conversion: null, undefined and nothing give a new empty object,
  // a number its number object, an object itself.
  const struct {
    std::vector<ScriptValue> arguments;
    ObjectKind kind;
  } conversions[] = {{{ScriptValue::null()}, ObjectKind::kPlain},
                     {{ScriptValue::undefined()}, ObjectKind::kPlain},
                     {{}, ObjectKind::kPlain},
                     {{ScriptValue::smallInteger(5)}, ObjectKind::kNumberObject}};
  for (const auto& c : conversions) {
    const ScriptValue result = callObjectMethod(ObjectMethod::kConstructor, nullptr, c.arguments);
    ASSERT_TRUE(result.isObject());
    auto* object = static_cast<ScriptObject*>(result.countedObject());
    EXPECT_EQ(object->kind(), c.kind);
    // An empty slot table shows that the new object has no properties of its own.
    if (c.kind == ObjectKind::kPlain) EXPECT_EQ(object->slotCount(), 0u);
  }
  // An object is passed through by identity and not copied.
  EXPECT_EQ(callObjectMethod(ObjectMethod::kConstructor, nullptr, {objectValue(existing)}), objectValue(existing));

  // As a construct call the made object is the converted argument.
  BytecodeAssembler code;
  // The three results are stored as variables, which the checks below read back from the target
  // after the run.
  emitNew(code, "fromNumber", "Object", {"#5"});
  emitNew(code, "fromObject", "Object", {"$existing"});
  emitNew(code, "fromNull", "Object", {"null"});
  run(code);
  ScriptObject* fromNumber = objectIn(member(target, "fromNumber"));
  ASSERT_NE(fromNumber, nullptr);
  EXPECT_EQ(fromNumber->kind(), ObjectKind::kNumberObject);
  // The construct call yields the object that was passed in, not the new one made for the call.
  EXPECT_EQ(objectIn(member(target, "fromObject")), existing);
  ScriptObject* fromNull = objectIn(member(target, "fromNull"));
  ASSERT_NE(fromNull, nullptr);
  // With null there is nothing to wrap, so the result is a new object that inherits from the
  // prototype of the Object class.
  EXPECT_EQ(fromNull->prototypeOf(), prototypeOf(globalClass(BuiltinNames::kObjectClassName)));
}

// Each successful call adds two entries to the trace: the line written by show and then the 7 it
// returned.
TEST_F(ObjectNativesTest, CallAndApplyRunTheThisFunction) {
  BytecodeAssembler code;
  BytecodeAssembler body;
  // function show(a, b) { trace(this.tag, a, b); return 7 }
  body.pushString("b").op(ActionOpcode::kGetVariable).pushString("a").op(ActionOpcode::kGetVariable);
  // The tag is pushed after b and a, so it lies on top and becomes the first argument of trace.
  body.pushString("this").op(ActionOpcode::kGetVariable).pushString("tag").op(ActionOpcode::kGetMember);
  body.push({Item::integer(3), Item::string("trace")}).op(ActionOpcode::kCallFunction).op(ActionOpcode::kPop);
  body.pushInteger(7).op(ActionOpcode::kReturn);
  code.defineFunction("show", {"a", "b"}, body);
  emitNew(code, "o", "Object", {});
  emitSetMember(code, "$o", "tag", "'T");
  // arguments = [3, 4]
  code.push({Item::string("pair"), Item::integer(4), Item::integer(3), Item::integer(2)})
      .op(ActionOpcode::kInitArray)
      .op(ActionOpcode::kSetVariable);
  // The first argument becomes this, and the rest become a and b.
  traceCall(code, "$show", "call", {"$o", "#1", "#2"});
  traceCall(code, "$show", "apply", {"$o", "$pair"});
  // A second argument that is no list does not prevent the call. The function runs with no
  // arguments, so a and b are undefined.
  traceCall(code, "$show", "apply", {"$o", "#5"});
  // Without any argument there is no tag to read either, so all three values are undefined.
  traceCall(code, "$show", "call", {});
  // An array-like whose length is huge passes a bounded number of arguments.
  emitNew(code, "huge", "Object", {});
  // The object has a length but no elements, so a and b are undefined. The point is that the call
  // comes back without building a billion arguments.
  emitSetMember(code, "$huge", "length", "#1000000000");
  traceCall(code, "$show", "apply", {"$o", "$huge"});
  // A this that is no function calls nothing.
  traceCall(code, "$o", "call", {});
  run(code);
  // The last entry stands alone because the object o is no function: nothing was traced inside it
  // and the result is undefined.
  EXPECT_EQ(traceText(), "T 1 2|7|T 3 4|7|T undefined undefined|7|undefined undefined undefined|7|"
                         "T undefined undefined|7|undefined");
}

TEST_F(ObjectNativesTest, BroadcastsSeeListenersAddedMeanwhileOnlyBelowVersion7) {
  for (int version : {6, 7}) {
    // Both versions append to the same trace, so it must be emptied or the second run would start
    // with the output of the first.
    traced.clear();
    BytecodeAssembler code;
    emitNew(code, "b", "Object", {});
    emitNew(code, "l1", "Object", {});
    emitNew(code, "l2", "Object", {});
    emitNew(code, "l3", "Object", {});
    // The names are swapped for their values one at a time. After the last swap the stack holds
    // "list", l2 and l1, and kInitArray takes the top as the first element, so the list is [l1,
    // l2].
    code.push({Item::string("list"), Item::string("l2"), Item::string("l1")});
    code.op(ActionOpcode::kGetVariable).op(ActionOpcode::kSwap).op(ActionOpcode::kGetVariable);
    code.op(ActionOpcode::kSwap).pushInteger(2).op(ActionOpcode::kInitArray).op(ActionOpcode::kSetVariable);
    emitSetMember(code, "$b", BuiltinNames::kListenersName, "$list");
    // The first listener adds the third while the broadcast runs.
    BytecodeAssembler first;
    // The swaps bring x to the top to be read and then put "one" above it, so the call is
    // trace("one", x).
    first.push({Item::string("x"), Item::string("one")});
    first.op(ActionOpcode::kSwap).op(ActionOpcode::kGetVariable).op(ActionOpcode::kSwap);
    first.push({Item::integer(2), Item::string("trace")}).op(ActionOpcode::kCallFunction).op(ActionOpcode::kPop);
    // Index 2 is one past the two elements, so this store makes the list longer while it is being
    // walked.
    emitSetMember(first, "$list", "2", "$l3");
    // The object and the member name go on the stack first. The function defined without a name is
    // then left on top as the value for kSetMember.
    code.pushString("l1").op(ActionOpcode::kGetVariable).pushString("ping");
    code.defineFunction("", {"x"}, first).op(ActionOpcode::kSetMember);
    for (const char* listener : {"l2", "l3"}) {
      BytecodeAssembler other;
      other.pushString("x").op(ActionOpcode::kGetVariable).pushString(listener);
      other.push({Item::integer(2), Item::string("trace")}).op(ActionOpcode::kCallFunction).op(ActionOpcode::kPop);
      code.pushString(listener).op(ActionOpcode::kGetVariable).pushString("ping");
      code.defineFunction("", {"x"}, other).op(ActionOpcode::kSetMember);
    }
    // This stores Object.broadcastMessage as b.send, so that a call through b has b, the owner of
    // the listener list, as its this object.
    code.pushString("b").op(ActionOpcode::kGetVariable).pushString("send");
    code.pushString("Object").op(ActionOpcode::kGetVariable).pushString("broadcastMessage");
    code.op(ActionOpcode::kGetMember).op(ActionOpcode::kSetMember);
    traceCall(code, "$b", "send", {"'ping", "'x"});
    // Nothing to call: the result stays undefined.
    traceCall(code, "$b", "send", {"'missing"});
    run(code, version);
    // Version 6 reaches l3 in the same broadcast, while version 7 stops after the two listeners
    // present at its start. The last entry comes from the second send: no listener has a method
    // named missing, and it still traces true.
    EXPECT_EQ(traceText(), version < 7 ? "one x|l2 x|l3 x|true|true" : "one x|l2 x|true|true") << version;
  }
}

// A listener list whose length a script set far beyond its elements is
// walked by the elements it has, in index order.
TEST_F(ObjectNativesTest, BroadcastsOverHugeSparseListenerListsEnd) {
  for (int version : {6, 7}) {
    traced.clear();
    BytecodeAssembler code;
    emitNew(code, "b", "Object", {});
    emitNew(code, "list", "Object", {});
    emitSetMember(code, "$b", BuiltinNames::kListenersName, "$list");
    // The list is a plain object, so length is an ordinary property, and storing elements later
    // does not change it.
    emitSetMember(code, "$list", "length", "#2000000000");
    // The higher index is stored first, so walking in order of insertion would trace 1999999999
    // before 7. The variable l is reused, and the list keeps both objects.
    for (const char* index : {"1999999999", "7"}) {
      emitNew(code, "l", "Object", {});
      BytecodeAssembler body;
      body.pushString(index);
      body.push({Item::integer(1), Item::string("trace")}).op(ActionOpcode::kCallFunction).op(ActionOpcode::kPop);
      code.pushString("l").op(ActionOpcode::kGetVariable).pushString("ping");
      code.defineFunction("", {}, body).op(ActionOpcode::kSetMember);
      emitSetMember(code, "$list", index, "$l");
    }
    code.pushString("b").op(ActionOpcode::kGetVariable).pushString("send");
    code.pushString("Object").op(ActionOpcode::kGetVariable).pushString("broadcastMessage");
    code.op(ActionOpcode::kGetMember).op(ActionOpcode::kSetMember);
    traceCall(code, "$b", "send", {"'ping"});
    run(code, version);
    // Each listener traces its own index. Trying every index up to the length would mean two
    // billion lookups for two calls.
    EXPECT_EQ(traceText(), "7|1999999999|true") << version;
  }
}

// The first three rows fail on the arguments: no constructor, a number, and an object that is no
// function. The next two fail because the table or the host is absent. The last row succeeds, and
// the checks after the loop build on the alias it registers.
TEST_F(ObjectNativesTest, ClassAliasesGoToTheContextsTable) {
  TestNativeHost host(player);
  ScriptObject* constructor = globalClass(BuiltinNames::kObjectClassName);
  ScriptObject* plain = player->newScriptObject(4);
  held[1].assignObject(plain);
  const struct {
    std::vector<ScriptValue> arguments;
    bool tableGiven;
    bool hostGiven;
    const char* expected;
  } cases[] = {
      {{text("Alias")}, true, true, "false"},
      {{text("Alias"), ScriptValue::smallInteger(5)}, true, true, "false"},
      {{text("Alias"), objectValue(plain)}, true, true, "false"},
      {{text("Alias"), objectValue(constructor)}, false, true, "false"},
      {{text("Alias"), objectValue(constructor)}, true, false, "false"},
      {{text("Alias"), objectValue(constructor)}, true, true, "true"},
  };
  for (const auto& c : cases) {
    // One host serves all rows, so the flag has to be set again for each of them.
    host.aliasTableGiven = c.tableGiven;
    TestCall test(player, c.arguments, static_cast<intptr_t>(ObjectMethod::kRegisterClass), plain);
    registerClassAliasWith(test.call, c.hostGiven ? &host : nullptr);
    EXPECT_EQ(textOf(player, test.call.result), c.expected);
  }
  void* found = nullptr;
  ASSERT_TRUE(host.classAliasTable()->find(player->intern("Alias"), NameComparison::kExact, &found));
  // The table holds the constructor object itself, so the pointers can be compared.
  EXPECT_EQ(found, constructor);
  // Null removes the alias.
  TestCall removal(player, {text("Alias"), ScriptValue::null()}, static_cast<intptr_t>(ObjectMethod::kRegisterClass));
  registerClassAliasWith(removal.call, &host);
  EXPECT_EQ(textOf(player, removal.call.result), "true");
  // Looking the name up again shows that it has left the table, which the result "true" alone
  // would not prove.
  EXPECT_FALSE(host.classAliasTable()->find(player->intern("Alias"), NameComparison::kExact, &found));
}

// A registered constructor carries its alias name; registering the name
// again, or clearing it, takes the name from the constructor it named,
// unless that constructor has been registered under another name since.
TEST_F(ObjectNativesTest, RegisteredConstructorsCarryTheirAliasName) {
  TestNativeHost host(player);
  ScriptObject* first = globalClass(BuiltinNames::kObjectClassName);
  ScriptObject* second = globalClass(BuiltinNames::kArrayClassName);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The alias is recorded in two places, and every step checks both: this reads the name on the
  // constructor, and the next lambda asks the table. In both, "-" stands for nothing recorded.
  const auto aliasOf = [&](ScriptObject* constructor) {
    const ScriptValue name = constructor->aliasName();
    return name.isUndefined() ? std::string("-") : textOf(player, name);
  };
  const auto registered = [&](const char* name) {
    void* found = nullptr;
    if (!host.classAliasTable()->find(player->intern(name), NameComparison::kExact, &found)) return std::string("-");
    return std::string(found == first ? "first" : found == second ? "second" : "other");
  };
  EXPECT_EQ(aliasOf(first), "-");
  // The steps build on each other, so their order matters. After the third step the table names
  // second under both A and B, but the constructor carries just the later name, B. That is why
  // giving A to first in the fourth step leaves second's B alone, and why clearing B in the fifth
  // takes it away.
  const struct {
    const char* name;
    ScriptObject* constructor;  // null: the name is cleared
    const char* firstAlias;
    const char* secondAlias;
    const char* tableA;
    const char* tableB;
  } steps[] = {
      {"A", first, "A", "-", "first", "-"},
      {"A", second, "-", "A", "second", "-"},
      {"B", second, "-", "B", "second", "second"},
      {"A", first, "A", "B", "first", "second"},  // second keeps its later name
      {"B", nullptr, "A", "-", "first", "-"},
      {"A", nullptr, "-", "-", "-", "-"},
  };
  for (const auto& step : steps) {
    // A null constructor becomes a null argument, which is how a script clears a name.
    const ScriptValue constructor = step.constructor != nullptr ? objectValue(step.constructor) : ScriptValue::null();
    TestCall test(player, {text(step.name), constructor}, static_cast<intptr_t>(ObjectMethod::kRegisterClass));
    registerClassAliasWith(test.call, &host);
    EXPECT_EQ(textOf(player, test.call.result), "true");
    // The label names the failing step. Clearing a name is shown as "other", as is registering the
    // second constructor.
    const std::string where = std::string(step.name) + (step.constructor == first ? " first" : " other");
    EXPECT_EQ(aliasOf(first), step.firstAlias) << where;
    EXPECT_EQ(aliasOf(second), step.secondAlias) << where;
    EXPECT_EQ(registered("A"), step.tableA) << where;
    EXPECT_EQ(registered("B"), step.tableB) << where;
  }
}

}  // namespace
