// Clip references: target paths of clips, the reference records objects
// keep, clip values (tag 3) and what they resolve to as clips come and go.
#include "movie/ClipReference.h"

#include <string>

#include <gtest/gtest.h>

#include "movie/tests/ClipStageFixture.h"
#include "runtime/Collector.h"
#include "runtime/GcRoot.h"
#include "runtime/ScriptObject.h"

using namespace clipstage;

namespace {

// Checks how a clip is named by its target path and how references to it resolve while clips are
// removed, replaced and collected. Tests about shown clips build a ClipStage around a generated
// movie, take a script face from it and compare what the record or clip value gives before and
// after frames advance; the others use a bare player. Values that must survive a collection sit in
// a local array registered with a GcRoot, and are reset before the player goes. pathOf copies the
// path into a std::string and frees the original text.
std::string pathOf(Player& player, const MovieInstance& clip, char separator) {
  char* text = player.targetPathOf(clip, separator, TargetPathCache::kUse);
  EXPECT_NE(text, nullptr);
  std::string result = text != nullptr ? text : "";
  freeMemory(text);
  return result;
}

// ---------------------------------------------------------------------------
// Target paths

struct PathRow {
  int32_t level;
  // Instance names from the level's own timeline downwards; an empty list means that timeline
  // itself.
  std::initializer_list<const char*> clip;
  char separator;
  const char* expected;
};

TEST(TargetPath, NamesEachClipFromItsLevelDown) {
  // With dots the level name is written out. With slashes level 0 shrinks to the leading slash, so
  // {"a", "b"} gives "/a/b", while level 2 keeps its name and gives "_level2/a/b".
  const PathRow rows[] = {
      {0, {}, '.', "_level0"},
      {0, {}, '/', "/"},
      {0, {"a"}, '.', "_level0.a"},
      {0, {"a"}, '/', "/a"},
      {0, {"a", "b"}, '.', "_level0.a.b"},
      {0, {"a", "b"}, '/', "/a/b"},
      {2, {}, '.', "_level2"},
      {2, {}, '/', "_level2"},
      {2, {"a", "b"}, '/', "_level2/a/b"},
      {2, {"c"}, '.', "_level2.c"},
  };
  for (const PathRow& row : rows) {
    // The level is fixed when the movie is created, so each row needs a stage of its own.
    ClipStage stage(twoFrameMovie(), 8, row.level);
    MovieInstance* clip = stage.clip(row.clip);
    ASSERT_NE(clip, nullptr) << row.expected;
    EXPECT_EQ(pathOf(*stage.player, *clip, row.separator), row.expected);
  }
}

TEST(TargetPath, AClipWithoutAnInstanceNameShowsAsAQuestionMark) {
  ClipStage stage(twoFrameMovie());
  MovieInstance* clip = stage.clip({"a", "b"});
  ASSERT_NE(clip, nullptr);
  // The parent of b's node is a's node. The clip has to be looked up before this line: childNamed
  // skips names that are not atoms, so the path {"a", "b"} can no longer be found afterwards.
  clip->displayNode()->parent.get()->name.store(ScriptValue::undefined());
  EXPECT_EQ(pathOf(*stage.player, *clip, '.'), "_level0.?.b");
  EXPECT_EQ(pathOf(*stage.player, *clip, '/'), "/?/b");
}

TEST(TargetPath, ATimelineWithoutANodeIsNamedByItsLevel) {
  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  const struct {
    int32_t level;
    char separator;
    const char* expected;
  } rows[] = {{0, '/', "/"}, {0, '.', "_level0"}, {3, '/', "_level3"}, {3, '.', "_level3"}};
  for (const auto& row : rows) {
    // With a null stage and no data the movie has no display node, so the path can come from the
    // level number alone.
    MovieInstance* movie = MovieInstance::createMovie(nullptr, player, row.level);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(pathOf(*player, *movie, row.separator), row.expected);
    // The movie goes before the player it was created with, the same order as in ClipStage's
    // destructor.
    delete movie;
  }
  delete player;
}

// ---------------------------------------------------------------------------
// Reference records

TEST(ClipReference, AClipFaceKeepsOneRecordThatNamesItsClipAndPath) {
  ClipStage stage(twoFrameMovie());
  ClipScriptObject* face = stage.face({"a", "b"});
  ASSERT_NE(face, nullptr);
  ClipReferenceRecord* record = face->clipRef();
  ASSERT_NE(record, nullptr);
  // Asking again returns the same record, which is why other tests may compare records by pointer.
  EXPECT_EQ(face->clipRef(), record);
  EXPECT_EQ(record->object(), face);
  EXPECT_STREQ(record->path(), "_level0.a.b");
  EXPECT_EQ(record->resolve(ReferenceAccess::kCheck), face);
  // The plain weak reference is a second, separate record.
  ClipReference* weak = face->weakRef();
  ASSERT_NE(weak, nullptr);
  EXPECT_NE(static_cast<ClipReference*>(record), weak);
  EXPECT_EQ(face->weakRef(), weak);
  EXPECT_STREQ(weak->path(), "_level0.a.b");
}

TEST(ClipReference, AClipValueCarriesTheRecordWithTheClipTag) {
  ClipStage stage(twoFrameMovie());
  ClipScriptObject* face = stage.face({"a"});
  ASSERT_NE(face, nullptr);
  ScriptValue value;
  value.setClipReference(*face);
  EXPECT_EQ(value.tag(), ValueTag::kClipReference);
  EXPECT_EQ(value.typeCode(), ValueType::kClipReference);
  EXPECT_EQ(value.clipReferenceRecord(), face->clipRef());
  // toClip gives the timeline, not the face: it is compared with stage.clip, whereas resolve gives
  // the script object.
  EXPECT_EQ(value.toClip(), stage.clip({"a"}));
  // The clip tag is distinct from the object tag, so this is false although the value was made
  // from a script object.
  EXPECT_FALSE(value.isObject());
  // Other values name no clip; a value with the object tag asks the object.
  EXPECT_EQ(ScriptValue::null().toClip(), nullptr);
  EXPECT_EQ(ScriptValue::smallInteger(3).clipReferenceRecord(), nullptr);
  EXPECT_EQ(ScriptValue::fromPointer(face, ValueTag::kObject).toClip(), stage.clip({"a"}));
}

TEST(ClipReference, AClipValueInASlotKeepsTheRecordThroughCollections) {
  ClipStage stage(twoFrameMovie());
  ScriptObject* holder = stage.player->newScriptObject(4);
  ASSERT_NE(holder, nullptr);
  ScriptValue rooted[1];
  GcRoot root;
  // The size is in bytes, hence sizeof on the whole array. The holder is reached through
  // rooted[0], and the clip value through the holder's slot.
  root.setRange(rooted, sizeof rooted);
  rooted[0].assignObject(holder);
  ClipScriptObject* face = stage.face({"a", "b"});
  ASSERT_NE(face, nullptr);
  ScriptValue value;
  value.setClipReference(*face);
  ASSERT_NE(holder->put(stage.player->intern("target"), value, 0), nullptr);
  for (int round = 0; round < 3; ++round) stage.player->collector().collect();
  const ScriptValue stored = holder->findPropertyByCString("target")->value();
  ASSERT_EQ(stored.clipReferenceRecord(), face->clipRef());
  EXPECT_STREQ(stored.clipReferenceRecord()->path(), "_level0.a.b");
  EXPECT_EQ(stored.toClip(), stage.clip({"a", "b"}));
  rooted[0].clear();
}

TEST(ClipReference, AReferenceToARemovedClipResolvesToNothing) {
  ClipStage stage(twoFrameMovie());
  ClipScriptObject* face = stage.face({"c"});
  ASSERT_NE(face, nullptr);
  // Fetched while "c" is still shown, because face() finds nothing at that path after the removal.
  ClipReferenceRecord* record = face->clipRef();
  ASSERT_NE(record, nullptr);
  // The record outlives the clip: a rooted clip value holds it.
  ScriptValue rooted[1];
  GcRoot root;
  root.setRange(rooted, sizeof rooted);
  rooted[0].setClipReference(*face);
  stage.advance();  // frame 2 removes "c"
  EXPECT_EQ(stage.clip({"c"}), nullptr);
  EXPECT_EQ(rooted[0].toClip(), nullptr);
  EXPECT_EQ(record->resolve(ReferenceAccess::kSkip), nullptr);
  // The path text stays readable after the removal, although the record resolves to nothing.
  EXPECT_STREQ(record->path(), "_level0.c");
  // Once the face itself is collected the record names no object at all.
  for (int round = 0; round < 3; ++round) stage.player->collector().collect();
  // The rooted value keeps the record alive but not the face, so the record's link to its object
  // is weak. From here on the local face pointer must not be used.
  EXPECT_EQ(record->object(), nullptr);
  // Only the rooted clip value holds the record now.
  EXPECT_STREQ(record->path(), "_level0.c");
  EXPECT_EQ(record->resolve(ReferenceAccess::kCheck), nullptr);
  EXPECT_EQ(rooted[0].toClip(), nullptr);
  rooted[0] = ScriptValue::undefined();
}

TEST(ClipReference, AReferenceFindsTheClipThatReplacedItsClipAtTheSamePath) {
  // Frame 3 places a new clip named "c" where frame 2 removed the old one.
  MovieBuilder builder = twoFrameMovie();
  // Depth 2 is free again after frame 2. The old "c" was an inner sprite and this one is an outer
  // sprite, so the two clips share the path but not the definition.
  placeNamed(builder, kOuter, 2, "c");
  builder.showFrame();
  ClipStage stage(builder);
  ScriptValue rooted[1];
  GcRoot root;
  root.setRange(rooted, sizeof rooted);
  rooted[0].setClipReference(*stage.face({"c"}));
  stage.advance();
  // In frame 2 nothing stands at the path. The same value has to recover in frame 3, so a lookup
  // that fails once must not be final.
  EXPECT_EQ(rooted[0].toClip(), nullptr);
  stage.advance();
  MovieInstance* replacement = stage.clip({"c"});
  ASSERT_NE(replacement, nullptr);
  // The new clip gets its face from attachFaces inside ClipStage::advance. Without this check the
  // resolve comparison below could pass with null on both sides.
  EXPECT_NE(replacement->scriptObject(), nullptr);
  EXPECT_EQ(rooted[0].toClip(), replacement);
  EXPECT_EQ(rooted[0].clipReferenceRecord()->resolve(ReferenceAccess::kSkip), replacement->scriptObject());
  // Its text is the new clip's path, and it equals the new clip's own value.
  char* text = stage.player->valueToCString(rooted[0]);
  EXPECT_STREQ(text, "_level0.c");
  freeMemory(text);
  ScriptValue current;
  current.setClipReference(*replacement->scriptObject());
  // The two values were made from different faces, the removed clip's and the replacement's, and
  // still compare equal.
  EXPECT_TRUE(stage.player->valuesEqual(rooted[0], current));
  rooted[0] = ScriptValue::undefined();
}

TEST(ClipReference, AReferenceToAnObjectWithoutAClipHasNoPathAndDiesWithIt) {
  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  ScriptValue rooted[1];
  GcRoot root;
  root.setRange(rooted, sizeof rooted);
  ScriptObject* object = player->newScriptObject(4);
  ASSERT_NE(object, nullptr);
  rooted[0].assignObject(object);
  ClipReference* reference = object->weakRef();
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->path(), nullptr);
  EXPECT_EQ(reference->resolve(ReferenceAccess::kCheck), object);
  // The reference is held from outside for the rest of the test.
  WeakLink referenceAlive;
  referenceAlive.set(reference);
  ScriptValue referenceHolder[1];
  GcRoot referenceRoot;
  // Rooting the reference through a clip-tagged value keeps it readable after its object is gone;
  // otherwise the calls on it below could touch freed memory.
  referenceHolder[0] = ScriptValue::fromPointer(reference, ValueTag::kClipReference);
  referenceRoot.setRange(referenceHolder, sizeof referenceHolder);
  // Drops the test's root for the object, while the reference stays rooted.
  rooted[0].clear();
  for (int round = 0; round < 3; ++round) player->collector().collect();
  // An assertion rather than an expectation, since the next lines dereference the reference.
  ASSERT_NE(referenceAlive.get(), nullptr);
  EXPECT_EQ(reference->liveTarget(), nullptr);
  EXPECT_EQ(reference->resolve(ReferenceAccess::kSkip), nullptr);
  referenceHolder[0] = ScriptValue::undefined();
  // These locals outlive the explicit delete of the player, so the roots and the weak link are
  // released by hand first. In the ClipStage tests the stage is declared before the roots and so
  // is destroyed after them.
  referenceRoot.unregister();
  referenceAlive.clear();
  root.unregister();
  delete player;
}

}  // namespace
