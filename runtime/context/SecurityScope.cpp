// SecurityScope: entering and leaving another security context.
#include "runtime/context/SecurityScope.h"

#include "runtime/context/ScriptContext.h"

// The constructor swaps the context pair and the destructor puts it back, with m_active telling it
// whether a swap took place; nested guards must therefore end in reverse order.
SecurityScope::SecurityScope(ScriptContext* context, SecurityContext* security) : m_context(context) {
  if (context == nullptr || security == nullptr) return;
  SecurityContext* current = context->currentSecurityContext();
  // Without a current context the switch goes ahead, and null is restored later.
  if (current != nullptr && context->sharesLegacySandbox(current, security)) return;
  m_savedCurrent = current;
  m_savedOverride = context->currentOverrideContext();
  context->setCurrentSecurityContext(security);
  // newScriptObject stamps both contexts on what it creates, so a leftover override would mark
  // objects made in this scope.
  context->setCurrentOverrideContext(nullptr);
  m_active = true;
}

SecurityScope::~SecurityScope() {
  if (!m_active) return;
  m_context->setCurrentSecurityContext(m_savedCurrent);
  m_context->setCurrentOverrideContext(m_savedOverride);
}
