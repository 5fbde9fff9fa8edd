// Trusted-location lists, their files and the global configuration flag.
#include "movie/host/TrustedLocations.h"

#include <cstring>
#include <strings.h>
#include <utility>

#include "movie/host/HostContextTexts.h"
#include "runtime/text/CText.h"
#include "runtime/text/TextEncoding.h"

// ---------------------------------------------------------------------------
// The list

bool TrustedLocationList::prepend(const char* path, int32_t length) {
  Entry* entry = new Entry;
  if (entry == nullptr) return false;
  // The entry is linked only after its path is copied, so a failure leaves the list and its count
  // as they were.
  if (!entry->path.assignPrefix(path, length)) {
    delete entry;
    return false;
  }
  entry->next = m_head;
  m_head = entry;
  ++m_count;
  return true;
}

void TrustedLocationList::clear() {
  while (Entry* entry = m_head) {
    // The head moves on before the delete, because next is read from the entry being freed.
    m_head = entry->next;
    delete entry;
  }
  m_count = 0;
}

const char* TrustedLocationList::entryAt(int32_t index) const {
  const Entry* entry = m_head;
  for (; entry != nullptr && index > 0; --index) entry = entry->next;
  // A negative index skips the loop and fails the test for 0, and one past the end runs out of
  // entries; both give null.
  return entry != nullptr && index == 0 ? entry->path.text() : nullptr;
}

bool TrustedLocationList::matches(const char* path) const {
  size_t pathLength = std::strlen(path);
  for (const Entry* entry = m_head; entry != nullptr; entry = entry->next) {
    size_t length = static_cast<size_t>(entry->path.length());
    const char* text = entry->path.text();
    if (length == pathLength && strncasecmp(text, path, length) == 0) return true;
    // The separator test keeps siblings out: entry /home/a has 7 characters and covers /home/a/b,
    // where path[7] is '/', but not /home/ab, where it is 'b'.
    if (length < pathLength && std::memcmp(text, path, length) == 0 && path[length] == '/') return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Normalising a location

bool normaliseLocationPath(const char* text, ByteString& out) {
  // Emptied before text is read, so text must not point into out; a failure further down then
  // leaves out empty.
  out.clear();
  if (text == nullptr || text[0] == '\0') return false;
  const char* position = text;
  size_t prefixLength = std::strlen(kFileUrlPrefix);
  if (strncasecmp(text, kFileUrlPrefix, prefixLength) == 0) {
    // The host part runs to the next separator, which starts the path.
    position += prefixLength;
    while (*position != '\0' && *position != '/' && *position != '\\') ++position;
  }
  ByteString path;
  // Decoding never lengthens the text, so the input length is room enough.
  if (!path.initWithCapacity(static_cast<int32_t>(std::strlen(position)) + 1)) return false;
  for (; *position != '\0'; ++position) {
    char c = *position == '\\' ? '/' : *position;
    // A '%' without two hex digits after it stays as it is. For %20 the value is 2 * 16 + 0 = 32,
    // a space, and the loop then steps over both digits.
    if (c == '%' && hexDigitValue(position[1]) >= 0 && hexDigitValue(position[2]) >= 0) {
      c = static_cast<char>(hexDigitValue(position[1]) * 16 + hexDigitValue(position[2]));
      position += 2;
    }
    if (!path.appendChar(c)) return false;
  }
  // matches looks for the separator in the path just after the entry's length, so an entry that
  // kept its own final '/' would miss the files below it.
  if (path.length() > 0 && path.text()[path.length() - 1] == '/') path.truncate(path.length() - 1);
  out = std::move(path);
  return true;
}

// ---------------------------------------------------------------------------
// Trusted-location files

namespace {

// The text of a file as new UTF-8 by its byte-order mark.
char* fileTextAsUtf8(const uint8_t* bytes, int32_t length) {
  TextEncoding encoding = TextEncoding::kSystemCodePage;
  int32_t skip = 0;
  // Each test checks the length before it reads the bytes, so a file of one or two bytes is not
  // read past its end.
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    encoding = TextEncoding::kUtf8;
    skip = 3;
  } else if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    encoding = TextEncoding::kUtf16LittleEndian;
    skip = 2;
  } else if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    encoding = TextEncoding::kUtf16BigEndian;
    skip = 2;
  }
  // The conversions read up to a terminator: three zero bytes end a text of
  // any encoding, even a UTF-16 text of an odd byte count.
  size_t body = static_cast<size_t>(length - skip);
  char* copy = static_cast<char*>(allocMemory(body + 3));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, bytes + skip, body);
  std::memset(copy + body, 0, 3);
  char* text = decodeTextToUtf8(copy, static_cast<int32_t>(encoding));
  freeMemory(copy);
  return text;
}

}  // namespace

bool parseTrustedLocationFile(const uint8_t* bytes, int32_t length, TrustedLocationList& list) {
  if (bytes == nullptr || length <= 0) return true;
  char* text = fileTextAsUtf8(bytes, length);
  if (text == nullptr) return false;
  bool stored = true;
  const char* line = text;
  while (*line != '\0') {
    const char* stop = line;
    while (*stop != '\0' && *stop != '\r' && *stop != '\n') ++stop;
    // The true line end is kept here, because stop may move back to a comment or over spaces.
    const char* next = stop;
    const char* comment = static_cast<const char*>(std::memchr(line, '#', static_cast<size_t>(stop - line)));
    if (comment != nullptr) stop = comment;
    while (line < stop && *line == ' ') ++line;
    while (stop > line && stop[-1] == ' ') --stop;
    // A line of "  /a b # x" leaves "/a b", with the inner space kept; a blank or comment-only
    // line leaves nothing and adds no entry.
    if (stop > line) {
      ByteString entry;
      ByteString normalised;
      if (!entry.assignPrefix(line, static_cast<int32_t>(stop - line))) {
        stored = false;
      } else if (normaliseLocationPath(entry.text(), normalised)) {
        // prepend stands before stored so that it still runs after an earlier failure. Entries go
        // to the head, so the file's last entry ends up first.
        stored = list.prepend(normalised.text(), normalised.length()) && stored;
      }
    }
    line = next;
    while (*line == '\r' || *line == '\n') ++line;
  }
  freeMemory(text);
  return stored;
}

// ---------------------------------------------------------------------------
// The global configuration file

uint8_t parseGlobalConfigFlag(const char* text, int32_t length) {
  if (text == nullptr || length <= 0) return 0;
  // The scan is bounded by end and needs no terminator, which is why the remaining length is
  // checked before each comparison.
  const char* end = text + length;
  size_t keyLength = std::strlen(kGlobalConfigFlagKey);
  size_t wordLength = std::strlen(kGlobalConfigTrueWord);
  const char* line = text;
  while (line < end) {
    const char* position = line;
    if (static_cast<size_t>(end - position) >= keyLength && strncasecmp(position, kGlobalConfigFlagKey, keyLength) == 0) {
      position += keyLength;
      while (position < end && *position == ' ') ++position;
      if (position < end && *position == '=') {
        ++position;
        while (position < end && *position == ' ') ++position;
        if (static_cast<size_t>(end - position) >= wordLength &&
            strncasecmp(position, kGlobalConfigTrueWord, wordLength) == 0) {
          // The first line with the true word settles the answer; a line that gives the key
          // another value is passed over, so a later line can still set the flag.
          return 1;
        }
      }
    }
    while (line < end && *line != '\r' && *line != '\n') ++line;
    while (line < end && (*line == '\r' || *line == '\n')) ++line;
  }
  return 0;
}
