// UrlParts: a URL split into scheme, authority, path and query, each part
// normalised, so that two texts that name one resource compare equal.
#pragma once

#include <cstdint>

#include "runtime/text/ByteString.h"

// The parts of an absolute URL ("scheme:" then the rest). Normalising
// lowers the scheme and host, drops a port that is the scheme's default,
// decodes escapes of unreserved characters and writes the others (and
// bytes that must be escaped) as %XX with upper-case digits, removes "."
// and ".." path segments, gives an empty path under an authority the root
// "/", and drops the fragment, which names a place inside the resource.
class UrlParts {
 public:
  static constexpr int32_t kDefaultPort = -1;

  UrlParts() = default;
  UrlParts(const UrlParts&) = delete;
  UrlParts& operator=(const UrlParts&) = delete;

  // False for a text that is not an absolute URL (no scheme, a port that is
  // not a number up to 65535, an unclosed IPv6 host) or when memory fails.
  [[nodiscard]] bool parse(const char* text);

  // Every part but the fragment is the same.
  bool sameResource(const UrlParts& other) const;
  // Scheme, user, host and port are the prefix's, and the path is the
  // prefix's path or lies below it: the prefix's path ends with '/', or the
  // path goes on with '/' after it. A prefix with a query covers only
  // itself.
  bool liesUnder(const UrlParts& prefix) const;

  const char* scheme() const { return m_scheme.text(); }
  const char* user() const { return m_user.text(); }
  const char* host() const { return m_host.text(); }
  int32_t port() const { return m_port; }
  const char* path() const { return m_path.text(); }
  const char* query() const { return m_query.text(); }
  bool hasAuthority() const { return m_hasAuthority; }
  bool hasQuery() const { return m_hasQuery; }

 private:
  ByteString m_scheme;
  ByteString m_user;
  ByteString m_host;
  ByteString m_path;
  ByteString m_query;
  int32_t m_port = kDefaultPort;
  bool m_hasAuthority = false;
  bool m_hasQuery = false;
};

// Both texts parse and name the same resource; false when either does not
// parse or memory fails.
bool isSameUrl(const char* a, const char* b);
// The URL parses and lies under the prefix (UrlParts::liesUnder).
bool isUrlUnder(const char* url, const char* prefix);
