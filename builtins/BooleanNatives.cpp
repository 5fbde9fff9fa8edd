// BooleanNatives: boolean objects keep their truth (0 or 1) in the native data word.
#include "builtins/BooleanNatives.h"

#include "builtins/NativeCallArguments.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/ScriptStringRef.h"

// The constructor is handled first because it accepts a this object that is not yet a boolean
// object; the other methods require one. Called without the constructor flag, it only converts its
// argument and creates no object.
void booleanObjectNatives(NativeCall& call) {
  ScriptContext& player = *call.player;
  const auto method = static_cast<BooleanMethod>(call.methodIndex);
  if (method == BooleanMethod::kConstructor) {
    // Without an argument the truth is false, so a constructed object stores 0.
    const bool truth = call.argumentCount > 0 && player.valueToBoolean(nativeArgument(call, 0));
    if (call.constructorFlag) {
      ScriptObject* object = nativeThis(call);
      if (object == nullptr) return;
      object->setNativeData(truth ? 1 : 0);
      // Setting the kind is what lets the later value and text calls accept this object.
      object->setKind(ObjectKind::kBooleanObject);
    } else if (call.argumentCount > 0) {
      setNativeResult(call, ScriptValue::boolean(truth));
    }
    return;
  }
  ScriptObject* object = nativeThis(call);
  // The kind is checked before the native data word is read as a truth value; any other object
  // gets no result.
  if (object == nullptr || object->kind() != ObjectKind::kBooleanObject) return;
  const bool truth = object->extra().nativeData != 0;
  switch (method) {
    case BooleanMethod::kValue:
      setNativeResult(call, ScriptValue::boolean(truth));
      break;
    case BooleanMethod::kText:
      setNativeResult(call, ScriptStringRef::fromText(player.atoms(), truth ? kBooleanTrueText : kBooleanFalseText,
                                                      player.runningVersion())
                                .asStringValue());
      break;
    default:
      break;
  }
}
