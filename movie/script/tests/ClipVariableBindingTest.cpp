// Binding upkeep of clip variables: the variable path key of a clip's
// member, binding tags and pending changes after a put while a text field
// is bound, and the pending change dropped and the fields blanked after a
// delete.
#include <string>

#include <gtest/gtest.h>

#include "movie/display/DisplayedTextField.h"
#include "movie/tests/ClipStageFixture.h"
#include "runtime/text/AtomMap.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/values/IndirectCell.h"
#include "runtime/objects/PropertySlot.h"
#include "text/EditableTextBindings.h"

using namespace clipstage;

namespace {

class RecordingField : public DisplayedTextField {
 public:
  explicit RecordingField(DisplayNode* node) : m_node(node) {}
  DisplayNode* boundNode() const override { return m_node; }
  void showVariableValue(ScriptValue value) override {
    shown = value;
    ++deliveries;
  }
  void showEmptyText() override { ++blanked; }
  int blanked = 0;
  int deliveries = 0;
  ScriptValue shown;

 private:
  DisplayNode* m_node;
};

std::string variablePath(Player& player, const MovieInstance& clip, const char* name) {
  char* text = player.canonicalVariablePath(clip, player.intern(name));
  EXPECT_NE(text, nullptr);
  std::string result = text != nullptr ? text : "";
  freeMemory(text);
  return result;
}

bool isPending(Player& player, const char* path) {
  void* cell = nullptr;
  return player.pendingVariables()->find(player.intern(path), NameComparison::kExact, &cell);
}

TEST(ClipVariableBinding, TheKeyIsTheSlashPathFromLevelZeroAndTheName) {
  ClipStage stage(twoFrameMovie());
  EXPECT_EQ(variablePath(*stage.player, *stage.clip({}), "x"), "_layer0/:x");
  EXPECT_EQ(variablePath(*stage.player, *stage.clip({"a", "b"}), "score"), "_layer0/a/b:score");
  ClipStage levelTwo(twoFrameMovie(), 8, 2);
  EXPECT_EQ(variablePath(*levelTwo.player, *levelTwo.clip({"c"}), "x"), "_layer2/c:x");
}

// A reference text gives the key that a store into the variable it names
// gives, without resolving a clip.
TEST(ClipVariableBinding, ReferenceTextsGiveTheKeyOfTheVariableTheyName) {
  ClipStage stage(twoFrameMovie());
  Player& player = *stage.player;
  const MovieInstance& b = *stage.clip({"a", "b"});
  const MovieInstance& root = *stage.clip({});
  struct Row {
    const MovieInstance* clip;
    const char* text;
    const char* key;
  } rows[] = {{&b, "score", "_layer0/a/b:score"},
              {&b, "../lives", "_layer0/a:lives"},
              {&b, "/c:y", "_layer0/c:y"},
              {&b, "_rootClip.top", "_layer0/:top"},
              {&b, "_layer2/menu:item", "_layer2/menu:item"},
              {&b, "_parentClip._parentClip:x", "_layer0/:x"},
              {&b, "_globalScope.g", "_globalScope:g"},
              {&b, "a.b.v", "_layer0/a/b/a/b:v"},
              {&root, "x", "_layer0/:x"},
              {&root, "", ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    char* key = player.canonicalVariablePath(*row.clip, row.text);
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key, row.key);
    freeMemory(key);
  }
  // The same keys as stores compute from the clip and the name.
  EXPECT_EQ(variablePath(player, b, "score"), "_layer0/a/b:score");
  EXPECT_EQ(variablePath(player, root, "x"), "_layer0/:x");
  char* fromValue = player.canonicalVariablePathOfValue(b, player.intern("../lives"));
  ASSERT_NE(fromValue, nullptr);
  EXPECT_STREQ(fromValue, "_layer0/a:lives");
  freeMemory(fromValue);
}

TEST(ClipVariableBinding, APutWhileAFieldIsBoundTagsTheSlotAndRecordsTheChange) {
  ClipStage stage(twoFrameMovie());
  Player& player = *stage.player;
  ClipScriptObject* face = stage.face({"a"});
  ASSERT_NE(face, nullptr);
  const ScriptValue score = player.intern("score");
  // With no field bound nothing is tagged.
  PropertySlot* slot = face->put(score, ScriptValue::smallInteger(1), 0);
  ASSERT_EQ(player.noteClipVariableStored(*face, slot, score), slot);
  EXPECT_FALSE(slot->value().cellTag().isAtom());
  EXPECT_FALSE(isPending(player, "_layer0/a:score"));

  RecordingField field(nullptr);
  ASSERT_TRUE(player.textBindings().insert("_layer0/a:score", field));
  ASSERT_EQ(player.noteClipVariableStored(*face, slot, score), slot);
  EXPECT_EQ(slot->value().cellTag(), player.intern("_layer0/a:score"));
  EXPECT_EQ(player.toInteger(slot->value()), 1);
  EXPECT_TRUE(isPending(player, "_layer0/a:score"));
  // The pending entry is the slot's cell; the next store keeps the tag in
  // a cell of its own, which the next upkeep records in its place.
  void* cell = nullptr;
  ASSERT_TRUE(player.pendingVariables()->find(player.intern("_layer0/a:score"), NameComparison::kExact, &cell));
  EXPECT_EQ(cell, slot->value().indirectCell());
  slot = face->put(score, ScriptValue::smallInteger(2), 0);
  ASSERT_EQ(player.noteClipVariableStored(*face, slot, score), slot);
  EXPECT_EQ(slot->value().cellTag(), player.intern("_layer0/a:score"));
  EXPECT_EQ(player.toInteger(slot->value()), 2);
  ASSERT_TRUE(player.pendingVariables()->find(player.intern("_layer0/a:score"), NameComparison::kExact, &cell));
  EXPECT_EQ(cell, slot->value().indirectCell());

  // Objects that are no clip's face have no bound variables.
  ScriptObject* plain = player.newScriptObject(4);
  ASSERT_NE(plain, nullptr);
  ScriptValue rooted[1];
  GcRoot root;
  root.setRange(rooted, sizeof rooted);
  rooted[0].assignObject(plain);
  PropertySlot* plainSlot = plain->put(score, ScriptValue::smallInteger(3), 0);
  ASSERT_EQ(player.noteClipVariableStored(*plain, plainSlot, score), plainSlot);
  EXPECT_FALSE(plainSlot->value().cellTag().isAtom());
  rooted[0].clear();
  player.textBindings().remove("_layer0/a:score", field);
}

// A renamed or moved clip's bound variables named the old path: they
// lose their tags and pending changes, for the whole subtree.
TEST(ClipVariableBinding, ForgettingASubtreesPathsUnbindsItsVariables) {
  ClipStage stage(twoFrameMovie());
  Player& player = *stage.player;
  ClipScriptObject* face = stage.face({"a", "b"});
  ASSERT_NE(face, nullptr);
  const ScriptValue score = player.intern("score");
  RecordingField field(nullptr);
  ASSERT_TRUE(player.textBindings().insert("_layer0/a/b:score", field));
  PropertySlot* slot = face->put(score, ScriptValue::smallInteger(5), 0);
  ASSERT_EQ(player.noteClipVariableStored(*face, slot, score), slot);
  ASSERT_TRUE(slot->value().cellTag().isAtom());
  ASSERT_TRUE(isPending(player, "_layer0/a/b:score"));

  DisplayNode::forgetPathsInSubtree(*stage.clip({"a"})->displayNode());
  slot = face->findPropertyNamed(score);
  ASSERT_NE(slot, nullptr);
  EXPECT_FALSE(slot->value().cellTag().isAtom());
  EXPECT_EQ(player.toInteger(slot->value()), 5);
  EXPECT_FALSE(isPending(player, "_layer0/a/b:score"));
  player.textBindings().remove("_layer0/a/b:score", field);
}

TEST(ClipVariableBinding, DeletingABoundVariableDropsItsChangeAndBlanksItsFields) {
  ClipStage stage(twoFrameMovie());
  Player& player = *stage.player;
  MovieInstance* clip = stage.clip({"a"});
  ClipScriptObject* face = clip->scriptObject();
  DisplayNode* node = clip->displayNode();
  ASSERT_TRUE(face != nullptr && node != nullptr);
  RecordingField shown(node);
  RecordingField hidden(nullptr);
  RecordingField other(nullptr);
  ASSERT_TRUE(player.textBindings().insert("_layer0/a:score", shown));
  ASSERT_TRUE(player.textBindings().insert("_layer0/a:score", hidden));
  ASSERT_TRUE(player.textBindings().insert("_layer0/a:lives", other));
  const ScriptValue score = player.intern("score");
  PropertySlot* slot = face->put(score, ScriptValue::smallInteger(7), 0);
  ASSERT_NE(player.noteClipVariableStored(*face, slot, score), nullptr);
  const ScriptValue tag = slot->value().cellTag();
  ASSERT_TRUE(tag.isAtom());
  node->flags &= ~DisplayNodeFlag::kChanged;
  // What the delete of the property does once the slot is cleared.
  player.noteClipVariableDeleted(*face, score, tag);
  EXPECT_FALSE(isPending(player, "_layer0/a:score"));
  EXPECT_EQ(shown.blanked, 1);
  EXPECT_EQ(hidden.blanked, 1);
  EXPECT_EQ(other.blanked, 0);
  EXPECT_TRUE(node->hasFlag(DisplayNodeFlag::kChanged));
  player.textBindings().remove("_layer0/a:score", shown);
  player.textBindings().remove("_layer0/a:score", hidden);
  player.textBindings().remove("_layer0/a:lives", other);
}

}  // namespace
