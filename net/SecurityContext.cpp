// SecurityContext: the access rule between two contexts.
#include "net/SecurityContext.h"

// Grants access outright when either context is null or both have one owner, and otherwise
// consults the policy of current, not that of other.
bool SecurityContext::canAccess(const SecurityContext* current, const SecurityContext* other, AccessPrompt prompt) {
  if (current == nullptr || other == nullptr || current == other) return true;
  if (sameOwner(current, other)) return true;
  SecurityPolicy* policy = current->m_policy;
  return policy == nullptr || policy->canAccess(*current, *other, prompt);
}
