// Small sound and video definition tags that tests of the definition
// handlers and of the loader's bookkeeping share.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "tests/support/MovieBuilder.h"

// One two-byte sound (44,100 samples) per format byte, with id 10 + its
// codec (format >> 4); a compressed-frames sound (codec 2) carries a
// 576-sample seek.
void addSoundTags(MovieBuilder& movie, std::initializer_list<uint8_t> formats);

// A video stream, id 20: 3 frames of 32 x 24, flags 2, codec 4.
void addVideoTag(MovieBuilder& movie);
