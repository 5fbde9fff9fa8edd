// Target paths: level targets, separators and segments as texts; walks over
// a generated movie's display tree; and scripts that name clips by slash
// and dot paths, by path:variable, and by the special names.
#include "movie/script/TargetPath.h"

#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "movie/script/ClipScriptObject.h"
#include "movie/display/DisplayNode.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "movie/tests/ClipPathFixture.h"
#include "net/SecurityContext.h"
#include "runtime/text/PathText.h"
#include "runtime/objects/PropertySlot.h"

namespace {

using Op = ActionOpcode;
using clippath::ClipPathFixture;

// ---------------------------------------------------------------------------
// Texts

TEST(TargetPathText, LevelTargetsSeparatorsAndSlashPaths) {
  struct LevelCase {
    const char* text;
    int32_t level;
    int32_t unchecked;
  } levels[] = {{"_layer0", 0, 0},       {"_layer12", 12, 12},   {"_LAYER3", 3, 3},          {"_layer", -1, 0},
                {"_layer1x", -1, 1},     {"_layers", -1, 0},     {"level1", -1, -1},         {"_layer99999999999", -1, -1},
                {"_layer-2", -2, -2},    {"_layer4.5", 4, 4},    {"_layer4.5.6", -1, 4},     {"_layer7/", 7, 7},
                {"_layer7//", -1, 7},    {"_layer.5", 0, 0},     {"_layer-", -1, 0}};
  for (const LevelCase& test : levels) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(PathText::parseLevelTarget(test.text, std::strlen(test.text)), test.level);
    EXPECT_EQ(PathText::parseLevelTarget(test.text, std::strlen(test.text), NameComparison::kIgnoreCase,
                                         PathText::LevelCheck::kSkip),
              test.unchecked);
  }
  struct SeparatorCase {
    const char* text;
    bool legacy;
    int32_t position;
  } separators[] = {{"a/b:v", false, 3},        {"a.b.v", false, 3},         {"a.b.v", true, -1},
                    {"a:b.v", true, 1},          {"name", false, -1},         {"/a/b", false, -1},
                    {"a:f.scrollLine", true, 3}, {"f.MAXSCROLLLINE", true, 1}, {"f.scrollLines", true, -1}};
  for (const SeparatorCase& test : separators) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(PathText::findLastPathSeparator(test.text, test.legacy), test.position);
  }
  EXPECT_TRUE(PathText::isSlashPath("/a/b"));
  // A dot anywhere makes a path a dot path, even a parent step.
  EXPECT_FALSE(PathText::isSlashPath("../x"));
  EXPECT_FALSE(PathText::isSlashPath("a/b:v"));
  EXPECT_FALSE(PathText::isSlashPath("a.b"));
  EXPECT_FALSE(PathText::isSlashPath("plain"));
}

// Segments end at '/', at '.' while dots separate, and at ':' unless colons
// are text; ".." turns dot separation off, and a long segment is cut.
TEST(TargetPathText, SegmentsFollowTheSeparatorRules) {
  struct Case {
    const char* text;
    uint32_t flags;
    const char* expected;  // segments joined by '|'
  } cases[] = {{"a.b/c", 0, "a|b|c"},       {"a/b.c", 0, "a|b.c"},   {"../x.y", 0, "..|x.y"},
               {"a:b", 0, "a|b"},           {"a:b", kPathColonsAreText, "a:b"},
               {":a", 0, "a"}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    const char* cursor = test.text;
    bool dots = true;
    char segment[PathText::kMaxSegment + 1];
    std::string joined;
    while (PathText::nextSegment(&cursor, &dots, test.flags, segment)) {
      if (!joined.empty()) joined += '|';
      joined += segment;
    }
    EXPECT_EQ(joined, test.expected);
  }
  const std::string longName(300, 'n');
  const char* cursor = longName.c_str();
  bool dots = true;
  char segment[PathText::kMaxSegment + 1];
  ASSERT_TRUE(PathText::nextSegment(&cursor, &dots, 0, segment));
  EXPECT_EQ(std::strlen(segment), PathText::kMaxSegment);
  EXPECT_FALSE(PathText::nextSegment(&cursor, &dots, 0, segment));
}

