// TargetPath: path separators, level targets, the root climb, children by
// name and the clip-mode walk of a target path.
#include "runtime/TargetPath.h"

#include <cstring>

#include "movie/DefinitionTable.h"
#include "movie/DisplayNode.h"
#include "movie/MovieInstance.h"
#include "runtime/AtomTable.h"

namespace {

// Levels from here on belong to the player's own hidden movies, which
// scripts of movies never reach.
constexpr int32_t kFirstHiddenLevel = 0x7EFFFFFE;

// Folds only A to Z, so 'Q' becomes 'q' and bytes outside ASCII letters stay as they are.
char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A segment equals one of the fixed names by the current movie's case rule.
bool segmentIs(const char* segment, const char* name, NameComparison match) {
  if (match == NameComparison::kExact) return std::strcmp(segment, name) == 0;
  for (; *segment != '\0' && *name != '\0'; ++segment, ++name) {
    if (foldAscii(*segment) != foldAscii(*name)) return false;
  }
  // The loop stops at the end of the shorter text. Both must have ended here, or "ab" would equal
  // "abc".
  return *segment == '\0' && *name == '\0';
}

// Only these four kinds can be found by name; childNamed passes over a node of another kind even
// when its name would match.
bool isNamedChildKind(const DisplayNode& node) {
  const uint8_t kind = node.kindCode();
  return kind == static_cast<uint8_t>(DefinitionKind::kButton) || kind == static_cast<uint8_t>(DefinitionKind::kSprite) ||
         kind == static_cast<uint8_t>(DefinitionKind::kEditText) ||
         kind == static_cast<uint8_t>(DefinitionKind::kSpriteCopy);
}

}  // namespace

// Reads the level prefix and then a number with an optional minus sign; -1 means that the text
// names no level. Text after the prefix of "12" gives 12, and "-3" gives -3, which walk treats as
// a level that does not exist. Without the check, trailing text is ignored, so "5abc" gives 5 and
// no digits at all give 0.
int32_t TargetPath::parseLevelTarget(const char* text, size_t length, NameComparison match, LevelCheck check) {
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
  // The 64-bit sum is tested after each digit, so it is at most ten times INT32_MAX plus 9 before
  // the test and cannot overflow.
  int64_t level = 0;
  size_t digits = 0;
  for (; index < length && text[index] >= '0' && text[index] <= '9'; ++index, ++digits) {
    level = level * 10 + (text[index] - '0');
    // A number past the largest level names no level.
    if (level > INT32_MAX) return -1;
  }
  if (check == LevelCheck::kCheck) {
    // A fraction after the integer part, then one final '/', may follow.
    if (index < length && text[index] == '.') {
      for (++index; index < length && text[index] >= '0' && text[index] <= '9'; ++index) ++digits;
    }
    if (index < length && text[index] == '/') ++index;
    // Fraction digits count as digits but do not change the level: after the prefix, "2.5/" gives
    // 2 and ".5" gives 0, while a lone "/" is refused.
    if (digits == 0 || index != length) return -1;
  }
  return static_cast<int32_t>(negative ? -level : level);
}

// Gives the index of the last ':' or, outside legacy mode, the last '.', and -1 when there is
// none. A '/' does not count here: "a/b:c" gives 3.
int32_t TargetPath::findLastPathSeparator(const char* text, bool legacy, NameComparison match) {
  int32_t found = -1;
  int32_t lastDot = -1;
  for (int32_t index = 0; text[index] != '\0'; ++index) {
    if (text[index] == ':' || (!legacy && text[index] == '.')) found = index;
    if (text[index] == '.') lastDot = index;
  }
  // In legacy mode a dot separates only when the text from the last dot to the end, the dot
  // included, is one of the fixed tails. That dot then wins over a ':' found before it.
  if (legacy && lastDot >= 0) {
    for (const char* tail : ReservedNames::kLegacySeparatorTails) {
      if (segmentIs(text + lastDot, tail, match)) return lastDot;
    }
  }
  return found;
}

// A path with ".." is not a slash path by this test, because it contains dots: "a/b" passes,
// "../a" does not.
bool TargetPath::isSlashPath(const char* text) {
  return std::strchr(text, '/') != nullptr && std::strchr(text, '.') == nullptr && std::strchr(text, ':') == nullptr;
}

// The first match in sibling order wins when several children share a name. Children whose name is
// not an atom are skipped.
DisplayNode* TargetPath::childNamed(DisplayNode* node, ScriptValue name, NameComparison match) {
  if (node == nullptr || !name.isAtom()) return nullptr;
  for (DisplayNode* child = node->firstChild.get(); child != nullptr; child = child->nextSibling.get()) {
    if (!isNamedChildKind(*child)) continue;
    const ScriptValue childName = child->name.value();
    if (childName.isAtom() && atomsEqual(childName, name, match)) return child;
  }
  return nullptr;
}

DisplayNode* TargetPath::levelNode(DisplayNode* stageRoot, int32_t level) {
  if (stageRoot == nullptr || level < 0 || level >= kFirstHiddenLevel) return nullptr;
  for (DisplayNode* child = stageRoot->firstChild.get(); child != nullptr; child = child->nextSibling.get()) {
    if (child->depth == level) return child;
    // Relies on siblings being sorted by depth: with depths 0, 2 and 5, a search for level 3 ends
    // at 5.
    if (child->depth > level) break;
  }
  return nullptr;
}

