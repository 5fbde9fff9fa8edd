// Variables and members as scripts see them: display-property names routed
// to the clip by version and case rule, the access test of each object a
// read meets and the access flag of variable reads, the default clip
// class, the holder a method lookup reports for super calls, methods of
// data-only objects, binding tags made by reads, and deletes by path.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "movie/tests/ClipPathFixture.h"
#include "net/SecurityContext.h"
#include "runtime/text/AtomMap.h"
#include "runtime/text/ReservedNames.h"
#include "text/EditableTextBindings.h"

namespace {

using Op = ActionOpcode;
using clippath::ClipPathFixture;

class RefusingPolicy : public SecurityPolicy {
 public:
  bool canAccess(const SecurityContext&, const SecurityContext&, AccessPrompt) override { return false; }
};
RefusingPolicy refusingPolicy;

// Security contexts that refuse one another; members go after TearDown, so
// they outlive the player and every object made under them.
class ContextFixture : public InterpreterFixture {
 public:
  void SetUp() override {
    InterpreterFixture::SetUp();
    data.setDataOnly(true);
    builtIn.setBuiltIn(true);
  }
  // Runs code as a timeline action of the own context, on a target of it.
  void runOwn(const BytecodeAssembler& code) {
    target->setSecurityContext(&own);
    queueAction(code.finish(), 8);
    state->queue(StageQueue::kNormal).front()->setSecurityContext(&own);
    // The code's domain has a global object of its own.
    ASSERT_NE(tracingGlobalOf(&own), nullptr);
    ActionInterpreter::run(*state, NestedRun::kRefused);
  }
  SecurityContext own{8, &refusingPolicy};
  SecurityContext other{8, &refusingPolicy};
  SecurityContext data{8, &refusingPolicy};
  SecurityContext builtIn{8, &refusingPolicy};
};

// ---------------------------------------------------------------------------
// Display-property names

TEST(DisplayPropertyNames, NamesGiveTheirIndexByTheActiveCaseRule) {
  struct Row {
    int version;
    const char* name;
    int32_t index;
  } rows[] = {{6, "_positionX", 0},  {6, "_POSITIONX", 0},   {7, "_POSITIONX", -1}, {7, "_positionX", 0},
              {8, "_pointerY", 21},  {8, "positionX", -1},   {8, "_unknown", -1},   {8, "", -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Player* player = Player::create(row.version);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->displayPropertyIndexOfName(player->intern(row.name)), row.index);
    // Values that are no atoms name no property.
    EXPECT_EQ(player->displayPropertyIndexOfName(ScriptValue::smallInteger(0)), -1);
    delete player;
  }
  // The index holds every name of the table, past the map's first size.
  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  for (int32_t index = 0; index < ReservedNames::kDisplayPropertyCount; ++index) {
    EXPECT_EQ(player->displayPropertyIndexOfName(player->intern(ReservedNames::kDisplayPropertyNames[index])), index);
  }
  delete player;
}

// A store by a display-property name on a clip sets the display property
// (so no variable is made) outside version-4 timeline frames; other names,
// and any name in a version-4 frame, stay variables. The case rule is the
// running version's.
TEST_F(ClipPathFixture, DisplayPropertyNamesStoredOnClipsMakeNoVariable) {
  load(8);
  ClipScriptObject* b = node("a/b")->ownTimeline()->scriptObject();
  ASSERT_NE(b, nullptr);
  struct Row {
    int version;
    const char* name;
    bool variable;
  } rows[] = {{5, "_positionX", false}, {8, "_positionX", false}, {4, "_positionX", true},
              {8, "_notAProperty", true}, {6, "_POSITIONX", false}, {7, "_POSITIONX", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.version << " " << row.name);
    BytecodeAssembler code;
    code.pushString(row.name).pushInteger(5).op(Op::kSetVariable);
    runOn(code, b, row.version);
    const ScriptValue name = player->intern(row.name);
    EXPECT_EQ(b->findSlotExact(name) != nullptr, row.variable);
    (void)b->deleteProperty(name);
  }
  // Member stores: a clip takes the name as its display property, a plain
  // object as a member.
  ScriptObject* plain = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(movie->scriptObject()->put(player->intern("plain"), objectValue(plain), 0), nullptr);
  BytecodeAssembler code;
  for (const char* holder : {"a", "plain"}) {
    code.pushString(holder).op(Op::kGetVariable).pushString("_scaleX").pushInteger(2).op(Op::kSetMember);
  }
  runOn(code, movie->scriptObject(), 8);
  const ScriptValue scale = player->intern("_scaleX");
  EXPECT_EQ(node("a")->ownTimeline()->scriptObject()->findSlotExact(scale), nullptr);
  EXPECT_NE(plain->findSlotExact(scale), nullptr);
}

// Timeline code that may not reach the clip it runs on may still set the
// clip's display properties and store through a path (to an object it may
// reach); a plain name is refused and made nowhere.
TEST_F(ClipPathFixture, RefusedTargetsTakeOnlyDisplayPropertiesAndPaths) {
  load(8);
  contexts[0] = std::make_unique<SecurityContext>(8, &refusingPolicy);
  contexts[1] = std::make_unique<SecurityContext>(8, &refusingPolicy);
  ClipScriptObject* a = node("a")->ownTimeline()->scriptObject();
  ClipScriptObject* b = node("a/b")->ownTimeline()->scriptObject();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  SecurityContext* aContext = a->ownSecurityContext();
  a->setSecurityContext(contexts[0].get());
  b->setSecurityContext(contexts[1].get());
  BytecodeAssembler code;
  code.pushString("_positionX").pushInteger(1).op(Op::kSetVariable);
  code.pushString("plain").pushInteger(2).op(Op::kSetVariable);
  code.pushString("_parentClip:w").pushInteger(3).op(Op::kSetVariable);
  code.pushString("local").pushInteger(4).op(Op::kDefineLocal);
  queueAction(code.finish(), 8);
  ActionRecord* record = state->queue(StageQueue::kNormal).front();
  record->setTargetObject(b);
  record->setTarget(b->attachedClip());
  record->setSecurityContext(contexts[0].get());
  ActionInterpreter::run(*state, NestedRun::kRefused);
  b->setSecurityContext(nullptr);
  a->setSecurityContext(aContext);
  for (const char* name : {"_positionX", "plain", "w", "local"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(b->findSlotExact(player->intern(name)), nullptr);
    EXPECT_EQ(state->globalObject()->findSlotExact(player->intern(name)), nullptr);
  }
  PropertySlot* w = a->findSlotExact(player->intern("w"));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(player->toNumber(w->value()), 3);
}

// ---------------------------------------------------------------------------
// Access

// Timeline code that may reach its target reads variables along its scope
// chain with the access test passed, so a variable that the target inherits
// from a prototype of another domain is found; member reads are tested, so
// the same member read on that object, or on another object that inherits
// it, finds nothing.
TEST_F(ContextFixture, VariableReadsPassTheAccessTestAndMemberReadsDoNot) {
  ScriptObject* foreign = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ScriptObject* mine = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(foreign, nullptr);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(foreign->put(player->intern("v"), ScriptValue::smallInteger(1), 0), nullptr);
  ASSERT_NE(mine->setPrototypeLink(objectValue(foreign), 0), nullptr);
  ASSERT_NE(target->setPrototypeLink(objectValue(foreign), 0), nullptr);
  ASSERT_NE(target->put(player->intern("f"), objectValue(foreign), 0), nullptr);
  ASSERT_NE(target->put(player->intern("m"), objectValue(mine), 0), nullptr);
  foreign->setSecurityContext(&other);
  mine->setSecurityContext(&own);
  BytecodeAssembler code;
  traceVariable(code, "v");
  code.pushString("f").op(Op::kGetVariable).pushString("v").op(Op::kGetMember);
  traceTop(code);
  code.pushString("m").op(Op::kGetVariable).pushString("v").op(Op::kGetMember);
  traceTop(code);
  runOwn(code);
  EXPECT_EQ(traceText(), "1|undefined|undefined");
  EXPECT_EQ(player->accessFlag(), AccessFlag::kCleared);
}

// A method of an object made for loaded data (a data-only context) that the
// caller may not reach is still found when it is a function of a built-in
// context; the same object without the data-only mark, or a method of
// another context, is not called.
TEST_F(ContextFixture, DataOnlyObjectsAnswerOnlyWithBuiltInMethods) {
  ScriptObject* builtInPrototype = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ScriptObject* otherPrototype = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(builtInPrototype, nullptr);
  ASSERT_NE(otherPrototype, nullptr);
  PropertySlot* builtInMethod = player->defineNativeMethod(*builtInPrototype, "m", &InterpreterFixture::traceHook, 0);
  PropertySlot* otherMethod = player->defineNativeMethod(*otherPrototype, "m", &InterpreterFixture::traceHook, 0);
  ASSERT_NE(builtInMethod, nullptr);
  ASSERT_NE(otherMethod, nullptr);
  ScriptObject* builtInFunction = objectOfValue(builtInMethod->value());
  ScriptObject* otherFunction = objectOfValue(otherMethod->value());
  builtInFunction->setSecurityContext(&builtIn);
  otherFunction->setSecurityContext(&own);
  struct Row {
    const char* variable;
    SecurityContext* context;
    ScriptObject* prototype;
  } rows[] = {{"one", &data, builtInPrototype}, {"two", &other, builtInPrototype}, {"three", &data, otherPrototype}};
  BytecodeAssembler code;
  for (const Row& row : rows) {
    ScriptObject* object = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->setPrototypeLink(objectValue(row.prototype), 0), nullptr);
    ASSERT_NE(target->put(player->intern(row.variable), objectValue(object), 0), nullptr);
    object->setSecurityContext(row.context);
    code.pushString(row.variable).pushInteger(1).pushString(row.variable).op(Op::kGetVariable);
    code.pushString("m").op(Op::kCallMethod).op(Op::kPop);
  }
  builtInPrototype->setSecurityContext(&builtIn);
  otherPrototype->setSecurityContext(&own);
  runOwn(code);
  EXPECT_EQ(traceText(), "one");
}

// A store skips a scope entry of another domain unless the running code
// and the entry's own movie are both below version 6 (or the access test
// passes, which it never does here). The store runs with the access flag
// set, as a store through a path on a refused target does, so that the
// entry's slots can be reached once the store may go there. The entry is a
// with-object that has the variable: when skipped, the store goes to the
// target clip.
TEST_F(ContextFixture, StoresPassOtherDomainsOnlyWhenCodeAndEntryAreBelowVersion6) {
  struct Case {
    int codeVersion;
    int entryVersion;
    bool storedOnEntry;
  } cases[] = {{5, 5, true}, {5, 6, false}, {5, 8, false}, {6, 5, false}, {8, 5, false}, {8, 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.codeVersion << ", entry " << c.entryVersion);
    // Names are interned as the running code interns them.
    player->setActiveMovieVersion(c.codeVersion);
    SecurityContext entryContext(c.entryVersion, &refusingPolicy);
    ScriptObject* entry = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->put(player->intern("v"), ScriptValue::smallInteger(1), 0), nullptr);
    entry->setSecurityContext(&entryContext);
    ASSERT_NE(target->put(player->intern("e"), objectValue(entry), 0), nullptr);
    ASSERT_TRUE(target->deleteProperty(player->intern("v")) || target->findPropertyByCString("v") == nullptr);
    BytecodeAssembler code;
    const Label blockEnd = code.newLabel();
    code.pushString("e").op(Op::kGetVariable).with(blockEnd);
    code.push({Item::string("v"), Item::integer(2)}).op(Op::kSetVariable);
    code.bind(blockEnd);
    target->setSecurityContext(&own);
    queueAction(code.finish(), c.codeVersion);
    state->queue(StageQueue::kNormal).front()->setSecurityContext(&own);
    {
      AccessFlagScope set(*player, AccessFlag::kSet);
      ActionInterpreter::run(*state, NestedRun::kRefused);
    }
    EXPECT_EQ(player->toNumber(entry->findPropertyByCString("v")->value()), c.storedOnEntry ? 2 : 1);
    PropertySlot* onTarget = target->findPropertyByCString("v");
    EXPECT_EQ(onTarget != nullptr, !c.storedOnEntry);
    // The object goes before its context does.
    entry->setSecurityContext(nullptr);
    ASSERT_TRUE(target->deleteProperty(player->intern("e")));
    player->setActiveMovieVersion(0);
  }
}

