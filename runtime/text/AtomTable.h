// The atom table: every name that scripts use, interned once per player so
// that names compare by address, held weakly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/memory/GcRoot.h"
#include "runtime/memory/Memory.h"
#include "runtime/text/ScriptString.h"
#include "runtime/values/ScriptValue.h"

class Collector;

// An atom is a ScriptString found in the table; as a value it carries tag 5.
//
// The entries are open-addressed, one word each:
//
//   0                 empty (never used since the last rebuild)
//   1                 deleted (its atom was swept)
//   string | filter   a live atom: the ScriptString address OR (its first unit AND 7)
//
// The three filter bits let a probe skip most candidates without touching
// their units. Probing starts at hash AND (capacity - 1) and steps by 7, 8,
// 9, ... (each step one larger than the last), masked to the capacity, which
// is a power of two, so a probe visits every entry within capacity steps.
//
// The table holds its atoms weakly. Neither the entry array nor the integer
// cache is a root; after the collector has marked, the table's weak sweeper
// turns the entry of every unmarked atom into a deleted mark and clears the
// integer-cache entries of unmarked strings, before anything is freed. An
// atom that C++ code keeps must therefore be held in a root or in collected
// memory; a name that comes back after its atom was swept is interned again
// as a new string.
//
// The table also owns the player's shared empty string, which is the
// empty-string atom too (the empty text is never stored in the entries).
// It is held in a root range of the table, so it is never swept. The script context
// holds the AtomTable and forwards its intern operations here.
class AtomTable : public EngineObject {
 public:
  // Sizes when the player is built.
  static constexpr int32_t kInitialCapacity = 1024;
  static constexpr int32_t kInitialIntegerCacheCapacity = 100;
  // Integer names up to this (array indexes used in order) are cached; the
  // cache grows by a quarter at a time to reach them.
  static constexpr int32_t kLargestCachedInteger = 999999;

  // The movie version the running script compares names by (the current
  // call frame's, else the root movie's).
  using RunningVersionFunction = int (*)(const void* context);

  // Null when the collector gives no storage for the empty string, or the
  // entry array or the weak sweeper cannot be had.
  [[nodiscard]] static AtomTable* create(Collector& collector, RunningVersionFunction runningVersion,
                                         const void* runningVersionContext,
                                         int32_t capacity = kInitialCapacity,
                                         int32_t integerCacheCapacity = kInitialIntegerCacheCapacity);
  ~AtomTable();
  AtomTable(const AtomTable&) = delete;
  AtomTable& operator=(const AtomTable&) = delete;

  Collector& collector() const { return m_collector; }
  int runningVersion() const { return m_runningVersion(m_runningVersionContext); }

  // The shared empty string and, as a value, the empty-string atom.
  ScriptString& emptyString() const { return *m_emptyString; }
  ScriptValue emptyAtom() const { return atomValue(m_emptyString); }

  static ScriptValue atomValue(ScriptString* string) { return ScriptValue::fromPointer(string, ValueTag::kAtom); }
  // The string of an atom value (an indirect cell looked through).
  static ScriptString* atomString(ScriptValue atom) {
    return static_cast<ScriptString*>(atom.objectPointer());
  }

  // ---- Interning ----
  // When the collector cannot give storage for a new atom, or the table is
  // full and cannot be rebuilt, these give the empty-string atom: no caller
  // tests for a missing atom.

  // The atom of a string's text: the atom already interned for it, else the
  // string object itself becomes the atom.
  ScriptValue internString(ScriptString& string);
  // The atom of zero-terminated units (a new string of the running
  // version's form when the text is new).
  ScriptValue internUnits(const char16_t* units);
  // The atom of a byte text of a movie version (double-byte text below 6,
  // UTF-8 from 6).
  ScriptValue internBytes(const char* text, int movieVersion);
  // internBytes for a zero-terminated text of byteCount bytes inside script
  // code, through a small cache of the texts met last: the same text at the
  // same address under the same versions gives the atom it gave before
  // without decoding or probing. The cached atoms are held by a root, so
  // they stay the table's atoms of their texts while cached.
  // The hit is tested inline: code pushes the same few names over and over.
  ScriptValue internCodeText(const char* text, int32_t byteCount, int movieVersion) {
    if (byteCount > 0 && byteCount <= kCodeTextBytes) {
      const CodeTextEntry& entry = m_codeTexts[codeTextIndex(text)];
      if (entry.text == text && entry.byteCount == byteCount && entry.movieVersion == movieVersion &&
          entry.runningVersion == runningVersion() && sameCodeBytes(entry.bytes, text, byteCount)) {
        return entry.atom;
      }
    }
    return internCodeTextMissed(text, byteCount, movieVersion);
  }
  // The atom of a number's script text; NaN in a movie of version 7 exactly
  // interns as 0.
  ScriptValue internNumber(double number, int movieVersion);
  // The atom of an integer's decimal text, through the integer cache for
  // 0 up to kLargestCachedInteger.
  ScriptValue internIndex(int32_t integer);

