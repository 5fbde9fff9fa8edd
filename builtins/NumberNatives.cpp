// NumberNatives: number objects hold an allocated double as their native data.
#include "builtins/NumberNatives.h"

#include "builtins/NativeCallArguments.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/memory/Memory.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/values/NumberText.h"
#include "runtime/values/Numeric.h"

namespace {

// Keeps a script number object's value in a separately allocated double whose address is the
// object's native data. The handler sends construction down its own path, which either converts
// the argument or installs a record; the other methods first read that record back and leave the
// result untouched when there is none. The kind and the native data must agree, because reads test
// both before treating the data as a pointer.
constexpr int32_t kMinimumRadix = 2;
constexpr int32_t kMaximumRadix = 36;
constexpr int32_t kDecimalRadix = 10;

void freeNumberRecord(ScriptObject& object, intptr_t data) {
  (void)object;
  freeMemory(reinterpret_cast<double*>(data));
}

// The number a number object holds; false for any other object.
bool heldNumber(const ScriptObject& object, double* out) {
  if (object.kind() != ObjectKind::kNumberObject || object.extra().nativeData == 0) return false;
  *out = *reinterpret_cast<const double*>(object.extra().nativeData);
  return true;
}

void constructNumber(NativeCall& call) {
  ScriptContext& player = *call.player;
  // No argument at all gives 0, while an undefined that was passed goes through toNumber.
  const double value = call.argumentCount > 0 ? player.toNumber(nativeArgument(call, 0)) : 0.0;
  if (!call.constructorFlag) {
    setNativeResult(call, player.numberValue(value));
    return;
  }
  ScriptObject* object = nativeThis(call);
  if (object == nullptr) return;
  // The new record is allocated before the old one is freed, so when memory fails, a number object
  // constructed earlier keeps its value.
  auto* record = static_cast<double*>(allocMemory(sizeof(double)));
  if (record == nullptr) return;
  *record = value;
  // A second construction over the same object replaces its record.
  if (object->kind() == ObjectKind::kNumberObject && object->extra().nativeData != 0) {
    freeNumberRecord(*object, object->extra().nativeData);
  }
  object->setNativeData(reinterpret_cast<intptr_t>(record));
  object->setNativeFinalizer(freeNumberRecord);
  object->setKind(ObjectKind::kNumberObject);
}

}  // namespace

ScriptValue numberTextInRadix(ScriptContext& player, double number, int32_t radix) {
  NumberText text;
  // For example, 5.9 in radix 2 is cut to 5 and gives 101, while radix 1, 10 or 37 skips the
  // integer formatter and keeps the fraction. A failure of that formatter also ends in the decimal
  // text.
  if (radix < kMinimumRadix || radix > kMaximumRadix || radix == kDecimalRadix ||
      !formatIntegerRadix(truncToInt32(number), radix, &text)) {
    text = formatNumber(number);
  }
  return ScriptStringRef::fromText(player.atoms(), text.text(), player.runningVersion()).asStringValue();
}

void numberObjectNatives(NativeCall& call) {
  ScriptContext& player = *call.player;
  const auto method = static_cast<NumberMethod>(call.methodIndex);
  if (method == NumberMethod::kConstructor) {
    constructNumber(call);
    return;
  }
  ScriptObject* object = nativeThis(call);
  double value = 0;
  if (object == nullptr || !heldNumber(*object, &value)) return;
  switch (method) {
    case NumberMethod::kValue:
      setNativeResult(call, player.numberValue(value));
      break;
    case NumberMethod::kText: {
      // A missing radix is the decimal text.
      const ScriptValue radixArgument = nativeArgument(call, 0);
      const int32_t radix =
          call.argumentCount > 0 ? truncToInt32(player.toNumber(radixArgument)) : kDecimalRadix;
      setNativeResult(call, numberTextInRadix(player, value, radix));
      break;
    }
    default:
      break;
  }
}