// ---------------------------------------------------------------------------
// Prototypes

// A clip's object without a prototype becomes an instance of the default
// clip class when a read passes it, and from version 6 the prototype-link
// name gives that prototype.
TEST_F(ClipPathFixture, ClipsWithoutPrototypeJoinTheDefaultClipClass) {
  load(8);
  ScriptObject* clipClass = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ScriptObject* prototype = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(clipClass, nullptr);
  ASSERT_NE(prototype, nullptr);
  ASSERT_NE(prototype->put(player->intern("kind"), ScriptValue::smallInteger(7), 0), nullptr);
  ASSERT_NE(clipClass->put(state->names().prototypeName, objectValue(prototype), 0), nullptr);
  ASSERT_NE(state->globalObject()->put(player->intern(ReservedNames::kClipClassName), objectValue(clipClass), 0),
            nullptr);
  BytecodeAssembler code;
  code.pushString("a").op(Op::kGetVariable).pushString("kind").op(Op::kGetMember);
  traceTop(code);
  code.pushString("c").op(Op::kGetVariable).pushString("__proto__").op(Op::kGetMember);
  code.pushString(ReservedNames::kClipClassName).op(Op::kGetVariable).pushString("prototype").op(Op::kGetMember);
  code.op(Op::kStrictEquals);
  traceTop(code);
  runOn(code, movie->scriptObject(), 8);
  EXPECT_EQ(traceText(), "7|true");
}

