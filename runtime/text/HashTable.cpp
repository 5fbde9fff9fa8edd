// The chained word-to-word hash table.
#include "runtime/text/HashTable.h"

#include <cstring>

HashTable::HashTable(int32_t bucketCount, uint8_t flags) : m_flags(flags) {
  m_buckets = allocateBuckets(bucketCount);
  m_size = m_buckets != nullptr ? bucketCount : 0;
}

HashTable::~HashTable() {
  // By now the object is a plain HashTable again, so this clear uses the
  // base operations; subclasses that release entries have cleared already.
  clear();
  freeMemory(m_buckets);
}

// A zeroed array of bucketCount chain heads, or null. A table cannot hash
// into zero buckets, so a count that is not positive gives no array.
HashTable::Node** HashTable::allocateBuckets(int32_t bucketCount) {
  if (bucketCount <= 0) return nullptr;
  size_t bytes = static_cast<size_t>(bucketCount) * sizeof(Node*);
  void* block = allocMemory(bytes);
  if (block != nullptr) std::memset(block, 0, bytes);
  return static_cast<Node**>(block);
}

// The link (a chain head or a node's next field) that points at the first
// node whose key equals key, or at the chain's terminating null.
HashTable::Node** HashTable::findLink(Word key) const {
  uint32_t index = hashKey(key) % static_cast<uint32_t>(m_size);
  Node** link = &m_buckets[index];
  while (*link != nullptr && !keysEqual((*link)->key, key)) link = &(*link)->next;
  return link;
}

bool HashTable::find(Word key, Word* value) const {
  if (m_buckets == nullptr) return false;
  Node* node = *findLink(key);
  if (node == nullptr) return false;
  *value = node->value;
  return true;
}

bool HashTable::insert(Word key, Word value) {
  if (m_buckets == nullptr) return false;
  Node** link = findLink(key);
  if (Node* node = *link; node != nullptr) {
    freeEntry(node->key, node->value);
    node->key = key;
    node->value = value;
  } else {
    node = static_cast<Node*>(allocMemory(sizeof(Node)));
    if (node == nullptr) return false;
    uint32_t index = hashKey(key) % static_cast<uint32_t>(m_size);
    node->next = m_buckets[index];
    node->key = key;
    node->value = value;
    m_buckets[index] = node;
    ++m_count;
  }
  // A failed growth keeps the table usable at its old size, so the insert
  // itself still succeeded.
  if (m_count >= m_size / 2) (void)grow();
  return true;
}

bool HashTable::remove(Word key) {
  if (m_buckets == nullptr) return false;
  Node** link = findLink(key);
  Node* node = *link;
  if (node == nullptr) return false;
  *link = node->next;
  freeEntry(node->key, node->value);
  freeMemory(node);
  --m_count;
  return true;
}

bool HashTable::grow() {
  if (m_buckets == nullptr || m_size > INT32_MAX / 2) return false;
  int32_t newSize = m_size * 2;
  Node** newBuckets = allocateBuckets(newSize);
  if (newBuckets == nullptr) return false;
  for (int32_t i = 0; i < m_size; ++i) {
    Node* node = m_buckets[i];
    while (node != nullptr) {
      Node* next = node->next;
      uint32_t index = hashKey(node->key) % static_cast<uint32_t>(newSize);
      node->next = newBuckets[index];
      newBuckets[index] = node;
      node = next;
    }
  }
  freeMemory(m_buckets);
  m_buckets = newBuckets;
  m_size = newSize;
  return true;
}

int32_t HashTable::clear() {
  if (m_count == 0) return 0;
  for (int32_t i = 0; i < m_size; ++i) {
    while (Node* node = m_buckets[i]) {
      m_buckets[i] = node->next;
      freeEntry(node->key, node->value);
      freeMemory(node);
    }
  }
  m_count = 0;
  return m_size;
}

void HashTable::visitAll(Visitor visitor, void* userData) const {
  if (m_count == 0) return;
  for (int32_t i = 0; i < m_size; ++i) {
    for (Node* node = m_buckets[i]; node != nullptr; node = node->next) visitor(node->value, userData);
  }
}
