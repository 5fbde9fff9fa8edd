// MovieInstanceList: a linked list of timelines, pushed at the front, with
// an index that finds an instance's node without walking the list.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/EngineArray.h"
#include "runtime/memory/Memory.h"

class MovieInstance;

class MovieInstanceList {
 public:
  struct Node : EngineObject {
    MovieInstance* instance = nullptr;
    Node* next = nullptr;
    Node* previous = nullptr;
    // Another node of the same instance lies behind this one.
    bool duplicateBehind = false;
  };

  MovieInstanceList() = default;
  ~MovieInstanceList() { clear(); }
  MovieInstanceList(const MovieInstanceList&) = delete;
  MovieInstanceList& operator=(const MovieInstanceList&) = delete;

  // Pushes at the front; an instance that cannot get a node is not added.
  [[nodiscard]] bool push(MovieInstance* instance);
  // Removes the first node holding the instance; false when none does.
  bool remove(const MovieInstance* instance);
  bool contains(const MovieInstance* instance) const;
  void clear();
  Node* head() const { return m_head; }

  // A cursor steps through the list: it returns the instance of the node
  // it stands on and moves to the next node, null at the end.
  static MovieInstance* step(Node** cursor) {
    if (*cursor == nullptr) return nullptr;
    MovieInstance* instance = (*cursor)->instance;
    *cursor = (*cursor)->next;
    return instance;
  }
  // Copies one list cursor word.
  static void copyWord(Node** to, Node* const* from) { *to = *from; }

 private:
  // The index: open addressing over the first node of every instance. A
  // stage holds tens of thousands of timelines at worst, and a teardown
  // removes them all, so a walk per removal would be quadratic.
  size_t slotOf(const MovieInstance* instance) const;
  [[nodiscard]] bool reserveIndex();
  void indexNode(Node* node);
  void unindex(size_t slot);

  Node* m_head = nullptr;
  EngineArray<Node*> m_index;  //!< power-of-two length; null is empty
  size_t m_indexed = 0;        //!< live entries
  size_t m_used = 0;           //!< live entries and tombstones
};
