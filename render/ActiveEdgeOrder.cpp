// The active edges' x order: growing and freeing its arrays.
#include "render/ActiveEdgeOrder.h"

#include "runtime/memory/Memory.h"

bool ActiveEdgeOrder::reserve(int32_t count) {
  if (count <= m_capacity) return true;
  int32_t capacity = m_capacity > 0 ? m_capacity : 256;
  while (capacity < count) {
    if (capacity > INT32_MAX / 2) return false;
    capacity *= 2;
  }
  auto* xs = static_cast<int32_t*>(allocMemory(sizeof(int32_t) * static_cast<size_t>(capacity)));
  auto* edges = static_cast<ActiveEdge**>(allocMemory(sizeof(ActiveEdge*) * static_cast<size_t>(capacity)));
  if (xs == nullptr || edges == nullptr) {
    freeMemory(xs);
    freeMemory(edges);
    return false;
  }
  if (m_count > 0) {
    std::memcpy(xs, m_xs, sizeof(int32_t) * static_cast<size_t>(m_count));
    std::memcpy(edges, m_edges, sizeof(ActiveEdge*) * static_cast<size_t>(m_count));
  }
  freeMemory(m_xs);
  freeMemory(m_edges);
  m_xs = xs;
  m_edges = edges;
  m_capacity = capacity;
  return true;
}

void ActiveEdgeOrder::release() {
  freeMemory(m_xs);
  freeMemory(m_edges);
  m_xs = nullptr;
  m_edges = nullptr;
  m_count = 0;
  m_capacity = 0;
  m_valid = false;
}
