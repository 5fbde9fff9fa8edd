// Clip references: target paths of clips, the reference records objects
// keep, clip values (tag 3) and what they resolve to as clips come and go.
#include "movie/script/ClipReference.h"

#include <string>

#include <gtest/gtest.h>

#include "movie/tests/ClipStageFixture.h"
#include "net/SecurityContext.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/memory/Revision.h"
#include "runtime/objects/ScriptObject.h"

using namespace clipstage;

namespace {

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
  std::initializer_list<const char*> clip;
  char separator;
  const char* expected;
};

TEST(TargetPath, NamesEachClipFromItsLevelDown) {
  const PathRow rows[] = {
      {0, {}, '.', "_layer0"},
      {0, {}, '/', "/"},
      {0, {"a"}, '.', "_layer0.a"},
      {0, {"a"}, '/', "/a"},
      {0, {"a", "b"}, '.', "_layer0.a.b"},
      {0, {"a", "b"}, '/', "/a/b"},
      {2, {}, '.', "_layer2"},
      {2, {}, '/', "_layer2"},
      {2, {"a", "b"}, '/', "_layer2/a/b"},
      {2, {"c"}, '.', "_layer2.c"},
  };
  for (const PathRow& row : rows) {
    ClipStage stage(twoFrameMovie(), 8, row.level);
    MovieInstance* clip = stage.clip(row.clip);
    ASSERT_NE(clip, nullptr) << row.expected;
    EXPECT_EQ(pathOf(*stage.player, *clip, row.separator), row.expected);
  }
}

// A clip whose parent kept its path builds its own from that copy: the
// result is the one a walk to the level gives, for either separator and
// any level, and a parent renamed since then is named by its new name.
TEST(TargetPath, APathBuiltOnTheParentsKeptPathIsTheWholeWalks) {
  const PathRow rows[] = {
      {0, {"a", "b"}, '.', "_layer0.a.b"},
      {0, {"a", "b"}, '/', "/a/b"},
      {2, {"a", "b"}, '/', "_layer2/a/b"},
      {2, {"a", "b"}, '.', "_layer2.a.b"},
  };
  for (const PathRow& row : rows) {
    SCOPED_TRACE(row.expected);
    ClipStage stage(twoFrameMovie(), 8, row.level);
    MovieInstance* a = stage.clip({"a"});
    MovieInstance* b = stage.clip(row.clip);
    ASSERT_NE(b, nullptr);
    // The parent first, so that the child's path is built on the parent's
    // copy in the base revision.
    (void)pathOf(*stage.player, *a, row.separator);
    EXPECT_EQ(pathOf(*stage.player, *b, row.separator), row.expected);
    a->displayNode()->name.store(stage.player->intern("z"));
    DisplayNode::forgetPathsInSubtree(*a->displayNode());
    (void)pathOf(*stage.player, *a, row.separator);
    std::string renamed = row.expected;
    renamed.replace(renamed.rfind(".a") != std::string::npos ? renamed.rfind(".a") + 1 : renamed.rfind("/a") + 1, 1, "z");
    EXPECT_EQ(pathOf(*stage.player, *b, row.separator), renamed);
  }
}

// A clip may keep its paths; a rename of an ancestor and a move to
// another parent must not leave it naming the old place.
TEST(TargetPath, AKeptPathFollowsRenamesAndMoves) {
  ClipStage stage(twoFrameMovie());
  MovieInstance* b = stage.clip({"a", "b"});
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(pathOf(*stage.player, *b, '.'), "_layer0.a.b");
  EXPECT_EQ(pathOf(*stage.player, *b, '.'), "_layer0.a.b");  // from the clip's copy in the base revision
  EXPECT_EQ(b->cachedTargetPath('.') != nullptr, !isLaterRevision());

  DisplayNode* a = b->displayNode()->parent.get();
  a->name.store(stage.player->intern("z"));
  DisplayNode::forgetPathsInSubtree(*a);
  EXPECT_EQ(b->cachedTargetPath('.'), nullptr);
  EXPECT_EQ(pathOf(*stage.player, *b, '.'), "_layer0.z.b");
  EXPECT_EQ(pathOf(*stage.player, *b, '/'), "/z/b");

  // b (depth 1 under z) changes place with c (depth 2 under the root).
  DisplayNode* root = stage.movie->displayNode();
  stage.stage->displayList().swapChildDepths(b->displayNode()->parent.get(), 1, root, 2);
  EXPECT_EQ(pathOf(*stage.player, *b, '.'), "_layer0.b");
  MovieInstance* c = stage.clip({"z", "c"});
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(pathOf(*stage.player, *c, '/'), "/z/c");
}

