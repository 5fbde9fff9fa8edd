// PlayerRunState: the load host a run state answers with when none is set.
#include "movie/host/PlayerRunState.h"

#include "movie/display/StageView.h"

LoadHost& PlayerRunState::loadHost() const {
  static LoadHost defaults;
  return m_loadHost != nullptr ? *m_loadHost : defaults;
}
