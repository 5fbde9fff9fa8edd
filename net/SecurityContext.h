// SecurityContext: the per-movie security context that script access decisions compare.
#pragma once

#include <cstdint>

#include "runtime/memory/Memory.h"

class SecurityContext;

// Whether a refused access may put a question to the user.
enum class AccessPrompt : uint8_t { kSilent, kMayAsk };

// The sandbox's decision between two contexts of different owners. The
// network layer installs one per security registry once domain records and
// their allowed-domain lists exist; without one, access between different
// owners is granted.
class SecurityPolicy {
 public:
  virtual ~SecurityPolicy() = default;
  virtual bool canAccess(const SecurityContext& current, const SecurityContext& other, AccessPrompt prompt) = 0;
};

// Only the fields the script runtime reads so far: the owner (two contexts
// with one owner count as one domain), the movie version, the privileged
// flag of the exact-domain record, the data-only and built-in flags and the
// policy that decides between domains. Domain records, the global object
// and the class-name table join it with the sandbox.
class SecurityContext : public EngineObject {
 public:
  // A context that is its own owner.
  explicit SecurityContext(int movieVersion, SecurityPolicy* policy = nullptr)
      : m_owner(this), m_policy(policy), m_movieVersion(movieVersion) {}
  SecurityContext(const SecurityContext&) = delete;
  SecurityContext& operator=(const SecurityContext&) = delete;

  const SecurityContext* owner() const { return m_owner; }
  // Makes this context share owner's domain.
  void setOwner(const SecurityContext* owner) { m_owner = owner != nullptr ? owner : this; }
  int movieVersion() const { return m_movieVersion; }
  bool isPrivileged() const { return m_privileged; }
  void setPrivileged(bool privileged) { m_privileged = privileged; }
  // Made for loaded variable data, not for a movie.
  bool isDataOnly() const { return m_dataOnly; }
  void setDataOnly(bool dataOnly) { m_dataOnly = dataOnly; }
  // The player's built-in start-up code runs under it.
  bool isBuiltIn() const { return m_builtIn; }
  void setBuiltIn(bool builtIn) { m_builtIn = builtIn; }
  SecurityPolicy* policy() const { return m_policy; }
  void setPolicy(SecurityPolicy* policy) { m_policy = policy; }

  // Two contexts of one owner are one domain.
  static bool sameOwner(const SecurityContext* a, const SecurityContext* b) {
    return a != nullptr && b != nullptr && a->m_owner == b->m_owner;
  }

  // The cross-context access rule: the same context (or owner) passes;
  // otherwise the current context's policy decides, and with no policy the
  // access is granted.
  static bool canAccess(const SecurityContext* current, const SecurityContext* other, AccessPrompt prompt);

 private:
  const SecurityContext* m_owner;
  SecurityPolicy* m_policy;
  int m_movieVersion;
  bool m_privileged = false;
  bool m_dataOnly = false;
  bool m_builtIn = false;
};
