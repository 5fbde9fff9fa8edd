// Player's binding keys of variables named by text: a text field names its
// variable by a reference ("score", "../hud:lives", "_layer1/menu:item")
// relative to its clip; the key is the absolute form, the same one that a
// store into the variable computes from the clip and the name.
#include <cstring>

#include "player/Player.h"
#include "runtime/text/ByteString.h"
#include "runtime/text/CText.h"
#include "runtime/memory/EngineArray.h"
#include "runtime/values/NumberText.h"
#include "runtime/text/PathText.h"
#include "runtime/text/ReservedNames.h"

namespace {

// Path segments are cut at this many characters and at most this many are kept.
constexpr size_t kMaxKeySegment = 126;
constexpr size_t kMaxKeySegments = 256;

// A segment is a run of characters inside the clip's path or the reference
// text, which both outlive the segments.
struct Segment {
  const char* start = nullptr;
  size_t length = 0;
  const char* data() const { return start; }
  size_t size() const { return length; }
  bool empty() const { return length == 0; }
  char operator[](size_t index) const { return start[index]; }
  const char* begin() const { return start; }
  const char* end() const { return start + length; }
};
using Segments = EngineArray<Segment>;

bool segmentIs(const Segment& segment, const char* name, NameComparison match) {
  const size_t length = std::strlen(name);
  if (segment.size() != length) return false;
  return match == NameComparison::kExact ? std::memcmp(segment.data(), name, length) == 0
                                         : compareStringsNoCaseBounded(segment.data(), name,
                                                                       static_cast<int32_t>(length)) == 0;
}

// The level and the segments of a clip's slash path ("/a/b", "_layer2/c",
// "/"); a path that starts with no level target counts from level 0. False
// when the segments cannot be held.
[[nodiscard]] bool splitClipPath(const char* path, Segments& segments, int32_t* level) {
  int32_t parsedLevel = 0;
  const char* cursor = path;
  if (*cursor != '/') {
    const char* end = std::strchr(cursor, '/');
    const size_t length = end != nullptr ? static_cast<size_t>(end - cursor) : std::strlen(cursor);
    const int32_t parsed = PathText::parseLevelTarget(cursor, length);
    if (parsed >= 0) parsedLevel = parsed;
    cursor += length;
  }
  while (*cursor != '\0') {
    if (*cursor == '/') {
      ++cursor;
      continue;
    }
    const char* end = std::strchr(cursor, '/');
    const size_t length = end != nullptr ? static_cast<size_t>(end - cursor) : std::strlen(cursor);
    if (segments.size() < kMaxKeySegments && !segments.append(Segment{cursor, length})) return false;
    cursor += length;
  }
  *level = parsedLevel;
  return true;
}

// Whether the segment ends at c (the character at cursor): at '/', at a
// ':' not followed by '/', and with dots at a '.' not followed by another
// (so that ".." stays one segment).
bool endsSegment(const char* cursor, const Segment& segment, bool dots) {
  const char c = *cursor;
  if (c == '/' || (c == ':' && cursor[1] != '/')) return true;
  if (!dots || c != '.') return false;
  const bool startsDots = segment.empty() || (segment.size() == 1 && segment[0] == '.');
  return !(cursor[1] == '.' || (startsDots && !segment.empty()));
}

}  // namespace

char* Player::canonicalVariablePath(const MovieInstance& clip, const char* text) {
  if (text == nullptr) return nullptr;
  char* clipPath = targetPathOf(clip, '/', TargetPathCache::kUse);
  if (clipPath == nullptr) return nullptr;
  // The segments point into the clip's path, which is freed on the way out.
  struct PathOwner {
    char* path;
    ~PathOwner() { freeMemory(path); }
  } owner{clipPath};
  Segments segments;
  int32_t level = 0;
  if (!splitClipPath(clipPath, segments, &level)) return nullptr;
  const NameComparison match = activeNameComparison();
  // Dots separate segments in code of version 6 and later, and outside code.
  const bool dots = !hasCallFrame() || runningVersion() > 5;
  const char* cursor = text;
  bool specialNames = true;
  if (*cursor == '/') {
    // A leading slash starts at the root of the current level, where the
    // special names no longer apply.
    segments.clear();
    specialNames = false;
    ++cursor;
  }
  for (bool first = true; *cursor != '\0'; first = false) {
    Segment segment{cursor, 0};
    for (; *cursor != '\0' && !endsSegment(cursor, segment, dots); ++cursor) {
      if (segment.size() < kMaxKeySegment) segment.length += 1;
    }
    if (*cursor != '\0') ++cursor;
    if (segment.empty()) continue;
    const int32_t parsed = first ? PathText::parseLevelTarget(segment.data(), segment.size(), match) : -1;
    const bool isDots = segment.size() == 2 && segment[0] == '.' && segment[1] == '.';
    if (parsed >= 0) {
      level = parsed;
      segments.clear();
    } else if (specialNames && segmentIs(segment, ReservedNames::kRootName, match)) {
      segments.clear();
    } else if (specialNames && dots && segmentIs(segment, ReservedNames::kGlobalName, match)) {
      level = kGlobalsLevel;
      segments.clear();
    } else if (isDots || (specialNames && segmentIs(segment, ReservedNames::kParentName, match))) {
      if (!segments.empty()) segments.removeLast();
    } else if (segments.size() < kMaxKeySegments && !segments.append(segment)) {
      return nullptr;
    }
  }
  // Nothing named: the reference stands for itself.
  if (segments.empty()) return duplicateText(text);
  // The key: the level, the path as a slash path, ':' and the name (level 0
  // writes its target text before a path from its root, as a store does).
  ByteString key;
  bool built = true;
  if (level == kGlobalsLevel) {
    built = key.append(ReservedNames::kGlobalName);
  } else if (level == 0) {
    built = key.append(ReservedNames::kLevelZeroTarget);
  } else {
    const std::string_view prefix = ReservedNames::kLevelPrefix;
    for (const char c : prefix) built = built && key.appendChar(c);
    built = built && key.appendInteger(level, 10);
  }
  if (level == 0 && segments.size() == 1) built = built && key.appendChar('/');
  for (size_t index = 0; index + 1 < segments.size(); ++index) {
    built = built && key.appendChar('/');
    for (const char c : segments[index]) built = built && key.appendChar(c);
  }
  built = built && key.appendChar(':');
  for (const char c : segments.back()) built = built && key.appendChar(c);
  return built ? key.copyText() : nullptr;
}

char* Player::canonicalVariablePathOfValue(const MovieInstance& clip, ScriptValue value) {
  char* text = valueToCString(value);
  char* key = canonicalVariablePath(clip, text);
  freeMemory(text);
  return key;
}
