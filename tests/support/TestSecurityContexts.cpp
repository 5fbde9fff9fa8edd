// TestSecurityContexts: contexts with a policy that refuses other owners, or none.
#include "tests/support/TestSecurityContexts.h"

#include "net/SecurityContext.h"

namespace {

class RefuseOtherOwners final : public SecurityPolicy {
 public:
  bool canAccess(const SecurityContext&, const SecurityContext&, AccessPrompt) override { return false; }
};

// Stateless, so every set shares it.
RefuseOtherOwners g_refuseOtherOwners;

}  // namespace

TestSecurityContexts::~TestSecurityContexts() {
  for (SecurityContext* context : m_made) delete context;
}

SecurityContext* TestSecurityContexts::make(int movieVersion, OtherOwners others) {
  SecurityPolicy* policy = others == OtherOwners::kRefused ? &g_refuseOtherOwners : nullptr;
  auto* context = new SecurityContext(movieVersion, policy);
  if (context != nullptr) m_made.push_back(context);
  return context;
}

void TestSecurityContexts::shareOwner(SecurityContext& context, const SecurityContext& owner) {
  context.setOwner(&owner);
}
