// ClipOpcodeHost: what the clip opcodes (duplicating and removing clips, dragging) ask of the layer that owns clips. The player answers it.
#pragma once

#include <cstdint>

#include "runtime/values/ScriptValue.h"

class DisplayNode;
class MovieInstance;
class ScriptObject;

class ClipOpcodeHost {
 public:
  // A copy of clip placed by script under the clip's parent at depth, named
  // name (undefined: no name), taking init's properties when init is given.
  // Null, with nothing changed, for a clip without a node, a depth outside
  // 0 .. kMaxCloneDepth, or a movie's root timeline; a node that already
  // sat at the depth is removed first.
  static constexpr int32_t kMaxCloneDepth = 0x7EFFFFFD;
  [[nodiscard]] virtual DisplayNode* cloneClipNode(MovieInstance& clip, ScriptValue name, int32_t depth,
                                                   ScriptObject* init) = 0;
  // Removes clip when its depth lies in the range of clips made by script;
  // a clip placed by a timeline, or parked for removal, stays.
  virtual void removeScriptClip(MovieInstance& clip) = 0;
  // Starts and ends dragging a clip with the pointer (lockCentre and
  // constrained count when 1; the bounds are pixels).
  virtual void beginNodeDrag(MovieInstance* clip, int32_t lockCentre, int32_t constrained, int32_t left, int32_t top,
                             int32_t right, int32_t bottom) = 0;
  virtual void endNodeDrag() = 0;

 protected:
  ~ClipOpcodeHost() = default;
};