// Walks from the root timeline: the root, children of children, the
// parent, levels, and the rule that dots stop separating after a '/'.
TEST_F(ClipPathFixture, WalksReachClipsByTheirPaths) {
  load(8);
  struct Case {
    const char* path;
    const char* from;  // a path from the root, or null for the root
    const char* found;
  } cases[] = {{"/", nullptr, "root"},      {"a", nullptr, "a"},          {"a/b", nullptr, "b"},
               {"a.b", nullptr, "b"},       {"/a.b", nullptr, "a.b"},     {"../c", "a", "c"},
               {"..", "a/b", "a"},          {"_parentClip._parentClip", "a/b", "root"}, {"_rootClip.c", "a/b", "c"},
               {"_layer0.a.b", "c", "b"},   {"_layer4", nullptr, "none"}, {"..", nullptr, "none"},
               {"A/B", nullptr, "none"},    {"_layer-2/a", nullptr, "none"}, {"_layer0/a", nullptr, "a"}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.path);
    DisplayNode* start = test.from != nullptr ? node(test.from) : movie->displayNode();
    ASSERT_NE(start, nullptr);
    TargetPathContext context;
    context.stageRoot = stage->rootNode();
    context.match = NameComparison::kExact;
    const TargetPathStop stop = TargetPath::walk(context, start, test.path, player->atoms());
    EXPECT_EQ(nameOf(stop.rest == nullptr ? stop.node : nullptr), test.found);
  }
  // A name that no clip has stops the walk there, for a member read.
  TargetPathContext context;
  context.stageRoot = stage->rootNode();
  const TargetPathStop stop = TargetPath::walk(context, movie->displayNode(), "a.v", player->atoms());
  EXPECT_EQ(nameOf(stop.node), "a");
  ASSERT_NE(stop.rest, nullptr);
  EXPECT_STREQ(stop.rest, "v");
  context.flags = kPathNoVariableLookups;
  EXPECT_EQ(TargetPath::walk(context, movie->displayNode(), "a.v", player->atoms()).node, nullptr);
}

// Scripts read and write variables of clips by path:variable, dot paths and
// members, and a slash path names the clip itself.
TEST_F(ClipPathFixture, ScriptsNameClipsAndTheirVariablesByPath) {
  load(8);
  ClipScriptObject* root = movie->scriptObject();
  ASSERT_NE(root, nullptr);
  BytecodeAssembler code;
  code.pushString("a/b:v").pushInteger(5).op(Op::kSetVariable);
  traceVariable(code, "a/b:v");
  traceVariable(code, "a.b.v");
  code.pushString("_rootClip").op(Op::kGetVariable).pushString("a").op(Op::kGetMember).pushString("b");
  code.op(Op::kGetMember).pushString("v").op(Op::kGetMember);
  traceTop(code);
  code.pushString("/a/b").op(Op::kGetVariable).op(Op::kTypeOf);
  traceTop(code);
  traceVariable(code, "/nowhere:v");
  runOn(code, root, 8);
  EXPECT_EQ(traceText(), "5|5|5|clip|undefined");
  ClipScriptObject* b = node("a/b")->ownTimeline()->scriptObject();
  ASSERT_NE(b, nullptr);
  PropertySlot* slot = b->findPropertyByCString("v");
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(player->toNumber(slot->value()), 5);
}

// In a version-4 timeline frame dots do not separate: a.b is one name of
// the target, while a/b:v still names v of the clip a/b.
TEST_F(ClipPathFixture, LegacyFramesTakeDottedNamesWhole) {
  load(4);
  ClipScriptObject* root = movie->scriptObject();
  BytecodeAssembler code;
  code.pushString("a.b").pushInteger(1).op(Op::kSetVariable);
  code.pushString("a/b:v").pushInteger(2).op(Op::kSetVariable);
  runOn(code, root, 4);
  PropertySlot* dotted = root->findPropertyByCString("a.b");
  ASSERT_NE(dotted, nullptr);
  EXPECT_EQ(player->toNumber(dotted->value()), 1);
  PropertySlot* v = node("a/b")->ownTimeline()->scriptObject()->findPropertyByCString("v");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(player->toNumber(v->value()), 2);
}

// Enumerating a clip gives its children's instance names first; a clip
// reference to a clip is of type clip.
TEST_F(ClipPathFixture, EnumeratingAClipPushesItsChildrenFirst) {
  load(8);
  BytecodeAssembler code;
  code.pushString("_rootClip").op(Op::kEnumerateVariable);
  for (int index = 0; index < 4; ++index) traceTop(code);
  runOn(code, movie->scriptObject(), 8);
  EXPECT_EQ(traceText(), "a.b|c|a|undefined");
  EXPECT_EQ(state->valueStack().top(), 0);
}

