// The clip opcodes run by script: duplicating a clip (and the player's
// clone limits behind it), removing clips made by script, and starting and
// ending a drag.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "player/tests/ClipOpcodeTestSupport.h"
#include "runtime/memory/Revision.h"
#include "runtime/text/AtomTable.h"

using namespace clipopcodes;

namespace {

using Item = BytecodeAssembler::Item;

// The code leaves "kept" in the variable result when the opcode between
// takes exactly the values pushed for it.
BytecodeAssembler aroundMarker(const BytecodeAssembler& operation) {
  BytecodeAssembler code;
  code.pushString("/:result").pushString("kept");
  code.bytes(operation.finish());
  code.op(ActionOpcode::kSetVariable);
  return code;
}

BytecodeAssembler duplicateCode(const char* path, Item name, int32_t depth) {
  BytecodeAssembler code;
  code.push({Item::string(path), name, Item::integer(depth)}).op(ActionOpcode::kDuplicateClip);
  return code;
}

BytecodeAssembler removeCode(const char* path) {
  BytecodeAssembler code;
  code.pushString(path).op(ActionOpcode::kRemoveClip);
  return code;
}

DisplayNode* nodeAtDepth(DisplayNode* parent, int32_t depth) {
  for (DisplayNode* n = parent->firstChild.get(); n != nullptr; n = n->nextSibling.get()) {
    if (n->depth == depth) return n;
  }
  return nullptr;
}

// ---- Duplicating ----

// Rows of the duplicate opcode from the root: the depth taken as given
// (timeline depths included, no offset added), the name converted to an
// atom, and refusals that still take the opcode's three values.
TEST(PlayerClipOpcodes, DuplicateCopiesTheSourceAtTheGivenDepthOrTakesItsValuesAndDoesNothing) {
  struct Row {
    const char* path;
    Item name;
    int32_t depth;
    const char* copyName;  // null: nothing is made
  };
  const Row rows[] = {
      {"clip", Item::string("copy"), 5, "copy"},
      {"clip", Item::string("copy"), 0, "copy"},
      {"clip", Item::string("copy"), 0x4000, "copy"},
      {"clip", Item::string("copy"), ClipOpcodeHost::kMaxCloneDepth, "copy"},
      {"clip", Item::integer(7), 9, "7"},
      {"clip", Item::string("copy"), -1, nullptr},
      {"clip", Item::string("copy"), INT32_MIN, nullptr},
      {"clip", Item::string("copy"), ClipOpcodeHost::kMaxCloneDepth + 1, nullptr},
      {"missing", Item::string("copy"), 5, nullptr},
      // A movie's root timeline is never copied.
      {"/", Item::string("copy"), 5, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path) + " at " + std::to_string(row.depth));
    PlayedMovie p(squaresMovie(8, {{"clip", 1, 600, 200}}), 8);
    DisplayNode* rootNode = p.movie->displayNode();
    const int32_t before = childCount(rootNode);
    const int32_t levels = childCount(p.stage->rootNode());
    runOn(p, *p.movie, aroundMarker(duplicateCode(row.path, row.name, row.depth)));
    EXPECT_EQ(p.rootVariable("result"), "kept");
    EXPECT_EQ(childCount(p.stage->rootNode()), levels);
    if (row.copyName == nullptr) {
      EXPECT_EQ(childCount(rootNode), before);
      continue;
    }
    ASSERT_EQ(childCount(rootNode), before + 1);
    DisplayNode* copy = childNamed(*p.player, rootNode, row.copyName);
    ASSERT_NE(copy, nullptr);
    DisplayNode* source = childNamed(*p.player, rootNode, "clip");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(copy->depth, row.depth);
    EXPECT_EQ(copy->definition, source->definition);
    EXPECT_EQ(copy->matrix, source->matrix);
    EXPECT_TRUE(copy->hasFlag(DisplayNodeFlag::kPlacedByScript));
    ASSERT_NE(copy->ownTimeline(), nullptr);
    EXPECT_NE(copy->ownTimeline(), source->ownTimeline());
  }
}