  // ---- The probe, for the table's own use and for tests ----

  // Hash of zero-terminated units, in signed 32-bit arithmetic with an
  // arithmetic right shift.
  static int32_t hashUnits(const char16_t* units);
  // The capacity findSlot rebuilds at before probing, or 0 for no rebuild:
  // past 80 % of the entries live or deleted, twice the capacity when more
  // than half are live, else the same capacity (which only clears the
  // deleted marks).
  static int32_t rebuildCapacityFor(int32_t count, int32_t deleted, int32_t capacity);
  // The entry index for units: the matching atom's, else the empty (or first
  // deleted) entry to insert at; -1 only when the table is full and could
  // not be rebuilt.
  int32_t findSlot(const char16_t* units, int32_t hash);
  // Rehashes every live atom into a new zeroed array; false (nothing
  // changed) when the array cannot be had.
  [[nodiscard]] bool rebuild(int32_t newCapacity);

  // ---- State ----
  int32_t capacity() const { return m_capacity; }
  int32_t count() const { return m_count; }
  int32_t deletedCount() const { return m_deleted; }
  int32_t integerCacheCapacity() const { return m_integerCacheCapacity; }
  // The cached atom string of an integer, or null.
  ScriptString* cachedIntegerAtom(int32_t integer) const {
    return integer >= 0 && integer < m_integerCacheCapacity ? m_integerCache[integer] : nullptr;
  }

 private:
  static constexpr uintptr_t kEmptyEntry = 0;
  static constexpr uintptr_t kDeletedEntry = 1;
  static constexpr uintptr_t kFilterMask = 7;
  static constexpr int32_t kFirstProbeStep = 7;

  AtomTable(Collector& collector, RunningVersionFunction runningVersion, const void* runningVersionContext);
  ScriptValue insert(ScriptString& string, int32_t index);
  ScriptValue internNewUnits(const char16_t* units, int32_t length, int32_t hash, int32_t index);
  [[nodiscard]] bool growIntegerCache(int32_t newCapacity);
  static ScriptString* entryString(uintptr_t entry) { return reinterpret_cast<ScriptString*>(entry & ~kFilterMask); }
  static uintptr_t filterBits(char16_t firstUnit) { return firstUnit & kFilterMask; }
  bool entryMatches(uintptr_t entry, const char16_t* units, uintptr_t filter, TextForm form) const;
  static void sweepUnmarked(void* context, Collector& collector);

  // One entry of the code-text cache: the text's address and bytes (the
  // bytes catch code freed and reused at the same address), the versions
  // it was interned under and its atom.
  static constexpr int32_t kCodeTextBytes = 22;
  struct CodeTextEntry {
    const char* text = nullptr;
    ScriptValue atom;
    uint8_t movieVersion = 0;
    uint8_t runningVersion = 0;
    uint8_t byteCount = 0;
    char bytes[kCodeTextBytes] = {};
  };
  // Names in code are few and short; 64 entries hold the working set of a
  // loop or a recursive function with room to spare.
  static constexpr int32_t kCodeTextCacheSize = 64;
  static_assert((kCodeTextCacheSize & (kCodeTextCacheSize - 1)) == 0, "the cache index is masked");
  CodeTextEntry m_codeTexts[kCodeTextCacheSize];
  // Code texts sit a few bytes apart; the multiplier spreads neighbours
  // over the whole cache.
  static size_t codeTextIndex(const char* text) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(text);
    return static_cast<size_t>((address * 0x9E3779B97F4A7C15ull) >> 58) & (kCodeTextCacheSize - 1);
  }
  // A byte loop: the texts are a few bytes long, shorter than a call of memcmp.
  static bool sameCodeBytes(const char* cached, const char* text, int32_t byteCount) {
    for (int32_t index = 0; index < byteCount; ++index) {
      if (cached[index] != text[index]) return false;
    }
    return true;
  }
  // internCodeText past a miss of the inline test: the cache entry is
  // tested again (the versions out of the cache's range go to internBytes)
  // and filled.
  ScriptValue internCodeTextMissed(const char* text, int32_t byteCount, int movieVersion);
  GcRoot m_codeTextRoot;  // covers m_codeTexts

  Collector& m_collector;
  RunningVersionFunction m_runningVersion;
  const void* m_runningVersionContext;
  ScriptString** m_integerCache = nullptr;  // allocMemory, m_integerCacheCapacity entries; 0: not cached
  int32_t m_integerCacheCapacity = 0;
  uintptr_t* m_entries = nullptr;           // allocMemory, m_capacity entries (a power of two)
  int32_t m_capacity = 0;
  int32_t m_count = 0;                      // live atoms
  int32_t m_deleted = 0;                    // deleted marks
  ScriptString* m_emptyString = nullptr;    // the shared empty string; m_emptyRoot covers this word
  GcRoot m_emptyRoot;
  bool m_sweeperAdded = false;
};
