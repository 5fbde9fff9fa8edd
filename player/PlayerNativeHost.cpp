// Player: what the built-in classes ask of it, and the services it has not.
#include "movie/script/ClipClassRegistry.h"
#include "player/Player.h"
#include "text/MarkupEntities.h"

void Player::redrawIfRequested() {
  if (!m_redrawRequested) return;
  m_redrawRequested = false;
  requestRedraw();
}

// The player has no clipboard of its own; the text goes nowhere.
void Player::copyTextToClipboard(const char*, int) {}

// No page hosts this player.
HostPageStatus Player::hostPageContext(HostPageForm, char** url) {
  *url = nullptr;
  return HostPageStatus::kNoPage;
}

// No loopback connection can be made: the port natives answer as for a
// port where nothing listens.
LoopbackRequest* Player::newLoopbackRequest() { return nullptr; }

// The host's text services decode the five markup entities.
const char* Player::markupEntities() { return kMarkupEntities; }

AtomMap* Player::classAliasTable() {
  const SecurityContext* context = currentSecurityContext();
  return context != nullptr ? m_clipClasses.tableFor(collector(), context) : nullptr;
}