// The source path resolves from the target clip; an empty path copies the
// target clip itself, under its own parent.
TEST(PlayerClipOpcodes, DuplicateResolvesItsPathFromTheTargetClip) {
  PlayedMovie p(squaresMovie(8, {{"clip", 1}, {"other", 2}}), 8);
  DisplayNode* rootNode = p.movie->displayNode();
  MovieInstance* other = childNamed(*p.player, rootNode, "other")->ownTimeline();
  ASSERT_NE(other, nullptr);
  runOn(p, *other, duplicateCode("", Item::string("self"), 7));
  runOn(p, *other, duplicateCode("../clip", Item::string("sibling"), 8));
  DisplayNode* self = childNamed(*p.player, rootNode, "self");
  DisplayNode* sibling = childNamed(*p.player, rootNode, "sibling");
  ASSERT_NE(self, nullptr);
  ASSERT_NE(sibling, nullptr);
  EXPECT_EQ(self->depth, 7);
  EXPECT_EQ(sibling->depth, 8);
  // The copy goes under the source's parent, not under the target clip.
  EXPECT_EQ(childNamed(*p.player, other->displayNode(), "self"), nullptr);
}

// A copy onto an occupied depth takes the place of what was there, even
// of the source itself.
TEST(PlayerClipOpcodes, DuplicateOntoAnOccupiedDepthReplacesItsNode) {
  PlayedMovie p(squaresMovie(8, {{"clip", 1}, {"other", 2}}), 8);
  DisplayNode* rootNode = p.movie->displayNode();
  runOn(p, *p.movie, duplicateCode("clip", Item::string("first"), 2));
  EXPECT_EQ(childNamed(*p.player, rootNode, "other"), nullptr);
  ASSERT_NE(childNamed(*p.player, rootNode, "first"), nullptr);
  EXPECT_EQ(childNamed(*p.player, rootNode, "first")->depth, 2);
  runOn(p, *p.movie, duplicateCode("clip", Item::string("second"), 1));
  EXPECT_EQ(childNamed(*p.player, rootNode, "clip"), nullptr);
  DisplayNode* second = childNamed(*p.player, rootNode, "second");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->depth, 1);
  EXPECT_EQ(childCount(rootNode), 2);
}

// The player's clone operation as native code calls it: refused (null,
// nothing placed) without a node, outside its depths and for a root
// timeline; an init object's members go onto the copy.
TEST(PlayerClipOpcodes, CloneClipNodeRefusesWhatItMayNotCopy) {
  PlayedMovie p(squaresMovie(6, {{"clip", 1}}), 6);
  DisplayNode* rootNode = p.movie->displayNode();
  MovieInstance* clip = childNamed(*p.player, rootNode, "clip")->ownTimeline();
  ASSERT_NE(clip, nullptr);
  const ScriptValue name = p.player->atoms().internCodeText("copy", 4, 6);
  EXPECT_EQ(p.player->cloneClipNode(*clip, name, -1, nullptr), nullptr);
  EXPECT_EQ(p.player->cloneClipNode(*clip, name, ClipOpcodeHost::kMaxCloneDepth + 1, nullptr), nullptr);
  EXPECT_EQ(p.player->cloneClipNode(*p.movie, name, 3, nullptr), nullptr);
  EXPECT_EQ(childCount(rootNode), 1);

  ScriptObject* init = p.player->newScriptObject(4);
  ASSERT_NE(init, nullptr);
  ASSERT_TRUE(init->putStringByCString("greeting", "hello"));
  DisplayNode* copy = p.player->cloneClipNode(*clip, name, 3, init);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->ownTimeline(), nullptr);
  EXPECT_EQ(variable(*p.player, copy->ownTimeline()->scriptObject(), "greeting"), "hello");

  // A clip whose node went has nothing to copy.
  MovieInstance* copied = copy->ownTimeline();
  copied->setDisplayNode(nullptr);
  EXPECT_EQ(p.player->cloneClipNode(*copied, name, 4, nullptr), nullptr);
  copied->setDisplayNode(copy);
}

// A script that copies a clip without end: the stage stops taking new
// clips at its bound, and the script and the player go on.
TEST(PlayerClipOpcodes, CopiesBeyondTheStagesBoundAreRefused) {
  constexpr int32_t kCopies = DisplayList::kMaxSpriteTimelines + 100;
  PlayedMovie p(squaresMovie(8, {{"clip", 1}}), 8);
  BytecodeAssembler code;
  BytecodeAssembler::Label top = code.newLabel();
  code.pushInteger(0).storeRegister(0).op(ActionOpcode::kPop).bind(top);
  code.pushString("clip").pushString("copy").pushRegister(0).pushInteger(0x4000).op(ActionOpcode::kAdd);
  code.op(ActionOpcode::kDuplicateClip);
  code.pushRegister(0).pushInteger(1).op(ActionOpcode::kAdd).storeRegister(0);
  code.pushInteger(kCopies).op(ActionOpcode::kLess2).branchIfTrue(top);
  code.pushString("/:result").pushString("done").op(ActionOpcode::kSetVariable);
  runOn(p, *p.movie, code);
  EXPECT_EQ(p.rootVariable("result"), "done");
  const int32_t children = childCount(p.movie->displayNode());
  EXPECT_GT(children, DisplayList::kMaxSpriteTimelines / 2);
  EXPECT_LT(children, kCopies);
  EXPECT_FALSE(p.player->aborted());
}

