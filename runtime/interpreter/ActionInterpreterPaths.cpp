// ActionInterpreter's target paths on the runtime's side: the value of an
// object, whether a name may be a path, and a name split into a path and a
// variable. The walks over clips are the context's (ClipPathHost).
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/PathText.h"
#include "runtime/context/ScriptContext.h"

namespace {

bool inLegacyFrame(InterpreterState& state) {
  const CallFrame* frame = state.topFrame();
  return frame != nullptr && frame->legacy != 0;
}

// Whether an atom's text holds a character that makes it a path.
bool mayBePath(ScriptValue name) {
  if (!name.isAtom() && !name.isString()) return false;
  if (name.tag() == ValueTag::kAtom && name.objectPointer() != nullptr) {
    return static_cast<ScriptString*>(name.objectPointer())->hasPathCharacter();
  }
  const char16_t* units = name.stringChars();
  for (; units != nullptr && *units != 0; ++units) {
    if (*units == u'/' || *units == u':' || *units == u'.') return true;
  }
  return false;
}

}  // namespace

bool mayBePathNameOfString(ScriptValue name) { return mayBePath(name); }

ScriptValue valueOfObject(ScriptObject* object) {
  ScriptValue value;
  if (object != nullptr && object->attachedClip() != nullptr) {
    value = ownerContext(object)->clipReferenceValue(*object);
  } else {
    value.setObject(object);
  }
  return value;
}

char* splitPathAndName(InterpreterState& state, ScriptValue name, int version, ScriptValue* variable) {
  if (!mayBePath(name)) return nullptr;
  char* text = state.context().valueToCString(name);
  const int32_t separator =
      PathText::findLastPathSeparator(text, inLegacyFrame(state), nameComparisonForVersion(version));
  if (separator < 0) {
    freeMemory(text);
    return nullptr;
  }
  text[separator] = '\0';
  *variable = state.context().atoms().internBytes(text + separator + 1, version);
  return text;
}

MovieInstance* clipOfPathValue(ScriptContext& context, MovieInstance* target, ScriptValue path) {
  if (target == nullptr) return nullptr;
  char* text = context.valueToCString(path);
  MovieInstance* clip = text[0] == '\0' ? target : context.resolveTargetChecked(target, text, kClipPathAccessLevel);
  freeMemory(text);
  return clip;
}
