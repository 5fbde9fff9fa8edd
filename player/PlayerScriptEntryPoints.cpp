// Player's entry points into script names for native code: target paths
// resolved from clips, variable references split into a clip and a name,
// frame references, arguments handed to script, and calls and class
// links by C-text names.
#include "movie/script/ClipReference.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/script/ClipTargetPaths.h"
#include "movie/display/DisplayNode.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "movie/display/StageView.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/text/CText.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/text/PathText.h"
#include "runtime/text/ReservedNames.h"
#include "runtime/context/SecurityScope.h"

namespace {

// The clip of an object that stands for one, or null.
MovieInstance* clipOf(ScriptObject* object) { return object != nullptr ? object->attachedClip() : nullptr; }

// Whether text is a decimal integer: an optional '-' and at least one digit, nothing else.
bool isDecimalInteger(const char* text) {
  if (*text == '-') ++text;
  // Refuses both the empty text and a lone "-", whose sign was skipped above. "-12" goes on to the
  // digit check, while "+5" fails there.
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
  }
  return true;
}

}  // namespace

// Null while there is no interpreter state, no stage or no root on it. The variable and path
// methods below fall back to this movie when they get no clip, so they have to bear a null here
// too.
MovieInstance* Player::rootMovie() const {
  StageView* stage = interpreterState() != nullptr ? interpreterState()->stage() : nullptr;
  return stage != nullptr ? stage->rootMovie() : nullptr;
}

ScriptObject* Player::resolveTargetPath(ScriptObject* start, const char* path, uint32_t flags) {
  if (interpreterState() == nullptr || start == nullptr || path == nullptr) return nullptr;
  return ::resolveTargetPath(*interpreterState(), start, path, runningVersion(), flags);
}

// Without a start node the path is resolved from the root movie. A start node that yields no clip
// object does not fall back to the root: the null goes on to resolveTargetPath, which answers
// null. An object found that stands for no clip also gives null.
MovieInstance* Player::findClipByPath(DisplayNode* start, const char* path) {
  ScriptObject* startObject = start != nullptr ? ::clipObjectOfNode(start) : nullptr;
  if (start == nullptr) {
    MovieInstance* root = rootMovie();
    startObject = root != nullptr ? root->scriptObject() : nullptr;
  }
  // The same legacy test steers splitVariablePath, so that splitting a text and resolving its path
  // part treat it by the same frame.
  const uint32_t flags = inLegacyFrame() ? static_cast<uint32_t>(kPathColonsAreText) : 0u;
  return clipOf(resolveTargetPath(startObject, path, flags));
}

// Tells a clip the running code may not reach exactly as it tells a missing one, by null; callers
// cannot tell the two apart.
MovieInstance* Player::resolveTargetChecked(MovieInstance* clip, const char* path, int level) {
  MovieInstance* found = findClipByPath(clip != nullptr ? clip->displayNode() : nullptr, path);
  if (found == nullptr) return nullptr;
  return isSameDomainAsNode(found->scriptObject(), level) ? found : nullptr;
}

// Splits at the last separator: with it at index 4, bytes 0 to 3 are the path and the name starts
// at index 5. The name points into the caller's text, so it lives only as long as that text does.
// It is set even when the path finds no clip and null is returned, so test the result before using
// it.
MovieInstance* Player::splitVariablePath(const char* text, MovieInstance* base, const char** name) {
  if (base == nullptr) base = rootMovie();
  *name = text;
  if (text == nullptr) return nullptr;
  const int32_t separator = PathText::findLastPathSeparator(text, inLegacyFrame());
  if (separator < 0) return base;
  *name = text + separator + 1;
  if (separator == 0) return base;
  // The resolver takes a zero-terminated path, and the text goes on past the separator, so the
  // path part needs a copy of its own.
  char* path = duplicateBytes(text, separator);
  if (path == nullptr) return nullptr;
  MovieInstance* clip = resolveTargetChecked(base, path, 1);
  freeMemory(path);
  return clip;
}

