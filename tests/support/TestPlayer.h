// TestPlayer: the real player, for tests below the player layer through shared test support.
#include "player/Player.h"
