// The engine revision: the base revision of deskplayer or the later one of player.
#pragma once

#include <cstdint>

// Both programs are built from one source. The revision is a process-wide
// setting chosen once at start-up, before the first allocation; every
// behaviour that differs between the two programs branches on it.
enum class EngineRevision : uint8_t {
  kBase,   // deskplayer
  kLater,  // player
};

namespace revision_detail {
extern EngineRevision g_engineRevision;
}

inline EngineRevision engineRevision() { return revision_detail::g_engineRevision; }
inline bool isLaterRevision() { return revision_detail::g_engineRevision == EngineRevision::kLater; }

// Chooses the revision. Fails (and changes nothing) once the revision has
// been frozen, which the allocator does on its first allocation: counted
// objects of the two revisions read their count words differently and must
// never meet.
[[nodiscard]] bool setEngineRevision(EngineRevision revision);

// Fixes the revision for the rest of the process. Idempotent and thread-safe.
void freezeEngineRevision();
bool isEngineRevisionFrozen();

// "base" or "later" (as the test runner's ENGINE_REVISION variable gives it).
[[nodiscard]] bool parseEngineRevision(const char* text, EngineRevision* out);
const char* engineRevisionName(EngineRevision revision);
