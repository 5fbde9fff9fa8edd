// GeneratedSources: the C++ sources the generator writes: the native class
// table with the registry's members, and the built-in movie compressed and plain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/builtingen/BuiltinRegistry.h"

std::string classTableSource(const Registry& registry);
std::string movieDataSource(const std::vector<uint8_t>& compressed, const std::vector<uint8_t>& inflated);