TEST(TargetPath, AClipWithoutAnInstanceNameShowsAsAQuestionMark) {
  ClipStage stage(twoFrameMovie());
  MovieInstance* clip = stage.clip({"a", "b"});
  ASSERT_NE(clip, nullptr);
  DisplayNode* parent = clip->displayNode()->parent.get();
  parent->name.store(ScriptValue::undefined());
  DisplayNode::forgetPathsInSubtree(*parent);
  EXPECT_EQ(pathOf(*stage.player, *clip, '.'), "_layer0.?.b");
  EXPECT_EQ(pathOf(*stage.player, *clip, '/'), "/?/b");
}

TEST(TargetPath, ATimelineWithoutANodeIsNamedByItsLevel) {
  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  const struct {
    int32_t level;
    char separator;
    const char* expected;
  } rows[] = {{0, '/', "/"}, {0, '.', "_layer0"}, {3, '/', "_layer3"}, {3, '.', "_layer3"}};
  for (const auto& row : rows) {
    MovieInstance* movie = MovieInstance::createMovie(nullptr, player, row.level);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(pathOf(*player, *movie, row.separator), row.expected);
    delete movie;
  }
  delete player;
}

TEST(TargetPath, TheRunningCodesRootIsTheRootMovieWithoutAContext) {
  struct Row {
    int32_t level;
    std::initializer_list<const char*> clip;
    bool withContext;
    bool root;
  };
  const Row rows[] = {
      {0, {}, false, true},   {0, {"a"}, false, false},  {0, {"a", "b"}, false, false},
      {2, {}, false, false},  {0, {}, true, false},       {2, {}, true, false},
  };
  for (const Row& row : rows) {
    ClipStage stage(twoFrameMovie(), 8, row.level);
    MovieInstance* clip = stage.clip(row.clip);
    ASSERT_NE(clip, nullptr);
    // A context that no movie of the stage holds.
    SecurityContext other(8);
    if (row.withContext) stage.player->setCurrentSecurityContext(&other);
    EXPECT_EQ(stage.player->isCurrentContextRoot(*clip), row.root) << row.level << " " << row.clip.size();
    // The levels' paths stay as they are in either revision.
    if (row.clip.size() == 2) {
      EXPECT_EQ(pathOf(*stage.player, *clip, '.'), "_layer0.a.b");
    }
    stage.player->setCurrentSecurityContext(nullptr);
  }
}

// ---------------------------------------------------------------------------
// Reference records

TEST(ClipReference, AClipFaceKeepsOneRecordThatNamesItsClipAndPath) {
  ClipStage stage(twoFrameMovie());
  ClipScriptObject* face = stage.face({"a", "b"});
  ASSERT_NE(face, nullptr);
  ClipReferenceRecord* record = clipReferenceOf(*face);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(clipReferenceOf(*face), record);
  EXPECT_EQ(record->object(), face);
  EXPECT_STREQ(record->path(), "_layer0.a.b");
  EXPECT_EQ(record->resolve(ReferenceAccess::kCheck), face);
  // The plain weak reference is a second, separate record.
  ClipReference* weak = weakReferenceOf(*face);
  ASSERT_NE(weak, nullptr);
  EXPECT_NE(static_cast<ClipReference*>(record), weak);
  EXPECT_EQ(weakReferenceOf(*face), weak);
  EXPECT_STREQ(weak->path(), "_layer0.a.b");
}

TEST(ClipReference, AClipValueCarriesTheRecordWithTheClipTag) {
  ClipStage stage(twoFrameMovie());
  ClipScriptObject* face = stage.face({"a"});
  ASSERT_NE(face, nullptr);
  ScriptValue value;
  value = clipReferenceValue(*face);
  EXPECT_EQ(value.tag(), ValueTag::kClipReference);
  EXPECT_EQ(value.typeCode(), ValueType::kClipReference);
  EXPECT_EQ(value.clipReferenceRecord(), clipReferenceOf(*face));
  EXPECT_EQ(clipOfValue(value), stage.clip({"a"}));
  EXPECT_FALSE(value.isObject());
  // Other values name no clip; a value with the object tag asks the object.
  EXPECT_EQ(clipOfValue(ScriptValue::null()), nullptr);
  EXPECT_EQ(ScriptValue::smallInteger(3).clipReferenceRecord(), nullptr);
  EXPECT_EQ(clipOfValue(ScriptValue::fromPointer(face, ValueTag::kObject)), stage.clip({"a"}));
}

