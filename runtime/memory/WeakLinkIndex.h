// A hash table from a block start to the first weak link of a chain, so that
// freeing a block finds its links without walking all of them.
#pragma once

#include <cstddef>
#include <cstdint>

// Open addressing with linear probing and backward-shift removal. Keys and
// values are words the caller chooses (the collector passes disguised block
// starts and disguised link addresses); 0 is neither a key nor a value. The
// storage comes from the engine allocator, and only an insertion of a new key
// can need more: that insertion fails and changes nothing.
class WeakLinkIndex {
 public:
  WeakLinkIndex() = default;
  ~WeakLinkIndex() { release(); }
  WeakLinkIndex(const WeakLinkIndex&) = delete;
  WeakLinkIndex& operator=(const WeakLinkIndex&) = delete;

  // The value of key, or 0 when the table has none.
  uintptr_t find(uintptr_t key) const;
  // Replaces the value of key or adds the key; false when the table had to
  // grow and could not.
  [[nodiscard]] bool put(uintptr_t key, uintptr_t value);
  // Drops key if present. Never fails: a table that cannot shrink keeps its size.
  void remove(uintptr_t key);
  void release();

  size_t size() const { return m_count; }

 private:
  struct Slot {
    uintptr_t key;
    uintptr_t value;
  };
  size_t home(uintptr_t key) const;
  size_t slotOf(uintptr_t key) const;  // m_capacity when absent
  [[nodiscard]] bool resize(size_t capacity);

  Slot* m_slots = nullptr;
  size_t m_capacity = 0;  // 0 or a power of two
  size_t m_count = 0;
  unsigned m_shift = 0;   // 64 minus log2 of the capacity
};
