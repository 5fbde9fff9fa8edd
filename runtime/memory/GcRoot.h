// Root ranges: memory outside the collector that it scans for references.
#pragma once

#include <cstddef>

// The base of a holder outside collected memory (a value stack, the player)
// whose range the collector scans conservatively, word by word, as roots at
// the start and again at the end of every marking phase. Stores into the
// range need no barrier. Roots are process-wide: every collector scans every
// range and takes the words that point into its own pages.
class GcRoot {
 public:
  GcRoot() = default;
  ~GcRoot() { unregister(); }
  GcRoot(const GcRoot&) = delete;
  GcRoot& operator=(const GcRoot&) = delete;

  // (Re)registers the scanned range; set it again whenever the holder
  // reallocates. A null start or a byte count of 0 leaves it registered but empty.
  void setRange(const void* start, size_t byteCount);
  void unregister();

  const void* rangeStart() const { return m_start; }
  size_t rangeBytes() const { return m_byteCount; }
  bool isRegistered() const { return m_registered; }

  // Calls visit for every registered non-empty range, under the registry's lock.
  using RangeVisitor = void (*)(void* context, const void* start, size_t byteCount);
  static void forEachRange(RangeVisitor visit, void* context);

 private:
  const void* m_start = nullptr;
  size_t m_byteCount = 0;
  GcRoot* m_next = nullptr;
  GcRoot* m_previous = nullptr;
  bool m_registered = false;
};
