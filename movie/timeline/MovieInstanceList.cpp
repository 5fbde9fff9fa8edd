// MovieInstanceList: pushing, removing and clearing.
#include "movie/timeline/MovieInstanceList.h"

bool MovieInstanceList::push(MovieInstance* instance) {
  Node* node = new Node;
  if (node == nullptr) return false;
  node->instance = instance;
  node->next = m_head;
  m_head = node;
  return true;
}

bool MovieInstanceList::remove(const MovieInstance* instance) {
  for (Node** link = &m_head; *link != nullptr; link = &(*link)->next) {
    if ((*link)->instance == instance) {
      Node* gone = *link;
      *link = gone->next;
      delete gone;
      return true;
    }
  }
  return false;
}

bool MovieInstanceList::contains(const MovieInstance* instance) const {
  for (const Node* node = m_head; node != nullptr; node = node->next) {
    if (node->instance == instance) return true;
  }
  return false;
}

void MovieInstanceList::clear() {
  while (m_head != nullptr) {
    Node* gone = m_head;
    m_head = gone->next;
    delete gone;
  }
}
