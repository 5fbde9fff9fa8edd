// Player: the clip side of values: target paths of clips, the reserved
// clip-event names and colour-transform records.
#include <cstring>

#include "movie/timeline/ClipEventNames.h"
#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/ByteString.h"
#include "runtime/text/CText.h"
#include "runtime/objects/NativeMembers.h"
#include "runtime/text/ReservedNames.h"
#include "runtime/memory/Revision.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/TextEncoding.h"

namespace {

// Ancestors a path names at most; a deeper tree is cut off there.
constexpr int32_t kMaxPathNodes = 256;

// A node's flags word read as a signed number is negative while this bit
// is set; a rebuilt path stops there.
constexpr uint32_t kNegativeFlagsBit = 0x80000000u;

static_assert(kClipEventNameTextCount == Player::kClipEventNameCount);

bool appendLevel(ByteString& text, int32_t level) {
  // A level's movie is named by the level prefix and its level number.
  // The prefix views a whole literal, so its data is terminated.
  return text.append(ReservedNames::kLevelPrefix.data()) &&
         text.appendInteger(level, 10);
}

// The instance name of a node, or '?' when it has none.
bool appendNodeName(ByteString& text, const DisplayNode& node) {
  const ScriptValue name = node.name.value();
  if (!name.isAtom()) return text.appendChar('?');
  char* bytes = name.stringToMultibyte();
  // A name that could not be had must not vanish from the path: "/a/b"
  // would become "/a" (or "/", the root).
  if (bytes == nullptr) return false;
  const bool appended = text.append(bytes);
  freeMemory(bytes);
  return appended;
}

bool stopsPath(const DisplayNode& node, TargetPathCache cache) {
  if (node.definition == nullptr || node.definition->kind == DefinitionKind::kMovieRoot) return true;
  return cache == TargetPathCache::kRebuild && (node.flags & kNegativeFlagsBit) != 0;
}

bool isStageRoot(const DisplayNode* node) {
  return node != nullptr && node->stage != nullptr && node->stage->root() == node;
}

// The node shows the running code's root clip. A context may serve several
// movies of one origin; a climb stops at the first of them above a clip.
bool isContextRoot(const Player& player, const DisplayNode& node) {
  const MovieInstance* timeline = node.ownTimeline();
  return timeline != nullptr && player.isCurrentContextRoot(*timeline);
}

}  // namespace

// ---------------------------------------------------------------------------
// Target paths
// ---------------------------------------------------------------------------

