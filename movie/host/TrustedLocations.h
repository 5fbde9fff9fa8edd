// Trusted locations: the lists of paths whose local content the host
// trusts, the parser of trusted-location files and the global
// configuration file's flag.
#pragma once

#include <cstdint>

#include "runtime/text/ByteString.h"
#include "runtime/memory/Memory.h"

// A list of normalised paths, the newest first.
class TrustedLocationList {
 public:
  TrustedLocationList() = default;
  ~TrustedLocationList() { clear(); }
  TrustedLocationList(const TrustedLocationList&) = delete;
  TrustedLocationList& operator=(const TrustedLocationList&) = delete;

  // Puts a copy of the path at the head; false when memory fails.
  [[nodiscard]] bool prepend(const char* path, int32_t length);
  void clear();
  int32_t count() const { return m_count; }
  // The entry at index, counted from the head (for tests and diagnostics).
  const char* entryAt(int32_t index) const;

  // True when an entry covers the path: an entry of the same length equal
  // to it without regard to case, or a shorter entry that the path starts
  // with (with case) followed by a separator.
  bool matches(const char* path) const;

 private:
  struct Entry : EngineObject {
    Entry* next;
    ByteString path;
  };
  Entry* m_head = nullptr;
  int32_t m_count = 0;
};

// The local path of a location: '\' becomes '/', a file URL loses its
// prefix and host, %XX escapes are decoded, and a final '/' is dropped.
// False for a null or empty text or when memory fails.
[[nodiscard]] bool normaliseLocationPath(const char* text, ByteString& out);

// Adds the entries of a trusted-location file of length bytes to the list.
// The text is UTF-8 after the mark EF BB BF, UTF-16 after FF FE (little-
// endian) or FE FF (big-endian), and system code-page text otherwise. Each
// line loses a '#' comment and its outer spaces; what is left, normalised,
// is an entry. False when memory fails.
[[nodiscard]] bool parseTrustedLocationFile(const uint8_t* bytes, int32_t length, TrustedLocationList& list);

// The flag of a global configuration file: 1 when a line starts with the
// flag's key, then optional spaces, '=', optional spaces and the true word
// (key and word compared without case); else 0.
uint8_t parseGlobalConfigFlag(const char* text, int32_t length);
