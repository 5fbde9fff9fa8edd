// The player's shared colour ramps: one ramp per distinct stop record and interpolation, counted by the fills that use it.
#pragma once

#include <cstdint>

#include "base/GradientStops.h"
#include "render/ColourRamp.h"
#include "runtime/text/HashTable.h"

// One shared ramp: the ramp first, the stop record it was built from (the
// entry's key) and the number of fills holding it.
struct ColourRampEntry {
  ColourRamp ramp;
  GradientStops key;
  int32_t references = 0;
};

// Keyed by stop record: two records are the same ramp when their
// interpolation bits, stop count, ratios and colours agree. The spread mode
// is not compared, because a ramp does not depend on it. Only the player's
// thread acquires and releases.
class ColourRampCache : public HashTable {
 public:
  static constexpr int32_t kInitialBuckets = 16;

  ColourRampCache();
  // Releases every entry left, then the table frees its buckets.
  ~ColourRampCache() override;

  // The entry for the stops with one more reference, or a new entry of one
  // reference with its ramp built; null when memory runs out.
  [[nodiscard]] ColourRampEntry* acquire(const GradientStops& stops);
  // Drops one reference; the last one removes and frees the entry.
  void release(ColourRampEntry* entry);

  // The hash of a stop record: depends on the first and last colours, the
  // count and the interpolation bits only.
  static uint32_t hashStops(const GradientStops& stops);
  static bool sameRamp(const GradientStops& a, const GradientStops& b);

 protected:
  uint32_t hashKey(Word key) const override;
  bool keysEqual(Word storedKey, Word probeKey) const override;
  void freeEntry(Word key, Word value) override;
};
