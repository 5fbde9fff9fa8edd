// MovieInstanceList: pushing, removing and clearing, and the instance index.
#include "movie/timeline/MovieInstanceList.h"

namespace {

// Marks an index slot whose node left; probing goes on past it.
MovieInstanceList::Node* const kTombstone = reinterpret_cast<MovieInstanceList::Node*>(uintptr_t{1});

constexpr size_t kFirstIndexLength = 16;

// The index takes the low bits, so the product's high bits are folded in:
// instances lie at multiples of their size, and the low bits of the plain
// product repeat with that stride.
size_t hashOf(const MovieInstance* instance) {
  const uint64_t product = (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(instance)) >> 3) * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(product ^ (product >> 32));
}

}  // namespace

size_t MovieInstanceList::slotOf(const MovieInstance* instance) const {
  const size_t mask = m_index.size() - 1;
  for (size_t slot = hashOf(instance) & mask;; slot = (slot + 1) & mask) {
    Node* node = m_index[slot];
    if (node == nullptr) return SIZE_MAX;
    if (node != kTombstone && node->instance == instance) return slot;
  }
}

bool MovieInstanceList::reserveIndex() {
  // Live entries and tombstones stay under half the length, so probes end.
  if ((m_used + 1) * 2 <= m_index.size()) return true;
  size_t length = m_index.size() == 0 ? kFirstIndexLength : m_index.size();
  while ((m_indexed + 1) * 4 > length) length *= 2;
  EngineArray<Node*> live;
  if (!live.reserve(m_indexed)) return false;
  for (size_t i = 0; i < m_index.size(); ++i) {
    if (m_index[i] != nullptr && m_index[i] != kTombstone) (void)live.append(m_index[i]);
  }
  if (!m_index.assign(length, nullptr)) return false;
  m_indexed = 0;
  m_used = 0;
  for (size_t i = 0; i < live.size(); ++i) indexNode(live[i]);
  return true;
}

void MovieInstanceList::indexNode(Node* node) {
  const size_t mask = m_index.size() - 1;
  size_t slot = hashOf(node->instance) & mask;
  while (m_index[slot] != nullptr && m_index[slot] != kTombstone) slot = (slot + 1) & mask;
  if (m_index[slot] == nullptr) ++m_used;
  m_index[slot] = node;
  ++m_indexed;
}

void MovieInstanceList::unindex(size_t slot) {
  m_index[slot] = kTombstone;
  --m_indexed;
}

bool MovieInstanceList::push(MovieInstance* instance) {
  if (!reserveIndex()) return false;
  Node* node = new Node;
  if (node == nullptr) return false;
  node->instance = instance;
  node->next = m_head;
  if (m_head != nullptr) m_head->previous = node;
  m_head = node;
  const size_t slot = slotOf(instance);
  if (slot != SIZE_MAX) {
    // The new node is the instance's first now.
    node->duplicateBehind = true;
    m_index[slot] = node;
  } else {
    indexNode(node);
  }
  return true;
}

bool MovieInstanceList::remove(const MovieInstance* instance) {
  if (m_index.size() == 0) return false;
  const size_t slot = slotOf(instance);
  if (slot == SIZE_MAX) return false;
  Node* gone = m_index[slot];
  if (gone->previous != nullptr) gone->previous->next = gone->next;
  else m_head = gone->next;
  if (gone->next != nullptr) gone->next->previous = gone->previous;
  Node* behind = nullptr;
  if (gone->duplicateBehind) {
    for (behind = gone->next; behind != nullptr && behind->instance != instance; behind = behind->next) {
    }
  }
  if (behind != nullptr) m_index[slot] = behind;
  else unindex(slot);
  delete gone;
  return true;
}

bool MovieInstanceList::contains(const MovieInstance* instance) const {
  return m_index.size() != 0 && slotOf(instance) != SIZE_MAX;
}

void MovieInstanceList::clear() {
  while (m_head != nullptr) {
    Node* gone = m_head;
    m_head = gone->next;
    delete gone;
  }
  for (size_t i = 0; i < m_index.size(); ++i) m_index[i] = nullptr;
  m_indexed = 0;
  m_used = 0;
}
