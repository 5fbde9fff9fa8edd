// Player: the URL requests that scripts queued, run once a tick.
#include "player/Player.h"

void Player::runUrlRequests(bool discard) { (void)discard; }
