// RootLock: whether target paths honour the roots that loaded movies lock.
#pragma once

#include <cstdint>

// The context's ignore-root-lock switch: while kIgnored, the root name of a
// target path climbs past the roots that movies loaded into clips lock.
enum class RootLock : uint8_t { kHonoured, kIgnored };
