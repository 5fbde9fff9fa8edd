// Counted collected objects: the count word of both revisions, and the
// later revision's counted holder and counted chain link.
#pragma once

#include <cstdint>

#include "runtime/Collector.h"
#include "runtime/GcField.h"
#include "runtime/GcObject.h"
#include "runtime/Revision.h"

// The count word follows the virtual table pointer.
//
// Base revision:
//   bits 0-15  references
//   bit 30     pinned: set by an add at 0xFFFF; the word never changes again
//   bit 31     handed over: the count reached 0 once and the collector was told
//
// Later revision:
//   bits 0-7   references + 1 (1 means none); reaching 0xFF pins
//   bits 8-29  carry of the low byte, never a count
//   bit 30     pinned
//   bit 31     listed on the collector's zero-count list
//
// A word of 0 marks an object that is not counted (base revision: no
// reference yet; later revision: being torn down). While a count word holds
// a reference or is pinned the object is a root of the collector.
class CountedObject : public GcObject {
 public:
  static constexpr uint32_t kPinnedBit = 1u << 30;
  static constexpr uint32_t kHandedOverBit = 1u << 31;  // base revision
  static constexpr uint32_t kListedBit = 1u << 31;      // later revision
  static constexpr uint32_t kBaseCountMask = 0xFFFF;
  static constexpr uint32_t kLaterCountMask = 0xFF;
  static constexpr uint32_t kLaterUnreferenced = 1;

  void addReference() {
    if (isLaterRevision()) {
      addLaterReference();
      return;
    }
    if ((m_countWord & kBaseCountMask) == kBaseCountMask) {
      m_countWord |= kPinnedBit;
    } else {
      m_countWord += 1;
    }
  }

  void release() {
    if (isLaterRevision()) {
      releaseLaterReference();
      return;
    }
    if ((m_countWord & kPinnedBit) != 0) return;
    m_countWord -= 1;
    if (m_countWord == 0) handOver();
  }

  uint32_t countWord() const { return m_countWord; }
  bool isPinned() const { return (m_countWord & kPinnedBit) != 0; }
  // Later revision: on the zero-count list.
  bool isListed() const { return isLaterRevision() && (m_countWord & kListedBit) != 0; }
  // A counted reference (or the pin) keeps the object: the collector's root test.
  bool holdsCountedReference() const {
    if ((m_countWord & kPinnedBit) != 0) return true;
    if (isLaterRevision()) return m_countWord != 0 && (m_countWord & kLaterCountMask) > kLaterUnreferenced;
    return (m_countWord & kBaseCountMask) != 0;
  }

 protected:
  // Base revision: count 0. Later revision: count word 1 (unreferenced) and listed.
  CountedObject();
  // Leaves the zero-count list when listed; the count word becomes 0.
  ~CountedObject() override;

 private:
  friend class ZeroCountList;
  friend class Collector;

  void addLaterReference() {
    uint32_t word = m_countWord;
    if ((word & kPinnedBit) != 0 || word == 0) return;
    word += 1;
    if ((word & kLaterCountMask) == kLaterCountMask) {
      m_countWord = word | kPinnedBit;
      return;
    }
    m_countWord = word;
    if ((word & kListedBit) != 0) unlist();
  }
  void releaseLaterReference() {
    uint32_t word = m_countWord;
    if ((word & kPinnedBit) != 0 || word == 0 || (word & kLaterCountMask) == kLaterUnreferenced) return;
    word -= 1;
    m_countWord = word;
    if ((word & kLaterCountMask) == kLaterUnreferenced) relist();
  }
  void handOver();
  void unlist();
  void relist();

  uint32_t m_countWord;
  uint32_t m_listPosition = 0;  // index in the zero-count list while listed
};

// The later revision's one-word counted holder; both 0 and 1 mean none.
// Stores into the word run the write barrier when the holder lies in
// collected memory.
class CountedRef {
 public:
  CountedRef() = default;
  CountedRef(const CountedRef&) = delete;
  CountedRef& operator=(const CountedRef&) = delete;

  CountedObject* get() const { return m_word <= 1 ? nullptr : reinterpret_cast<CountedObject*>(m_word); }
  // Releases the held object, stores object (null for none) and adds a reference to it.
  void assign(CountedObject* object);
  // Releases the held object and stores 0.
  void reset();

 private:
  uintptr_t m_word = 0;
};

// A link of a counted chain: the owner object, the next link (held with a
// reference) and two 32-bit values. Its destructor releases the next link.
class CountedNode : public CountedObject {
 public:
  CountedNode() = default;
  ~CountedNode() override;

  GcField<GcObject> owner;
  CountedRef next;
  int32_t firstValue = 0;
  int32_t secondValue = 0;
};
