// UrlParts: splitting a URL into its parts and normalising each.
#include "net/UrlParts.h"

#include <cstring>
#include <utility>

namespace {

// Splits a URL into its parts, brings scheme, host, port, path and query into one canonical form,
// and compares URLs by the results. Parsing moves one pointer from left to right: the scheme up to
// ':', an authority if "//" follows, then path and query, with the fragment cut off. The
// comparisons do no normalising of their own, so they need two objects whose parse returned true.
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int32_t hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isUnreserved(uint8_t c) {
  return isAlpha(static_cast<char>(c)) || isDigit(static_cast<char>(c)) || c == '-' || c == '.' || c == '_' ||
         c == '~';
}

// Bytes no URL carries bare: controls, space, bytes past ASCII and the
// characters that are never allowed.
bool mustBeEscaped(uint8_t c) { return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr; }

// [begin, end) with escapes made canonical.
bool appendNormalisedEscapes(ByteString& out, const char* begin, const char* end) {
  for (const char* p = begin; p < end; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    // The length test keeps both digit reads inside the range. A '%' without two hex digits after
    // it is copied as it stands.
    if (c == '%' && end - p >= 3 && hexValue(p[1]) >= 0 && hexValue(p[2]) >= 0) {
      const uint8_t decoded = static_cast<uint8_t>(hexValue(p[1]) << 4 | hexValue(p[2]));
      p += 2;
      // "%41" becomes "A", but "%2F" stays an escape, because a bare '/' would split the path into
      // other segments.
      if (isUnreserved(decoded)) {
        if (!out.appendChar(static_cast<char>(decoded))) return false;
      } else if (!out.appendChar('%') || !out.appendHexByte(decoded)) {
        return false;
      }
    } else if (mustBeEscaped(c)) {
      if (!out.appendChar('%') || !out.appendHexByte(c)) return false;
    } else if (!out.appendChar(static_cast<char>(c))) {
      return false;
    }
  }
  // An empty part is still a set (empty) text.
  return out.isSet() || out.assign("");
}

// An absolute path without its "." and ".." segments; a ".." never climbs
// above the root, and one that ends the path leaves a final '/'.
bool removeDotSegments(ByteString& path) {
  const char* in = path.text();
  const int32_t length = path.length();
  ByteString out;
  if (!out.initWithCapacity(length + 2)) return false;
  for (int32_t i = 0; i < length;) {
    // Every segment here starts at a '/'.
    int32_t end = i + 1;
    while (end < length && in[end] != '/') ++end;
    const char* segment = in + i + 1;
    const int32_t segmentLength = end - i - 1;
    const bool dot = segmentLength == 1 && segment[0] == '.';
    const bool dotDot = segmentLength == 2 && segment[0] == '.' && segment[1] == '.';
    if (dotDot) {
      const char* kept = out.text();
      int32_t cut = out.length();
      while (cut > 0 && kept[cut - 1] != '/') --cut;
      // Drops the last kept segment with its '/': for "/a/b/../c" out holds "/a/b", cut stops at
      // 3, and truncating to 2 leaves "/a", which then becomes "/a/c". An empty out stays empty.
      out.truncate(cut > 0 ? cut - 1 : 0);
    }
    if (dot || dotDot) {
      // A dot segment at the end still names a directory, so both "/a/." and "/a/b/.." give "/a/".
      if (end == length && !out.appendChar('/')) return false;
    } else {
      for (int32_t k = i; k < end; ++k) {
        if (!out.appendChar(in[k])) return false;
      }
    }
    i = end;
  }
  if (!out.isSet() && !out.assign("")) return false;
  // The result is moved in only now, because in points into path's own buffer during the loop.
  path = std::move(out);
  return true;
}

// A scheme outside the table gives kDefaultPort, so a port written on such a URL is kept.
int32_t defaultPortOf(const char* scheme) {
  struct Known {
    const char* scheme;
    int32_t port;
  };
  static constexpr Known kKnown[] = {{"http", 80}, {"https", 443}, {"ftp", 21}, {"ws", 80}, {"wss", 443}};
  for (const Known& known : kKnown) {
    if (std::strcmp(scheme, known.scheme) == 0) return known.port;
  }
  return UrlParts::kDefaultPort;
}

bool sameText(const ByteString& a, const ByteString& b) { return std::strcmp(a.text(), b.text()) == 0; }

// The n bytes at text, ASCII letters lowered; other bytes stay as they are,
// so no two different names fold into one.
bool assignLowered(ByteString& out, const char* text, int32_t n) {
  if (!out.initWithCapacity(n + 1)) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (!out.appendChar(lower(text[i]))) return false;
  }
  return true;
}

}  // namespace