// C extends B extends A (or B extends A), and each class's name method
// calls the super method. From version 7 the lookup reports the object a
// method's prototype was reached from, so each super call starts one class
// further up; below version 7 it reports none, so a super call always
// starts two links above this: one level works, but in a deeper chain the
// super call inside B's method finds B's method again until the call depth
// stops script.
TEST_F(InterpreterFixture, SuperMethodChainsFollowTheHolderFromVersion7) {
  struct Row {
    int version;
    int classCount;
    const char* traced;
    bool aborted;
  // The row that stops script comes last: stopping closes the queues.
  } rows[] = {{7, 3, "CBA", false}, {7, 2, "BA", false}, {6, 2, "BA", false}, {6, 3, "", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.version << " " << row.classCount);
    traced.clear();
    BytecodeAssembler code;
    const char* classes[] = {"A", "B", "C"};
    for (int index = 0; index < row.classCount; ++index) {
      BytecodeAssembler method;
      method.pushString(classes[index]);
      if (index > 0) {
        method.pushInteger(0).pushString("super").op(Op::kGetVariable).pushString("name").op(Op::kCallMethod);
        method.op(Op::kAdd2);
      }
      method.op(Op::kReturn);
      code.defineFunction(classes[index], {}, BytecodeAssembler());
      if (index > 0) {
        code.pushString(classes[index]).op(Op::kGetVariable).pushString(classes[index - 1]).op(Op::kGetVariable);
        code.op(Op::kExtends);
      }
      code.pushString(classes[index]).op(Op::kGetVariable).pushString("prototype").op(Op::kGetMember);
      code.pushString("name").defineFunction("", {}, method).op(Op::kSetMember);
    }
    code.pushInteger(0).push({Item::integer(0), Item::string(classes[row.classCount - 1])}).op(Op::kNewObject);
    code.pushString("name").op(Op::kCallMethod);
    traceTop(code);
    run(code, row.version);
    EXPECT_EQ(traceText(), row.traced);
    EXPECT_EQ(player->scriptAborted(), row.aborted);
  }
}

