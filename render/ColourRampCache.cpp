// The colour-ramp cache: its hash and equality on stop records, acquisition with building, release by reference count.
#include "render/ColourRampCache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/memory/Memory.h"

namespace {

const GradientStops& stopsOf(HashTable::Word key) { return *reinterpret_cast<const GradientStops*>(key); }

int stopCount(const GradientStops& stops) { return std::min<int>(stops.count, GradientStops::kMaxStops); }

uint32_t colourWord(const GradientStops& stops, int index) {
  uint32_t word;
  std::memcpy(&word, stops.colours[index], sizeof word);
  return word;
}

}  // namespace

ColourRampCache::ColourRampCache() : HashTable(kInitialBuckets) {}

ColourRampCache::~ColourRampCache() { clear(); }

uint32_t ColourRampCache::hashStops(const GradientStops& stops) {
  const int n = stopCount(stops);
  const uint32_t ends = n > 0 ? colourWord(stops, 0) ^ colourWord(stops, n - 1) : 0;
  // Shifted by 26 only the interpolation bits of the spread byte stay in
  // the word, so records that differ in spread mode alone hash alike.
  const uint32_t high = (static_cast<uint32_t>(n) + static_cast<uint32_t>(stops.spread) * 16u) << 26;
  return (ends & 0x3FFFFFFFu) | high;
}

bool ColourRampCache::sameRamp(const GradientStops& a, const GradientStops& b) {
  if ((a.spread & 3) != (b.spread & 3)) return false;
  if (stopCount(a) != stopCount(b)) return false;
  const int n = stopCount(a);
  for (int i = 0; i < n; ++i) {
    if (a.ratios[i] != b.ratios[i] || colourWord(a, i) != colourWord(b, i)) return false;
  }
  return true;
}

uint32_t ColourRampCache::hashKey(Word key) const { return hashStops(stopsOf(key)); }

bool ColourRampCache::keysEqual(Word storedKey, Word probeKey) const {
  return sameRamp(stopsOf(storedKey), stopsOf(probeKey));
}

void ColourRampCache::freeEntry(Word, Word value) {
  auto* entry = reinterpret_cast<ColourRampEntry*>(value);
  entry->~ColourRampEntry();
  freeMemory(entry);
}

ColourRampEntry* ColourRampCache::acquire(const GradientStops& stops) {
  Word found = 0;
  if (find(reinterpret_cast<Word>(&stops), &found)) {
    auto* entry = reinterpret_cast<ColourRampEntry*>(found);
    ++entry->references;
    return entry;
  }
  void* block = allocMemory(sizeof(ColourRampEntry));
  if (block == nullptr) return nullptr;
  auto* entry = new (block) ColourRampEntry{};
  entry->references = 1;
  entry->key = stops;
  buildColourRamp(&entry->ramp, entry->key, rampInterpolationOf(entry->key.spread));
  // The entry is keyed by its own copy, which lives as long as it does.
  if (!insert(reinterpret_cast<Word>(&entry->key), reinterpret_cast<Word>(entry))) {
    entry->~ColourRampEntry();
    freeMemory(entry);
    return nullptr;
  }
  return entry;
}

void ColourRampCache::release(ColourRampEntry* entry) {
  if (entry == nullptr) return;
  if (--entry->references > 0) return;
  // Removing frees the entry (freeEntry); the key it is found by is its own.
  (void)remove(reinterpret_cast<Word>(&entry->key));
}