// Parts are overwritten as parsing goes on, so after false the object may hold a mix of old and
// new parts and must not be compared.
bool UrlParts::parse(const char* text) {
  if (text == nullptr || !isAlpha(text[0])) return false;
  const char* p = text;
  while (isAlpha(*p) || isDigit(*p) || *p == '+' || *p == '-' || *p == '.') ++p;
  if (*p != ':') return false;
  if (!assignLowered(m_scheme, text, static_cast<int32_t>(p - text))) return false;
  ++p;
  // The fragment ends what is compared.
  const char* end = p + std::strcspn(p, "#");
  // The search ends at the fragment, so a '?' after '#' starts no query.
  const char* queryMark = static_cast<const char*>(std::memchr(p, '?', static_cast<size_t>(end - p)));
  const char* pathEnd = queryMark != nullptr ? queryMark : end;

  m_hasAuthority = pathEnd - p >= 2 && p[0] == '/' && p[1] == '/';
  m_port = kDefaultPort;
  m_user.clear();
  m_host.clear();
  if (m_hasAuthority) {
    p += 2;
    const char* authorityEnd = p;
    while (authorityEnd < pathEnd && *authorityEnd != '/') ++authorityEnd;
    // The user part runs to the last '@' of the authority.
    const char* hostStart = p;
    for (const char* q = p; q < authorityEnd; ++q) {
      if (*q == '@') hostStart = q + 1;
    }
    if (hostStart > p && !m_user.assignPrefix(p, static_cast<int32_t>(hostStart - 1 - p))) return false;
    const char* hostEnd = authorityEnd;
    // Colons inside brackets belong to the host, so the port is looked for only after the ']'.
    // With an empty authority this reads the character that ended it, or the terminator, neither
    // of which is '['.
    if (*hostStart == '[') {
      const char* close = static_cast<const char*>(std::memchr(hostStart, ']', static_cast<size_t>(authorityEnd - hostStart)));
      if (close == nullptr) return false;
      hostEnd = close + 1;
    } else {
      const char* colon = nullptr;
      for (const char* q = hostStart; q < authorityEnd; ++q) {
        if (*q == ':') colon = q;
      }
      if (colon != nullptr) hostEnd = colon;
    }
    if (hostEnd < authorityEnd) {
      // Only a port may follow a closing bracket; "[::1]x" is refused.
      if (*hostEnd != ':') return false;
      int32_t port = 0;
      for (const char* q = hostEnd + 1; q < authorityEnd; ++q) {
        if (!isDigit(*q)) return false;
        port = port * 10 + (*q - '0');
        // Testing after each digit also prevents overflow: the next step reaches at most 65535 *
        // 10 + 9 = 655359.
        if (port > 65535) return false;
      }
      // "host:" keeps the default port.
      if (hostEnd + 1 < authorityEnd) m_port = port;
    }
    if (!assignLowered(m_host, hostStart, static_cast<int32_t>(hostEnd - hostStart))) return false;
    if (m_port == defaultPortOf(m_scheme.text())) m_port = kDefaultPort;
    // A local file's host "localhost" is the local machine, as no host is.
    if (std::strcmp(m_scheme.text(), "file") == 0 && std::strcmp(m_host.text(), "localhost") == 0) {
      if (!m_host.assign("")) return false;
    }
    p = authorityEnd;
  }

  m_path.clear();
  if (!appendNormalisedEscapes(m_path, p, pathEnd)) return false;
  if (m_hasAuthority && m_path.length() == 0 && !m_path.assign("/")) return false;
  // Escapes must be normalised first: "%2e%2e" has become ".." by now and is removed like a plain
  // one. A path without a leading '/' keeps its dots.
  if (m_path.text()[0] == '/' && !removeDotSegments(m_path)) return false;

  // Kept apart from the query text, so that "/a?" with an empty query differs from "/a" with none.
  m_hasQuery = queryMark != nullptr;
  m_query.clear();
  if (m_hasQuery && !appendNormalisedEscapes(m_query, queryMark + 1, end)) return false;
  return true;
}

bool UrlParts::sameResource(const UrlParts& other) const {
  return sameText(m_scheme, other.m_scheme) && m_hasAuthority == other.m_hasAuthority &&
         sameText(m_user, other.m_user) && sameText(m_host, other.m_host) && m_port == other.m_port &&
         sameText(m_path, other.m_path) && m_hasQuery == other.m_hasQuery && sameText(m_query, other.m_query);
}

bool UrlParts::liesUnder(const UrlParts& prefix) const {
  // A prefix with a query covers just that one resource, not the paths below it.
  if (prefix.m_hasQuery) return sameResource(prefix);
  if (!sameText(m_scheme, prefix.m_scheme) || m_hasAuthority != prefix.m_hasAuthority ||
      !sameText(m_user, prefix.m_user) || !sameText(m_host, prefix.m_host) || m_port != prefix.m_port) {
    return false;
  }
  const int32_t length = prefix.m_path.length();
  if (std::strncmp(m_path.text(), prefix.m_path.text(), static_cast<size_t>(length)) != 0) return false;
  // The prefix "/a/" covers "/a/b" but not "/a" itself, which already failed the comparison above.
  if (length > 0 && prefix.m_path.text()[length - 1] == '/') return true;
  // The match must end at a segment boundary: under "/a" the path "/a/b" passes and "/ab" does
  // not. The index is in range because the first length characters matched.
  const char next = m_path.text()[length];
  return next == 0 || next == '/';
}

// Text that does not parse equals nothing, not even an identical copy of itself.
bool isSameUrl(const char* a, const char* b) {
  UrlParts first;
  UrlParts second;
  return first.parse(a) && second.parse(b) && first.sameResource(second);
}

// A failed parse of either text counts as not under the prefix.
bool isUrlUnder(const char* url, const char* prefix) {
  UrlParts parts;
  UrlParts base;
  return parts.parse(url) && base.parse(prefix) && parts.liesUnder(base);
}
