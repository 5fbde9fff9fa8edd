// MovieInstanceList: a singly linked list of timelines, pushed at the front.
#pragma once

#include "runtime/memory/Memory.h"

class MovieInstance;

class MovieInstanceList {
 public:
  struct Node : EngineObject {
    MovieInstance* instance = nullptr;
    Node* next = nullptr;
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
  Node* m_head = nullptr;
};
