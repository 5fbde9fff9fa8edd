// Target paths over clips: resolving a path from a clip or an object, the
// special names and children that clip objects answer to, and variables
// named by a slash path or by a path and a name.
#include "movie/script/ClipTargetPaths.h"

#include <cstring>

#include "movie/script/ClipScriptObject.h"
#include "movie/display/DisplayNode.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/display/StageView.h"
#include "movie/script/TargetPath.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/PathText.h"
#include "runtime/context/ScriptContext.h"

namespace {

// The stage root of the tree a node lies in: the attached stage's, else the
// top of the node's own ancestors.
DisplayNode* stageRootFor(InterpreterState& state, DisplayNode* node) {
  if (state.stage() != nullptr && state.stage()->rootNode() != nullptr) return state.stage()->rootNode();
  for (int32_t steps = 0; node != nullptr && node->parent.get() != nullptr && steps < TargetPath::kMaxAncestors;
       ++steps) {
    node = node->parent.get();
  }
  return node;
}

TargetPathContext pathContext(InterpreterState& state, DisplayNode* node, int version, uint32_t flags) {
  TargetPathContext context;
  context.stageRoot = stageRootFor(state, node);
  CallFrame* frame = state.topFrame();
  context.legacy = frame != nullptr && frame->legacy != 0;
  context.version = version;
  context.match = nameComparisonForVersion(version);
  context.ignoreRootLock = state.context().rootLock() == RootLock::kIgnored;
  context.flags = flags | (context.legacy ? static_cast<uint32_t>(kPathColonsAreText) : 0u);
  return context;
}

bool isGlobalObject(InterpreterState& state, const ScriptObject* object) {
  return object != nullptr && object == state.globalObject();
}

// The object a path reached, when the running code may have it: an object
// of the current security context or one of its owner; code and a clip
// both below version 6; a movie's root timeline; or what the access test
// allows. Null otherwise. The test is made whatever the access flag of the
// read around it says: a path never reaches an object the code could not
// reach by itself.
ScriptObject* reachable(InterpreterState& state, ScriptObject* object, int version) {
  if (object == nullptr) return nullptr;
  const MovieInstance* clip = object->attachedClip();
  if (version < 6 && clip != nullptr && clip->version() < 6) return object;
  AccessFlagScope cleared(state.context(), AccessFlag::kCleared);
  return state.context().isSameDomainAsNode(object, 0) ? object : nullptr;
}

}  // namespace

ScriptObject* clipObjectOfNode(DisplayNode* node) {
  MovieInstance* clip = node != nullptr ? node->ownTimeline() : nullptr;
  return clip != nullptr ? clip->scriptObject() : nullptr;
}

ScriptObject* resolveTargetPath(InterpreterState& state, ScriptObject* start, const char* path, int version,
                                uint32_t flags) {
  if (start == nullptr || path == nullptr || *path == '\0') return nullptr;
  ScriptContext& player = state.context();
  ScriptObject* current = start;
  const char* cursor = path;
  CallFrame* frame = state.topFrame();
  bool dots = frame == nullptr || frame->legacy == 0;
  if (!dots) flags |= kPathColonsAreText;
  char segment[PathText::kMaxSegment + 1];
  // Each round walks clips as far as they go, then reads one member; every
  // round uses up text, so the loop ends with the path.
  for (;;) {
    MovieInstance* clip = current->attachedClip();
    if (clip != nullptr && !isGlobalObject(state, current)) {
      DisplayNode* node = clip->displayNode();
      const TargetPathContext context = pathContext(state, node, version, flags);
      dots = !context.legacy;
      const TargetPathStop stop = TargetPath::walk(context, node, cursor, player.atoms());
      if (stop.node == nullptr) return nullptr;
      current = stop.global ? state.globalObject() : clipObjectOfNode(stop.node);
      if (current == nullptr) return nullptr;
      if (stop.rest == nullptr) return reachable(state, current, version);
      cursor = stop.rest;
      if (stop.global) continue;
    }
    if (!PathText::nextSegment(&cursor, &dots, flags, segment)) return reachable(state, current, version);
    if ((flags & kPathNoVariableLookups) != 0) return nullptr;
    ScriptValue value;
    const ScriptValue name = player.atoms().internBytes(segment, version);
    // Each object on the way is tested, as the object the path ends at is.
    AccessFlagScope cleared(player, AccessFlag::kCleared);
    if (!readMember(state, current, name, version, ResolveHandler::kSkipped, &value, nullptr)) return nullptr;
    current = objectOfValue(value);
    if (current == nullptr || player.scriptAborted()) return nullptr;
  }
}

