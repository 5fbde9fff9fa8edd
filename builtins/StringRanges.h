// StringRanges: the index normalisations of substring and slice operations
// (shared by the string and array classes).
#pragma once

#include <cstdint>

// A negative start or end counts from the end (at least 0); one above the
// length becomes the length; an end below the start becomes the start.
void normaliseSliceRange(int32_t length, int32_t* end, int32_t* start);

// Negative values become 0 and values above the length the length; a start
// at or above the length makes both 0; an end below the start swaps the two.
void normaliseSubstringRange(int32_t* end, int32_t length, int32_t* start);
