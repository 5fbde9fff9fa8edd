// The process-wide engine revision and its freezing.
#include "runtime/memory/Revision.h"

#include <atomic>
#include <cstring>

namespace revision_detail {
EngineRevision g_engineRevision = EngineRevision::kBase;
}

namespace {
std::atomic<bool> g_revisionFrozen{false};
}

bool setEngineRevision(EngineRevision revision) {
  if (g_revisionFrozen.load(std::memory_order_acquire)) {
    // Once frozen, asking for the revision already in force still succeeds; only a different one
    // is refused.
    return revision == revision_detail::g_engineRevision;
  }
  // This is a plain, non-atomic write, so it must happen before other threads read the revision.
  revision_detail::g_engineRevision = revision;
  return true;
}

void freezeEngineRevision() { g_revisionFrozen.store(true, std::memory_order_release); }

bool isEngineRevisionFrozen() { return g_revisionFrozen.load(std::memory_order_acquire); }

// Matching is exact and case-sensitive; when the result is false, *out keeps its old value.
bool parseEngineRevision(const char* text, EngineRevision* out) {
  if (text == nullptr) return false;
  if (std::strcmp(text, "base") == 0) {
    *out = EngineRevision::kBase;
    return true;
  }
  if (std::strcmp(text, "later") == 0) {
    *out = EngineRevision::kLater;
    return true;
  }
  return false;
}

const char* engineRevisionName(EngineRevision revision) {
  // Any value other than kLater is named "base".
  return revision == EngineRevision::kLater ? "later" : "base";
}
