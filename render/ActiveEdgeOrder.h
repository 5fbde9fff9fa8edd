// The active edges' x order as two arrays beside their list: the scanline loop's searches and sort read x values in a row instead of following links.
#pragma once

#include <cstdint>
#include <cstring>

struct ActiveEdge;

// Entry i holds the i-th edge of the active list and its x. While valid,
// the owner keeps list and arrays in the same order; when the arrays cannot
// grow they stop being valid and the list is worked on alone.
class ActiveEdgeOrder {
 public:
  ActiveEdgeOrder() = default;
  ~ActiveEdgeOrder() { release(); }
  ActiveEdgeOrder(const ActiveEdgeOrder&) = delete;
  ActiveEdgeOrder& operator=(const ActiveEdgeOrder&) = delete;

  // Makes room for `count` entries, keeping the ones there; false, the
  // arrays unchanged, when the memory cannot be had.
  [[nodiscard]] bool reserve(int32_t count);
  // Frees the arrays.
  void release();

  // Puts an edge at index `at`, moving the entries from there up by one;
  // the room is the caller's.
  void insertAt(int32_t at, int32_t x, ActiveEdge* edge) {
    std::memmove(m_xs + at + 1, m_xs + at, sizeof(int32_t) * static_cast<size_t>(m_count - at));
    std::memmove(m_edges + at + 1, m_edges + at, sizeof(ActiveEdge*) * static_cast<size_t>(m_count - at));
    m_xs[at] = x;
    m_edges[at] = edge;
    ++m_count;
  }
  // Moves entry `from` back to index `to` (to < from), the entries between
  // going up by one.
  void moveBack(int32_t from, int32_t to) {
    const int32_t x = m_xs[from];
    ActiveEdge* edge = m_edges[from];
    std::memmove(m_xs + to + 1, m_xs + to, sizeof(int32_t) * static_cast<size_t>(from - to));
    std::memmove(m_edges + to + 1, m_edges + to, sizeof(ActiveEdge*) * static_cast<size_t>(from - to));
    m_xs[to] = x;
    m_edges[to] = edge;
  }
  // Entry `at`, written while the list is walked in order (at <= count).
  void set(int32_t at, int32_t x, ActiveEdge* edge) {
    m_xs[at] = x;
    m_edges[at] = edge;
  }
  void setCount(int32_t count) { m_count = count; }

  int32_t count() const { return m_count; }
  int32_t capacity() const { return m_capacity; }
  const int32_t* xs() const { return m_xs; }
  ActiveEdge* const* edges() const { return m_edges; }

  // Whether the arrays follow the list; starting empty or stopping.
  bool isValid() const { return m_valid; }
  void start() {
    m_valid = true;
    m_count = 0;
  }
  void stop() {
    m_valid = false;
    m_count = 0;
  }

 private:
  bool m_valid = false;
  int32_t* m_xs = nullptr;
  ActiveEdge** m_edges = nullptr;
  int32_t m_count = 0;
  int32_t m_capacity = 0;
};
