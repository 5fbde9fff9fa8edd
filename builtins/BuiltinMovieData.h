// BuiltinMovieData: the zlib-compressed built-in class movie, generated
// from the registry of built-in classes.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint8_t builtinMovieCompressed[];
extern const size_t builtinMovieCompressedSize;
extern const size_t builtinMovieInflatedSize;
