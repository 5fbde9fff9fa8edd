// SecurityScope: entering and leaving another security context.
#include "net/SecurityScope.h"

#include "movie/Player.h"
#include "net/SecurityContext.h"

// Switches the player to another security context for the life of a stack object and then puts the
// former pair back, so nested scopes must end in reverse order.
SecurityScope::SecurityScope(Player* player, SecurityContext* context) : m_player(player) {
  if (player == nullptr || context == nullptr) return;
  SecurityContext* current = player->currentSecurityContext();
  // With no current context the switch is still made, and null is restored later.
  if (current != nullptr && SecurityContext::sameOwner(current, context) && current->movieVersion() <= 6 &&
      context->movieVersion() <= 6) {
    return;
  }
  m_savedCurrent = current;
  m_savedOverride = player->currentOverrideContext();
  player->setCurrentSecurityContext(context);
  player->setCurrentOverrideContext(nullptr);
  m_active = true;
}

SecurityScope::~SecurityScope() {
  if (!m_active) return;
  m_player->setCurrentSecurityContext(m_savedCurrent);
  m_player->setCurrentOverrideContext(m_savedOverride);
}
