// Definition tags whose counts run far past their few bytes, for tests of
// handlers bounded by their tag.
#pragma once

#include "tests/support/MovieBuilder.h"

// Adds a font (id 60) claiming 65535 glyphs with layout and wide offsets,
// zones for every one of them, a video (id 61) of 65535 frames and a font
// (id 62) whose name runs past its tag, all in a few bytes each.
void addImpossibleCountTags(MovieBuilder& movie);
