// AtomMap and PropertyIndexTable: load tests, rebuilds, deleted marks and both name modes.
#include "runtime/text/AtomMap.h"

#include "runtime/memory/CountedObject.h"
#include "runtime/memory/GcField.h"
#include "runtime/objects/PropertyIndexTable.h"
#include "tests/support/ObjectTestSupport.h"

namespace {

// Drives AtomMap and PropertyIndexTable through their load limits, checking that a rebuild moves
// live entries, drops deleted marks and changes the capacity only when it has to. The counted-map
// tests also watch an object's reference counts, because each entry must hold one reference and
// give it up on replacement, removal or clearing. One of them closes a cycle through a map's
// entries and runs the collector to see when the owner dies. The names, objects and collector come
// from the shared fixture.
class AtomMapTest : public ObjectFixture {};

TEST_F(AtomMapTest, RebuildsBeforeTheInsertThatPassesFourFifths) {
  AtomMap* map = AtomMap::create(player->collector(), 2);
  ASSERT_NE(map, nullptr);
  int marker = 0;
  EXPECT_TRUE(map->insert(name("a"), &marker, NameComparison::kExact));
  EXPECT_EQ(map->capacity(), 2u);  // 0*5 + 5 >= 8 is false
  EXPECT_TRUE(map->insert(name("b"), &marker, NameComparison::kExact));
  EXPECT_EQ(map->capacity(), 4u);  // 1*5 + 5 >= 8 rebuilt first
  void* found = nullptr;
  // The first entry went in before the rebuild, so finding it shows that live entries are carried
  // into the new array.
  EXPECT_TRUE(map->find(name("a"), NameComparison::kExact, &found));
  EXPECT_EQ(found, &marker);
}

TEST_F(AtomMapTest, DeletedEntriesStayUntilARebuildThatKeepsTheCapacity) {
  AtomMap* map = AtomMap::create(player->collector(), 16);
  int marker = 0;
  const char* names[] = {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n10", "n11"};
  // The twelfth insert still fits, since 11*5 + 5 = 60 is below 64, so all twelve names go in
  // without a rebuild.
  for (const char* text : names) ASSERT_TRUE(map->insert(name(text), &marker, NameComparison::kExact));
  for (int index = 0; index < 5; ++index) EXPECT_TRUE(map->remove(name(names[index]), NameComparison::kExact));
  EXPECT_FALSE(map->remove(name("n0"), NameComparison::kExact));
  EXPECT_EQ(map->deletedCount(), 5u);
  EXPECT_EQ(map->count(), 12u);  // deleted entries still count as used
  // 13th entry: 12*5 + 5 >= 64 rebuilds; five deleted marks keep 16.
  ASSERT_TRUE(map->insert(name("extra"), &marker, NameComparison::kExact));
  EXPECT_EQ(map->capacity(), 16u);
  EXPECT_EQ(map->deletedCount(), 0u);
  // Twelve used entries less five deleted marks leave seven live ones, and the new name makes
  // eight. The cursor below must reach the same number, which it would not if it stopped at
  // deleted marks or returned them.
  EXPECT_EQ(map->count(), 8u);
  AtomMapCursor cursor(*map);
  int live = 0;
  while (cursor.next() != nullptr) ++live;
  EXPECT_EQ(live, 8);
}

TEST_F(AtomMapTest, CaseBlindFindsMatchFoldedKeysOnly) {
  AtomMap* map = AtomMap::create(player->collector(), 8);
  int marker = 0;
  ASSERT_TRUE(map->insert(name("Speed"), &marker, NameComparison::kExact));
  void* found = nullptr;
  // The key was stored with its capitals by an exact insert; the comparison is chosen anew at each
  // find, so one map serves both modes.
  EXPECT_TRUE(map->find(name("SPEED"), NameComparison::kIgnoreCase, &found));
  EXPECT_FALSE(map->find(name("SPEED"), NameComparison::kExact, &found));
  EXPECT_TRUE(map->find(name("Speed"), NameComparison::kExact, &found));
}

TEST_F(AtomMapTest, ClearKeepsTheDeletedCount) {
  AtomMap* map = AtomMap::create(player->collector(), 8);
  int marker = 0;
  ASSERT_TRUE(map->insert(name("a"), &marker, NameComparison::kExact));
  ASSERT_TRUE(map->remove(name("a"), NameComparison::kExact));
  map->clear();
  EXPECT_EQ(map->count(), 0u);
  // Only the used count goes back to 0. Code that reads deletedCount after a clear must not take
  // it for a number of entries still in the map.
  EXPECT_EQ(map->deletedCount(), 1u);
}

TEST_F(AtomMapTest, CountedMapHoldsOneReferencePerEntry) {
  AtomMap* map = AtomMap::create(player->collector(), 8, AtomMap::Variant::kCounted);
  ScriptObject* object = newObject();
  const uint32_t before = object->countWord();
  ASSERT_TRUE(map->insertRetained(name("a"), object, NameComparison::kExact));
  ASSERT_TRUE(map->insertRetained(name("a"), object, NameComparison::kExact));  // replaces: still one
  // The second insert retains the new value and releases the one it replaces, here the same
  // object, so the net change over both calls is one reference.
  EXPECT_EQ(object->countWord(), before + 1);
  EXPECT_TRUE(map->removeReleasing(name("a"), NameComparison::kExact));
  EXPECT_EQ(object->countWord(), before);
  ASSERT_TRUE(map->insertRetained(name("b"), object, NameComparison::kExact));
  map->clearReleasing();
  EXPECT_EQ(object->countWord(), before);
}

// A counted object that owns a counted map, so the map can hold its owner
// back: a cycle that runs through the map's entries.
class MapOwner : public CountedObject {
 public:
  explicit MapOwner(int* finalised) : m_finalised(finalised) {}
  ~MapOwner() override { ++*m_finalised; }
  // The field through which the collector follows the owner to its map; the map's entries lead
  // back and close the cycle.
  GcField<AtomMap> map;

 private:
  int* m_finalised;
};

TEST_F(AtomMapTest, ACycleThroughACountedMapDiesWithItsLastOutsideHolder) {
  static int finalised = 0;  // static: the owner may outlive a failed test
  // Reset here because a static keeps its value when the test is repeated in one process.
  finalised = 0;
  MapOwner* owner = new (player->collector()) MapOwner(&finalised);
  ASSERT_NE(owner, nullptr);
  // Starting from 2 forces two rebuilds: the second insert (1*5 + 5 >= 8) goes to 4, the fourth
  // (3*5 + 5 >= 16) goes to 8, and the fifth fits, as 25 is below 32.
  owner->map = AtomMap::create(player->collector(), 2, AtomMap::Variant::kCounted);
  AtomMap* map = owner->map.get();
  ASSERT_NE(map, nullptr);
  owner->addReference();  // the one holder outside collected memory
  // Five names for the owner: the map rebuilds twice, moving the held
  // words into new arrays; one name is then removed.
  const char* names[] = {"a", "b", "c", "d", "e"};
  for (const char* text : names) ASSERT_TRUE(map->insertRetained(name(text), owner, NameComparison::kExact));
  ASSERT_TRUE(map->insertRetained(name("c"), owner, NameComparison::kExact));  // replaces
  EXPECT_GT(map->capacity(), 4u);
  EXPECT_TRUE(map->removeReleasing(name("b"), NameComparison::kExact));
  // Five names less the removed one make four map references, and the outside holder is the fifth.
  // Replacing "c" adds nothing, and neither do the rebuilds, which move references without
  // retaining again.
  EXPECT_EQ(owner->countedReferences(), 5u);
  EXPECT_EQ(owner->internalReferences(), 4u);  // the map's references are internal

  player->collector().collect();
  EXPECT_EQ(finalised, 0);  // the outside holder keeps the cycle
  // With the outside reference gone, only the map's four internal ones remain. They keep the
  // owner's count above zero, so it takes the collector to finalise it.
  owner->release();
  player->collector().collect();
  EXPECT_EQ(finalised, 1);
}

TEST_F(AtomMapTest, ClearingACountedMapGivesUpItsInternalReferences) {
  AtomMap* map = AtomMap::create(player->collector(), 8, AtomMap::Variant::kCounted);
  ASSERT_NE(map, nullptr);
  ScriptObject* object = newObject();  // held by a rooted slot outside collected memory
  ASSERT_TRUE(map->insertRetained(name("a"), object, NameComparison::kExact));
  ASSERT_TRUE(map->insertRetained(name("b"), object, NameComparison::kExact));
  EXPECT_EQ(object->internalReferences(), 2u);
  map->clearReleasing();
  EXPECT_EQ(object->internalReferences(), 0u);
  // The one reference left is that of the rooted slot, so the clear released its own two and no
  // more.
  EXPECT_EQ(object->countedReferences(), 1u);
  EXPECT_TRUE(object->holdsExternalReference());
}

TEST_F(AtomMapTest, IndexOfSixteenGrowsWhenItsUsedCountReachesTwelve) {
  // Twelve slots indexed into a table of 16 through an object's slot vector.
  ScriptObject* object = newObject(32);
  PropertyIndexTable* index = object->index();
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->size(), 32u);
  // A separate table is used because the object's own index already starts at 32 and would not
  // reach its limit here.
  PropertyIndexTable* table = PropertyIndexTable::create(player->collector(), 16);
  char text[16];
  for (int position = 0; position < 12; ++position) {
    std::snprintf(text, sizeof text, "p%d", position);
    ASSERT_NE(object->put(name(text), number(position), 0), nullptr);
    // The table is handed the slots on every call and records positions in them. The twelfth add
    // leaves it at 16, since 11*5 + 5 = 60 is below 64.
    table->add(object->slots(), position, NameComparison::kExact);
  }
  EXPECT_EQ(table->size(), 16u);
  EXPECT_EQ(table->used(), 12u);
  ASSERT_NE(object->put(name("p12"), number(12), 0), nullptr);
  table->add(object->slots(), 12, NameComparison::kExact);  // 12*5 + 5 >= 64
  EXPECT_EQ(table->size(), 32u);
  int32_t position = -1;
  EXPECT_TRUE(table->find(object->slots(), name("P7"), &position, NameComparison::kIgnoreCase));
  EXPECT_EQ(position, 7);
  EXPECT_FALSE(table->find(object->slots(), name("P7"), &position, NameComparison::kExact));
  // Only the table forgets the name; the property itself stays in the object's slots.
  EXPECT_TRUE(table->remove(object->slots(), name("p7"), NameComparison::kExact));
  EXPECT_FALSE(table->find(object->slots(), name("p7"), &position, NameComparison::kExact));
  EXPECT_EQ(table->deletedCount(), 1u);
}

}  // namespace
