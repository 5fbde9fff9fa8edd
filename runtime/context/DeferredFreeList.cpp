// DeferredFreeList: pushing and flushing.
#include "runtime/context/DeferredFreeList.h"

void DeferredFreeList::add(void* block) {
  if (block == nullptr) return;
  if (m_inlineCount < kInlineBlocks) {
    m_inline[m_inlineCount++] = block;
    return;
  }
  Node* node = new Node;
  if (node == nullptr) {
    // Without a place the block cannot wait for the flush. Freeing it now
    // would pull it from under the script still reading it, so it is kept
    // for good instead: a lost block is better than a read of freed memory.
    return;
  }
  node->block = block;
  node->next = m_head;
  m_head = node;
}

void DeferredFreeList::flush() {
  for (int32_t i = 0; i < m_inlineCount; ++i) {
    freeMemory(m_inline[i]);
    m_inline[i] = nullptr;
  }
  m_inlineCount = 0;
  while (m_head != nullptr) {
    Node* node = m_head;
    m_head = node->next;
    freeMemory(node->block);
    delete node;
  }
}
