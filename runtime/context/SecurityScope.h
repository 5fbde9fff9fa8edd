// SecurityScope: a stack guard that runs code under another security context.
#pragma once

class ScriptContext;
class SecurityContext;

// Saves the script context's current and override security contexts and
// makes the given security context current; the destructor restores both.
// The caller's contexts stay when both share an owner and both movies are
// of version 6 or below (such movies share one sandbox). A null script or
// security context leaves the guard inactive.
class SecurityScope {
 public:
  SecurityScope(ScriptContext* context, SecurityContext* security);
  ~SecurityScope();
  SecurityScope(const SecurityScope&) = delete;
  SecurityScope& operator=(const SecurityScope&) = delete;

  bool isActive() const { return m_active; }

 private:
  ScriptContext* m_context;
  SecurityContext* m_savedCurrent = nullptr;
  SecurityContext* m_savedOverride = nullptr;
  bool m_active = false;
};