// ---------------------------------------------------------------------------
// Binding tags and deletes

class NullField : public BoundTextField {
 public:
  void redrawNode() override {}
  void showVariableValue(ScriptValue value) override { shown = value; }
  void showEmptyText() override {}
  ScriptValue shown;
};

// While a text field is bound, reading a clip's variable tags its slot with
// the variable's path, without recording a change.
TEST_F(ClipPathFixture, ReadingAClipVariableTagsItsSlot) {
  load(8);
  ClipScriptObject* a = node("a")->ownTimeline()->scriptObject();
  ASSERT_NE(a, nullptr);
  const ScriptValue score = player->intern("score");
  PropertySlot* slot = a->put(score, ScriptValue::smallInteger(3), 0);
  ASSERT_NE(slot, nullptr);
  EXPECT_FALSE(slot->value().cellTag().isAtom());
  NullField field;
  ASSERT_TRUE(player->textBindings().insert("_layer0/a:score", field));
  BytecodeAssembler code;
  traceVariable(code, "a/:score");
  runOn(code, movie->scriptObject(), 8);
  EXPECT_EQ(traceText(), "3");
  slot = a->findSlotExact(score);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->value().cellTag(), player->intern("_layer0/a:score"));
  void* cell = nullptr;
  EXPECT_FALSE(player->pendingVariables()->find(player->intern("_layer0/a:score"), NameComparison::kExact, &cell));
  player->textBindings().remove("_layer0/a:score", field);

  // A member read of the clip's variable tags it the same way.
  const ScriptValue lives = player->intern("lives");
  ASSERT_NE(a->put(lives, ScriptValue::smallInteger(2), 0), nullptr);
  ASSERT_TRUE(player->textBindings().insert("_layer0/a:lives", field));
  BytecodeAssembler member;
  member.pushString("a").op(Op::kGetVariable).pushString("lives").op(Op::kGetMember);
  traceTop(member);
  runOn(member, movie->scriptObject(), 8);
  EXPECT_EQ(traceText(), "3|2");
  slot = a->findSlotExact(lives);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->value().cellTag(), player->intern("_layer0/a:lives"));
  player->textBindings().remove("_layer0/a:lives", field);
}

