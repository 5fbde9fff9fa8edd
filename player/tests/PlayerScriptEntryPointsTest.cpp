// The player's entry points into script names for native code: paths,
// variable references, frame references, variables and members read
// and written as the running code would, and arguments handed to script.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "player/Player.h"
#include "movie/tests/ClipPathFixture.h"
#include "net/SecurityContext.h"
#include "runtime/text/ReservedNames.h"

namespace {

using clippath::ClipPathFixture;

class RefusingPolicy : public SecurityPolicy {
 public:
  bool canAccess(const SecurityContext&, const SecurityContext&, AccessPrompt) override { return false; }
};
RefusingPolicy refusing;

// A placement of definition id at depth 1 under an instance name.
Placement namedPlacement(uint16_t id, const char* name) {
  Placement placement;
  placement.depth = 1;
  placement.id = id;
  placement.name = name;
  return placement;
}

// A root of three frames ("middle" labels the second) holding a clip "a"
// of three frames ("end" labels the third), which holds "b".
ByteVector labelledMovie() {
  MovieBuilder builder(8);
  TimelineBuilder inner;
  inner.showFrame();
  inner.end();
  builder.defineSprite(clippath::kInner, inner);
  TimelineBuilder outer;
  outer.placeObject2(namedPlacement(clippath::kInner, "b"));
  outer.showFrame();
  outer.showFrame();
  outer.frameLabel("end");
  outer.showFrame();
  outer.end();
  builder.defineSprite(clippath::kOuter, outer);
  builder.placeObject2(namedPlacement(clippath::kOuter, "a"));
  builder.showFrame();
  builder.frameLabel("middle");
  builder.showFrame();
  builder.showFrame();
  return builder.build();
}

class EntryPointFixture : public ClipPathFixture {
 public:
  void SetUp() override {
    ClipPathFixture::SetUp();
    loadBytes(labelledMovie());
  }
  MovieInstance* clip(const char* path) {
    DisplayNode* found = node(path);
    return found != nullptr ? found->ownTimeline() : nullptr;
  }
  std::string text(char* owned) {
    if (owned == nullptr) return "(none)";
    std::string out = owned;
    freeMemory(owned);
    return out;
  }
};

TEST_F(EntryPointFixture, PathsAndVariableReferencesNameClips) {
  MovieInstance* a = clip("a");
  MovieInstance* b = clip("a/b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(player->rootMovie(), movie);
  EXPECT_EQ(player->findClipByPath(nullptr, "a/b"), b);
  EXPECT_EQ(player->findClipByPath(b->displayNode(), ".."), a);
  EXPECT_EQ(player->findClipByPath(nullptr, "zz"), nullptr);
  EXPECT_EQ(player->resolveTargetChecked(a, "b", 0), b);

  struct Row {
    const char* text;
    MovieInstance* clip;
    const char* name;
  } rows[] = {{"v", movie, "v"}, {"a/b:v", b, "v"}, {"a.b.v", b, "v"}, {":v", movie, "v"}, {"zz:v", nullptr, "v"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const char* name = nullptr;
    EXPECT_EQ(player->splitVariablePath(row.text, nullptr, &name), row.clip);
    EXPECT_STREQ(name, row.name);
  }
}

TEST_F(EntryPointFixture, FrameReferencesGiveAClipAndAFrame) {
  MovieInstance* a = clip("a");
  ASSERT_NE(a, nullptr);
  struct Row {
    const char* text;
    MovieInstance* base;
    MovieInstance* clip;
    int32_t frame;
  } rows[] = {{"2", nullptr, movie, 1},     {"middle", nullptr, movie, 1}, {"a:end", nullptr, a, 2},
              {"/a:3", nullptr, a, 2},      {"end", a, a, 2},              {"a:missing", nullptr, nullptr, -1},
              {"zz:1", nullptr, nullptr, -1}, {"0", nullptr, nullptr, -1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    int32_t frame = 99;
    EXPECT_EQ(player->resolveFrameSpec(row.text, row.base, &frame), row.clip);
    EXPECT_EQ(frame, row.frame);
  }
}

// Outside any frame the scope is the clip, then the global object; a null
// clip is the root movie.
TEST_F(EntryPointFixture, VariablesAreReadAndWrittenAsScriptWould) {
  MovieInstance* a = clip("a");
  ASSERT_NE(a, nullptr);
  player->setVariable(a, player->intern("x"), ScriptValue::smallInteger(5));
  ScriptValue value;
  ScriptValue self;
  ASSERT_TRUE(player->getVariable(a, player->intern("x"), &value, &self));
  EXPECT_EQ(player->toNumber(value), 5);
  EXPECT_EQ(objectOfValue(self), a->scriptObject());
  EXPECT_EQ(text(player->getVariableAsTextByCString(a, "x")), "5");
  EXPECT_FALSE(player->getVariable(nullptr, player->intern("x"), &value, nullptr));

  player->setVariableFromCString(nullptr, "greeting", "hello");
  EXPECT_EQ(text(player->getVariableAsTextByCString(nullptr, "greeting")), "hello");
  EXPECT_NE(movie->scriptObject()->findPropertyByCString("greeting"), nullptr);
  // A path reference stores on the clip it names.
  player->setVariableFromCString(nullptr, "a/b:deep", "down");
  EXPECT_EQ(text(player->getVariableAsTextByCString(clip("a/b"), "deep")), "down");

  EXPECT_TRUE(player->deleteVariable(a, player->intern("x")));
  EXPECT_FALSE(player->deleteVariable(a, player->intern("x")));
  EXPECT_EQ(text(player->getVariableAsText(a, player->intern("x"))), "(none)");
}

// A member found up the prototype chain reports, as its holder, the object
// from which the prototype that holds it was reached.
TEST_F(EntryPointFixture, MemberReadsReportTheirHolder) {
  ScriptObject* object = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ScriptObject* middle = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ScriptObject* top = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_TRUE(object != nullptr && middle != nullptr && top != nullptr);
  ASSERT_TRUE(object->setPrototypeLink(objectValue(middle), 0));
  ASSERT_TRUE(middle->setPrototypeLink(objectValue(top), 0));
  ASSERT_NE(object->put(player->intern("own"), ScriptValue::smallInteger(1), 0), nullptr);
  ASSERT_NE(top->put(player->intern("high"), ScriptValue::smallInteger(3), 0), nullptr);
  ScriptValue value;
  ScriptObject* holder = nullptr;
  ASSERT_TRUE(player->getMember(object, player->intern("own"), &value, 0, &holder));
  EXPECT_EQ(holder, object);
  ASSERT_TRUE(player->getOrCallMember(object, player->intern("high"), &value, 0, &holder));
  EXPECT_EQ(player->toNumber(value), 3);
  EXPECT_EQ(holder, middle);
  ASSERT_TRUE(player->getMemberByCString(object, "high", &value));
  EXPECT_FALSE(player->getMemberExact(object, player->intern("HIGH"), &value, 0, nullptr));
  EXPECT_TRUE(value.isUndefined());
}

// Values handed to script: an object of a context the running code may
// not reach goes as null; others as they are.
TEST_F(EntryPointFixture, ArgumentsOfUnreachableObjectsArePushedAsNull) {
  SecurityContext own{8, &refusing};
  SecurityContext other{8, &refusing};
  ScriptObject* foreign = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(foreign, nullptr);
  foreign->setSecurityContext(&other);
  // The value is made before the running code's context is set: values
  // themselves refuse unreachable objects.
  const ScriptValue foreignValue = objectValue(foreign);
  ASSERT_TRUE(foreignValue.isObject());
  player->setCurrentSecurityContext(&own);
  const int32_t base = state->valueStack().top();
  ASSERT_TRUE(player->pushArgumentValue(foreignValue));
  ASSERT_TRUE(player->pushArgumentValue(ScriptValue::smallInteger(4)));
  EXPECT_EQ(player->toNumber(player->popValue()), 4);
  EXPECT_TRUE(player->popValue().isNull());
  EXPECT_EQ(state->valueStack().top(), base);
  player->setCurrentSecurityContext(nullptr);
  foreign->setSecurityContext(nullptr);
}

// The system switch reads the global system object's code-page setting.
TEST_F(EntryPointFixture, TheCodePageSwitchFollowsTheSystemObject) {
  EXPECT_FALSE(player->systemCodePageSwitch());
  ScriptObject* system = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(system, nullptr);
  ASSERT_NE(state->globalObject()->put(player->intern(ReservedNames::kSystemObjectName), objectValue(system), 0),
            nullptr);
  EXPECT_FALSE(player->systemCodePageSwitch());
  ASSERT_NE(system->put(player->intern(ReservedNames::kSystemCodePageName), ScriptValue::boolean(true), 0), nullptr);
  EXPECT_TRUE(player->systemCodePageSwitch());
}

// Values as member names: the constants keep their words in every
// version; undefined is the empty name while names ignore case.
TEST_F(EntryPointFixture, ValuesBecomeMemberNames) {
  struct Row {
    int version;
    ScriptValue value;
    const char* name;
  } rows[] = {{4, ScriptValue::boolean(true), "true"}, {8, ScriptValue::boolean(false), "false"},
              {4, ScriptValue::null(), "null"},         {6, ScriptValue::undefined(), ""},
              {7, ScriptValue::undefined(), "undefined"}, {8, ScriptValue::smallInteger(12), "12"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    player->setRootMovieVersion(row.version);
    char* owned = player->valueToCString(player->valueToAtom(row.value));
    EXPECT_EQ(text(owned), row.name);
  }
  player->setRootMovieVersion(8);
  const ScriptValue number = player->valueToAtom(player->numberValue(2.5));
  EXPECT_TRUE(number.isAtom());
  EXPECT_EQ(text(player->valueToCString(number)), "2.5");
}

}  // namespace