bool readClipSpecialMember(InterpreterState& state, ScriptObject& object, ScriptValue name, int version,
                           MemberAccess access, ScriptValue* value) {
  MovieInstance* clip = object.attachedClip();
  CallFrame* frame = state.topFrame();
  if (clip == nullptr || (frame != nullptr && frame->legacy != 0) || !name.isAtom()) return false;
  DisplayNode* node = clip->displayNode();
  if (node == nullptr) return false;
  const TargetPathContext context = pathContext(state, node, version, 0);
  ScriptContext& player = state.context();
  char* text = player.valueToCString(name);
  DisplayNode* found = nullptr;
  bool handled = false;
  if (text[0] == '_') {
    handled = true;
    if (version >= 6 && atomsEqual(name, player.globalName(), context.match)) {
      freeMemory(text);
      if (ScriptObject* global = state.globalObject()) {
        value->setObject(global);
        return true;
      }
      return false;
    }
    // The parent is named only to code that may reach the clip.
    const bool parentName = atomsEqual(name, player.parentName(), context.match);
    const TargetPathStop stop = parentName && access == MemberAccess::kRefused
                                    ? TargetPathStop{}
                                    : TargetPath::walk(context, node, text, player.atoms());
    // Only a special name or a level target, read whole, counts here.
    if (stop.node != nullptr && stop.rest == nullptr && std::strpbrk(text, "/.:") == nullptr) {
      found = stop.node;
    } else {
      handled = false;
    }
  }
  freeMemory(text);
  if (!handled && access == MemberAccess::kAllowed) found = TargetPath::childNamed(node, name, context.match);
  ScriptObject* face = clipObjectOfNode(found);
  if (face == nullptr) {
    // Last, the display properties of the clip.
    const int32_t index = player.displayPropertyIndexOfName(name);
    return index >= 0 && player.getDisplayProperty(*clip, index, value);
  }
  *value = valueOfObject(face);
  return true;
}

bool lookUpPathVariable(InterpreterState& state, ScriptObject* const* entries, int32_t count, ScriptObject* clipObject,
                        ScriptValue name, int version, ScriptValue* value, ScriptObject** holder, bool* handled) {
  *handled = false;
  CallFrame* frame = state.topFrame();
  const bool legacy = frame != nullptr && frame->legacy != 0;
  if (!mayBePathName(name)) return false;
  char* text = state.context().valueToCString(name);
  bool found = false;
  if (!legacy && PathText::isSlashPath(text)) {
    *handled = true;
    if (ScriptObject* object = resolveTargetPath(state, clipObject, text, version, 0)) {
      *value = valueOfObject(object);
      if (holder != nullptr) *holder = nullptr;
      found = true;
    }
    freeMemory(text);
    return found;
  }
  const int32_t separator = PathText::findLastPathSeparator(text, legacy, nameComparisonForVersion(version));
  if (separator < 0) {
    freeMemory(text);
    return false;
  }
  *handled = true;
  text[separator] = '\0';
  const ScriptValue variable = state.context().atoms().internBytes(text + separator + 1, version);
  for (int32_t index = 0; index < count && !found; ++index) {
    ScriptObject* base = separator == 0 ? entries[index] : resolveTargetPath(state, entries[index], text, version, 0);
    if (base == nullptr) continue;
    if (readMember(state, base, variable, version, ResolveHandler::kSkipped, value, nullptr)) {
      if (holder != nullptr) *holder = base;
      found = true;
    }
    if (state.context().scriptAborted()) break;
  }
  freeMemory(text);
  return found;
}

void pushChildNames(InterpreterState& state, MovieInstance& clip) {
  DisplayNode* node = clip.displayNode();
  if (node == nullptr) return;
  for (DisplayNode* child = node->firstChild.get(); child != nullptr; child = child->nextSibling.get()) {
    const ScriptValue name = child->name.value();
    if (name.isAtom() && !state.push(name)) return;
  }
}