// The end of a run hands every changed bound variable to its fields and
// empties the set of changes; one variable can be handed over alone.
TEST_F(ClipPathFixture, TheEndOfARunShowsChangedVariablesInTheirFields) {
  load(8);
  NullField score;
  NullField lives;
  ASSERT_TRUE(player->textBindings().insert("_layer0/a:score", score));
  ASSERT_TRUE(player->textBindings().insert("_layer0/a:lives", lives));
  BytecodeAssembler code;
  code.pushString("a/:score").pushInteger(5).op(Op::kSetVariable);
  runOn(code, movie->scriptObject(), 8);
  EXPECT_EQ(player->toNumber(score.shown), 5);
  EXPECT_TRUE(lives.shown.isUndefined());
  void* cell = nullptr;
  EXPECT_FALSE(player->pendingVariables()->find(player->intern("_layer0/a:score"), NameComparison::kExact, &cell));

  ClipScriptObject* a = node("a")->ownTimeline()->scriptObject();
  ASSERT_NE(a, nullptr);
  const ScriptValue name = player->intern("lives");
  PropertySlot* slot = a->put(name, ScriptValue::smallInteger(3), 0);
  ASSERT_NE(player->noteClipVariableStored(*a, slot, name), nullptr);
  player->flushBoundEditableText("_layer0/a:nothing");
  EXPECT_TRUE(lives.shown.isUndefined());
  player->flushBoundEditableText("_layer0/a:lives");
  EXPECT_EQ(player->toNumber(lives.shown), 3);
  EXPECT_FALSE(player->pendingVariables()->find(player->intern("_layer0/a:lives"), NameComparison::kExact, &cell));
  player->textBindings().remove("_layer0/a:score", score);
  player->textBindings().remove("_layer0/a:lives", lives);
}

// A delete by path and name removes the variable of the clip the path names.
TEST_F(ClipPathFixture, DeletesByPathRemoveTheClipsVariable) {
  load(8);
  ClipScriptObject* b = node("a/b")->ownTimeline()->scriptObject();
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->put(player->intern("v"), ScriptValue::smallInteger(1), 0), nullptr);
  BytecodeAssembler code;
  for (const char* name : {"a/b:v", "a/b:v", "a.b.missing"}) {
    code.pushString(name).op(Op::kDeleteVariable);
    traceTop(code);
  }
  runOn(code, movie->scriptObject(), 8);
  EXPECT_EQ(traceText(), "true|false|false");
  EXPECT_EQ(b->findSlotExact(player->intern("v")), nullptr);
}

}  // namespace
