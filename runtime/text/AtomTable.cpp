// The atom table: hashing, probing, rebuilding, interning and the weak sweep.
#include "runtime/text/AtomTable.h"

#include <cassert>
#include <cstring>

#include "runtime/memory/Collector.h"
#include "runtime/values/NumberText.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/text/TextEncoding.h"

// ---- Creation and teardown ----------------------------------------------------

AtomTable::AtomTable(Collector& collector, RunningVersionFunction runningVersion, const void* runningVersionContext)
    : m_collector(collector), m_runningVersion(runningVersion), m_runningVersionContext(runningVersionContext) {}

AtomTable* AtomTable::create(Collector& collector, RunningVersionFunction runningVersion,
                             const void* runningVersionContext, int32_t capacity, int32_t integerCacheCapacity) {
  assert(runningVersion != nullptr);
  assert(capacity > 0 && (capacity & (capacity - 1)) == 0 && "the entry capacity is a power of two");
  AtomTable* table = new AtomTable(collector, runningVersion, runningVersionContext);
  if (table == nullptr) return nullptr;
  bool ready = table->rebuild(capacity) && table->growIntegerCache(integerCacheCapacity);
  if (ready) {
    // The root covers the word before the string is made, so the empty
    // string is held from its first moment.
    table->m_emptyRoot.setRange(&table->m_emptyString, sizeof table->m_emptyString);
    table->m_emptyString = ScriptString::create(collector, nullptr, 0, TextForm::kUtf16);
    table->m_codeTextRoot.setRange(table->m_codeTexts, sizeof table->m_codeTexts);
    ready = table->m_emptyString != nullptr;
  }
  if (ready) {
    table->m_emptyString->computeFoldedKey(*table);  // an empty text is its own key
    ready = table->m_sweeperAdded = collector.addWeakSweeper(&AtomTable::sweepUnmarked, table);
  }
  if (!ready) {
    delete table;
    return nullptr;
  }
  return table;
}

AtomTable::~AtomTable() {
  if (m_sweeperAdded) m_collector.removeWeakSweeper(&AtomTable::sweepUnmarked, this);
  freeMemory(m_entries);
  freeMemory(m_integerCache);
  // m_emptyRoot unregisters itself; the empty string is then the collector's
  // to free like any unreachable string.
}

// ---- Hashing and probing -------------------------------------------------------

int32_t AtomTable::hashUnits(const char16_t* units) {
  int32_t hash = 0;
  for (const char16_t* unit = units; *unit != 0; ++unit) {
    // Signed arithmetic: the right shift copies the sign in.
    hash = static_cast<int32_t>(static_cast<uint32_t>(hash) << 4) ^ (hash >> 28) ^ static_cast<int32_t>(*unit);
  }
  return hash;
}

int32_t AtomTable::rebuildCapacityFor(int32_t count, int32_t deleted, int32_t capacity) {
  // 64-bit products: the test must not overflow for any table size.
  int64_t used = int64_t{count} + deleted + 1;
  if (used * 5 <= int64_t{capacity} * 4) return 0;
  if (int64_t{count} * 2 > capacity) return capacity <= INT32_MAX / 2 ? capacity * 2 : capacity;
  return capacity;
}

bool AtomTable::entryMatches(uintptr_t entry, const char16_t* units, uintptr_t filter, TextForm form) const {
  if ((entry & kFilterMask) != filter) return false;
  return ScriptString::compareWide(*entryString(entry), units, form) == 0;
}

int32_t AtomTable::findSlot(const char16_t* units, int32_t hash) {
  if (int32_t newCapacity = rebuildCapacityFor(m_count, m_deleted, m_capacity)) {
    // A failed rebuild leaves the old entries; the probe below still ends,
    // because it gives up after visiting every entry once.
    (void)rebuild(newCapacity);
  }
  const TextForm form = textFormForVersion(runningVersion());
  const uintptr_t filter = filterBits(units[0]);
  const uint32_t mask = static_cast<uint32_t>(m_capacity) - 1;
  uint32_t index = static_cast<uint32_t>(hash) & mask & 0x7FFFFFFF;
  uint32_t step = kFirstProbeStep;
  int32_t firstDeleted = -1;
  // Steps 7, 8, 9, ... visit every entry of a power-of-two table within
  // capacity probes (they are triangular-number offsets).
  for (int32_t probe = 0; probe < m_capacity; ++probe) {
    uintptr_t entry = m_entries[index];
    if (entry == kEmptyEntry) return firstDeleted >= 0 ? firstDeleted : static_cast<int32_t>(index);
    if (entry == kDeletedEntry) {
      if (firstDeleted < 0) firstDeleted = static_cast<int32_t>(index);
    } else if (entryMatches(entry, units, filter, form)) {
      return static_cast<int32_t>(index);
    }
    index = (index + step) & mask;
    ++step;
  }
  return firstDeleted;
}