TEST(ClipReference, AClipValueInASlotKeepsTheRecordThroughCollections) {
  ClipStage stage(twoFrameMovie());
  ScriptObject* holder = stage.player->newScriptObject(4);
  ASSERT_NE(holder, nullptr);
  ScriptValue rooted[1];
  GcRoot root;
  root.setRange(rooted, sizeof rooted);
  rooted[0].assignObject(holder);
  ClipScriptObject* face = stage.face({"a", "b"});
  ASSERT_NE(face, nullptr);
  ScriptValue value;
  value = clipReferenceValue(*face);
  ASSERT_NE(holder->put(stage.player->intern("target"), value, 0), nullptr);
  for (int round = 0; round < 3; ++round) stage.player->collector().collect();
  const ScriptValue stored = holder->findPropertyByCString("target")->value();
  ASSERT_EQ(stored.clipReferenceRecord(), clipReferenceOf(*face));
  EXPECT_STREQ(stored.clipReferenceRecord()->path(), "_layer0.a.b");
  EXPECT_EQ(clipOfValue(stored), stage.clip({"a", "b"}));
  rooted[0].clear();
}

TEST(ClipReference, AReferenceToARemovedClipResolvesToNothing) {
  ClipStage stage(twoFrameMovie());
  ClipScriptObject* face = stage.face({"c"});
  ASSERT_NE(face, nullptr);
  ClipReferenceRecord* record = clipReferenceOf(*face);
  ASSERT_NE(record, nullptr);
  // The record outlives the clip: a rooted clip value holds it.
  ScriptValue rooted[1];
  GcRoot root;
  root.setRange(rooted, sizeof rooted);
  rooted[0] = clipReferenceValue(*face);
  stage.advance();  // frame 2 removes "c"
  EXPECT_EQ(stage.clip({"c"}), nullptr);
  EXPECT_EQ(clipOfValue(rooted[0]), nullptr);
  EXPECT_EQ(record->resolve(ReferenceAccess::kSkip), nullptr);
  EXPECT_STREQ(record->path(), "_layer0.c");
  // Once the face itself is collected the record names no object at all.
  for (int round = 0; round < 3; ++round) stage.player->collector().collect();
  EXPECT_EQ(record->object(), nullptr);
  // Only the rooted clip value holds the record now.
  EXPECT_STREQ(record->path(), "_layer0.c");
  EXPECT_EQ(record->resolve(ReferenceAccess::kCheck), nullptr);
  EXPECT_EQ(clipOfValue(rooted[0]), nullptr);
  rooted[0] = ScriptValue::undefined();
}

TEST(ClipReference, AReferenceFindsTheClipThatReplacedItsClipAtTheSamePath) {
  // Frame 3 places a new clip named "c" where frame 2 removed the old one.
  MovieBuilder builder = twoFrameMovie();
  placeNamed(builder, kOuter, 2, "c");
  builder.showFrame();
  ClipStage stage(builder);
  ScriptValue rooted[1];
  GcRoot root;
  root.setRange(rooted, sizeof rooted);
  rooted[0] = clipReferenceValue(*stage.face({"c"}));
  stage.advance();
  EXPECT_EQ(clipOfValue(rooted[0]), nullptr);
  stage.advance();
  MovieInstance* replacement = stage.clip({"c"});
  ASSERT_NE(replacement, nullptr);
  EXPECT_NE(replacement->scriptObject(), nullptr);
  EXPECT_EQ(clipOfValue(rooted[0]), replacement);
  EXPECT_EQ(rooted[0].clipReferenceRecord()->resolve(ReferenceAccess::kSkip), replacement->scriptObject());
  // Its text is the new clip's path, and it equals the new clip's own value.
  char* text = stage.player->valueToCString(rooted[0]);
  EXPECT_STREQ(text, "_layer0.c");
  freeMemory(text);
  ScriptValue current;
  current = clipReferenceValue(*replacement->scriptObject());
  EXPECT_TRUE(stage.player->valuesEqual(rooted[0], current));
  rooted[0] = ScriptValue::undefined();
}

