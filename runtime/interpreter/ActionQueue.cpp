// ActionQueue: appending, popping and clearing records, moving and purging
// a movie's records, and the counts by target that keep purges short.
#include "runtime/interpreter/ActionQueue.h"

#include <cassert>
#include <cstring>

#include "runtime/memory/Collector.h"

namespace {

// A queue owns its heap records; an embedded one belongs to its container.
void discardRecord(ActionRecord* record) {
  if (!record->isEmbedded()) delete record;
}

// The running sweep finalises the record (or the object that embeds it).
bool isDyingInSweep(const ActionRecord* record) {
  Collector* collector = Collector::owning(record);
  return collector != nullptr && collector->isCollecting() && collector->isDyingInSweep(record);
}

// The first entry to probe for a target: the high bits of a multiplicative
// hash, since the low bits of addresses repeat with the stride of blocks.
uint32_t firstProbe(const MovieInstance* target, uint32_t capacity) {
  const uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(target)) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(bits >> 32) & (capacity - 1);
}

// Room for twice the entries of count keys, at least 32.
uint32_t capacityFor(int32_t count) {
  uint32_t capacity = 32;
  while (capacity < static_cast<uint32_t>(count) * 2 && capacity < (1u << 30)) capacity *= 2;
  return capacity;
}

}  // namespace

ActionQueue::ActionQueue() {
  static_assert(sizeof(GcField<ActionRecord>) == sizeof(void*));
  if (Collector::owning(this) == nullptr) m_root.setRange(&m_head, 2 * sizeof(void*));
}

ActionQueue::~ActionQueue() {
  clear();
  stopCounting();
}

bool ActionQueue::append(ActionRecord* record) {
  if (record == nullptr) return false;
  if (m_closed) {
    discardRecord(record);
    return false;
  }
  record->m_next = nullptr;
  if (m_tail != nullptr) {
    m_tail->m_next = record;
  } else {
    m_head = record;
  }
  m_tail = record;
  link(*record);
  return true;
}

void ActionQueue::popFront() {
  ActionRecord* record = m_head.get();
  if (record == nullptr) return;
  m_head = record->m_next.get();
  if (m_head == nullptr) m_tail = nullptr;
  record->m_next = nullptr;
  unlink(*record);
  discardRecord(record);
}

void ActionQueue::clear() {
  // A dying head means the queue's holder is dying too (a live queue keeps
  // its records reachable), and with it every record of the queue, which
  // the sweep finalises: the links are dropped without reading them.
  if (m_head != nullptr && isDyingInSweep(m_head.get())) {
    m_head = nullptr;
    m_tail = nullptr;
    m_count = 0;
    m_firstLive = nullptr;
    stopCounting();
    m_countingLost = false;
    return;
  }
  while (m_head != nullptr) popFront();
}

// ---------------------------------------------------------------------------
// Membership and counts

void ActionQueue::link(ActionRecord& record) {
  record.m_queue = this;
  m_count += 1;
  if (isCounting()) {
    if (record.target() != nullptr) addTarget(record.target(), record, Position::kLast);
  } else if (m_count > kCountedLength && !m_countingLost) {
    (void)startCounting();
  }
}

void ActionQueue::unlink(ActionRecord& record) {
  record.m_queue = nullptr;
  m_count -= 1;
  if (m_firstLive == &record) m_firstLive = nullptr;
  if (isCounting() && record.target() != nullptr) removeTarget(record.target(), record);
  if (m_count == 0) {
    // An empty queue starts afresh: short, uncounted and with every walk
    // at the head.
    m_firstLive = nullptr;
    stopCounting();
    m_countingLost = false;
  }
}

bool ActionQueue::startCounting() {
  const uint32_t capacity = capacityFor(m_count);
  auto* entries = static_cast<TargetCount*>(allocMemory(sizeof(TargetCount) * capacity));
  if (entries == nullptr) {
    m_countingLost = true;
    return false;
  }
  std::memset(entries, 0, sizeof(TargetCount) * capacity);
  m_targets.entries = entries;
  m_targets.capacity = capacity;
  m_targets.used = 0;
  for (ActionRecord* record = m_head.get(); record != nullptr && isCounting(); record = record->m_next.get()) {
    if (record->target() != nullptr) addTarget(record->target(), *record, Position::kLast);
  }
  return isCounting();
}

