// SecurityManager: finding and making the contexts of URLs' domains.
#include "net/SecurityManager.h"

#include <cstring>

#include "net/SecurityContext.h"
#include "net/Url.h"

namespace {

// The version given to a data context when the caller names none.
constexpr int kDefaultDataVersion = 5;

// The length of the URL's domain: up to the end of the host ("scheme://host"),
// or the scheme alone for a local file.
size_t domainLength(const Url& url) {
  const char* text = url.text();
  if (url.isLocalFile()) return std::strlen("file:");
  const char* separator = std::strstr(text, "://");
  if (separator == nullptr) return std::strlen(text);
  const char* host = separator + 3;
  const size_t hostLength = std::strcspn(host, "/?#");
  return static_cast<size_t>(host - text) + hostLength;
}

}  // namespace

SecurityManager::~SecurityManager() {
  while (m_head != nullptr) {
    Entry* entry = m_head;
    m_head = entry->next;
    freeMemory(entry->domain);
    delete entry->context;
    delete entry;
  }
}

// The version counts only when an entry is made; a later call for a known domain gets the context
// with its first version.
SecurityContext* SecurityManager::contextFor(const Url& url, int version, SandboxKind sandbox) {
  const size_t length = domainLength(url);
  for (Entry* entry = m_head; entry != nullptr; entry = entry->next) {
    if (entry->sandbox == sandbox && std::strlen(entry->domain) == length &&
        std::strncmp(entry->domain, url.text(), length) == 0) {
      return entry->context;
    }
  }
  Entry* entry = new Entry;
  if (entry == nullptr) return nullptr;
  entry->domain = static_cast<char*>(allocMemory(length + 1));
  entry->context = new SecurityContext(version);
  // The entry is not linked yet, so a failure of either allocation leaves the list as it was.
  if (entry->domain == nullptr || entry->context == nullptr) {
    freeMemory(entry->domain);
    delete entry->context;
    delete entry;
    return nullptr;
  }
  std::memcpy(entry->domain, url.text(), length);
  entry->domain[length] = 0;
  entry->sandbox = sandbox;
  entry->next = m_head;
  m_head = entry;
  return entry->context;
}

// The requested kind matters only for a local file; a remote URL gets the remote sandbox whatever
// the movie asks.
SecurityContext* SecurityManager::contextForUrl(const Url& url, int version, SecurityKind kind) {
  SandboxKind sandbox = SandboxKind::kRemote;
  if (url.isLocalFile()) {
    sandbox = kind == SecurityKind::kLocalWithNetwork ? SandboxKind::kLocalWithNetwork : SandboxKind::kLocalWithFiles;
  }
  return contextFor(url, version, sandbox);
}

// Local data shares the context of local-with-files movies, not that of local-with-network ones.
SecurityContext* SecurityManager::contextForDataUrl(const Url& url, int version) {
  const SandboxKind sandbox = url.isLocalFile() ? SandboxKind::kLocalWithFiles : SandboxKind::kRemote;
  return contextFor(url, version != 0 ? version : kDefaultDataVersion, sandbox);
}

// Only addresses are compared, so the context is not read.
SandboxKind SecurityManager::sandboxKind(const SecurityContext* context) const {
  for (const Entry* entry = m_head; entry != nullptr; entry = entry->next) {
    if (entry->context == context) return entry->sandbox;
  }
  return SandboxKind::kRemote;
}
