// MarkupParseNative: markup text turned into plain token objects.
#include "builtins/BuiltinNames.h"
#include "builtins/HostedNatives.h"
#include "builtins/NativeHost.h"
#include "builtins/RootedValues.h"
#include "builtins/UtilityNatives.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/context/SecurityScope.h"
#include "runtime/memory/EngineArray.h"
#include "runtime/memory/Memory.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/AtomTable.h"
#include "text/MarkupTokenizer.h"

namespace {

// Gives the attributes object one string property per attribute, in the
// order the tag wrote them, so that of a name written twice the later
// value stays (as the token's own lookup answers).
bool storeAttributes(ScriptObject& attributes, const MarkupToken& token) {
  EngineArray<const MarkupAttribute*> inOrder;
  for (const MarkupAttribute* attribute = token.attributes(); attribute != nullptr; attribute = attribute->next) {
    if (!inOrder.append(attribute)) return false;
  }
  for (size_t position = inOrder.size(); position-- > 0;) {
    (void)attributes.putStringByCString(inOrder[position]->name, inOrder[position]->value);
  }
  return true;
}

// Stores one token as a new object at index of target; false when memory fails.
bool storeToken(ScriptContext& player, ScriptObject& target, int32_t index, const MarkupToken& token) {
  const int version = player.runningVersion();
  ScriptObject* object = player.newScriptObject(ScriptObject::kMinimumCapacity);
  if (object == nullptr) return false;
  ScriptValue objectValue;
  objectValue.setObject(object);
  if (target.put(player.internIndex(index), objectValue, 0) == nullptr) return false;
  // The target holds the token object; the attributes object and the text
  // are held here until the token object holds them.
  LocalRoots<2> roots;
  ScriptObject* attributes = player.newScriptObject(ScriptObject::kMinimumCapacity);
  if (attributes == nullptr) return false;
  ScriptValue attributesValue;
  attributesValue.setObject(attributes);
  roots.set(0, attributesValue);
  ScriptValue text;
  text.setText(player.atoms(), token.text(), version);
  roots.set(1, text);
  (void)object->putNumberByCString(BuiltinNames::kTokenKindName, static_cast<int32_t>(token.kind()));
  (void)object->putByCString(BuiltinNames::kTokenTextName, text, 0);
  (void)object->putBooleanByCString(BuiltinNames::kTokenFlagName, token.selfClosing());
  (void)object->putByCString(BuiltinNames::kTokenAttributesName, attributesValue, 0);
  return storeAttributes(*attributes, token);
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
  const SystemCodePageSwitch codePage = host->systemCodePageSwitch() ? SystemCodePageSwitch::kOn : SystemCodePageSwitch::kOff;
  MarkupTokenizer tokenizer;
  MarkupResult result = MarkupResult::kOutOfMemory;
  if (text != nullptr &&
      tokenizer.setSource(text, player.runningVersion(), codePage, MarkupSourceCopy::kBorrowed, whiteSpace)) {
    const char* entities = host->markupEntities();
    MarkupToken token;
    for (int32_t index = 0;; ++index) {
      result = tokenizer.nextToken(&token, entities);
      if (result != MarkupResult::kToken) break;
      // Every token becomes two objects and a string, some hundreds of
      // bytes against the few bytes of markup a short tag takes: a huge
      // text stops at the bound, as if memory had run out, instead of
      // turning into gigabytes of objects.
      if (index >= kMaxMarkupTokens || !storeToken(player, *target, index, token)) {
        result = MarkupResult::kOutOfMemory;
        break;
      }
    }
  }
  call.result.setInteger(player.collector(), result == MarkupResult::kEnd ? 0 : static_cast<int32_t>(result));
  freeMemory(text);
}
