// TargetPath: level nodes, the root climb, children by name and the
// clip-mode walk of a target path.
#include "movie/script/TargetPath.h"

#include <cstring>

#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayNode.h"
#include "movie/timeline/MovieInstance.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/PathText.h"
#include "runtime/text/ReservedNames.h"

namespace {

// Levels from here on belong to the player's own hidden movies, which
// scripts of movies never reach.
constexpr int32_t kFirstHiddenLevel = 0x7EFFFFFE;

bool isNamedChildKind(const DisplayNode& node) {
  const uint8_t kind = node.kindCode();
  return kind == static_cast<uint8_t>(DefinitionKind::kButton) || kind == static_cast<uint8_t>(DefinitionKind::kSprite) ||
         kind == static_cast<uint8_t>(DefinitionKind::kEditText) ||
         kind == static_cast<uint8_t>(DefinitionKind::kSpriteCopy);
}

}  // namespace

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
    if (child->depth > level) break;
  }
  return nullptr;
}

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

TargetPathStop TargetPath::walk(const TargetPathContext& context, DisplayNode* start, const char* path,
                                AtomTable& atoms) {
  DisplayNode* node = start != nullptr ? start : context.stageRoot;
  if (node == nullptr || path == nullptr || *path == '\0') return {};
  const char* cursor = path;
  bool dots = !context.legacy;
  if (*cursor == '/') {
    node = rootOf(node, context.stageRoot, context.ignoreRootLock);
    cursor += 1;
    dots = false;
  }
  char segment[PathText::kMaxSegment + 1];
  for (bool first = true;; first = false) {
    const char* segmentStart = cursor;
    if (!PathText::nextSegment(&cursor, &dots, context.flags, segment)) break;
    const int32_t level = first ? PathText::parseLevelTarget(segment, std::strlen(segment), context.match) : -1;
    // A level target names its level, and nothing when that level is not
    // there (negative levels never are).
    if (level >= 0 || level < -1) {
      node = level >= 0 ? levelNode(context.stageRoot, level) : nullptr;
      if (node == nullptr) return {};
    } else if (!context.legacy && PathText::segmentIs(segment, ReservedNames::kRootName, context.match)) {
      node = rootOf(node, context.stageRoot, context.ignoreRootLock);
    } else if (std::strcmp(segment, "..") == 0 ||
               (!context.legacy && PathText::segmentIs(segment, ReservedNames::kParentName, context.match))) {
      DisplayNode* parent = node->parent.get();
      if (parent == nullptr || parent == context.stageRoot) return {};
      node = parent;
    } else if (context.version >= 6 && PathText::segmentIs(segment, ReservedNames::kGlobalName, context.match)) {
      return TargetPathStop{node, cursor, true};
    } else if (DisplayNode* child = childNamed(node, atoms.internBytes(segment, context.version), context.match)) {
      node = child;
    } else {
      if ((context.flags & kPathNoVariableLookups) != 0) return {};
      // Segments that name no clip are members of the clip's object.
      while (*segmentStart == ':' && (context.flags & kPathColonsAreText) == 0) ++segmentStart;
      return TargetPathStop{node, segmentStart, false};
    }
  }
  return TargetPathStop{node, nullptr, false};
}
