// LoopbackPortList: the open loopback ports of a player, an array resized by one pair at a time.
#include <cstring>

#include "builtins/NativeHost.h"
#include "runtime/memory/Memory.h"

LoopbackPortList::~LoopbackPortList() {
  for (int32_t index = 0; index < m_count; ++index) delete m_entries[index].request;
  freeMemory(m_entries);
}

LoopbackRequest* LoopbackPortList::find(int32_t port) const {
  for (int32_t index = 0; index < m_count; ++index) {
    if (m_entries[index].port == port) return m_entries[index].request;
  }
  return nullptr;
}

bool LoopbackPortList::add(int32_t port, LoopbackRequest* request) {
  auto* entries = static_cast<Entry*>(allocMemory(sizeof(Entry) * static_cast<size_t>(m_count + 1)));
  if (entries == nullptr) return false;
  if (m_count > 0) std::memcpy(entries, m_entries, sizeof(Entry) * static_cast<size_t>(m_count));
  entries[m_count] = Entry{port, request};
  freeMemory(m_entries);
  m_entries = entries;
  m_count += 1;
  return true;
}

bool LoopbackPortList::remove(int32_t port) {
  for (int32_t index = 0; index < m_count; ++index) {
    if (m_entries[index].port != port) continue;
    delete m_entries[index].request;
    m_entries[index] = m_entries[m_count - 1];
    m_count -= 1;
    if (m_count == 0) {
      freeMemory(m_entries);
      m_entries = nullptr;
    }
    // A smaller array is only a saving: keeping the larger one on failure is sound.
    else if (auto* entries = static_cast<Entry*>(allocMemory(sizeof(Entry) * static_cast<size_t>(m_count)))) {
      std::memcpy(entries, m_entries, sizeof(Entry) * static_cast<size_t>(m_count));
      freeMemory(m_entries);
      m_entries = entries;
    }
    return true;
  }
  return false;
}
