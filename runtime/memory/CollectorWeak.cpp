// Weak links: registration with the target's collector and clearing when
// the target is freed.
//
// Each collector keeps its links in one doubly linked list threaded through
// the links themselves; every word of the list is disguised so that links
// inside collected objects never act as references. Two indexes let an
// explicit free find its links without walking that list: one from a
// target's block start to the chain of links to it, one from a collected
// block's start to the chain of links that lie inside it. Both chains are
// threaded through the links as well. When an index cannot grow, both are
// dropped and frees walk the list until the next collection rebuilds them,
// so no clear is ever lost.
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
  if (WeakLink* head = weakLinkAt(m_weakLinks)) head->m_previous = WeakLink::disguise(link);
  m_weakLinks = WeakLink::disguise(link);
  m_weakLinkCount += 1;
  if (m_weakIndexState == WeakIndexState::kInUse && !indexWeak(link)) dropWeakIndexes(WeakIndexState::kLost);
}

void Collector::unlinkWeak(WeakLink* link) {
  assert(link->m_collector == this);
  if (m_weakIndexState == WeakIndexState::kInUse) unindexWeak(link);
  WeakLink* previous = weakLinkAt(link->m_previous);
  WeakLink* next = weakLinkAt(link->m_next);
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
// The walk visits every link anyway, so this is where lost indexes come back.
void Collector::clearDeadWeakLinks() {
  WeakLink* link = weakLinkAt(m_weakLinks);
  while (link != nullptr) {
    WeakLink* next = weakLinkAt(link->m_next);
    BlockRef ref;
    bool targetDies = !resolveBlock(reinterpret_cast<uintptr_t>(link->get()), ref) || !ref.isMarked();
    bool linkDies = resolveBlock(reinterpret_cast<uintptr_t>(link), ref) && !ref.isMarked();
    if (targetDies || linkDies) link->clear();
    link = next;
  }
  if (m_weakIndexState == WeakIndexState::kLost && !rebuildWeakIndexes()) dropWeakIndexes(WeakIndexState::kLost);
}

void Collector::clearAllWeakLinks() {
  dropWeakIndexes(WeakIndexState::kOff);
  while (WeakLink* link = weakLinkAt(m_weakLinks)) link->clear();
}

// An explicit free: links to the block are cleared, links inside it leave the list.
void Collector::forgetWeakLinksInside(const void* start, size_t byteCount) {
  if (m_weakIndexState == WeakIndexState::kInUse) {
    forgetWeakLinksByIndex(start);
  } else {
    forgetWeakLinksByWalk(start, byteCount);
  }
}

// Every link's target key and holder key is a block start, so the freed
// block's start finds exactly the links the walk would clear.
void Collector::forgetWeakLinksByIndex(const void* start) {
  const uintptr_t key = WeakLink::disguise(start);
  while (uintptr_t head = m_weakByTarget.find(key)) weakLinkAt(head)->clear();
  while (uintptr_t head = m_weakByHolder.find(key)) weakLinkAt(head)->clear();
}

void Collector::forgetWeakLinksByWalk(const void* start, size_t byteCount) {
  uintptr_t from = reinterpret_cast<uintptr_t>(start);
  WeakLink* link = weakLinkAt(m_weakLinks);
  while (link != nullptr) {
    WeakLink* next = weakLinkAt(link->m_next);
    uintptr_t target = reinterpret_cast<uintptr_t>(link->get());
    uintptr_t where = reinterpret_cast<uintptr_t>(link);
    if (target - from < byteCount || where - from < byteCount) link->clear();
    link = next;
  }
}

WeakLink* Collector::weakLinkAt(uintptr_t disguised) { return static_cast<WeakLink*>(WeakLink::reveal(disguised)); }

bool Collector::setWeakLinkLookup(WeakLinkLookup lookup) {
  if (lookup == WeakLinkLookup::kWalk) {
    dropWeakIndexes(WeakIndexState::kOff);
    return true;
  }
  if (m_weakIndexState == WeakIndexState::kInUse) return true;
  if (rebuildWeakIndexes()) return true;
  dropWeakIndexes(WeakIndexState::kLost);
  return false;
}

const void* Collector::weakLinkHolder(const WeakLink* link) const {
  return owning(link) == this ? findObjectStart(link) : nullptr;
}

// The target key is the start of the block that holds the target (the
// target itself, since links name object starts), so a free of that block
// matches it.
bool Collector::indexWeak(WeakLink* link) {
  if (!pushOnWeakChain(m_weakByTarget, findObjectStart(link->get()), link, &WeakLink::m_nextToTarget,
                       &WeakLink::m_previousToTarget)) {
    return false;
  }
  const void* holder = weakLinkHolder(link);
  return holder == nullptr ||
         pushOnWeakChain(m_weakByHolder, holder, link, &WeakLink::m_nextInHolder, &WeakLink::m_previousInHolder);
}

void Collector::unindexWeak(WeakLink* link) {
  takeOffWeakChain(m_weakByTarget, findObjectStart(link->get()), link, &WeakLink::m_nextToTarget,
                   &WeakLink::m_previousToTarget);
  if (const void* holder = weakLinkHolder(link)) {
    takeOffWeakChain(m_weakByHolder, holder, link, &WeakLink::m_nextInHolder, &WeakLink::m_previousInHolder);
  }
}

bool Collector::rebuildWeakIndexes() {
  m_weakByTarget.release();
  m_weakByHolder.release();
  for (WeakLink* link = weakLinkAt(m_weakLinks); link != nullptr; link = weakLinkAt(link->m_next)) {
    if (!indexWeak(link)) return false;
  }
  m_weakIndexState = WeakIndexState::kInUse;
  return true;
}

void Collector::dropWeakIndexes(WeakIndexState state) {
  m_weakByTarget.release();
  m_weakByHolder.release();
  m_weakIndexState = state;
}

// The link becomes the chain's first; the index entry is added or replaced
// before any link changes, so a failed growth leaves everything as it was.
bool Collector::pushOnWeakChain(WeakLinkIndex& index, const void* key, WeakLink* link, WeakChainField next,
                                WeakChainField previous) {
  const uintptr_t word = WeakLink::disguise(key);
  const uintptr_t head = index.find(word);
  if (!index.put(word, WeakLink::disguise(link))) return false;
  link->*next = head;
  link->*previous = 0;
  if (head != 0) weakLinkAt(head)->*previous = WeakLink::disguise(link);
  return true;
}

void Collector::takeOffWeakChain(WeakLinkIndex& index, const void* key, WeakLink* link, WeakChainField next,
                                 WeakChainField previous) {
  WeakLink* before = weakLinkAt(link->*previous);
  WeakLink* after = weakLinkAt(link->*next);
  if (before != nullptr) {
    before->*next = link->*next;
  } else if (after != nullptr) {
    bool replaced = index.put(WeakLink::disguise(key), link->*next);  // an existing key: no growth
    assert(replaced);
    (void)replaced;
  } else {
    index.remove(WeakLink::disguise(key));
  }
  if (after != nullptr) after->*previous = link->*previous;
  link->*next = link->*previous = 0;
}
