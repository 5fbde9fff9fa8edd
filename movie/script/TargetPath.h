// TargetPath: clip target paths over the display tree: level nodes, the
// root climb, children by instance name, and the walk of a slash or dot
// path from a clip. The text of paths is PathText's.
#pragma once

#include <cstdint>

#include "runtime/text/PathText.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/values/ScriptValue.h"

class AtomTable;
class DisplayNode;
class MovieInstance;

// What a walk needs to know of the code that asks.
struct TargetPathContext {
  DisplayNode* stageRoot = nullptr;  //!< the stage's root node; levels are its children
  bool legacy = false;               //!< the running frame is a legacy (version 4) timeline frame
  int version = 8;                   //!< the running code's version (the global name from 6)
  NameComparison match = NameComparison::kIgnoreCase;  //!< the current movie's case rule
  bool ignoreRootLock = false;       //!< the root name climbs past locked roots
  uint32_t flags = 0;                //!< TargetPathFlag bits
};


// Where a walk ended: at a node (clip mode), or at the point where a
// segment named no clip, from which the caller reads members (object
// mode). The global flag asks for the global object at that point.
struct TargetPathStop {
  DisplayNode* node = nullptr;   //!< the clip reached; null when the walk failed
  const char* rest = nullptr;    //!< the text from the first segment read as a member, or null
  bool global = false;           //!< the global name switched to the global object at rest
};

class TargetPath {
 public:
  // The longest ancestor walk.
  static constexpr int32_t kMaxAncestors = 256;

  // The child of node whose instance name matches (buttons, sprites, edit
  // texts and sprite copies only), first in depth order; null when none.
  static DisplayNode* childNamed(DisplayNode* node, ScriptValue name, NameComparison match);
  // The node of level n (the stage root's child at that depth), or null.
  static DisplayNode* levelNode(DisplayNode* stageRoot, int32_t level);
  // The root a node's code sees: its ancestors up to the level below the
  // stage root; the climb stops early at a node of a version-7 movie that
  // locks its root, unless the lock is ignored.
  static DisplayNode* rootOf(DisplayNode* node, DisplayNode* stageRoot, bool ignoreRootLock);

  // Walks path from start in clip mode. The walk reads segments (ending at
  // '/', at '.' while dots separate and at ':' unless colons are text) and
  // moves by level targets, the root, parent and global names, '..' and
  // children; the first segment that names none of these stops it with
  // rest pointing at that segment (none with kPathNoVariableLookups).
  static TargetPathStop walk(const TargetPathContext& context, DisplayNode* start, const char* path, AtomTable& atoms);
};