// Accepts a number or a label, either one alone or after a clip path. Script counts frames from 1
// and the result from 0: "5" gives frame 4, while "0" gives -1 and is refused. On failure the
// result is null and the frame stays -1.
MovieInstance* Player::resolveFrameSpec(const char* text, MovieInstance* base, int32_t* frame) {
  *frame = -1;
  if (text == nullptr) return nullptr;
  if (base == nullptr) base = rootMovie();
  MovieInstance* clip = base;
  const char* framePart = text;
  // A plain number names a frame of the base clip and needs no splitting, so the frame part stays
  // the whole text.
  if (!isDecimalInteger(text)) clip = splitVariablePath(text, base, &framePart);
  // This check also covers the base clip, which splitVariablePath hands back unchecked when the
  // text has no path part.
  if (clip == nullptr || !isSameDomainAsNode(clip->scriptObject(), kValueAccessLevel)) return nullptr;
  // The number is taken modulo 2^32 as a 32-bit integer; the frame before
  // it is worked out wide, so the least integer gives no frame.
  const int64_t found = isDecimalInteger(framePart) ? static_cast<int64_t>(parseDecimal(framePart)) - 1
                                                    : clip->findFrameLabel(framePart, 0);
  if (found < 0) return nullptr;
  *frame = static_cast<int32_t>(found);
  return clip;
}

bool Player::pushArgumentValue(ScriptValue value) {
  // Unwrapped first, so that the tests below see the value itself and not its wrapper.
  value = value.unwrapped();
  // A clip that went away, and an object the running code may not reach,
  // reach script as null.
  if (ClipReferenceRecord* record = value.clipReferenceRecord()) {
    if (record->resolve(ReferenceAccess::kCheck) == nullptr) value = ScriptValue::null();
  } else if (value.isObject() && !isSameDomainAsNode(static_cast<ScriptObject*>(value.countedObject()), 1)) {
    value = ScriptValue::null();
  }
  return pushValue(value);
}

// The request carries a count but no values, so the arguments must have been pushed before this
// call, for instance with pushArgumentValue.
bool Player::callMethodByCString(ScriptObject& object, const char* name, int32_t argumentCount) {
  if (interpreterState() == nullptr) return false;
  CallRequest request;
  request.object = &object;
  request.name = intern(name);
  request.argumentCount = argumentCount;
  request.clip = object.attachedClip();
  // Set only when the object stands for a clip; for a plain object both clip fields stay null.
  request.clipObject = request.clip != nullptr ? &object : nullptr;
  return ActionInterpreter::callFunction(*interpreterState(), request);
}

void Player::makeInstanceOfNamed(ScriptObject* object, const char* className, bool hidden) {
  if (object == nullptr || interpreterState() == nullptr) return;
  // The class is the one of the object's own globals.
  SecurityScope scope(this, object->securityContext());
  makeInstanceOf(*interpreterState(), object, intern(className),
                 hidden ? PrototypeLinkVisibility::kHiddenBelowVersion6 : PrototypeLinkVisibility::kVisible);
}

// False whenever a step on the way is missing: no interpreter, no global object, no system object
// or no such member. Only a value that converts to true turns the switch on.
bool Player::systemCodePageSwitch() {
  if (interpreterState() == nullptr) return false;
  ScriptObject* global = interpreterState()->globalObject();
  ScriptValue system;
  ScriptValue value;
  if (global == nullptr || !getMemberByCString(global, ReservedNames::kSystemObjectName, &system)) return false;
  ScriptObject* systemObject = objectOfValue(system);
  return systemObject != nullptr && getMemberByCString(systemObject, ReservedNames::kSystemCodePageName, &value) &&
         valueToBoolean(value);
}

// ---------------------------------------------------------------------------
// Members and variables
// ---------------------------------------------------------------------------

bool Player::getMember(ScriptObject* object, ScriptValue name, ScriptValue* out, uint32_t options,
                       ScriptObject** holder) {
  return readMemberAt(object, name, runningVersion(), out, options, holder);
}

// With version 6 running the read is made as version 7, and with version 8 running as version 8.
bool Player::getMemberExact(ScriptObject* object, ScriptValue name, ScriptValue* out, uint32_t options,
                            ScriptObject** holder) {
  // Names compare exactly from version 7 on; older code asking for the
  // exact read compares as that code would from version 7.
  const int version = runningVersion() >= 7 ? runningVersion() : 7;
  return readMemberAt(object, name, version, out, options, holder);
}

// Chooses how names compare and nothing else; both branches end in readMemberAt with the same
// options.
bool Player::getOrCallMember(ScriptObject* object, ScriptValue name, ScriptValue* out, uint32_t options,
                             ScriptObject** holder) {
  return caseSensitiveNames() ? getMemberExact(object, name, out, options, holder)
                              : getMember(object, name, out, options, holder);
}

bool Player::getMemberByCString(ScriptObject* object, const char* name, ScriptValue* out) {
  return getMember(object, intern(name), out, 0, nullptr);
}

