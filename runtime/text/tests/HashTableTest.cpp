// The chained hash table: lookup, replacement, growth, removal, visiting and
// the text-keyed table's two comparison modes and key ownership.
#include "runtime/text/HashTable.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/text/TextKeyHashTable.h"

namespace {

using Word = HashTable::Word;

// A table that records every entry it releases, to check when the release
// operation runs and with what.
class RecordingTable : public HashTable {
 public:
  explicit RecordingTable(int32_t buckets) : HashTable(buckets) {}
  ~RecordingTable() override { clear(); }
  std::vector<std::pair<Word, Word>> released;

 protected:
  void freeEntry(Word key, Word value) override { released.emplace_back(key, value); }
};

// A table whose keys all hash alike, so every entry shares one chain.
class OneChainTable : public HashTable {
 public:
  explicit OneChainTable(int32_t buckets) : HashTable(buckets) {}

 protected:
  uint32_t hashKey(Word) const override { return 0; }
};

char* ownedText(const char* text) {
  size_t length = std::strlen(text);
  char* copy = static_cast<char*>(allocMemory(length + 1));
  std::memcpy(copy, text, length + 1);
  return copy;
}

TEST(HashTableTest, FindsWhatWasInsertedAndNothingElse) {
  HashTable table(127);
  for (Word key = 1; key <= 200; ++key) ASSERT_TRUE(table.insert(key * 8, key + 1000));
  EXPECT_EQ(table.count(), 200);
  for (Word key = 1; key <= 200; ++key) {
    Word value = 0;
    ASSERT_TRUE(table.find(key * 8, &value)) << key;
    EXPECT_EQ(value, key + 1000);
  }
  Word value = 77;
  EXPECT_FALSE(table.find(201 * 8, &value));
  EXPECT_FALSE(table.find(12, &value));
  EXPECT_EQ(value, 77u) << "a failed find leaves the out value alone";
}

TEST(HashTableTest, GrowsByDoublingWhenTheCountReachesHalfTheBuckets) {
  HashTable small(3);
  ASSERT_TRUE(small.insert(1, 1));
  EXPECT_EQ(small.size(), 6) << "count 1 >= 3 / 2";
  ASSERT_TRUE(small.insert(2, 2));
  EXPECT_EQ(small.size(), 6);
  ASSERT_TRUE(small.insert(3, 3));
  EXPECT_EQ(small.size(), 12);

  HashTable table(127);
  for (Word key = 1; key <= 62; ++key) ASSERT_TRUE(table.insert(key, key));
  EXPECT_EQ(table.size(), 127);
  ASSERT_TRUE(table.insert(63, 63));
  EXPECT_EQ(table.size(), 254) << "the 63rd entry doubles a 127-bucket table";
  for (Word key = 1; key <= 63; ++key) {
    Word value = 0;
    ASSERT_TRUE(table.find(key, &value));
    EXPECT_EQ(value, key) << "entries are rehashed into the new buckets";
  }
  for (Word key = 1; key <= 63; ++key) ASSERT_TRUE(table.remove(key));
  EXPECT_EQ(table.size(), 254) << "removal never shrinks";
}

TEST(HashTableTest, InsertingAPresentKeyReleasesTheOldEntryAndKeepsTheCount) {
  RecordingTable table(17);
  ASSERT_TRUE(table.insert(40, 1));
  ASSERT_TRUE(table.insert(48, 2));
  ASSERT_TRUE(table.insert(40, 3));
  EXPECT_EQ(table.count(), 2);
  ASSERT_EQ(table.released.size(), 1u);
  EXPECT_EQ(table.released[0], std::make_pair(Word{40}, Word{1}));
  Word value = 0;
  ASSERT_TRUE(table.find(40, &value));
  EXPECT_EQ(value, 3u);
}

TEST(HashTableTest, RemoveReleasesOneEntryAndMissesChangeNothing) {
  RecordingTable table(17);
  for (Word key = 1; key <= 5; ++key) ASSERT_TRUE(table.insert(key, key * 10));
  EXPECT_FALSE(table.remove(99));
  EXPECT_EQ(table.count(), 5);
  EXPECT_TRUE(table.released.empty());
  ASSERT_TRUE(table.remove(3));
  EXPECT_EQ(table.count(), 4);
  ASSERT_EQ(table.released.size(), 1u);
  EXPECT_EQ(table.released[0], std::make_pair(Word{3}, Word{30}));
  Word value = 0;
  EXPECT_FALSE(table.find(3, &value));
  EXPECT_FALSE(table.remove(3));
}

TEST(HashTableTest, ChainsKeepEveryCollidingEntryAndUnlinkFromTheMiddle) {
  OneChainTable table(1 << 10);
  for (Word key = 1; key <= 6; ++key) ASSERT_TRUE(table.insert(key, key));
  ASSERT_TRUE(table.remove(4));  // a node in the middle of the chain
  ASSERT_TRUE(table.remove(6));  // the head (newest first)
  ASSERT_TRUE(table.remove(1));  // the tail
  for (Word key : {2, 3, 5}) {
    Word value = 0;
    EXPECT_TRUE(table.find(key, &value)) << key;
  }
  std::vector<Word> order;
  table.visitAll([](Word value, void* data) { static_cast<std::vector<Word>*>(data)->push_back(value); },
                 &order);
  EXPECT_EQ(order, (std::vector<Word>{5, 3, 2})) << "new nodes go at the head of their chain";
}

TEST(HashTableTest, VisitAllWalksBucketsInOrderAndNothingWhenEmpty) {
  HashTable table(64);
  int calls = 0;
  table.visitAll([](Word, void* data) { ++*static_cast<int*>(data); }, &calls);
  EXPECT_EQ(calls, 0);
  // Identity hashing: key k sits in bucket k mod 64.
  for (Word key : {30, 2, 17}) ASSERT_TRUE(table.insert(key, key));
  std::vector<Word> order;
  table.visitAll([](Word value, void* data) { static_cast<std::vector<Word>*>(data)->push_back(value); },
                 &order);
  EXPECT_EQ(order, (std::vector<Word>{2, 17, 30}));
}

TEST(HashTableTest, ClearReleasesEverythingAndReportsTheBucketCount) {
  RecordingTable table(16);
  EXPECT_EQ(table.clear(), 0) << "an empty table reports 0";
  for (Word key = 1; key <= 4; ++key) ASSERT_TRUE(table.insert(key, key));
  int32_t size = table.size();
  EXPECT_EQ(table.clear(), size);
  EXPECT_EQ(table.count(), 0);
  EXPECT_EQ(table.released.size(), 4u);
  Word value = 0;
  EXPECT_FALSE(table.find(1, &value));
  ASSERT_TRUE(table.insert(1, 1)) << "a cleared table is usable again";
}

TEST(HashTableTest, ATableWithoutBucketsRefusesEverything) {
  for (int32_t buckets : {0, -5}) {
    HashTable table(buckets);
    EXPECT_FALSE(table.hasBuckets());
    EXPECT_EQ(table.size(), 0);
    Word value = 0;
    EXPECT_FALSE(table.find(1, &value));
    EXPECT_FALSE(table.insert(1, 1));
    EXPECT_FALSE(table.remove(1));
    EXPECT_FALSE(table.grow());
    EXPECT_EQ(table.clear(), 0);
    EXPECT_EQ(table.count(), 0);
  }
}

TEST(HashTableTest, KeepsTheOwnersFlagsByte) {
  HashTable table(8, 0xA5);
  EXPECT_EQ(table.flags(), 0xA5);
}

TEST(TextKeyHashTableTest, HashIgnoresLetterCase) {
  EXPECT_EQ(hashTextNoCase("onEnterFrame"), hashTextNoCase("ONENTERFRAME"));
  EXPECT_EQ(hashTextNoCase(""), 0u);
  EXPECT_NE(hashTextNoCase("ab"), hashTextNoCase("ba"));
  // h = (h << 4) ^ (h >> 28) ^ c ^ mask[c], and c ^ mask[c] is the upper-case byte.
  uint32_t expected = 0;
  for (unsigned char c : std::string("aZ9_")) {
    unsigned char upper = (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
    expected = (expected << 4) ^ (expected >> 28) ^ upper;
  }
  EXPECT_EQ(hashTextNoCase("aZ9_"), expected);
  // Long texts shift bits out of the top and back in at the bottom.
  std::string longText(40, 'x');
  EXPECT_EQ(hashTextNoCase(longText.c_str()), hashTextNoCase(std::string(40, 'X').c_str()));
}

TEST(TextKeyHashTableTest, ComparesWithoutCaseUnlessExact) {
  struct Case {
    uint8_t keyFlags;
    bool findsOtherCase;
  } cases[] = {{0, true}, {TextKeyHashTable::kKeysExact, false}};
  for (const Case& c : cases) {
    TextKeyHashTable table(31, c.keyFlags);
    ASSERT_TRUE(table.insert("Width", 7));
    Word value = 0;
    EXPECT_TRUE(table.find("Width", &value));
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(table.find("wIDTH", &value), c.findsOtherCase) << int(c.keyFlags);
    // Inserting in the other case replaces the entry only when keys ignore case.
    ASSERT_TRUE(table.insert("WIDTH", 8));
    EXPECT_EQ(table.count(), c.findsOtherCase ? 1 : 2);
    ASSERT_TRUE(table.find("Width", &value));
    EXPECT_EQ(value, c.findsOtherCase ? 8u : 7u);
  }
}

TEST(TextKeyHashTableTest, AnOwningTableFreesKeysWhenEntriesLeave) {
  // Run under the sanitizer build this also catches a double free or a leak.
  auto* table = new TextKeyHashTable(7, TextKeyHashTable::kOwnsKeys);
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->insert(ownedText("alpha"), 1));
  ASSERT_TRUE(table->insert(ownedText("beta"), 2));
  ASSERT_TRUE(table->insert(ownedText("ALPHA"), 3));  // replaces: the old key is freed
  ASSERT_TRUE(table->remove("Beta"));                 // the probe is not freed, the stored key is
  EXPECT_EQ(table->count(), 1);
  Word value = 0;
  ASSERT_TRUE(table->find("alpha", &value));
  EXPECT_EQ(value, 3u);
  ASSERT_TRUE(table->insert(ownedText("gamma"), 4));
  delete table;  // the remaining owned keys are freed by the table's own operations
}

TEST(TextKeyHashTableTest, ANullKeyMatchesNothing) {
  TextKeyHashTable table(7, 0);
  ASSERT_TRUE(table.insert("", 1));
  Word value = 0;
  EXPECT_FALSE(table.find(static_cast<const char*>(nullptr), &value));
}

}  // namespace
