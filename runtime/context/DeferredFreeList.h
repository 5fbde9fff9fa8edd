// DeferredFreeList: blocks whose release waits until no running script can
// still point into them (the end of the outermost interpreter run).
#pragma once

#include "runtime/memory/Memory.h"

class DeferredFreeList {
 public:
  DeferredFreeList() = default;
  ~DeferredFreeList() { flush(); }
  DeferredFreeList(const DeferredFreeList&) = delete;
  DeferredFreeList& operator=(const DeferredFreeList&) = delete;

  // Keeps an allocMemory block for the next flush; when no list node can be
  // had the block is freed at once.
  void add(void* block);
  // Frees every block and node.
  void flush();
  bool isEmpty() const { return m_head == nullptr; }

 private:
  struct Node : EngineObject {
    void* block = nullptr;
    Node* next = nullptr;
  };
  Node* m_head = nullptr;
};
