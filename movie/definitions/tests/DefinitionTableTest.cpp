// The definition table and the tag dispatcher: chains by id, aliases,
// first definition wins, removal, and which tags reach which handler.
#include "movie/definitions/DefinitionTable.h"

#include <memory>

#include <gtest/gtest.h>

#include "movie/timeline/MovieInstance.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "runtime/memory/Revision.h"
#include "tests/support/LeakCheck.h"
#include "tests/support/MovieBuilder.h"

namespace {

TEST(DefinitionTable, ChainsAliasesAndFirstDefinitionWins) {
  DefinitionTable table;
  DefinitionRecord* five = table.create(5, nullptr);
  DefinitionRecord* other = table.create(133, nullptr);
  ASSERT_NE(five, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(table.bucketHead(5), other);  // pushed at the head of bucket 5
  EXPECT_EQ(table.find(5), five);
  EXPECT_EQ(table.find(133), other);
  EXPECT_TRUE(five->bounds.isEmpty());
  EXPECT_TRUE(five->edgeBounds.isEmpty());
  EXPECT_EQ(table.create(5, nullptr), nullptr);

  DefinitionRecord* alias = table.create(7, nullptr);
  DefinitionRecord* aliasOfAlias = table.create(8, nullptr);
  DefinitionRecord* dangling = table.create(9, nullptr);
  alias->kind = aliasOfAlias->kind = dangling->kind = DefinitionKind::kAlias;
  alias->aliasTarget = five;
  aliasOfAlias->aliasTarget = alias;
  EXPECT_EQ(table.find(8), five);
  EXPECT_EQ(table.find(9), nullptr);
  // A loop of aliases resolves to nothing rather than spinning.
  alias->aliasTarget = aliasOfAlias;
  EXPECT_EQ(table.find(7), nullptr);

  table.remove(5);
  EXPECT_EQ(table.find(5), nullptr);
  EXPECT_EQ(table.find(133), other);
  EXPECT_NE(table.create(5, nullptr), nullptr);
  EXPECT_EQ(table.count(), 5);
}

// The index of filed ids must agree with the chains through every change:
// a stale bit would hide a definition or let an id be defined twice. The
// same script runs with the index and with the chains alone.
enum class IdIndex { kKept, kDropped };

TEST(DefinitionTable, IdIndexAgreesWithTheChainsThroughEveryChange) {
  for (IdIndex index : {IdIndex::kKept, IdIndex::kDropped}) {
    DefinitionTable table;
    ASSERT_NE(table.create(1, nullptr), nullptr);
    if (index == IdIndex::kDropped) table.dropIdIndexForTesting();
    EXPECT_EQ(table.hasIdIndex(), index == IdIndex::kKept);
    // 2,000 ids share the 128 chains; every one is found, and none twice.
    for (uint32_t id = 2; id < 2002; ++id) ASSERT_NE(table.create(static_cast<uint16_t>(id), nullptr), nullptr) << id;
    for (uint32_t id = 1; id < 2002; id += 7) EXPECT_EQ(table.create(static_cast<uint16_t>(id), nullptr), nullptr) << id;
    EXPECT_EQ(table.find(2002), nullptr);
    EXPECT_EQ(table.find(65535), nullptr);
    // Removing one id of a chain leaves its neighbours, and frees the id.
    table.remove(133);
    EXPECT_EQ(table.find(133), nullptr);
    ASSERT_NE(table.find(5), nullptr);
    EXPECT_EQ(table.find(5)->id, 5);
    ASSERT_NE(table.find(261), nullptr);
    EXPECT_NE(table.create(133, nullptr), nullptr);
    EXPECT_EQ(table.create(133, nullptr), nullptr);
    // Clearing frees every id; the extremes of the id range work too.
    table.clear();
    EXPECT_EQ(table.find(5), nullptr);
    EXPECT_NE(table.create(5, nullptr), nullptr);
    EXPECT_NE(table.create(0, nullptr), nullptr);
    EXPECT_NE(table.create(65535, nullptr), nullptr);
    EXPECT_EQ(table.create(65535, nullptr), nullptr);
    EXPECT_EQ(table.find(65535)->id, 65535);
    EXPECT_EQ(table.count(), 3);
  }
}

// Records live in slabs of the table's own; a removed record's slot is used
// again. A record from a used slot must start like any new one, whatever
// the last record there held.
TEST(DefinitionTable, ARecordInAUsedSlotStartsAfresh) {
  DefinitionTable table;
  DefinitionRecord* font = table.create(5, nullptr);
  ASSERT_NE(font, nullptr);
  font->setKind(DefinitionKind::kFont);
  font->font.glyphCount = 7;
  font->font.zoneHint = 3;
  font->bounds = IntRect{1, 2, 3, 4};
  font->flags = DefinitionRecord::kMadeAtRunTime | DefinitionRecord::kInitActionsQueued;
  font->tagCode = 48;
  table.remove(5);
  DefinitionRecord* fresh = table.create(6, nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->kind, DefinitionKind::kShape);
  EXPECT_EQ(fresh->id, 6);
  EXPECT_TRUE(fresh->bounds.isEmpty());
  EXPECT_EQ(fresh->flags, 0u);
  EXPECT_EQ(fresh->tagCode, 0);
  EXPECT_EQ(fresh->exportName, nullptr);
  for (uint64_t word : fresh->contentWords) EXPECT_EQ(word, 0u);
  fresh->setKind(DefinitionKind::kVideoStream);
  EXPECT_EQ(fresh->video.lastDecodedFrame, -1);
}

// A record that cannot be stored is not filed, at the first slab and at a
// later one, and the table works on once memory is back; clearing gives
// every slab back.
TEST(DefinitionTable, ARecordWithoutStorageIsNotFiled) {
  LeakCheckScope leaks;
  {
    DefinitionTable table;
    setAllocationFailureCountdown(1);
    EXPECT_EQ(table.create(1, nullptr), nullptr);
    setAllocationFailureCountdown(0);
    EXPECT_EQ(table.count(), 0);
    EXPECT_EQ(table.find(1), nullptr);
    uint16_t id = 1;
    for (; id <= DefinitionRecordStore::kFirstSlabRecords; ++id) ASSERT_NE(table.create(id, nullptr), nullptr) << id;
    // The first slab is full: the next record needs a second one.
    setAllocationFailureCountdown(1);
    EXPECT_EQ(table.create(id, nullptr), nullptr);
    setAllocationFailureCountdown(0);
    EXPECT_EQ(table.find(id), nullptr);
    EXPECT_EQ(table.count(), DefinitionRecordStore::kFirstSlabRecords);
    for (uint16_t more = id; more < id + 500; ++more) ASSERT_NE(table.create(more, nullptr), nullptr) << more;
    EXPECT_EQ(table.count(), DefinitionRecordStore::kFirstSlabRecords + 500);
    table.clear();
    EXPECT_EQ(table.count(), 0);
    EXPECT_NE(table.create(id, nullptr), nullptr);
  }
  EXPECT_TRUE(leaks.leftNothing());
}

struct LoadedMovie {
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = MovieInstance::createMovie(stage.get(), nullptr, 0);
  explicit LoadedMovie(const ByteVector& bytes) {
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  ~LoadedMovie() { delete movie; }
};

RecordWriter shapeBody(uint16_t id, const IntRect& bounds) {
  RecordWriter body;
  body.u16(id);
  body.rect(bounds);
  body.u8(0);  // no fills
  body.u8(0);  // no lines
  body.u8(0);  // style bits
  body.u8(0);  // end record
  return body;
}

TEST(TagDispatch, RedefinitionFreeAndRedefine) {
  MovieBuilder builder;
  builder.tag(2, shapeBody(7, {0, 100, 0, 100}));
  builder.tag(2, shapeBody(7, {0, 999, 0, 999}));
  builder.showFrame();
  RecordWriter free;
  free.u16(7);
  builder.tag(3, free);
  builder.showFrame();
  builder.tag(2, shapeBody(7, {0, 50, 0, 50}));
  builder.showFrame();
  LoadedMovie load(builder.build());
  MovieInstance& movie = *load.movie;
  ASSERT_EQ(movie.currentFrame(), 0);
  EXPECT_EQ(movie.findDefinition(7)->bounds, (IntRect{0, 100, 0, 100}));
  EXPECT_EQ(movie.runToFrame(1), 0);
  EXPECT_EQ(movie.findDefinition(7), nullptr);
  EXPECT_EQ(movie.runToFrame(2), 0);
  EXPECT_EQ(movie.findDefinition(7)->bounds, (IntRect{0, 50, 0, 50}));
}

TEST(TagDispatch, ControlTagsWithoutADisplayListAndLabelsDoNotCountFrames) {
  MovieBuilder builder;
  builder.backgroundColour(0x00336699);
  builder.placeObject(1, 1, Matrix2D{});
  builder.removeObject2(1);
  // Without a player an action block has no queue to go to; the frame's
  // tags behind it are read all the same.
  builder.doAction({0x07, 0x00});
  builder.tag(57, shapeBody(1, {0, 1, 0, 1}));  // an import tag in a version-8 movie: passed over
  builder.frameLabel("start");
  builder.showFrame();
  LoadedMovie load(builder.build());
  EXPECT_EQ(load.stage->backgroundColour(), 0xFF336699);  // alpha 0xFF without an alpha byte
  // Place and remove tags go to the display list, which this stage (no
  // player) lacks: nothing is shown.
  EXPECT_EQ(load.movie->displayNode(), nullptr);
  EXPECT_EQ(load.movie->currentFrame(), 0);
  ASSERT_NE(load.movie->currentLabel(), nullptr);
  EXPECT_STREQ(load.movie->currentLabel(), "start");
  EXPECT_EQ(load.movie->findDefinition(1), nullptr);
  ASSERT_NE(load.movie->definitions().findFiled(MovieInstance::kMovieRootId), nullptr);
  EXPECT_EQ(load.movie->definitions().findFiled(MovieInstance::kMovieRootId)->kind, DefinitionKind::kMovieRoot);
}

TEST(TagDispatch, LaterRevisionIgnoresTheFlaggedShapeForms) {
  RecordWriter body;
  body.u16(3);
  body.rect({0, 10, 0, 10});
  body.rect({0, 20, 0, 20});
  body.u8(0);
  MovieBuilder builder;
  builder.tag(67, body);
  builder.showFrame();
  LoadedMovie load(builder.build());
  EXPECT_EQ(load.movie->findDefinition(3) == nullptr, isLaterRevision());
}

TEST(TagDispatch, EndTagEndsTheTimeline) {
  MovieBuilder builder;
  builder.showFrame();
  LoadedMovie load(builder.build());
  EXPECT_EQ(load.movie->runToFrame(3), TagResult::kEnded);
  EXPECT_TRUE(load.movie->hasFlag(TimelineFlag::kEnded));
  EXPECT_EQ(load.movie->processOneTag(), TagResult::kEnded);
}

}  // namespace
