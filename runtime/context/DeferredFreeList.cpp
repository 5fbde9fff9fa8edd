// DeferredFreeList: pushing and flushing.
#include "runtime/context/DeferredFreeList.h"

void DeferredFreeList::add(void* block) {
  if (block == nullptr) return;
  Node* node = new Node;
  if (node == nullptr) {
    // Without a node the block cannot wait for the flush. Freeing it now
    // would pull it from under the script still reading it, so it is kept
    // for good instead: a lost block is better than a read of freed memory.
    return;
  }
  node->block = block;
  node->next = m_head;
  m_head = node;
}

void DeferredFreeList::flush() {
  while (m_head != nullptr) {
    Node* node = m_head;
    m_head = node->next;
    freeMemory(node->block);
    delete node;
  }
}
