// StringRanges: slice and substring index normalisation.
#include "builtins/StringRanges.h"

#include <utility>

namespace {

// Resolves one slice index. With length 5, -2 gives 3, while -9 would give -4 and so becomes 0,
// and 8 becomes 5.
int32_t fromEnd(int32_t length, int32_t index) {
  if (index < 0) {
    const int64_t counted = static_cast<int64_t>(length) + index;
    return counted < 0 ? 0 : static_cast<int32_t>(counted);
  }
  return index > length ? length : index;
}

int32_t clampToLength(int32_t length, int32_t index) {
  if (index < 0) return 0;
  return index > length ? length : index;
}

}  // namespace

void normaliseSliceRange(int32_t length, int32_t* end, int32_t* start) {
  *start = fromEnd(length, *start);
  *end = fromEnd(length, *end);
  if (*end < *start) *end = *start;
}

void normaliseSubstringRange(int32_t* end, int32_t length, int32_t* start) {
  // Tested before clamping: with length 5, start 7 and end 2 must give an empty range, whereas
  // clamping first would swap them into 2 to 5.
  if (*start >= length) {
    *start = 0;
    *end = 0;
    return;
  }
  *start = clampToLength(length, *start);
  *end = clampToLength(length, *end);
  if (*end < *start) std::swap(*start, *end);
}