void ActionQueue::stopCounting() {
  freeMemory(m_targets.entries);
  m_targets = TargetCounts{};
}

void ActionQueue::addTarget(const MovieInstance* target, ActionRecord& record, Position position) {
  if ((m_targets.used + 1) * 2 > m_targets.capacity) {
    // Grows by rebuilding from the records; without the memory the queue
    // walks from now on, as a short one does.
    const uint32_t capacity = m_targets.capacity * 2;
    auto* entries = capacity != 0 ? static_cast<TargetCount*>(allocMemory(sizeof(TargetCount) * capacity)) : nullptr;
    if (entries == nullptr) {
      stopCounting();
      m_countingLost = true;
      return;
    }
    std::memset(entries, 0, sizeof(TargetCount) * capacity);
    TargetCounts old = m_targets;
    m_targets.entries = entries;
    m_targets.capacity = capacity;
    m_targets.used = 0;
    for (uint32_t index = 0; index < old.capacity; ++index) {
      const TargetCount& entry = old.entries[index];
      if (entry.target == nullptr) continue;
      uint32_t at = firstProbe(entry.target, capacity);
      while (m_targets.entries[at].target != nullptr) at = (at + 1) & (capacity - 1);
      m_targets.entries[at] = entry;
      m_targets.used += 1;
    }
    freeMemory(old.entries);
  }
  const uint32_t mask = m_targets.capacity - 1;
  uint32_t at = firstProbe(target, m_targets.capacity);
  while (m_targets.entries[at].target != nullptr && m_targets.entries[at].target != target) at = (at + 1) & mask;
  TargetCount& entry = m_targets.entries[at];
  if (entry.target == nullptr) {
    entry.target = target;
    entry.first = &record;
    m_targets.used += 1;
  } else if (position == Position::kUnknown) {
    entry.first = nullptr;
  }
  entry.count += 1;
}

ActionQueue::TargetCount* ActionQueue::findTarget(const MovieInstance* target) const {
  if (!isCounting() || target == nullptr) return nullptr;
  const uint32_t mask = m_targets.capacity - 1;
  for (uint32_t at = firstProbe(target, m_targets.capacity); m_targets.entries[at].target != nullptr;
       at = (at + 1) & mask) {
    if (m_targets.entries[at].target == target) return &m_targets.entries[at];
  }
  return nullptr;
}

void ActionQueue::removeTarget(const MovieInstance* target, const ActionRecord& record) {
  const uint32_t mask = m_targets.capacity - 1;
  uint32_t at = firstProbe(target, m_targets.capacity);
  while (m_targets.entries[at].target != target) {
    assert(m_targets.entries[at].target != nullptr && "every counted record's target has an entry");
    if (m_targets.entries[at].target == nullptr) return;
    at = (at + 1) & mask;
  }
  if (m_targets.entries[at].first == &record) m_targets.entries[at].first = nullptr;
  if (--m_targets.entries[at].count > 0) return;
  // The key leaves; the entries after it in its run move back into the
  // gap where their own probe allows, so no probe stops short of its key.
  m_targets.entries[at] = TargetCount{};
  m_targets.used -= 1;
  uint32_t gap = at;
  for (uint32_t next = (at + 1) & mask; m_targets.entries[next].target != nullptr; next = (next + 1) & mask) {
    const uint32_t home = firstProbe(m_targets.entries[next].target, m_targets.capacity);
    // The entry may move to the gap unless its home lies in (gap, next].
    const bool homeAfterGap = gap <= next ? (home > gap && home <= next) : (home > gap || home <= next);
    if (homeAfterGap) continue;
    m_targets.entries[gap] = m_targets.entries[next];
    m_targets.entries[next] = TargetCount{};
    gap = next;
  }
}

int32_t ActionQueue::countFor(const MovieInstance* movie) const {
  if (movie == nullptr) return 0;
  if (!isCounting()) {
    int32_t count = 0;
    for (ActionRecord* record = m_head.get(); record != nullptr; record = record->m_next.get()) {
      if (record->target() == movie) count += 1;
    }
    return count;
  }
  const TargetCount* entry = findTarget(movie);
  return entry != nullptr ? entry->count : 0;
}