// Clip values work wherever scripts use an object: a with block over a clip
// reads the clip's variables, a method stored on a clip runs with the clip
// as this, two references to one clip are equal (and to another clip not),
// and a clip whose prototype link names a class is an instance of it.
TEST_F(ClipPathFixture, ClipValuesServeAsObjectsEverywhere) {
  load(8);
  ClipScriptObject* a = node("a")->ownTimeline()->scriptObject();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->put(player->intern("p"), ScriptValue::smallInteger(1), 0), nullptr);
  BytecodeAssembler method;
  method.pushString("this").op(Op::kGetVariable).pushString("p").op(Op::kGetMember).op(Op::kReturn);
  BytecodeAssembler code;
  code.defineFunction("getP", {}, method).defineFunction("Kind", {}, BytecodeAssembler());
  const BytecodeAssembler::Label blockEnd = code.newLabel();
  code.pushString("_rootClip.a").op(Op::kGetVariable).with(blockEnd);
  traceVariable(code, "p");
  code.bind(blockEnd);
  code.pushString("_rootClip.a").op(Op::kGetVariable).pushString("f").pushString("getP").op(Op::kGetVariable);
  code.op(Op::kSetMember);
  code.pushInteger(0).pushString("a").op(Op::kGetVariable).pushString("f").op(Op::kCallMethod);
  traceTop(code);
  code.pushString("_rootClip.a").op(Op::kGetVariable).pushString("a").op(Op::kGetVariable).op(Op::kEquals2);
  traceTop(code);
  code.pushString("_rootClip.a").op(Op::kGetVariable).pushString("a").op(Op::kGetVariable).op(Op::kStrictEquals);
  traceTop(code);
  code.pushString("a").op(Op::kGetVariable).pushString("c").op(Op::kGetVariable).op(Op::kEquals2);
  traceTop(code);
  code.pushString("a").op(Op::kGetVariable).pushString("__proto__").pushString("Kind").op(Op::kGetVariable);
  code.pushString("prototype").op(Op::kGetMember).op(Op::kSetMember);
  code.pushString("a").op(Op::kGetVariable).pushString("Kind").op(Op::kGetVariable).op(Op::kInstanceOf);
  traceTop(code);
  runOn(code, movie->scriptObject(), 8);
  EXPECT_EQ(traceText(), "1|1|true|true|false|true");
  EXPECT_EQ(movie->scriptObject()->findPropertyByCString("f"), nullptr);
  EXPECT_EQ(state->valueStack().top(), 0);
}

// Timeline code that may not reach the clip it runs on still names the
// clip's parent (here of the code's own context) and its root, while the
// clip's own variables stay out of its reach.
class RefusingPolicy : public SecurityPolicy {
 public:
  bool canAccess(const SecurityContext&, const SecurityContext&, AccessPrompt) override { return false; }
};

TEST_F(ClipPathFixture, RefusedClipStillNamesItsParent) {
  load(8);
  static RefusingPolicy policy;
  contexts[0] = std::make_unique<SecurityContext>(8, &policy);
  contexts[1] = std::make_unique<SecurityContext>(8, &policy);
  SecurityContext* code = contexts[0].get();
  SecurityContext* other = contexts[1].get();
  ClipScriptObject* b = node("a/b")->ownTimeline()->scriptObject();
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->put(player->intern("q"), ScriptValue::smallInteger(1), 0), nullptr);
  b->setSecurityContext(other);
  ClipScriptObject* a = node("a")->ownTimeline()->scriptObject();
  SecurityContext* aContext = a->ownSecurityContext();
  a->setSecurityContext(code);
  BytecodeAssembler script;
  traceVariable(script, "_parentClip");
  traceVariable(script, "q");
  script.pushString("_rootClip").op(Op::kGetVariable).op(Op::kTypeOf);
  traceTop(script);
  queueAction(script.finish(), 8);
  ActionRecord* record = state->queue(StageQueue::kNormal).front();
  record->setTargetObject(b);
  record->setTarget(b->attachedClip());
  record->setSecurityContext(code);
  ASSERT_NE(tracingGlobalOf(code), nullptr);
  ActionInterpreter::run(*state, NestedRun::kRefused);
  b->setSecurityContext(nullptr);
  a->setSecurityContext(aContext);
  EXPECT_EQ(traceText(), "_layer0.a|undefined|clip");
}

// From inside b: the parent and root names, the global name from version
// 6, and the case rule of names by version.
class SpecialNameFixture : public ClipPathFixture, public testing::WithParamInterface<int> {};

TEST_P(SpecialNameFixture, SpecialNamesAndTheCaseRuleFollowTheVersion) {
  const int version = GetParam();
  load(version);
  ASSERT_NE(state->globalObject()->put(player->intern("g"), ScriptValue::smallInteger(3), 0), nullptr);
  ASSERT_NE(movie->scriptObject()->put(player->intern("r"), ScriptValue::smallInteger(2), 0), nullptr);
  ClipScriptObject* a = node("a")->ownTimeline()->scriptObject();
  ClipScriptObject* c = node("c")->ownTimeline()->scriptObject();
  ASSERT_NE(a->put(player->intern("p"), ScriptValue::smallInteger(1), 0), nullptr);
  ASSERT_NE(c->put(player->intern("q"), ScriptValue::smallInteger(4), 0), nullptr);
  BytecodeAssembler code;
  traceVariable(code, "_parentClip:p");
  traceVariable(code, "_rootClip.r");
  traceVariable(code, "_globalScope.g");
  traceVariable(code, "_rootClip.C.q");
  runOn(code, node("a/b")->ownTimeline()->scriptObject(), version);
  // Names compare without case below version 7.
  EXPECT_EQ(traceText(), version >= 7 ? "1|2|3|undefined" : "1|2|3|4");
}

INSTANTIATE_TEST_SUITE_P(Versions, SpecialNameFixture, testing::Values(6, 7));

}  // namespace