// The reference keeps naming its live clip whatever its name and parent
// become (its path stays the one it was made with), and reads as gone once
// the clip is removed, since nothing is found at that path.
TEST(ClipReference, AReferenceFollowsItsClipThroughRenameAndReparentingAndReadsAsGoneOnceItGoes) {
  ClipStage stage(twoFrameMovie());
  MovieInstance* b = stage.clip({"a", "b"});
  ASSERT_NE(b, nullptr);
  ClipScriptObject* face = b->scriptObject();
  ASSERT_NE(face, nullptr);
  ScriptValue rooted[1];
  GcRoot root;
  root.setRange(rooted, sizeof rooted);
  rooted[0] = clipReferenceValue(*face);
  ClipReferenceRecord* record = rooted[0].clipReferenceRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->path(), "_layer0.a.b");

  DisplayNode* node = b->displayNode();
  node->name.store(stage.player->intern("renamed"));
  DisplayNode::forgetPathsInSubtree(*node);
  EXPECT_EQ(clipOfValue(rooted[0]), b);
  // b (depth 1 under a) changes place with c (depth 2 under the root).
  DisplayNode* rootNode = stage.movie->displayNode();
  stage.stage->displayList().swapChildDepths(node->parent.get(), 1, rootNode, 2);
  ASSERT_EQ(b->displayNode()->parent.get(), rootNode);
  EXPECT_EQ(clipOfValue(rooted[0]), b);
  EXPECT_EQ(record->resolve(ReferenceAccess::kCheck), face);
  EXPECT_STREQ(record->path(), "_layer0.a.b");
  char* now = stage.player->targetPathOf(*b, '.', TargetPathCache::kUse);
  EXPECT_STREQ(now, "_layer0.renamed");
  freeMemory(now);

  // The clip goes (b now sits at depth 2 of the root, which the second
  // frame removes).
  stage.advance();
  EXPECT_EQ(stage.clip({"renamed"}), nullptr);
  EXPECT_EQ(clipOfValue(rooted[0]), nullptr);
  EXPECT_EQ(record->resolve(ReferenceAccess::kSkip), nullptr);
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
  ClipReference* reference = weakReferenceOf(*object);
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->path(), nullptr);
  EXPECT_EQ(reference->resolve(ReferenceAccess::kCheck), object);
  // The reference is held from outside for the rest of the test.
  WeakLink referenceAlive;
  referenceAlive.set(reference);
  ScriptValue referenceHolder[1];
  GcRoot referenceRoot;
  referenceHolder[0] = ScriptValue::fromPointer(reference, ValueTag::kClipReference);
  referenceRoot.setRange(referenceHolder, sizeof referenceHolder);
  rooted[0].clear();
  for (int round = 0; round < 3; ++round) player->collector().collect();
  ASSERT_NE(referenceAlive.get(), nullptr);
  EXPECT_EQ(reference->liveTarget(), nullptr);
  EXPECT_EQ(reference->resolve(ReferenceAccess::kSkip), nullptr);
  referenceHolder[0] = ScriptValue::undefined();
  referenceRoot.unregister();
  referenceAlive.clear();
  root.unregister();
  delete player;
}

// ---------------------------------------------------------------------------
// List nodes

TEST(ClipReferenceListNode, AHeldNodeKeepsItsTargetAliveAndABorrowedOneDoesNot) {
  struct Row {
    NodeCount count;
    bool aliveWhileListed;
  };
  const Row rows[] = {{NodeCount::kHeld, true}, {NodeCount::kBorrowed, false}};
  for (const Row& row : rows) {
    Player* player = Player::create(8);
    ASSERT_NE(player, nullptr);
    ScriptObject* target = player->newScriptObject(4);
    ASSERT_NE(target, nullptr);
    WeakLink targetAlive;
    targetAlive.set(target);
    const uint32_t before = target->countedReferences();
    int data = 0;
    GcRef<ClipReferenceListNode> head;
    ASSERT_NE(head.assign(ClipReferenceListNode::create(*target, nullptr, &data, row.count)), nullptr);
    EXPECT_EQ(target->countedReferences(), row.count == NodeCount::kHeld ? before + 1 : before);
    EXPECT_EQ(head->record(), clipReferenceOf(*target));
    EXPECT_EQ(head->data(), &data);
    EXPECT_EQ(head->isBorrowed(), row.count == NodeCount::kBorrowed);
    // Only the node could keep the unrooted target alive.
    for (int round = 0; round < 3; ++round) player->collector().collect();
    EXPECT_EQ(targetAlive.get() != nullptr, row.aliveWhileListed);
    EXPECT_EQ(head->resolve(), row.aliveWhileListed ? target : nullptr);
    // Dropping the list gives the count back, and the target goes.
    head.release();
    for (int round = 0; round < 3; ++round) player->collector().collect();
    EXPECT_EQ(targetAlive.get(), nullptr);
    targetAlive.clear();
    delete player;
  }
}

