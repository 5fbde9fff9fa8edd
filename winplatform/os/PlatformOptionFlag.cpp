// The process-wide option flag of the platform layer.
#include "winplatform/os/PlatformOptionFlag.h"

#include <atomic>

namespace {
std::atomic<bool> g_platformOptionFlag{false};
}  // namespace

bool platformOptionFlag() { return g_platformOptionFlag.load(std::memory_order_relaxed); }

void setPlatformOptionFlag(bool value) { g_platformOptionFlag.store(value, std::memory_order_relaxed); }
