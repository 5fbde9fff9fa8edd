// PathText: level target texts, path separators, slash paths and segments.
#include "runtime/text/PathText.h"

#include <cstring>
#include <string_view>

#include "runtime/text/ReservedNames.h"

namespace {

// Folds A-Z only and leaves other bytes alone, so case-blind matches here do not depend on the
// system code page.
char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool PathText::segmentIs(const char* segment, const char* name, NameComparison match) {
  if (match == NameComparison::kExact) return std::strcmp(segment, name) == 0;
  for (; *segment != '\0' && *name != '\0'; ++segment, ++name) {
    if (foldAscii(*segment) != foldAscii(*name)) return false;
  }
  // Both texts must end together, so a name that is only a prefix of the segment does not match.
  return *segment == '\0' && *name == '\0';
}

int32_t PathText::parseLevelTarget(const char* text, size_t length, NameComparison match, LevelCheck check) {
  const std::string_view levelPrefix = ReservedNames::kLevelPrefix;
  const size_t prefix = levelPrefix.size();
  if (length < prefix) return -1;
  for (size_t index = 0; index < prefix; ++index) {
    const bool same = match == NameComparison::kExact ? text[index] == levelPrefix[index]
                                                      : foldAscii(text[index]) == foldAscii(levelPrefix[index]);
    if (!same) return -1;
  }
  size_t index = prefix;
  const bool negative = index < length && text[index] == '-';
  if (negative) ++index;
  int64_t level = 0;
  size_t digits = 0;
  for (; index < length && text[index] >= '0' && text[index] <= '9'; ++index, ++digits) {
    // The limit is tested after each digit, so level is at most INT32_MAX before the next
    // multiplication and the 64-bit value cannot overflow.
    level = level * 10 + (text[index] - '0');
    // A number past the largest level names no level.
    if (level > INT32_MAX) return -1;
  }
  if (check == LevelCheck::kCheck) {
    // A fraction after the integer part, then one final '/', may follow.
    if (index < length && text[index] == '.') {
      // Fraction digits count as digits but leave level alone: "_layer2.7/" gives 2, and
      // "_layer.5" passes the test below with level 0.
      for (++index; index < length && text[index] >= '0' && text[index] <= '9'; ++index) ++digits;
    }
    if (index < length && text[index] == '/') ++index;
    if (digits == 0 || index != length) return -1;
  }
  // With kSkip whatever follows the digits is ignored, and a bare prefix gives 0.
  return static_cast<int32_t>(negative ? -level : level);
}

int32_t PathText::findLastPathSeparator(const char* text, bool legacy, NameComparison match) {
  int32_t found = -1;
  int32_t lastDot = -1;
  for (int32_t index = 0; text[index] != '\0'; ++index) {
    if (text[index] == ':' || (!legacy && text[index] == '.')) found = index;
    if (text[index] == '.') lastDot = index;
  }
  if (legacy && lastDot >= 0) {
    for (const char* tail : ReservedNames::kLegacySeparatorTails) {
      // segmentIs compares up to the terminator, so a tail counts only at the very end: legacy
      // "a:field.scrollLine" gives 7, not the ':' at 1.
      if (segmentIs(text + lastDot, tail, match)) return lastDot;
    }
  }
  return found;
}

bool PathText::isSlashPath(const char* text) {
  return std::strchr(text, '/') != nullptr && std::strchr(text, '.') == nullptr && std::strchr(text, ':') == nullptr;
}

bool PathText::nextSegment(const char** cursor, bool* dotsSeparate, uint32_t flags,
                             char (&out)[kMaxSegment + 1]) {
  const char* text = *cursor;
  // A ':' that starts a segment is skipped.
  while (*text == ':' && (flags & kPathColonsAreText) == 0) ++text;
  if (*text == '\0') {
    *cursor = text;
    return false;
  }
  size_t length = 0;
  // Without this case the first dot would end an empty segment while dots separate.
  if (*dotsSeparate && text[0] == '.' && text[1] == '.') {
    out[length++] = '.';
    out[length++] = '.';
    text += 2;
    *dotsSeparate = false;
  } else {
    for (; *text != '\0'; ++text) {
      const char c = *text;
      if (c == '/' || (c == '.' && *dotsSeparate)) break;
      // A ':' right before '/' stays in the segment: "a:/b" reads as "a:", then "b".
      if (c == ':' && (flags & kPathColonsAreText) == 0 && text[1] != '/') break;
      // Excess bytes are dropped but still scanned, so a long segment is cut, not split in two.
      if (length < kMaxSegment) out[length++] = c;
    }
  }
  out[length] = '\0';
  if (*text == '/') *dotsSeparate = false;
  // Just one separator is consumed, so "a//b" yields an empty segment between "a" and "b", still
  // with true.
  if (*text == '/' || *text == '.' || *text == ':') ++text;
  *cursor = text;
  return true;
}
