// Counted collected objects: the count word of both revisions, and the
// later revision's counted holder and counted chain link.
#pragma once

#include <cassert>
#include <cstdint>

#include "runtime/memory/Collector.h"
#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"
#include "runtime/memory/Revision.h"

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
// reference yet; later revision: being torn down).
//
// Both revisions also keep the internal tally in bits 16-29, which neither
// revision's counting ever reaches (the base revision pins at 0xFFFF instead
// of carrying, the later one pins at 0xFF):
//
//    31  30  29            16 15        8 7         0
//   +---+---+----------------+-----------+-----------+
//   | H | P |  internal      |  base count (16 bits)  |
//   | L |   |  tally         |  0        | later cnt |
//   +---+---+----------------+-----------+-----------+
//
// The tally is how many of the counted references are held by value slots
// inside this collector's memory. Those references need no root: the
// collector finds them by scanning the objects that hold them, and a cycle
// of objects that only hold each other must die with the last outside
// holder. So the object is a root of the collector only while its count
// exceeds its tally (a holder outside collected memory exists: a GcRef in an
// engine record, a host value) or while it is pinned. A tally that reaches
// its maximum stays there, and the object is then a root for as long as it
// holds any reference (a safe leak rather than a miscount). The count rules
// never read the tally, and countWord shows the word without it.
class CountedObject : public GcObject {
 public:
  static constexpr uint32_t kPinnedBit = 1u << 30;
  static constexpr uint32_t kHandedOverBit = 1u << 31;  // base revision
  static constexpr uint32_t kListedBit = 1u << 31;      // later revision
  static constexpr uint32_t kBaseCountMask = 0xFFFF;
  static constexpr uint32_t kLaterCountMask = 0xFF;
  static constexpr uint32_t kLaterUnreferenced = 1;
  static constexpr unsigned kTallyShift = 16;
  static constexpr uint32_t kTallyMax = 0x3FFF;
  static constexpr uint32_t kTallyMask = kTallyMax << kTallyShift;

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
    // The subtraction runs on the word without its tally, so that a release
    // at count 0 (one release too many) borrows into the pin bit as the
    // bare count word does, never into the tally.
    const uint32_t word = ((m_countWord & ~kTallyMask) - 1) & ~kTallyMask;
    m_countWord = word | (m_countWord & kTallyMask);
    if (word == 0) handOver();
  }

  // The same as addReference and release for a reference held at holder, the
  // address of the word that holds it. When holder lies in this object's
  // collector's memory (a value slot inside a collected object), the
  // reference is internal and the tally follows the count. Any other holder
  // is outside: plain addReference and release.
  void addReferenceFrom(const void* holder) {
    addReference();
    if (isInternalHolder(holder)) raiseTally();
  }
  void releaseFrom(const void* holder) {
    if (isInternalHolder(holder)) lowerTally();
    release();
  }
  // For stores that settle counts themselves (ValueSlot::storeUncounted): the
  // reference that the caller has already counted starts or stops being
  // held at holder. Only the tally changes, and only for an internal holder.
  void noteHeldAt(const void* holder) {
    if (isInternalHolder(holder)) raiseTally();
  }
  void noteDroppedAt(const void* holder) {
    if (isInternalHolder(holder)) lowerTally();
  }
  // True when a reference held at holder is internal: holder lies in the
  // memory of this object's own collector, which scans it.
  bool isInternalHolder(const void* holder) const;

  // The count word as the count rules see it: the tally bits read as 0.
  uint32_t countWord() const { return m_countWord & ~kTallyMask; }
  // Counted references held by value slots in this object's collector
  // (kTallyMax once saturated).
  uint32_t internalReferences() const { return (m_countWord & kTallyMask) >> kTallyShift; }
  bool isPinned() const { return (m_countWord & kPinnedBit) != 0; }
  // Later revision: on the zero-count list.
  bool isListed() const { return isLaterRevision() && (m_countWord & kListedBit) != 0; }
  // The references the count word records (0 for a pinned object too: a
  // pinned count means nothing).
  uint32_t countedReferences() const {
    if ((m_countWord & kPinnedBit) != 0) return 0;
    if (isLaterRevision()) {
      const uint32_t biased = m_countWord & kLaterCountMask;
      return biased > kLaterUnreferenced ? biased - kLaterUnreferenced : 0;
    }
    return m_countWord & kBaseCountMask;
  }
  // The object holds some counted reference (or the pin).
  bool holdsCountedReference() const {
    if ((m_countWord & kPinnedBit) != 0) return true;
    if (isLaterRevision()) return countWord() != 0 && (m_countWord & kLaterCountMask) > kLaterUnreferenced;
    return (m_countWord & kBaseCountMask) != 0;
  }
  // The collector's root test: the object is pinned, or holds a counted
  // reference that no value slot of its collector accounts for (a holder
  // outside collected memory), or its tally has saturated.
  bool holdsExternalReference() const {
    if ((m_countWord & kPinnedBit) != 0) return true;
    const uint32_t tally = internalReferences();
    if (tally == kTallyMax) return holdsCountedReference();
    return countedReferences() > tally;
  }

 protected:
  // Base revision: count 0. Later revision: count word 1 (unreferenced) and listed.
  CountedObject();
  // Leaves the zero-count list when listed; the count word becomes 0.
  ~CountedObject() override;

 private:
  friend class ZeroCountList;
  friend class Collector;

  // The later revision's rules test "word is 0" on the word without its
  // tally; a torn-down object has a whole word of 0 anyway.
  void addLaterReference() {
    uint32_t word = m_countWord;
    if ((word & kPinnedBit) != 0 || (word & ~kTallyMask) == 0) return;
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
    if ((word & kPinnedBit) != 0 || (word & ~kTallyMask) == 0 || (word & kLaterCountMask) == kLaterUnreferenced) {
      return;
    }
    word -= 1;
    m_countWord = word;
    if ((word & kLaterCountMask) == kLaterUnreferenced) relist();
  }
  // The tally moves only while the count word really counts: not for a
  // pinned object, nor for one that is not counted (later revision: being
  // torn down), and a saturated tally stays.
  void raiseTally() {
    const uint32_t word = m_countWord;
    if ((word & kPinnedBit) != 0 || (isLaterRevision() && (word & ~kTallyMask) == 0)) return;
    if ((word & kTallyMask) == kTallyMask) return;
    m_countWord = word + (1u << kTallyShift);
  }
  void lowerTally() {
    const uint32_t word = m_countWord;
    const uint32_t tally = word & kTallyMask;
    if ((word & kPinnedBit) != 0 || tally == 0 || tally == kTallyMask) return;
    m_countWord = word - (1u << kTallyShift);
  }
  void handOver();
  void unlist();
  void relist();

  uint32_t m_countWord;
  uint32_t m_listPosition = 0;  // index in the zero-count list while listed
};

static_assert((CountedObject::kTallyMask & (CountedObject::kBaseCountMask | CountedObject::kPinnedBit |
                                           CountedObject::kHandedOverBit)) == 0,
              "the tally lies in bits that no count rule uses");
static_assert(CountedObject::kTallyMask == 0x3FFF0000u);

inline bool CountedObject::isInternalHolder(const void* holder) const {
  const Collector* owner = Collector::owning(holder);
  if (owner == nullptr || owner != &collector()) return false;
  // A holder the collector never scans could not stand for a root.
  assert(owner->isScannedAddress(holder) && "counted values live only in scanned collected blocks");
  return true;
}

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