void ActionQueue::skipPurgedFront() {
  ActionRecord* record = firstLive();
  while (record != nullptr && record->isPurged() && record->m_next != nullptr) {
    m_recordsRead += 1;
    record = record->m_next.get();
  }
  m_firstLive = record;
}

void ActionRecord::retarget(MovieInstance* target) {
  ActionQueue& queue = *m_queue;
  const bool wasPurged = isPurged();
  if (queue.isCounting() && m_target != nullptr) queue.removeTarget(m_target.get(), *this);
  m_target = target;
  if (queue.isCounting() && target != nullptr) queue.addTarget(target, *this, ActionQueue::Position::kUnknown);
  if (wasPurged && !isPurged()) queue.m_firstLive = nullptr;
}

void ActionRecord::noteRevived() { m_queue->m_firstLive = nullptr; }

// ---------------------------------------------------------------------------
// Moving and purging

void ActionQueue::prepend(ActionQueue& other) {
  if (&other == this || other.m_head == nullptr) return;
  for (ActionRecord* record = other.m_head.get(); record != nullptr; record = record->m_next.get()) {
    record->m_queue = this;
  }
  other.m_tail->m_next = m_head.get();
  if (m_head == nullptr) m_tail = other.m_tail.get();
  m_head = other.m_head.get();
  m_count += other.m_count;
  other.m_head = nullptr;
  other.m_tail = nullptr;
  other.m_count = 0;
  other.m_firstLive = nullptr;
  other.stopCounting();
  other.m_countingLost = false;
  // The counts are made again over the joined records.
  m_firstLive = nullptr;
  stopCounting();
  m_countingLost = false;
  if (m_count > kCountedLength) (void)startCounting();
}

bool ActionQueue::isHandlerMethodRecord(const ActionRecord& record, const MovieInstance& movie) {
  (void)movie;
  return record.specialId() == kLoadHandlerId || record.specialId() == kUnloadHandlerId;
}

bool ActionQueue::clearMovie(const MovieInstance* movie, KeepHandlers keep, HandlerRecordTest test) {
  if (movie == nullptr) return false;
  // Without records of the movie the test never runs: the answer is false.
  ActionRecord* start = firstLive();
  if (isCounting()) {
    const TargetCount* entry = findTarget(movie);
    if (entry == nullptr) return false;
    if (entry->first != nullptr) start = entry->first;
  }
  if (test == nullptr) test = &isHandlerMethodRecord;
  bool answer = false;
  for (ActionRecord* record = start; record != nullptr; record = record->m_next.get()) {
    m_recordsRead += 1;
    if (record->target() != movie) continue;
    if (keep == KeepHandlers::kYes) {
      answer = test(*record, *movie);
      if (answer) continue;
    }
    record->purge();
    if (keep == KeepHandlers::kNo && isCounting() && countFor(movie) == 0) break;
  }
  skipPurgedFront();
  return answer;
}

void ActionQueue::clearCodeIn(const uint8_t* begin, const uint8_t* end) {
  for (ActionRecord* record = firstLive(); record != nullptr; record = record->m_next.get()) {
    m_recordsRead += 1;
    if (record->code() != nullptr && record->code() >= begin && record->code() < end) record->purge();
  }
  skipPurgedFront();
}

void ActionQueue::moveMovieRecords(const MovieInstance* movie, ActionQueue& destination, KeepHead keepHead) {
  if (movie == nullptr || &destination == this) return;
  if (isCounting() && countFor(movie) == 0) return;
  ActionRecord* previous = nullptr;
  ActionRecord* record = m_head.get();
  if (keepHead == KeepHead::kYes && record != nullptr) {
    previous = record;
    record = record->m_next.get();
  }
  while (record != nullptr) {
    m_recordsRead += 1;
    ActionRecord* next = record->m_next.get();
    if (record->target() != movie) {
      previous = record;
      record = next;
      continue;
    }
    if (previous != nullptr) {
      previous->m_next = next;
    } else {
      m_head = next;
    }
    if (m_tail == record) m_tail = previous;
    record->m_next = nullptr;
    unlink(*record);
    // A closed destination refuses the record, which then goes.
    (void)destination.append(record);
    record = next;
  }
}