// All the member reads above end here and differ only in the version they pass. The outputs are
// reset before the first test, so a failed read leaves undefined and a null holder, never a stale
// value.
bool Player::readMemberAt(ScriptObject* object, ScriptValue name, int version, ScriptValue* out, uint32_t options,
                          ScriptObject** holder) {
  *out = ScriptValue::undefined();
  if (holder != nullptr) *holder = nullptr;
  if (interpreterState() == nullptr || object == nullptr) return false;
  const ResolveHandler resolve = (options & kMemberReadResolve) != 0 ? ResolveHandler::kAllowed : ResolveHandler::kSkipped;
  int32_t depth = 0;
  // The depth is asked for only when the caller wants the holder, since nothing else uses it.
  if (!readMember(*interpreterState(), object, name, version, resolve, out, holder != nullptr ? &depth : nullptr)) {
    return false;
  }
  if (holder != nullptr) {
    // The holder is the object the member's prototype was reached from.
    ScriptObject* reached = object;
    while (reached != nullptr && reached->proxyTarget() != nullptr) reached = reached->proxyTarget();
    // Depth 0 leaves the object behind the proxies, and depth 2 follows two prototype links from
    // it. The walk has to start behind the last proxy, and a chain that ends early gives a null
    // holder.
    for (int32_t step = 0; step < depth && reached != nullptr; ++step) reached = reached->prototypeOf();
    *holder = reached;
  }
  return true;
}

// Besides the value it can give the object that held the variable, for use as "this" in a later
// call. That output stays undefined when the lookup fails or reports no holder.
bool Player::getVariable(MovieInstance* clip, ScriptValue name, ScriptValue* out, ScriptValue* thisOut) {
  *out = ScriptValue::undefined();
  if (thisOut != nullptr) *thisOut = ScriptValue::undefined();
  if (interpreterState() == nullptr) return false;
  if (clip == nullptr) clip = rootMovie();
  ScriptObject* holder = nullptr;
  InterpreterState& state = *interpreterState();
  if (!lookUpVariable(state, state.topFrame(), clip != nullptr ? clip->scriptObject() : nullptr, name,
                      runningVersion(), out, &holder)) {
    return false;
  }
  if (thisOut != nullptr && holder != nullptr) *thisOut = valueOfObject(holder);
  return true;
}

void Player::setVariable(MovieInstance* clip, ScriptValue name, ScriptValue value) {
  if (interpreterState() == nullptr) return;
  if (clip == nullptr) clip = rootMovie();
  InterpreterState& state = *interpreterState();
  // The store may build the globals first, which collects: a name or value
  // the caller made just before stays alive through it.
  ScriptValue held[2] = {name, value};
  // The array is declared before the root and so is destroyed after it; the other order would
  // leave the root naming storage that is gone.
  GcRoot root;
  root.setRange(held, sizeof held);
  assignVariable(state, state.topFrame(), clip != nullptr ? clip->scriptObject() : nullptr, name, runningVersion(),
                 value);
}

void Player::setVariableFromCString(MovieInstance* clip, const char* name, const char* text) {
  if (name == nullptr || text == nullptr) return;
  ScriptValue value;
  // The text becomes a string under the active movie's version, while setVariable stores it under
  // the running version; the two are asked for separately.
  value.setString(ScriptStringRef::fromText(atoms(), text, activeMovieVersion()));
  setVariable(clip, intern(name), value);
}

bool Player::deleteVariable(MovieInstance* clip, ScriptValue name) {
  if (interpreterState() == nullptr) return false;
  if (clip == nullptr) clip = rootMovie();
  InterpreterState& state = *interpreterState();
  return ::deleteVariable(state, state.topFrame(), clip != nullptr ? clip->scriptObject() : nullptr, name,
                          runningVersion());
}

char* Player::getVariableAsText(MovieInstance* clip, ScriptValue name) {
  ScriptValue value;
  // A variable that is not found gives null, not the text of an undefined value.
  if (!getVariable(clip, name, &value, nullptr)) return nullptr;
  return valueToCString(value);
}

char* Player::getVariableAsTextByCString(MovieInstance* clip, const char* name) {
  return name != nullptr ? getVariableAsText(clip, intern(name)) : nullptr;
}

// The leading :: picks the free function; without it the name would mean this method, which takes
// one argument.
ScriptValue Player::valueToAtom(ScriptValue value) { return ::valueToAtom(*this, value, runningVersion()); }
