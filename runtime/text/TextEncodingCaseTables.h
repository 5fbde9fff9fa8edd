// The 16-bit case-pair tables behind toUpperUnit and toLowerUnit.
#pragma once

#include <cstdint>

// One simple case mapping: a unit and its other-case unit.
struct CasePair {
  char16_t from;
  char16_t to;
};

// Both tables are sorted by from, for binary search.
extern const CasePair kUpperCasePairs[];
extern const int32_t kUpperCasePairsCount;
extern const CasePair kLowerCasePairs[];
extern const int32_t kLowerCasePairsCount;
