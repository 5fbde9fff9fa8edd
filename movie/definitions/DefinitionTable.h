// DefinitionTable: a movie's definitions (characters) by 16-bit id, in 128
// short chains, with the records' storage.
#pragma once

#include <cstdint>

#include "movie/definitions/DefinitionRecord.h"
#include "movie/definitions/DefinitionRecordStore.h"

// 128 chain heads; id i lives in chain i & 0x7F, new records at the head.
// Lookups allocate nothing.
//
// With thousands of definitions the chains grow long (10,000 shapes make
// chains of about 80), and every new definition must first show that its id
// is free. A bit per possible id, set while a record with that id is filed,
// answers that without walking the chain, and lets a lookup of an absent id
// stop at once. The bits take 8 KB, allocated with the table's first
// record; without them (memory exhausted) the chains alone give the same
// answers.
//
// The records themselves lie in the table's record store, which clear
// gives back whole.
class DefinitionTable {
 public:
  static constexpr int32_t kBucketCount = 128;
  // An alias chain longer than this is taken as a loop and resolves to
  // nothing; imports between movies could otherwise make a lookup spin.
  static constexpr int32_t kMaxAliasLinks = 64;

  DefinitionTable() = default;
  ~DefinitionTable();
  DefinitionTable(const DefinitionTable&) = delete;
  DefinitionTable& operator=(const DefinitionTable&) = delete;

  // The first record with the id, aliases followed to their target; null
  // when absent or when an alias has no target.
  DefinitionRecord* find(uint16_t id) const;
  // The first record with the id as it is filed, aliases not followed.
  DefinitionRecord* findFiled(uint16_t id) const;
  // A new record (kind shape, tag code 0, empty rectangles) at the head of
  // its chain; null when the id is taken or memory is exhausted.
  [[nodiscard]] DefinitionRecord* create(uint16_t id, MovieInstance* owner);
  // Unlinks and frees every record with the id.
  void remove(uint16_t id);
  // Frees every record.
  void clear();
  // Records filed, aliases included.
  int32_t count() const;

  DefinitionRecord* bucketHead(int32_t index) const { return m_buckets[index & (kBucketCount - 1)]; }

  // Whether the side index of filed ids is in use, and a way for tests to
  // drop it, so that they can compare the answers of the chains alone.
  bool hasIdIndex() const { return m_filedIds != nullptr; }
  void dropIdIndexForTesting();

 private:
  static constexpr int32_t kIdIndexWords = 65536 / 64;

  // Frees what the record's contents own; its storage stays.
  static void releaseContents(DefinitionRecord* record);
  // False only when the index says that no record with the id is filed.
  bool mayBeFiled(uint16_t id) const {
    return m_filedIds == nullptr || (m_filedIds[id >> 6] >> (id & 63) & 1) != 0;
  }
  void markFiled(uint16_t id) {
    if (m_filedIds != nullptr) {
      m_filedIds[id >> 6] |= uint64_t{1} << (id & 63);
    } else {
      makeIdIndexAndMark(id);
    }
  }
  void makeIdIndexAndMark(uint16_t id);
  void markUnfiled(uint16_t id);

  DefinitionRecord* m_buckets[kBucketCount] = {};
  DefinitionRecordStore m_store;
  int32_t m_recordCount = 0;  // records filed, aliases included
  // Bit id set while a record with that id is filed; kIdIndexWords words, or
  // null before the first record and when they could not be allocated.
  uint64_t* m_filedIds = nullptr;
  // The index was dropped, or could not be had: it is not made again, since
  // it must cover every record filed.
  bool m_idIndexRefused = false;
};
