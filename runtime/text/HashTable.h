// The engine's general chained hash table from one word to one word.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/Memory.h"

// A chained hash table whose keys and values are single words. What a key
// is, how it hashes, how two keys compare and what happens to an entry when
// it leaves the table are the table's virtual operations (its operations
// table), so a subclass replaces only those: the base table hashes and
// compares keys as plain words and releases nothing.
//
// Buckets are an array of chain heads from allocMemory; each entry is a
// node from allocMemory that goes on at the head of its chain. The table
// doubles its buckets whenever an insert brings the count up to half the
// bucket count, and never shrinks.
//
// Two keys that compare equal must hash alike: the subclass that decides
// equality also decides the hash.
class HashTable : public EngineObject {
 public:
  using Word = uintptr_t;

  // One entry: the next node of the chain, the key and the value.
  struct Node {
    Node* next;
    Word key;
    Word value;
  };

  static_assert(sizeof(Node) == 3 * sizeof(Word), "a node is three words");

  using Visitor = void (*)(Word value, void* userData);

  // A table of bucketCount empty chains. When the bucket array cannot be had
  // (or bucketCount is not positive) the table has no buckets: size 0, and
  // find, insert and remove fail. The flags byte is kept for the owner; the
  // table never reads it.
  explicit HashTable(int32_t bucketCount, uint8_t flags = 0);

  // Clears the table with the base operations (a subclass whose entries need
  // releasing clears in its own destructor first), then frees the buckets.
  // The virtual destructor is the operations table's deleting destructor:
  // delete destroys and frees a table, an explicit destructor call only
  // destroys it.
  virtual ~HashTable();

  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;

  // Copies the value of the first entry whose key equals key into *value.
  [[nodiscard]] bool find(Word key, Word* value) const;

  // Stores value under key. An entry with an equal key is released and then
  // takes the new key and value (the count is unchanged); otherwise a new
  // entry goes at the head of its chain. Growth failing leaves the table
  // valid at its old size. False when there are no buckets or no node.
  [[nodiscard]] bool insert(Word key, Word value);

  // Unlinks, releases and frees the first entry with an equal key.
  [[nodiscard]] bool remove(Word key);

  // Doubles the bucket array and rehashes every entry; false (nothing
  // changed) when the larger array cannot be had.
  [[nodiscard]] bool grow();

  // Releases and frees every entry; returns the number of buckets, or 0 when
  // the table held nothing.
  int32_t clear();

  // Calls visitor(value, userData) for every entry, bucket by bucket from 0
  // and each chain from its head.
  void visitAll(Visitor visitor, void* userData) const;

  int32_t count() const { return m_count; }
  int32_t size() const { return m_size; }
  uint8_t flags() const { return m_flags; }
  bool hasBuckets() const { return m_buckets != nullptr; }

  // The head of one chain, for owners that walk the buckets themselves.
  Node* bucketHead(int32_t index) const {
    return m_buckets != nullptr && index >= 0 && index < m_size ? m_buckets[index] : nullptr;
  }

 protected:
  // The operations table. The base operations treat keys as plain words:
  // the hash is the key word cut to 32 bits, two keys are equal when they
  // are the same word, and an entry leaving the table releases nothing.
  virtual uint32_t hashKey(Word key) const { return hashIdentity(key); }
  virtual bool keysEqual(Word storedKey, Word probeKey) const {
    return keysEqualIdentity(storedKey, probeKey);
  }
  virtual void freeEntry(Word key, Word value) { freeEntryNone(key, value); }

  static uint32_t hashIdentity(Word key) { return static_cast<uint32_t>(key); }
  static bool keysEqualIdentity(Word storedKey, Word probeKey) { return storedKey == probeKey; }
  static void freeEntryNone(Word, Word) {}

 private:
  Node** findLink(Word key) const;
  static Node** allocateBuckets(int32_t bucketCount);

  Node** m_buckets = nullptr;  // m_size chain heads, or null
  int32_t m_count = 0;         // entries held
  int32_t m_size = 0;          // buckets
  uint8_t m_flags = 0;         // the owner's; never read by the table
};
