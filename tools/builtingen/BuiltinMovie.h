// BuiltinMovie: the built-in class movie written from the registry: one
// frame whose action block makes every class, method and property.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/builtingen/BuiltinRegistry.h"

// The movie version the built-in class movie declares: its names are
// interned for it, and movies of every version read them.
inline constexpr int kBuiltinMovieVersion = 8;

// The action block of the first frame.
std::vector<uint8_t> buildBuiltinProgram(const Registry& registry);

// The whole uncompressed movie (header, the action tag, a shown frame and
// the end tag) around the program.
std::vector<uint8_t> buildBuiltinMovie(const std::vector<uint8_t>& program);