// A clip keeps the last path of each separator until it or an ancestor is
// renamed or moved. The later revision's paths depend on the code running,
// so it builds them afresh every time.
char* Player::targetPathOf(const MovieInstance& clip, char separator, TargetPathCache cache) {
  ByteString text;
  const DisplayNode* node = clip.displayNode();
  if (node == nullptr) {
    const bool appended = clip.level() != 0 || separator == '.' ? appendLevel(text, clip.level()) : text.appendChar('/');
    return appended ? text.copyText() : nullptr;
  }
  const bool cached = cache == TargetPathCache::kUse && !isLaterRevision();
  if (cached) {
    if (const char* kept = clip.cachedTargetPath(separator)) return duplicateText(kept);
  }
  const DisplayNode* ancestors[kMaxPathNodes];
  int32_t count = 0;
  const DisplayNode* stop = node;
  // The later revision names clips only up to the running code's own root.
  const bool stopsAtContextRoot = isLaterRevision();
  while (stop != nullptr && count < kMaxPathNodes && !stopsPath(*stop, cache) &&
         !(stopsAtContextRoot && isContextRoot(*this, *stop))) {
    ancestors[count++] = stop;
    stop = stop->parent.get();
  }
  bool appended = true;
  // The parent's kept path is this walk one step shorter (what renames or
  // moves it forgets the paths below it too): only the last name is added,
  // so a clip deep in a tree costs one copy, not a name per ancestor.
  const char* parentPath = nullptr;
  if (cached && count >= 2 && count < kMaxPathNodes) {
    const MovieInstance* parentClip = ancestors[1]->ownTimeline();
    if (parentClip != nullptr && parentClip->displayNode() == ancestors[1]) {
      parentPath = parentClip->cachedTargetPath(separator);
    }
  }
  if (parentPath != nullptr) {
    appended = text.append(parentPath) && text.appendChar(separator) && appendNodeName(text, *ancestors[0]);
  } else {
    const bool atLevel = stop != nullptr && isStageRoot(stop->parent.get());
    if (atLevel && (stop->depth != 0 || separator == '.')) {
      appended = appendLevel(text, stop->depth);
    } else if (stop != nullptr && stopsAtContextRoot && separator == '.' && isContextRoot(*this, *stop)) {
      // A movie shown inside a clip is its code's root: its dot paths begin
      // with the root name instead of a level.
      appended = text.append(ReservedNames::kRootName);
    }
    for (int32_t index = count - 1; appended && index >= 0; --index) {
      appended = text.appendChar(separator) && appendNodeName(text, *ancestors[index]);
    }
  }
  if (appended && text.length() == 0) {
    appended = separator == '/' ? text.appendChar('/') : text.append(ReservedNames::kRootName);
  }
  if (!appended) return nullptr;
  char* path = text.copyText();
  if (cached && path != nullptr) {
    // The clip's copy is a nicety: without memory for it the next call
    // builds the path again.
    if (char* kept = duplicateText(path)) clip.cacheTargetPath(separator, kept);
  }
  return path;
}

bool Player::isCurrentContextRoot(const MovieInstance& clip) const {
  if (!clip.isMovie()) return false;
  const SecurityContext* context = currentSecurityContext();
  return context != nullptr ? clip.securityContext() == context : clip.isRootMovie();
}

// ---------------------------------------------------------------------------
// Clip-event names
// ---------------------------------------------------------------------------

bool Player::internClipEventNames() {
  if (m_roots.clipEventNames[0].isAtom()) return true;
  // The names are ASCII, so the modern form serves every movie version.
  for (int32_t index = 0; index < kClipEventNameCount; ++index) {
    const ScriptValue atom = atoms().internBytes(kClipEventNameTexts[index], kFirstUtf8MovieVersion);
    if (atom == atoms().emptyAtom()) {
      for (ScriptValue& name : m_roots.clipEventNames) name = ScriptValue::undefined();
      return false;
    }
    m_roots.clipEventNames[index] = atom;
  }
  return true;
}

ScriptValue Player::clipEventHandlerName(int32_t index) {
  if (index < 0 || index >= kClipEventNameCount || !internClipEventNames()) return ScriptValue::undefined();
  return m_roots.clipEventNames[index];
}

int32_t Player::clipEventIndexForName(ScriptValue name) {
  name = name.unwrapped();
  if (!name.isAtom() || !internClipEventNames()) return -1;
  for (int32_t index = 0; index < kClipEventNameCount; ++index) {
    if (ScriptValue::atomsEqual(name, m_roots.clipEventNames[index], NameComparison::kIgnoreCase)) {
      return isClipEventIndex(index) ? index : -1;
    }
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Colour-transform records
// ---------------------------------------------------------------------------

bool Player::copyColourTransformRecord(ScriptValue value, ColourTransformRecord* out) {
  value = value.unwrapped();
  if (out == nullptr || !value.isObject()) return false;
  const auto* object = static_cast<const ScriptObject*>(value.countedObject());
  if (object->kind() != ObjectKind::kColourTransform) return false;
  // An object that was given the kind but never its record has nothing to copy.
  const intptr_t data = object->extra().nativeData;
  if (data == 0) return false;
  std::memcpy(out, reinterpret_cast<const void*>(data), sizeof *out);
  return true;
}
