// MovieGlobals: the global objects that test code reaches per security
// domain, so that a test can give the code of a movie the natives it calls.
#pragma once

#include "net/SecurityManager.h"
#include "net/Url.h"
#include "player/Player.h"
#include "runtime/context/SecurityScope.h"

// The global object of a security context's domain (null: code that runs
// under none), built on first use.
inline ScriptObject* globalOfContext(Player& player, SecurityContext* context) {
  SecurityScope scope(&player, context);
  return player.globalObjectOfRunningContext();
}

// The context the player's registry gives movies loaded without a URL, and
// the global object their code sees.
inline SecurityContext* contextOfUrlLessMovies(Player& player, int version = 8) {
  return player.securityRegistry().contextForUrl(Url(), version, SecurityKind::kLocalWithFiles);
}
inline ScriptObject* globalOfUrlLessMovies(Player& player) {
  return globalOfContext(player, contextOfUrlLessMovies(player));
}
