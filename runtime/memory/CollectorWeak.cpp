// Weak links: registration with the target's collector and clearing when
// the target is freed.
//
// Each collector keeps its links in one doubly linked list threaded through
// the links themselves; every word of the list is disguised so that links
// inside collected objects never act as references.
#include <cassert>

#include "runtime/memory/Collector.h"
#include "runtime/memory/WeakLink.h"

void WeakLink::set(const void* objectStart) {
  clear();
  Collector* collector = Collector::owning(objectStart);
  if (collector == nullptr) return;
  assert(Collector::findObjectStart(objectStart) == objectStart && "a weak link names an object start");
  m_target = disguise(objectStart);
  collector->linkWeak(this);
}

void WeakLink::clear() {
  if (m_collector != nullptr) m_collector->unlinkWeak(this);
  m_target = 0;
}

void Collector::clearWeakLink(WeakLink* link) {
  if (link != nullptr) link->clear();
}

void Collector::linkWeak(WeakLink* link) {
  assert(link->m_collector == nullptr);
  link->m_collector = this;
  link->m_previous = 0;
  link->m_next = m_weakLinks;
  if (WeakLink* head = static_cast<WeakLink*>(WeakLink::reveal(m_weakLinks))) head->m_previous = WeakLink::disguise(link);
  m_weakLinks = WeakLink::disguise(link);
  m_weakLinkCount += 1;
}

void Collector::unlinkWeak(WeakLink* link) {
  assert(link->m_collector == this);
  auto* previous = static_cast<WeakLink*>(WeakLink::reveal(link->m_previous));
  auto* next = static_cast<WeakLink*>(WeakLink::reveal(link->m_next));
  if (previous != nullptr) {
    previous->m_next = link->m_next;
  } else {
    m_weakLinks = link->m_next;
  }
  if (next != nullptr) next->m_previous = link->m_previous;
  link->m_next = link->m_previous = 0;
  link->m_collector = nullptr;
  m_weakLinkCount -= 1;
}

// After marking: a link whose target is unmarked is cleared, and a link that
// itself lies in an unmarked block leaves the list (its storage goes away).
void Collector::clearDeadWeakLinks() {
  auto* link = static_cast<WeakLink*>(WeakLink::reveal(m_weakLinks));
  while (link != nullptr) {
    auto* next = static_cast<WeakLink*>(WeakLink::reveal(link->m_next));
    BlockRef ref;
    bool targetDies = !resolveBlock(reinterpret_cast<uintptr_t>(link->get()), ref) || !ref.isMarked();
    bool linkDies = resolveBlock(reinterpret_cast<uintptr_t>(link), ref) && !ref.isMarked();
    if (targetDies || linkDies) link->clear();
    link = next;
  }
}

void Collector::clearAllWeakLinks() {
  while (WeakLink* link = static_cast<WeakLink*>(WeakLink::reveal(m_weakLinks))) link->clear();
}

// An explicit free: links to the block are cleared, links inside it leave the list.
void Collector::forgetWeakLinksInside(const void* start, size_t byteCount) {
  uintptr_t from = reinterpret_cast<uintptr_t>(start);
  auto* link = static_cast<WeakLink*>(WeakLink::reveal(m_weakLinks));
  while (link != nullptr) {
    auto* next = static_cast<WeakLink*>(WeakLink::reveal(link->m_next));
    uintptr_t target = reinterpret_cast<uintptr_t>(link->get());
    uintptr_t where = reinterpret_cast<uintptr_t>(link);
    if (target - from < byteCount || where - from < byteCount) link->clear();
    link = next;
  }
}