TEST(ClipReferenceListNode, ANodeHoldsTheRestOfTheList) {
  Player* player = Player::create(8);
  ASSERT_NE(player, nullptr);
  ScriptObject* first = player->newScriptObject(4);
  ScriptObject* second = player->newScriptObject(4);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  WeakLink secondAlive;
  secondAlive.set(second);
  GcRef<ClipReferenceListNode> head;
  {
    ClipReferenceListNode* tail = ClipReferenceListNode::create(*second, nullptr, nullptr, NodeCount::kHeld);
    ASSERT_NE(tail, nullptr);
    ASSERT_NE(head.assign(ClipReferenceListNode::create(*first, tail, nullptr, NodeCount::kHeld)), nullptr);
  }
  for (int round = 0; round < 3; ++round) player->collector().collect();
  ASSERT_NE(head->next(), nullptr);
  EXPECT_EQ(head->next()->resolve(), second);
  EXPECT_NE(secondAlive.get(), nullptr);
  head.release();
  for (int round = 0; round < 4; ++round) player->collector().collect();
  EXPECT_EQ(secondAlive.get(), nullptr);
  secondAlive.clear();
  delete player;
}

// A second movie of the stage at the level of the hidden clip that carries
// the globals.
MovieInstance* showHiddenGlobalsMovie(ClipStage& stage) {
  MovieInstance* hidden = MovieInstance::createMovie(stage.stage.get(), stage.player, MovieInstance::kSettingsLevel);
  if (hidden == nullptr) return nullptr;
  HostStream stream{hidden, 0, false, 0};
  onHostStreamData(stream, stage.bytes.data(), static_cast<int32_t>(stage.bytes.size()));
  if (hidden->displayNode() == nullptr) (void)hidden->seekFrame(0, SeekMode::kRunOn);
  if (!hidden->attachToDefiningMovie(*hidden->definingMovie())) return nullptr;
  return hidden;
}

TEST(ClipReferenceListNode, TheFirstLiveClipSkipsGoneClipsAndTheHiddenGlobalsClip) {
  ClipStage stage(twoFrameMovie());
  MovieInstance* hidden = showHiddenGlobalsMovie(stage);
  ASSERT_NE(hidden, nullptr);
  ASSERT_NE(hidden->scriptObject(), nullptr);
  ClipScriptObject* gone = stage.face({"c"});
  ClipScriptObject* live = stage.face({"a"});
  ASSERT_NE(gone, nullptr);
  ASSERT_NE(live, nullptr);
  Player* player = stage.player;
  // hidden -> c -> a
  GcRef<ClipReferenceListNode> head;
  ASSERT_NE(head.assign(ClipReferenceListNode::create(*live, nullptr, nullptr, NodeCount::kHeld)), nullptr);
  ASSERT_NE(head.assign(ClipReferenceListNode::create(*gone, head.get(), nullptr, NodeCount::kHeld)), nullptr);
  GcRef<ClipReferenceListNode> hiddenOnly;
  ASSERT_NE(hiddenOnly.assign(ClipReferenceListNode::create(*hidden->scriptObject(), nullptr, nullptr,
                                                            NodeCount::kHeld)),
            nullptr);
  ASSERT_NE(head.assign(ClipReferenceListNode::create(*hidden->scriptObject(), head.get(), nullptr, NodeCount::kHeld)),
            nullptr);
  EXPECT_EQ(ClipReferenceListNode::firstLiveClip(head.get()), stage.clip({"c"}));
  stage.advance();  // frame 2 removes "c"
  for (int round = 0; round < 3; ++round) player->collector().collect();
  EXPECT_EQ(ClipReferenceListNode::firstLiveClip(head.get()), stage.clip({"a"}));
  EXPECT_EQ(ClipReferenceListNode::firstLiveClip(hiddenOnly.get()), nullptr);
  EXPECT_EQ(ClipReferenceListNode::firstLiveClip(nullptr), nullptr);
  head.release();
  hiddenOnly.release();
  delete hidden;
}

}  // namespace
