// The process-wide registry of root ranges.
#include "runtime/memory/GcRoot.h"

#include <mutex>

namespace {
struct RootRegistry {
  std::mutex lock;
  GcRoot* head = nullptr;
};

RootRegistry& registry() {
  // Built on first use, so a GcRoot constructed during static initialisation elsewhere can already
  // register.
  static RootRegistry instance;
  return instance;
}
}  // namespace


void GcRoot::setRange(const void* start, size_t byteCount) {
  RootRegistry& roots = registry();
  std::lock_guard<std::mutex> guard(roots.lock);
  m_start = start;
  m_byteCount = start == nullptr ? 0 : byteCount;
  // A root already in the list only has its range replaced; linking it again at the head could
  // make the list point back to itself.
  if (m_registered) return;
  m_registered = true;
  m_previous = nullptr;
  m_next = roots.head;
  if (m_next != nullptr) m_next->m_previous = this;
  roots.head = this;
}

void GcRoot::unregister() {
  // Makes a second call harmless, such as the destructor's after an explicit unregister.
  if (!m_registered) return;
  RootRegistry& roots = registry();
  std::lock_guard<std::mutex> guard(roots.lock);
  if (m_previous != nullptr) {
    m_previous->m_next = m_next;
  } else {
    roots.head = m_next;
  }
  if (m_next != nullptr) m_next->m_previous = m_previous;
  m_next = m_previous = nullptr;
  m_start = nullptr;
  m_byteCount = 0;
  m_registered = false;
}

void GcRoot::forEachRange(RangeVisitor visit, void* context) {
  RootRegistry& roots = registry();
  // Held across every visit, and std::mutex is not recursive, so visit must not call setRange, or
  // unregister a registered root.
  std::lock_guard<std::mutex> guard(roots.lock);
  for (GcRoot* root = roots.head; root != nullptr; root = root->m_next) {
    if (root->m_byteCount != 0) visit(context, root->m_start, root->m_byteCount);
  }
}
