// MarkupParseNative: markup text turned into plain token objects.
#include "builtins/BuiltinNames.h"
#include "builtins/HostedNatives.h"
#include "builtins/NativeHost.h"
#include "builtins/UtilityNatives.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/context/SecurityScope.h"
#include "runtime/memory/Memory.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/AtomTable.h"

namespace {

// Stores one token as a new object at index of target; false when memory fails.
bool storeToken(ScriptContext& player, ScriptObject& target, int32_t index, const MarkupToken& token) {
  const int version = player.runningVersion();
  ScriptObject* object = player.newScriptObject(ScriptObject::kMinimumCapacity);
  ScriptObject* attributes = player.newScriptObject(ScriptObject::kMinimumCapacity);
  if (object == nullptr || attributes == nullptr) return false;
  ScriptValue objectValue;
  objectValue.setObject(object);
  (void)target.put(player.internIndex(index), objectValue, 0);
  (void)object->putNumberByCString(BuiltinNames::kTokenKindName, token.kind);
  ScriptValue text;
  text.setText(player.atoms(), token.text != nullptr ? token.text : "", version);
  (void)object->putByCString(BuiltinNames::kTokenTextName, text, 0);
  (void)object->putBooleanByCString(BuiltinNames::kTokenFlagName, token.flag);
  ScriptValue attributesValue;
  attributesValue.setObject(attributes);
  (void)object->putByCString(BuiltinNames::kTokenAttributesName, attributesValue, 0);
  for (int32_t attribute = 0; attribute < token.attributeCount; ++attribute) {
    (void)attributes->putStringByCString(token.attributeNames[attribute], token.attributeValues[attribute]);
  }
  return true;
}

}  // namespace

void markupParseNative(NativeCall& call) { markupParseWith(call, nativeHostOf(*call.player)); }

void markupParseWith(NativeCall& call, NativeHost* host) {
  if (call.argumentCount != 3) return;
  ScriptContext& player = *call.player;
  ScriptValue targetValue;
  if (!call.arguments[1].isObject() || !player.toObjectValue(call.arguments[1], &targetValue)) return;
  auto* target = static_cast<ScriptObject*>(targetValue.countedObject());
  const MarkupWhiteSpace whiteSpace =
      player.valueToBoolean(call.arguments[2]) ? MarkupWhiteSpace::kSkipped : MarkupWhiteSpace::kKept;
  if (host == nullptr) return;
  SecurityScope scope(&player, call.thisObject != nullptr ? call.thisObject->securityContext() : nullptr);
  char* text = player.valueToCString(call.arguments[0]);
  MarkupTokenSource* tokens = host->newMarkupTokenSource(text, player.runningVersion(), whiteSpace);
  if (tokens != nullptr) {
    int32_t code = MarkupTokenSource::kToken;
    MarkupToken token;
    for (int32_t index = 0; (code = tokens->next(&token)) == MarkupTokenSource::kToken; ++index) {
      if (!storeToken(player, *target, index, token)) break;
    }
    call.result.setInteger(player.collector(), code == MarkupTokenSource::kEnd ? 0 : code);
    delete tokens;
  }
  freeMemory(text);
}
