// Player: duplicating and removing clips for script.
#include "movie/display/DisplayNode.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "runtime/memory/Revision.h"

// Lets script copy a clip under the original's own parent timeline and remove clips again, each
// within its own depth limits. A clip without a display node is left alone, and a movie or a clip
// without a parent timeline is not copied.
DisplayNode* Player::cloneClipNode(MovieInstance& clip, ScriptValue name, int32_t depth, ScriptObject* init) {
  const DisplayNode* node = clip.displayNode();
  if (node == nullptr || depth < 0 || depth > kMaxCloneDepth || clip.isMovie()) return nullptr;
  DisplayNode* parentNode = node->parent.get();
  MovieInstance* parent = parentNode != nullptr ? parentNode->ownTimeline() : nullptr;
  if (parent == nullptr) return nullptr;
  return MovieInstance::duplicateClip(*parent, clip, name, depth, init);
}

void Player::removeScriptClip(MovieInstance& clip) {
  const DisplayNode* node = clip.displayNode();
  if (node == nullptr) return;
  // Both bounds are exclusive. The later end needs a later revision and a running version of at
  // least 9 together.
  const int32_t end = isLaterRevision() && runningVersion() >= 9 ? kLaterScriptClipDepthEnd : kScriptClipDepthEnd;
  if (node->depth <= DisplayDepth::kTimelineMax || node->depth >= end) return;
  removeClipOrLevel(clip);
}
