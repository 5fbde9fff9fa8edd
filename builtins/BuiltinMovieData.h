// BuiltinMovieData: the built-in class movie, zlib-compressed and plain,
// generated from the registry of built-in classes.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint8_t builtinMovieCompressed[];
extern const size_t builtinMovieCompressedSize;
extern const size_t builtinMovieInflatedSize;
// The same movie as it inflates, so that the player need not inflate it at
// every start; builtinMovieInflatedSize bytes.
extern const uint8_t builtinMovieInflated[];