// ---- Removing ----

// Only clips at the depths that script uses go: above the timeline's and
// below 0x104000, or in the later revision, from version 9, below
// 0x7EFFFFF0.
TEST(PlayerClipOpcodes, RemoveTakesOnlyClipsAtScriptDepths) {
  struct Row {
    int32_t depth;
    int version;
    bool placedByTimeline;
    bool removedBase;
    bool removedLater;
  };
  const Row rows[] = {
      {0x3FFF, 8, true, false, false},
      {0x4000, 8, true, true, true},
      {0x4000, 8, false, true, true},
      {0x103FFF, 8, false, true, true},
      {0x104000, 8, false, false, false},
      {0x104000, 9, false, false, true},
      {0x7EFFFFEF, 9, false, false, true},
      {0x7EFFFFF0, 9, false, false, false},
      {0x7EFFFFEF, 8, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.depth) + " version " + std::to_string(row.version));
    const bool removed = isLaterRevision() ? row.removedLater : row.removedBase;
    MovieBuilder builder = row.placedByTimeline
                               ? squaresMovie(row.version, {{"clip", 1}, {"target", static_cast<uint16_t>(row.depth)}})
                               : squaresMovie(row.version, {{"clip", 1}});
    PlayedMovie p(builder, row.version);
    DisplayNode* rootNode = p.movie->displayNode();
    if (!row.placedByTimeline) runOn(p, *p.movie, duplicateCode("clip", Item::string("target"), row.depth));
    ASSERT_NE(nodeAtDepth(rootNode, row.depth), nullptr);
    runOn(p, *p.movie, aroundMarker(removeCode("target")));
    EXPECT_EQ(p.rootVariable("result"), "kept");
    EXPECT_EQ(nodeAtDepth(rootNode, row.depth) == nullptr, removed);
    EXPECT_NE(childNamed(*p.player, rootNode, "clip"), nullptr);
  }
}

// An empty path removes the target clip, the one running the code.
TEST(PlayerClipOpcodes, RemoveWithAnEmptyPathTakesTheRunningClip) {
  PlayedMovie p(squaresMovie(8, {{"clip", 1}}), 8);
  DisplayNode* rootNode = p.movie->displayNode();
  runOn(p, *p.movie, duplicateCode("clip", Item::string("made"), 0x4001));
  MovieInstance* made = childNamed(*p.player, rootNode, "made")->ownTimeline();
  ASSERT_NE(made, nullptr);
  BytecodeAssembler code = removeCode("");
  code.pushString("/:after").pushString("ran").op(ActionOpcode::kSetVariable);
  runOn(p, *made, code);
  EXPECT_EQ(childNamed(*p.player, rootNode, "made"), nullptr);
  EXPECT_NE(childNamed(*p.player, rootNode, "clip"), nullptr);
}

// Paths that name nothing and values that are no paths remove nothing.
TEST(PlayerClipOpcodes, RemoveOfAMissingClipDoesNothing) {
  PlayedMovie p(squaresMovie(8, {{"clip", 1}}), 8);
  DisplayNode* rootNode = p.movie->displayNode();
  runOn(p, *p.movie, duplicateCode("clip", Item::string("made"), 0x4001));
  const int32_t before = childCount(rootNode);
  BytecodeAssembler code;
  code.pushString("nothing").op(ActionOpcode::kRemoveClip);
  code.push({Item::undefined()}).op(ActionOpcode::kRemoveClip);
  code.push({Item::number(0x4001)}).op(ActionOpcode::kRemoveClip);
  code.pushString("made/deeper/still").op(ActionOpcode::kRemoveClip);
  // An empty stack gives undefined.
  code.op(ActionOpcode::kRemoveClip);
  runOn(p, *p.movie, code);
  EXPECT_EQ(childCount(rootNode), before);
}

// ---- Dragging ----