bool AtomTable::rebuild(int32_t newCapacity) {
  assert(newCapacity > 0 && (newCapacity & (newCapacity - 1)) == 0);
  size_t bytes = static_cast<size_t>(newCapacity) * sizeof(uintptr_t);
  auto* entries = static_cast<uintptr_t*>(allocMemory(bytes));
  if (entries == nullptr) return false;
  std::memset(entries, 0, bytes);
  const uint32_t mask = static_cast<uint32_t>(newCapacity) - 1;
  for (int32_t i = 0; i < m_capacity; ++i) {
    uintptr_t entry = m_entries[i];
    if (entry <= kFilterMask) continue;  // empty and deleted entries are dropped
    uint32_t index = static_cast<uint32_t>(hashUnits(entryString(entry)->chars())) & mask & 0x7FFFFFFF;
    uint32_t step = kFirstProbeStep;
    while (entries[index] != kEmptyEntry) {
      index = (index + step) & mask;
      ++step;
    }
    entries[index] = entry;
  }
  freeMemory(m_entries);
  m_entries = entries;
  m_capacity = newCapacity;
  m_deleted = 0;
  return true;
}

// ---- Interning ------------------------------------------------------------------

ScriptValue AtomTable::insert(ScriptString& string, int32_t index) {
  ScriptString::Units units = string.units();
  assert(units.length > 0 && "the empty text is never stored");
  assert((reinterpret_cast<uintptr_t>(&string) & kFilterMask) == 0);
  if (m_entries[index] == kDeletedEntry) --m_deleted;
  m_entries[index] = reinterpret_cast<uintptr_t>(&string) | filterBits(units.units[0]);
  ++m_count;
  int32_t integer;
  if (parseInt32RadixWide({units.units, static_cast<size_t>(units.length)}, &integer, 10, ParseExtent::kWholeText)) {
    string.setCachedInteger(integer);
  }
  // Computing the key may intern the lower-case twin, which may rebuild the
  // table; the entry above is already in place by then.
  string.computeFoldedKey(*this);
  return atomValue(&string);
}

ScriptValue AtomTable::internString(ScriptString& string) {
  ScriptString::Units units = string.units();
  if (units.length == 0) return emptyAtom();
  int32_t index = findSlot(units.units, hashUnits(units.units));
  if (index < 0) return emptyAtom();
  uintptr_t entry = m_entries[index];
  if (entry > kDeletedEntry) return atomValue(entryString(entry));
  return insert(string, index);
}

ScriptValue AtomTable::internUnits(const char16_t* units) {
  if (units == nullptr || units[0] == 0) return emptyAtom();
  int32_t index = findSlot(units, hashUnits(units));
  if (index < 0) return emptyAtom();
  uintptr_t entry = m_entries[index];
  if (entry > kDeletedEntry) return atomValue(entryString(entry));
  int32_t length = 0;
  while (units[length] != 0 && length < ScriptString::kMaxLength) ++length;
  ScriptString* string = ScriptString::create(m_collector, units, length, textFormForVersion(runningVersion()));
  if (string == nullptr) return emptyAtom();
  return insert(*string, index);
}

ScriptValue AtomTable::internBytes(const char* text, int movieVersion) {
  if (text == nullptr || text[0] == 0) return emptyAtom();
  size_t byteCount = std::strlen(text);
  if (byteCount > static_cast<size_t>(ScriptString::kMaxLength)) return emptyAtom();
  int32_t n = static_cast<int32_t>(byteCount);
  if (movieVersion < kFirstUtf8MovieVersion) {
    char16_t* units = dbcsToWide(text, 0, n);
    if (units == nullptr) return emptyAtom();
    ScriptValue atom = internUnits(units);
    freeMemory(units);
    return atom;
  }
  // Short names (nearly all of them) decode on the stack. A text never
  // decodes to more units than it has bytes.
  constexpr int32_t kStackUnits = 256;
  char16_t stackUnits[kStackUnits];
  char16_t* units = stackUnits;
  if (n >= kStackUnits) {
    units = static_cast<char16_t*>(allocMemory((byteCount + 1) * sizeof(char16_t)));
    if (units == nullptr) return emptyAtom();
  }
  int32_t count = utf8ToUtf16(text, n, units, n + 1);
  units[count] = 0;
  ScriptValue atom = internUnits(units);
  if (units != stackUnits) freeMemory(units);
  return atom;
}

