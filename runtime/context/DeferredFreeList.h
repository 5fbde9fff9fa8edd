// DeferredFreeList: blocks whose release waits until no running script can
// still point into them (the end of the outermost interpreter run).
#pragma once

#include <cstdint>

#include "runtime/memory/Memory.h"

class DeferredFreeList {
 public:
  // Blocks the list holds without allocating anything, so that a release
  // does not itself need memory: a run rarely releases more.
  static constexpr int32_t kInlineBlocks = 8;

  DeferredFreeList() = default;
  ~DeferredFreeList() { flush(); }
  DeferredFreeList(const DeferredFreeList&) = delete;
  DeferredFreeList& operator=(const DeferredFreeList&) = delete;

  // Keeps an allocMemory block for the next flush: in one of the inline
  // slots, else in a list node. A block that finds neither (every slot
  // taken and no node to be had) is kept for good, never freed early.
  void add(void* block);
  // Frees every block and node.
  void flush();
  bool isEmpty() const { return m_inlineCount == 0 && m_head == nullptr; }

 private:
  struct Node : EngineObject {
    void* block = nullptr;
    Node* next = nullptr;
  };
  void* m_inline[kInlineBlocks] = {};
  int32_t m_inlineCount = 0;
  Node* m_head = nullptr;
};