// The begin-drag opcode takes the path, the lock flag and the constraint
// flag, and the four bounds only when the constraint flag is 1; the clip
// becomes the dragged one with its flags, and the end-drag opcode ends it.
TEST(PlayerClipOpcodes, BeginDragTakesItsValuesAndStartsTheDrag) {
  enum class Dragged { kClip, kRoot, kNone };
  struct Row {
    const char* path;
    int32_t lockCentre;
    int32_t constrained;
    Dragged dragged;
  };
  const Row rows[] = {
      {"clip", 1, 1, Dragged::kClip},     {"clip", 0, 0, Dragged::kClip},    {"clip", 2, 2, Dragged::kClip},
      {"", 1, 0, Dragged::kRoot},         {"missing", 1, 1, Dragged::kNone}, {"missing", 0, 0, Dragged::kNone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path) + " " + std::to_string(row.lockCentre) + " " + std::to_string(row.constrained));
    PlayedMovie p(squaresMovie(8, {{"clip", 1}}), 8);
    DisplayNode* clip = childNamed(*p.player, p.movie->displayNode(), "clip");
    BytecodeAssembler drag;
    if (row.constrained == 1) drag.push({Item::integer(0), Item::integer(0), Item::integer(100), Item::integer(50)});
    drag.push({Item::integer(row.constrained), Item::integer(row.lockCentre), Item::string(row.path)});
    drag.op(ActionOpcode::kBeginDrag);
    runOn(p, *p.movie, aroundMarker(drag));
    EXPECT_EQ(p.rootVariable("result"), "kept");
    DisplayNode* expected = row.dragged == Dragged::kClip   ? clip
                            : row.dragged == Dragged::kRoot ? p.movie->displayNode()
                                                            : nullptr;
    EXPECT_EQ(p.player->dragNode(), expected);
    if (expected == nullptr) continue;
    EXPECT_TRUE(p.player->dragStartPending());
    EXPECT_TRUE(expected->hasFlag(DisplayNodeFlag::kScriptTransform));
    EXPECT_EQ(expected->hasFlag(DisplayNodeFlag::kDragLockCentre), row.lockCentre == 1);
    BytecodeAssembler end;
    end.op(ActionOpcode::kEndDrag);
    runOn(p, *p.movie, end);
    EXPECT_EQ(p.player->dragNode(), nullptr);
    EXPECT_FALSE(p.player->dragStartPending());
  }
}

// The end-drag opcode without a drag, and with no target clip at all.
TEST(PlayerClipOpcodes, EndDragWithoutADragDoesNothing) {
  PlayedMovie p(squaresMovie(8, {{"clip", 1}}), 8);
  BytecodeAssembler end;
  end.op(ActionOpcode::kEndDrag).op(ActionOpcode::kEndDrag);
  runOn(p, *p.movie, aroundMarker(end));
  EXPECT_EQ(p.rootVariable("result"), "kept");
  EXPECT_EQ(p.player->dragNode(), nullptr);
}

// Code whose record has no target clip (an object's code, say): every
// clip opcode takes its values and does nothing.
TEST(PlayerClipOpcodes, WithoutATargetClipTheOpcodesOnlyTakeTheirValues) {
  PlayedMovie p(squaresMovie(8, {{"clip", 1}}), 8);
  DisplayNode* rootNode = p.movie->displayNode();
  ScriptObject* object = p.player->newScriptObject(4);
  ASSERT_NE(object, nullptr);
  ScriptValue held;
  held.setObject(object);
  ASSERT_NE(p.root()->putByCString("holder", held, 0), nullptr);
  BytecodeAssembler code;
  code.pushString("result").pushString("kept");
  code.bytes(duplicateCode("/clip", Item::string("copy"), 0x4000).finish());
  code.bytes(duplicateCode("", Item::string("copy"), 0x4001).finish());
  code.bytes(removeCode("/clip").finish());
  code.push({Item::integer(1), Item::integer(2), Item::integer(3), Item::integer(4)});
  code.push({Item::integer(1), Item::integer(1), Item::string("/clip")}).op(ActionOpcode::kBeginDrag);
  code.op(ActionOpcode::kEndDrag);
  code.op(ActionOpcode::kSetVariable).end();
  const ByteVector bytes = toBytes(code);
  ActionRequest request;
  request.code = bytes.data();
  request.available = static_cast<int32_t>(bytes.size());
  request.targetObject = object;
  request.context = p.movie->securityContext();
  ASSERT_TRUE(enqueueAction(*p.stage->actionQueue(StageQueue::kNormal), p.player, request));
  p.run();
  EXPECT_EQ(variable(*p.player, object, "result"), "kept");
  EXPECT_EQ(childCount(rootNode), 1);
  EXPECT_EQ(p.player->dragNode(), nullptr);
}

}  // namespace