ScriptValue AtomTable::internCodeTextMissed(const char* text, int32_t byteCount, int movieVersion) {
  if (byteCount <= 0 || byteCount > kCodeTextBytes || movieVersion < 0 || movieVersion > 255) {
    return internBytes(text, movieVersion);
  }
  const int running = runningVersion();
  if (running < 0 || running > 255) return internBytes(text, movieVersion);
  CodeTextEntry& entry = m_codeTexts[codeTextIndex(text)];
  if (entry.text == text && entry.byteCount == byteCount && entry.movieVersion == movieVersion &&
      entry.runningVersion == running && std::memcmp(entry.bytes, text, static_cast<size_t>(byteCount)) == 0) {
    return entry.atom;
  }
  const ScriptValue atom = internBytes(text, movieVersion);
  // A failed interning gives the empty atom for a text that is not empty;
  // it is not kept, so the next use tries again.
  if (atom == emptyAtom() && text[0] != 0) return atom;
  entry.text = text;
  entry.atom = atom;
  entry.movieVersion = static_cast<uint8_t>(movieVersion);
  entry.runningVersion = static_cast<uint8_t>(running);
  entry.byteCount = static_cast<uint8_t>(byteCount);
  std::memcpy(entry.bytes, text, static_cast<size_t>(byteCount));
  return atom;
}

ScriptValue AtomTable::internNumber(double number, int movieVersion) {
  // Room for every number text (see kNumberTextCapacity) with a wide margin.
  char16_t units[256];
  if (number != number && movieVersion == 7) {
    units[0] = u'0';
    units[1] = 0;
  } else if (formatNumberWide(number, units, sizeof units / sizeof units[0]) == 0) {
    return emptyAtom();
  }
  return internUnits(units);
}

bool AtomTable::growIntegerCache(int32_t newCapacity) {
  if (newCapacity <= m_integerCacheCapacity) return true;
  size_t bytes = static_cast<size_t>(newCapacity) * sizeof(ScriptString*);
  auto* cache = static_cast<ScriptString**>(allocMemory(bytes));
  if (cache == nullptr) return false;
  std::memset(cache, 0, bytes);
  if (m_integerCacheCapacity > 0) {
    std::memcpy(cache, m_integerCache, static_cast<size_t>(m_integerCacheCapacity) * sizeof(ScriptString*));
  }
  freeMemory(m_integerCache);
  m_integerCache = cache;
  m_integerCacheCapacity = newCapacity;
  return true;
}

ScriptValue AtomTable::internIndex(int32_t integer) {
  char16_t units[kNumberTextCapacity];
  bool cacheable = integer >= 0;
  if (cacheable && integer >= m_integerCacheCapacity) {
    int32_t grown = m_integerCacheCapacity * 5 / 4;
    cacheable = integer < grown && integer <= kLargestCachedInteger && growIntegerCache(grown);
  }
  if (cacheable && m_integerCache[integer] != nullptr) return atomValue(m_integerCache[integer]);
  if (!formatIntegerRadixWide(integer, units, kNumberTextCapacity, 10)) return emptyAtom();
  ScriptValue atom = internUnits(units);
  if (cacheable && atomString(atom) != m_emptyString) m_integerCache[integer] = atomString(atom);
  return atom;
}

// ---- The weak sweep -------------------------------------------------------------

// Runs after the collector has marked and before it frees anything: every
// entry whose string was not marked becomes a deleted mark, and integer-cache
// entries of unmarked strings are cleared.
void AtomTable::sweepUnmarked(void* context, Collector& collector) {
  auto* table = static_cast<AtomTable*>(context);
  for (int32_t i = 0; i < table->m_capacity; ++i) {
    uintptr_t entry = table->m_entries[i];
    if (entry > kFilterMask && !collector.isLive(entryString(entry))) {
      table->m_entries[i] = kDeletedEntry;
      --table->m_count;
      ++table->m_deleted;
    }
  }
  for (int32_t i = 0; i < table->m_integerCacheCapacity; ++i) {
    ScriptString* string = table->m_integerCache[i];
    if (string != nullptr && !collector.isLive(string)) table->m_integerCache[i] = nullptr;
  }
}
