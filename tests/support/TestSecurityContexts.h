// Security contexts for tests below the network layer: made, joined to an
// owner and released here, so those tests see the context only by name.
#pragma once

#include <cstdint>
#include <vector>

class SecurityContext;

// Whether a made context lets code of another owner reach what it guards.
enum class OtherOwners : uint8_t { kGranted, kRefused };

// Owns the contexts it makes and releases them when it goes, so a set made
// before a player and its objects must be declared before them.
class TestSecurityContexts {
 public:
  TestSecurityContexts() = default;
  TestSecurityContexts(const TestSecurityContexts&) = delete;
  TestSecurityContexts& operator=(const TestSecurityContexts&) = delete;
  ~TestSecurityContexts();

  // A context of the movie version that is its own owner; nullptr when
  // memory runs out.
  [[nodiscard]] SecurityContext* make(int movieVersion, OtherOwners others);
  // Puts context in owner's domain.
  static void shareOwner(SecurityContext& context, const SecurityContext& owner);

 private:
  std::vector<SecurityContext*> m_made;
};