// Climbs until the next parent is the stage root or null, so the result is the topmost clip below
// the stage root. The step limit ends the climb even if the parent links are very long, and a null
// node gives null.
DisplayNode* TargetPath::rootOf(DisplayNode* node, DisplayNode* stageRoot, bool ignoreRootLock) {
  for (int32_t steps = 0; node != nullptr && steps < kMaxAncestors; ++steps) {
    DisplayNode* parent = node->parent.get();
    if (parent == nullptr || parent == stageRoot) break;
    // A version-7 movie loaded into a clip that locks its root keeps its
    // own root for its code.
    const bool locked = node->hasFlag(DisplayNodeFlag::kScriptOption) && !ignoreRootLock &&
                        (node->movieVersion() >= 7 || parent->movieVersion() >= 7);
    if (locked) break;
    node = parent;
  }
  return node;
}

// Cuts the next segment into out and moves the cursor past one separator; false means the path is
// used up. dotsSeparate carries over between calls, since a '/' or a leading ".." turns dots into
// plain text for the rest of the path: "a.b" gives "a" and "b", but "a/b.c" gives "a" and "b.c".
bool TargetPath::nextSegment(const char** cursor, bool* dotsSeparate, uint32_t flags,
                             char (&out)[kMaxSegment + 1]) {
  const char* text = *cursor;
  // A ':' that starts a segment is skipped.
  while (*text == ':' && (flags & kPathColonsAreText) == 0) ++text;
  if (*text == '\0') {
    *cursor = text;
    return false;
  }
  size_t length = 0;
  // Without this case the loop below would stop at the first dot and return an empty segment
  // instead of the parent step.
  if (*dotsSeparate && text[0] == '.' && text[1] == '.') {
    out[length++] = '.';
    out[length++] = '.';
    text += 2;
    *dotsSeparate = false;
  } else {
    for (; *text != '\0'; ++text) {
      const char c = *text;
      if (c == '/' || (c == '.' && *dotsSeparate)) break;
      // A ':' directly before a '/' stays in the segment, so "a:/b" gives "a:" and then "b".
      if (c == ':' && (flags & kPathColonsAreText) == 0 && text[1] != '/') break;
      // Characters past the limit are dropped but still scanned, so the cursor reaches the real
      // separator.
      if (length < kMaxSegment) out[length++] = c;
    }
  }
  out[length] = '\0';
  if (*text == '/') *dotsSeparate = false;
  if (*text == '/' || *text == '.' || *text == ':') ++text;
  *cursor = text;
  return true;
}

TargetPathStop TargetPath::walk(const TargetPathContext& context, DisplayNode* start, const char* path,
                                AtomTable& atoms) {
  // Without a start node the walk begins at the stage root.
  DisplayNode* node = start != nullptr ? start : context.stageRoot;
  if (node == nullptr || path == nullptr || *path == '\0') return {};
  const char* cursor = path;
  bool dots = !context.legacy;
  if (*cursor == '/') {
    node = rootOf(node, context.stageRoot, context.ignoreRootLock);
    cursor += 1;
    dots = false;
  }
  char segment[kMaxSegment + 1];
  for (bool first = true;; first = false) {
    const char* segmentStart = cursor;
    if (!nextSegment(&cursor, &dots, context.flags, segment)) break;
    // Only the first segment can name a level; later ones are looked up as ordinary names.
    const int32_t level = first ? parseLevelTarget(segment, std::strlen(segment), context.match) : -1;
    // A level target names its level, and nothing when that level is not
    // there (negative levels never are).
    if (level >= 0 || level < -1) {
      node = level >= 0 ? levelNode(context.stageRoot, level) : nullptr;
      if (node == nullptr) return {};
    } else if (!context.legacy && segmentIs(segment, ReservedNames::kRootName, context.match)) {
      node = rootOf(node, context.stageRoot, context.ignoreRootLock);
    } else if (std::strcmp(segment, "..") == 0 ||
               (!context.legacy && segmentIs(segment, ReservedNames::kParentName, context.match))) {
      DisplayNode* parent = node->parent.get();
      // Climbing above a topmost clip fails the whole walk rather than staying in place.
      if (parent == nullptr || parent == context.stageRoot) return {};
      node = parent;
    } else if (context.version >= 6 && segmentIs(segment, ReservedNames::kGlobalName, context.match)) {
      // The node reached so far is returned with the rest of the path after the global name, and
      // the flag tells the caller to look there instead.
      return TargetPathStop{node, cursor, true};
    } else if (DisplayNode* child = childNamed(node, atoms.internBytes(segment, context.version), context.match)) {
      node = child;
    } else {
      if ((context.flags & kPathNoVariableLookups) != 0) return {};
      // Segments that name no clip are members of the clip's object.
      while (*segmentStart == ':' && (context.flags & kPathColonsAreText) == 0) ++segmentStart;
      // The rest starts at the segment that failed, not at the cursor, which is already past it.
      // If clip a has no child x, "a.x.y" stops at a with "x.y" left.
      return TargetPathStop{node, segmentStart, false};
    }
  }
  // A null rest means that every segment was resolved and the path names the node itself.
  return TargetPathStop{node, nullptr, false};
}
