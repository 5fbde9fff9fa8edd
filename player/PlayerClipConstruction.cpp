// Player's construction of a placed clip by its class: the registered
// class of its export name, a built-in class, or the default clip class.
#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/ActionRequests.h"
#include "movie/timeline/ClipEventList.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "runtime/context/SecurityScope.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/ScriptObject.h"

namespace {

// The built-in classes of the clips that scripts see as objects, looked up
// in the global object.
constexpr const char* kButtonClassName = "Button";
constexpr const char* kEditTextClassName = "EditText";
constexpr const char* kVideoClassName = "Video";

const char* builtInClassName(DefinitionKind kind) {
  switch (kind) {
    case DefinitionKind::kButton:
      return kButtonClassName;
    case DefinitionKind::kEditText:
      return kEditTextClassName;
    case DefinitionKind::kVideoStream:
      return kVideoClassName;
    default:
      return nullptr;
  }
}

bool isSpriteKind(DefinitionKind kind) { return kind == DefinitionKind::kSprite || kind == DefinitionKind::kSpriteCopy; }

// Holds a count on a clip's face across a constructor call, so that the
// face can be asked afterwards whether its clip survived.
class FaceHold {
 public:
  explicit FaceHold(ScriptObject& face) : m_face(face) { m_face.addReference(); }
  ~FaceHold() { m_face.release(); }
  FaceHold(const FaceHold&) = delete;
  FaceHold& operator=(const FaceHold&) = delete;

 private:
  ScriptObject& m_face;
};

}  // namespace

bool Player::registerClipClass(ScriptValue name, ScriptObject* constructor) {
  if (!name.isString() && !name.isAtom()) return false;
  char* text = valueToCString(name);
  if (text == nullptr) return false;
  const ScriptValue atom = intern(text);
  freeMemory(text);
  return m_clipClasses.registerClass(collector(), currentSecurityContext(), atom, constructor, activeNameComparison());
}

ScriptObject* Player::registeredClipClass(ScriptValue name) {
  return m_clipClasses.find(currentSecurityContext(), name, activeNameComparison());
}

void Player::constructClipByClass(MovieInstance& clip) {
  ClipScriptObject* face = clip.scriptObject();
  if (face == nullptr || interpreterState() == nullptr || scriptAborted()) return;
  const DisplayNode* node = clip.displayNode();
  const DefinitionRecord* definition = node != nullptr ? node->definition : nullptr;
  if (definition == nullptr) return;
  // The construction runs under the face's own security context.
  SecurityScope scope(this, face->securityContext());
  InterpreterState& state = *interpreterState();
  ScriptObject* constructor = nullptr;
  if (const char* className = builtInClassName(definition->kind)) {
    // Only a named button, edit text or video is an object of its class.
    ScriptObject* global = state.globalObject();
    ScriptValue found;
    if (!node->name.value().isUndefined() && global != nullptr && getMemberByCString(global, className, &found) &&
        found.isObject()) {
      constructor = static_cast<ScriptObject*>(found.countedObject());
    }
  } else if (isSpriteKind(definition->kind)) {
    if (definition->exportName != nullptr) constructor = registeredClipClass(intern(definition->exportName));
    if (constructor == nullptr) {
      makeInstanceOf(state, face, clipClassName(), PrototypeLinkVisibility::kVisible);
    }
  } else {
    return;
  }
  if (constructor == nullptr) {
    clip.runConstructActions();
    if (face->attachedClip() == &clip) clip.applyInitObject();
    return;
  }
  FaceHold hold(*face);
  // The face is an instance of the class before its constructor runs, and
  // the constructor sees the clip's initial properties.
  ScriptValue constructorValue;
  constructorValue.setObject(constructor);
  ScriptValue prototype;
  if (getMemberByCString(constructor, "prototype", &prototype) && prototype.isObject()) {
    (void)face->put(state.names().constructorName, constructorValue, kAttributeDontEnum | kAttributeDontDelete);
    (void)face->setPrototypeLink(prototype, 0);
  }
  clip.applyInitObject();
  CallRequest request;
  request.object = face;
  request.clip = &clip;
  request.clipObject = face;
  request.construct = true;
  request.function = constructorValue;
  const int32_t base = state.valueStack().top();
  ActionInterpreter::callAndRun(state, request);
  state.cutValueStack(base);
  if (face->attachedClip() != &clip) return;
  // A class may handle the load event by method alone; a clip without
  // handler blocks gets it queued here.
  const bool hasLoadMethod = (face->eventHandlerMask() & (1u << clipEventIndex(ClipEvent::kLoad))) != 0;
  if (isSpriteKind(definition->kind) && !clip.clipEvents().hasBlocks() && hasLoadMethod) {
    StageView* stage = clip.stage();
    ActionQueue* queue = stage != nullptr ? stage->actionQueue(StageQueue::kNormal) : nullptr;
    if (queue == nullptr) return;
    ActionRequest load;
    load.target = &clip;
    load.targetObject = face;
    load.specialId = clipEventIndex(ClipEvent::kLoad);
    (void)enqueueAction(*queue, this, load);
  }
}
