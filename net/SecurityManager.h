// SecurityManager: the security contexts of loaded movies and data, one per
// domain of their URLs, and the sandbox kind of each.
#pragma once

#include <cstdint>

#include "runtime/memory/Memory.h"

class SecurityContext;
class Url;

// The sandbox a context runs in.
enum class SandboxKind : uint8_t {
  kRemote = 0,
  kLocalWithFiles = 1,
  kLocalWithNetwork = 2,
  kTrusted = 3,
};

// How a local movie asks to be sandboxed (the file-attributes flag).
enum class SecurityKind : uint8_t {
  kLocalWithFiles = 1,
  kLocalWithNetwork = 2,
};

// Owns the contexts it gives out; they live as long as the manager. So far
// a domain is the URL's scheme and host (every local file is one domain per
// sandbox kind); the sandbox's domain records and allowed-domain lists come
// with the network layer.
class SecurityManager : public EngineObject {
 public:
  SecurityManager() = default;
  ~SecurityManager();
  SecurityManager(const SecurityManager&) = delete;
  SecurityManager& operator=(const SecurityManager&) = delete;

  // The context of a loaded movie's URL: made with the version on first use
  // of the domain; null when memory fails.
  SecurityContext* contextForUrl(const Url& url, int version, SecurityKind kind);
  // The context of loaded data: the domain's context, or a new one of the
  // version (5 when 0).
  SecurityContext* contextForDataUrl(const Url& url, int version);
  // The sandbox of a context this manager made; remote for any other.
  SandboxKind sandboxKind(const SecurityContext* context) const;

 private:
  struct Entry : EngineObject {
    char* domain = nullptr;  //!< owned, allocMemory
    SandboxKind sandbox = SandboxKind::kRemote;
    SecurityContext* context = nullptr;  //!< owned
    Entry* next = nullptr;
  };
  SecurityContext* contextFor(const Url& url, int version, SandboxKind sandbox);

  Entry* m_head = nullptr;
};
