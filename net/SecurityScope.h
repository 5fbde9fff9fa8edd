// SecurityScope: a stack guard that runs code under another security context.
#pragma once

class Player;
class SecurityContext;

// Saves the player's current and override contexts and makes the given
// context current; the destructor restores both. The caller's contexts stay
// when both contexts share an owner and both movies are of version 6 or
// below (such movies share one sandbox). A null player or context leaves
// the guard inactive.
class SecurityScope {
 public:
  SecurityScope(Player* player, SecurityContext* context);
  ~SecurityScope();
  SecurityScope(const SecurityScope&) = delete;
  SecurityScope& operator=(const SecurityScope&) = delete;

  bool isActive() const { return m_active; }

 private:
  Player* m_player;
  SecurityContext* m_savedCurrent = nullptr;
  SecurityContext* m_savedOverride = nullptr;
  bool m_active = false;
};
