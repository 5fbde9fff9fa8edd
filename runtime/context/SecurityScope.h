// SecurityScope: a stack guard that runs code under another security context.
#pragma once

#include "runtime/context/ScriptContext.h"

class SecurityContext;

// Saves the script context's current and override security contexts and
// makes the given security context current; the destructor restores both.
// The caller's contexts stay when both share an owner and both movies are
// of version 6 or below (such movies share one sandbox). A null script or
// security context leaves the guard inactive. Inline: the interpreter
// makes one for every action it starts or resumes.
class SecurityScope {
 public:
  SecurityScope(ScriptContext* context, SecurityContext* security) : m_context(context) {
    if (context == nullptr || security == nullptr) return;
    SecurityContext* current = context->currentSecurityContext();
    if (current != nullptr && context->sharesLegacySandbox(current, security)) return;
    m_savedCurrent = current;
    m_savedOverride = context->currentOverrideContext();
    context->setCurrentSecurityContext(security);
    context->setCurrentOverrideContext(nullptr);
    m_active = true;
  }
  ~SecurityScope() {
    if (!m_active) return;
    m_context->setCurrentSecurityContext(m_savedCurrent);
    m_context->setCurrentOverrideContext(m_savedOverride);
  }
  SecurityScope(const SecurityScope&) = delete;
  SecurityScope& operator=(const SecurityScope&) = delete;

  bool isActive() const { return m_active; }

 private:
  ScriptContext* m_context;
  SecurityContext* m_savedCurrent = nullptr;
  SecurityContext* m_savedOverride = nullptr;
  bool m_active = false;
};
