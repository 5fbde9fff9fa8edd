// The active edges' x order: growing and freeing its arrays.
#include "render/ActiveEdgeOrder.h"

#include "runtime/memory/Memory.h"

bool ActiveEdgeOrder::reserve(int32_t count) {
  if (count <= m_capacity) return true;
  int32_t capacity = m_capacity > 0 ? m_capacity : 256;
  while (capacity < count) {
    if (capacity > INT32_MAX / 2 / static_cast<int32_t>(sizeof(OrderedEdge))) return false;
    capacity *= 2;
  }
  const size_t entries = static_cast<size_t>(capacity);
  auto* order = static_cast<int32_t*>(allocMemory(2 * sizeof(int32_t) * entries));
  auto* records = static_cast<OrderedEdge*>(allocMemory((sizeof(OrderedEdge) + sizeof(int32_t)) * entries));
  if (order == nullptr || records == nullptr) {
    freeMemory(order);
    freeMemory(records);
    return false;
  }
  int32_t* slots = order + capacity;
  auto* freeSlots = reinterpret_cast<int32_t*>(records + capacity);
  if (m_count > 0) {
    std::memcpy(order, m_xs, sizeof(int32_t) * static_cast<size_t>(m_count));
    std::memcpy(slots, m_slots, sizeof(int32_t) * static_cast<size_t>(m_count));
  }
  if (m_slotsUsed > 0) std::memcpy(records, m_records, sizeof(OrderedEdge) * static_cast<size_t>(m_slotsUsed));
  if (m_freeCount > 0) std::memcpy(freeSlots, m_freeSlots, sizeof(int32_t) * static_cast<size_t>(m_freeCount));
  freeMemory(m_xs);
  freeMemory(m_records);
  m_xs = order;
  m_slots = slots;
  m_records = records;
  m_freeSlots = freeSlots;
  m_capacity = capacity;
  return true;
}

void ActiveEdgeOrder::release() {
  freeMemory(m_xs);
  freeMemory(m_records);
  m_xs = nullptr;
  m_slots = nullptr;
  m_records = nullptr;
  m_freeSlots = nullptr;
  m_count = 0;
  m_capacity = 0;
  m_freeCount = 0;
  m_slotsUsed = 0;
  m_valid = false;
}
