// Weak pointers to collected objects, cleared when their target is freed.
#pragma once

#include <cstdint>

class Collector;

// A weak link reads null once its target has been freed, whether by a
// collection, an explicit free or a zero-count flush. The link may live in
// ordinary or in collected memory; it keeps its words disguised (complemented)
// so that conservative scanning never mistakes them for references.
// Zero-filled storage is an empty, unregistered link.
class WeakLink {
 public:
  WeakLink() = default;
  ~WeakLink() { clear(); }
  WeakLink(const WeakLink&) = delete;
  WeakLink& operator=(const WeakLink&) = delete;

  // Points the link at the collected object that starts at objectStart
  // (null, or an address outside collected pages, clears it).
  void set(const void* objectStart);
  void clear();

  void* get() const { return reveal(m_target); }
  template <typename T>
  T* getAs() const {
    return static_cast<T*>(get());
  }

 private:
  friend class Collector;
  static uintptr_t disguise(const void* pointer) {
    return pointer == nullptr ? 0 : ~reinterpret_cast<uintptr_t>(pointer);
  }
  static void* reveal(uintptr_t word) { return word == 0 ? nullptr : reinterpret_cast<void*>(~word); }

  uintptr_t m_target = 0;    // disguised object start
  uintptr_t m_next = 0;      // disguised links of the collector's list
  uintptr_t m_previous = 0;
  // Disguised neighbours among the links to the same block, and among the
  // links that lie in the same collected block; meaningful while the
  // collector's index is in use.
  uintptr_t m_nextToTarget = 0;
  uintptr_t m_previousToTarget = 0;
  uintptr_t m_nextInHolder = 0;
  uintptr_t m_previousInHolder = 0;
  Collector* m_collector = nullptr;  // set while registered (collectors are not collected memory)
};
