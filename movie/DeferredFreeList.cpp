// DeferredFreeList: pushing and flushing.
#include "movie/DeferredFreeList.h"

// Takes over the block and pushes it in front, so flush() frees the newest first.
void DeferredFreeList::add(void* block) {
  if (block == nullptr) return;
  Node* node = new Node;
  if (node == nullptr) {
    freeMemory(block);
    return;
  }
  node->block = block;
  node->next = m_head;
  m_head = node;
}

void DeferredFreeList::flush() {
  while (m_head != nullptr) {
    Node* node = m_head;
    // Read before the node is deleted.
    m_head = node->next;
    freeMemory(node->block);
    delete node;
  }
}
