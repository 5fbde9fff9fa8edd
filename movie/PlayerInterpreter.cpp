// Player: the interpreter the player makes for itself when none is attached.
#include "movie/Player.h"
#include "runtime/InterpreterState.h"

InterpreterState* Player::ensureInterpreterState() {
  if (m_interpreterState != nullptr) return m_interpreterState;
  // An own interpreter that a test's state displaced serves again; a stage
  // may still name it.
  if (m_ownedInterpreter != nullptr) {
    m_interpreterState = m_ownedInterpreter;
    return m_ownedInterpreter;
  }
  // The state attaches itself to the player as it is made.
  m_ownedInterpreter = InterpreterState::create(*this);
  return m_ownedInterpreter;
}

void Player::releaseOwnedInterpreter() {
  delete m_ownedInterpreter;
  m_ownedInterpreter = nullptr;
}
