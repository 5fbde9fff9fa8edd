// The active edges' x order as arrays: the scanline loop's searches, sort and walk read x values and compact edge records in a row instead of following links.
#pragma once

#include <cstdint>
#include <cstring>

struct ActiveEdge;
struct FillNode;

// What the walk of a sub-row reads of one active edge, kept together in a
// small dense table so that the walk streams through it. A one-fill edge
// (even-odd or winding) that is a line, or a curve of the exact stepper
// whose steps rise and stay small (which keeps its y state within the
// narrower fields below), is crossed and stepped here: its x accumulator
// and stepping state live in this record alone while the order is valid,
// and its pool record takes them back when the order stops. Any other edge
// keeps its whole state in its pool record, which the walk then works on.
struct alignas(64) OrderedEdge {
  enum Kind : uint8_t {
    kPoolEdge = 0,    // crossed and stepped on the pool record
    kInlineLine = 1,  // xAccumulator and the slope in dx
    kInlineCurve = 2, // the curve's state below
  };
  int64_t xAccumulator = 0;    // 16.16
  FillNode* fill0 = nullptr;
  int64_t dx = 0;              // a line's 16.16 slope, a curve's 8.24 first difference
  ActiveEdge* edge = nullptr;  // the pool record
  int32_t endRow = 0;          // y1
  int8_t crossingStep = 0;     // as the pool record's
  int8_t crossingMask = 0;
  uint8_t kind = kPoolEdge;
  // An inline curve's: steps left, the y accumulator (16.16) and the y
  // differences (8.24) in 32 bits, which hold every value its remaining
  // steps can reach, and the second x difference.
  int16_t stepsLeft = 0;
  int32_t yAccumulator = 0;
  int64_t ddx = 0;
  int32_t dy = 0;
  int32_t ddy = 0;
};
// One cache line: the table starts on a line, so the walk fetches one line
// a record.
static_assert(sizeof(OrderedEdge) == 64);

// Entry i of the order holds the x of the i-th active edge and the slot of
// its record in the table; slots stay put while entries move, so a move is
// the 8 bytes of x and slot. While valid, the arrays are the active edges'
// order and the linked list is not kept; when the arrays cannot grow they
// stop being valid and the owner links the list again from them.
class ActiveEdgeOrder {
 public:
  ActiveEdgeOrder() = default;
  ~ActiveEdgeOrder() { release(); }
  ActiveEdgeOrder(const ActiveEdgeOrder&) = delete;
  ActiveEdgeOrder& operator=(const ActiveEdgeOrder&) = delete;

  // Makes room for `count` entries and records, keeping the ones there;
  // false, the arrays unchanged, when the memory cannot be had.
  [[nodiscard]] bool reserve(int32_t count) { return count <= m_capacity || grow(count); }
  // Frees the arrays.
  void release();

  // Puts an edge at index `at`, moving the entries from there up by one,
  // its record in a free slot; the room is the caller's.
  OrderedEdge& insertAt(int32_t at, int32_t x) {
    const int32_t slot = takeSlot();
    std::memmove(m_xs + at + 1, m_xs + at, sizeof(int32_t) * static_cast<size_t>(m_count - at));
    std::memmove(m_slots + at + 1, m_slots + at, sizeof(int32_t) * static_cast<size_t>(m_count - at));
    m_xs[at] = x;
    m_slots[at] = slot;
    ++m_count;
    return m_records[slot];
  }
  // Adds an edge after the last entry (the room is the caller's).
  OrderedEdge& append(int32_t x) { return insertAt(m_count, x); }
  // Moves entry `from` back to just after the last entry before it whose x
  // is not above its own, the entries between going up by one. Edges move
  // a few places at most from row to row, so the entries are moved as they
  // are passed.
  void moveBack(int32_t from) {
    const int32_t x = m_xs[from];
    const int32_t slot = m_slots[from];
    int32_t to = from;
    for (; to > 0 && m_xs[to - 1] > x; --to) {
      m_xs[to] = m_xs[to - 1];
      m_slots[to] = m_slots[to - 1];
    }
    m_xs[to] = x;
    m_slots[to] = slot;
  }
  // The first index from `from` on whose x is above `x`, or the count.
  // The entries need not be in order (the edges moved since the last sort),
  // so this is the walk to the right that stops at the first such entry.
  [[nodiscard]] int32_t firstAbove(int32_t from, int32_t x) const;
  // The lowest index from which every entry up to `before` (exclusive) has
  // an x above `x`: the walk to the left from `before` that stops after the
  // first entry not above it.
  [[nodiscard]] int32_t startOfRunAbove(int32_t before, int32_t x) const;
  // Orders the entries by x, equal x keeping their order: each entry with
  // an x below the one before it moves back to just after the last entry
  // not above it, in one pass (what swapping neighbours gives).
  void sort();

  // Gives the slot of an edge that left the order back.
  void freeSlot(int32_t slot) { m_freeSlots[m_freeCount++] = slot; }
  void setCount(int32_t count) { m_count = count; }

  int32_t count() const { return m_count; }
  int32_t capacity() const { return m_capacity; }
  int32_t* xs() { return m_xs; }
  const int32_t* xs() const { return m_xs; }
  int32_t* slots() { return m_slots; }
  const int32_t* slots() const { return m_slots; }
  OrderedEdge* records() { return m_records; }
  OrderedEdge& record(int32_t index) { return m_records[m_slots[index]]; }
  // The pool record of entry `index`.
  ActiveEdge* edge(int32_t index) const { return m_records[m_slots[index]].edge; }

  // Whether the arrays are the order; starting empty or stopping (every
  // slot free again).
  bool isValid() const { return m_valid; }
  void start() {
    m_valid = true;
    m_count = 0;
    m_freeCount = 0;
    m_slotsUsed = 0;
  }
  void stop() {
    m_valid = false;
    m_count = 0;
    m_freeCount = 0;
    m_slotsUsed = 0;
  }

 private:
  // reserve's growth, when the arrays are too small.
  [[nodiscard]] bool grow(int32_t count);
  // A freed slot, the one freed last first (its record is the most likely
  // to be in the cache), else the first never used.
  int32_t takeSlot() { return m_freeCount > 0 ? m_freeSlots[--m_freeCount] : m_slotsUsed++; }

  bool m_valid = false;
  // One block: m_xs, then m_slots (capacity entries each).
  int32_t* m_xs = nullptr;
  int32_t* m_slots = nullptr;
  // One block: the records from its first cache line on, then the free
  // slots' stack. The allocator aligns less than a line, so the block
  // holds the slack before the first line boundary.
  static constexpr size_t kRecordAlignSlack = alignof(OrderedEdge) - 16;
  void* m_recordBlock = nullptr;
  OrderedEdge* m_records = nullptr;
  int32_t* m_freeSlots = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
  int32_t m_freeCount = 0;
  int32_t m_slotsUsed = 0;  // slots handed out at least once since start
};
