// ArrayNatives: the array class's dispatcher and its simple methods.
#include "builtins/ArrayNatives.h"

#include "builtins/ArrayElements.h"
#include "builtins/NativeCallArguments.h"
#include "builtins/RootedValues.h"
#include "builtins/StringNatives.h"
#include "builtins/StringRanges.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/EngineArray.h"
#include "runtime/objects/ScriptArray.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/ScriptString.h"

namespace {

// Carries out the array class's script methods. arrayNatives picks a handler by method index;
// construction is handled first because it may have to make its own array, while the others need
// an existing this object. The handlers leave their answer through setNativeResult, but concat,
// slice and reverse return without one when walkableRange refuses the span. Values that the array
// may no longer hold, and results still being built by concat and slice, stay in LocalRoots
// meanwhile.
ScriptValue objectValueOf(ScriptObject* object) {
  ScriptValue value;
  value.setObject(object);
  return value;
}

void construct(NativeCall& call) {
  ScriptContext& player = *call.player;
  ScriptObject* array = call.constructorFlag ? nativeThis(call) : player.newArray(0);
  if (array == nullptr) return;
  // arrayOfValue goes by this kind alone. Without it, concat would append the object itself
  // instead of its elements.
  array->setKind(ObjectKind::kArray);
  const ScriptValue first = nativeArgument(call, 0);
  // A single number is a length: 5 gives five positions, while 5 and 6 give two elements. A single
  // argument of another type becomes the only element.
  if (call.argumentCount == 1 && first.isNumber()) {
    // A length below zero has no positions: it reads as an empty array.
    const int32_t length = player.toInteger(first);
    array->setLength(length < 0 ? 0 : length, ScriptObject::LengthCreation::kCreate);
  } else {
    array->setLength(0, ScriptObject::LengthCreation::kCreate);
    for (int32_t index = 0; index < call.argumentCount; ++index) {
      (void)array->pushElement(nativeArgument(call, index), 0);
    }
  }
  setNativeResult(call, objectValueOf(array));
}

void push(NativeCall& call, ScriptObject& array) {
  ScriptContext& player = *call.player;
  for (int32_t index = 0; index < call.argumentCount; ++index) {
    // The length before the push is the index the new element takes, so it is read again on each
    // pass.
    const int32_t position = elementCount(array);
    (void)array.pushElement(nativeArgument(call, index), 0);
    noteTrackedElement(player, array, position);
  }
  setNativeResult(call, player.numberValue(array.lengthValue()));
}

void pop(NativeCall& call, ScriptObject& array) {
  LocalRoots<1> roots;
  ScriptValue popped;
  array.popElement(&popped);
  // The array has given the value up, so this root keeps it reachable until it becomes the result.
  roots.set(0, popped);
  popped.clear();
  setNativeResult(call, roots.get(0));
}

void shift(NativeCall& call, ScriptObject& array) {
  ScriptContext& player = *call.player;
  LocalRoots<1> roots;
  // Element 0 has to be read before the shift, after which index 0 names the next element.
  roots.set(0, readElement(player, array, 0));
  array.shiftElements(-1);
  setNativeResult(call, roots.get(0));
}

void unshift(NativeCall& call, ScriptObject& array) {
  ScriptContext& player = *call.player;
  if (call.argumentCount > 0) {
    // Moving first frees the front positions; writing first would overwrite old elements. For [7]
    // with arguments 1 and 2, the 7 moves to index 2 and the array becomes [1, 2, 7].
    array.shiftElements(call.argumentCount);
    for (int32_t index = 0; index < call.argumentCount; ++index) {
      writeElement(player, array, index, nativeArgument(call, index));
      noteTrackedElement(player, array, index);
    }
  }
  setNativeResult(call, player.numberValue(array.lengthValue()));
}

// Appends count elements of source from start to target; false when the
// walk is refused.
bool appendElements(ScriptContext& player, ScriptObject& target, ScriptObject& source, int32_t start, int32_t end) {
  if (!walkableRange(source, static_cast<int64_t>(end) - start)) return false;
  // A missing position reads as undefined and is pushed as a real element, so gaps in the source
  // are filled in the copy.
  for (int32_t index = start; index < end; ++index) (void)target.pushElement(readElement(player, source, index), 0);
  return true;
}

void concat(NativeCall& call, ScriptObject& array) {
  ScriptContext& player = *call.player;
  LocalRoots<1> roots;
  ScriptObject* result = player.newArray(0);
  if (result == nullptr) return;
  roots.set(0, objectValueOf(result));
  if (!appendElements(player, *result, array, 0, elementCount(array))) return;
  for (int32_t index = 0; index < call.argumentCount; ++index) {
    const ScriptValue argument = nativeArgument(call, index);
    // Arrays are spread one level deep: [1] with arguments [2, [3]] and 4 gives 1, 2, [3], 4.
    if (ScriptObject* other = arrayOfValue(argument)) {
      if (!appendElements(player, *result, *other, 0, elementCount(*other))) return;
    } else {
      (void)result->pushElement(argument, 0);
    }
  }
  setNativeResult(call, roots.get(0));
}

void slice(NativeCall& call, ScriptObject& array) {
  ScriptContext& player = *call.player;
  const int32_t length = elementCount(array);
  const ScriptValue startArgument = nativeArgument(call, 0);
  const ScriptValue endArgument = nativeArgument(call, 1);
  int32_t start = startArgument.isUndefined() ? 0 : player.toInteger(startArgument);
  int32_t end = endArgument.isUndefined() ? length : player.toInteger(endArgument);
  // The end pointer comes before the start pointer. Both have the same type, so swapping them
  // would still compile.
  normaliseSliceRange(length, &end, &start);
  LocalRoots<1> roots;
  // The cast relies on end not lying below start, as a negative difference would turn into a huge
  // count.
  ScriptObject* result = player.newArray(static_cast<uint32_t>(end - start));
  if (result == nullptr) return;
  roots.set(0, objectValueOf(result));
  if (!appendElements(player, *result, array, start, end)) return;
  setNativeResult(call, roots.get(0));
}

void reverse(NativeCall& call, ScriptObject& array) {
  ScriptContext& player = *call.player;
  const int32_t length = elementCount(array);
  if (!walkableRange(array, length)) return;
  LocalRoots<2> roots;
  for (int32_t low = 0, high = length - 1; low < high; ++low, --high) {
    // Both values are read and rooted before either write, since the first write replaces the
    // element that the high position needs. A length of 5 swaps 0 with 4 and 1 with 3, leaving 2
    // in place.
    roots.set(0, readElement(player, array, low));
    roots.set(1, readElement(player, array, high));
    writeElement(player, array, low, roots.get(1));
    writeElement(player, array, high, roots.get(0));
  }
  setNativeResult(call, objectValueOf(&array));
}

}  // namespace

ScriptValue joinElements(ScriptContext& player, ScriptObject& array, ScriptValue separatorValue) {
  // The length is taken once. Converting an element may run script that changes the array, and
  // positions that have gone by then read as undefined.
  const int32_t length = elementCount(array);
  if (!walkableRange(array, length)) return ScriptValue::undefined();
  LocalRoots<1> roots;
  const ScriptStringRef separator = player.valueToScriptString(separatorValue);
  // separatorUnits points into this string throughout the loop, so the string must survive any
  // collection that an element's conversion sets off.
  roots.set(0, separator.asStringValue());
  const ScriptString::Units separatorUnits = separator->units();
  EngineArray<char16_t> text;
  for (int32_t index = 0; index < length; ++index) {
    if (index > 0) {
      for (int32_t unit = 0; unit < separatorUnits.length; ++unit) {
        if (!text.append(separatorUnits.units[unit])) return ScriptValue::undefined();
      }
    }
    const ScriptValue element = readElement(player, array, index);
    ScriptStringRef piece = player.valueToScriptString(element);
    const ScriptString::Units units = piece->units();
    // The size already includes the separator added in this pass, so the finished text never
    // exceeds kMaxLength. Adding as size_t keeps the sum from overflowing 32 bits.
    if (text.size() + static_cast<size_t>(units.length) > static_cast<size_t>(ScriptString::kMaxLength)) {
      return ScriptValue::undefined();
    }
    for (int32_t unit = 0; unit < units.length; ++unit) {
      if (!text.append(units.units[unit])) return ScriptValue::undefined();
    }
  }
  // A loop of big joins is slower than its instruction count says.
  if (InterpreterState* state = player.interpreterState()) state->noteBulkWork(text.size() + static_cast<size_t>(length));
  ScriptString* joined = ScriptString::create(player.collector(), text.begin(), static_cast<int32_t>(text.size()),
                                              textFormForVersion(player.runningVersion()));
  return joined != nullptr ? ScriptStringRef(*joined).asStringValue() : ScriptValue::undefined();
}

void arrayNatives(NativeCall& call) {
  ScriptContext& player = *call.player;
  const auto method = static_cast<ArrayMethod>(call.methodIndex);
  if (method == ArrayMethod::kConstructor) {
    construct(call);
    return;
  }
  ScriptObject* array = nativeThis(call);
  // Without a this object the call ends with no result set, as it does for a method index the
  // switch does not know.
  if (array == nullptr) return;
  switch (method) {
    case ArrayMethod::kPush: push(call, *array); break;
    case ArrayMethod::kPop: pop(call, *array); break;
    case ArrayMethod::kConcat: concat(call, *array); break;
    case ArrayMethod::kShift: shift(call, *array); break;
    case ArrayMethod::kUnshift: unshift(call, *array); break;
    case ArrayMethod::kSlice: slice(call, *array); break;
    case ArrayMethod::kJoin:
    case ArrayMethod::kText: {
      // kText ignores its arguments. For kJoin the argument count decides, so an undefined passed
      // explicitly is used as the separator instead of the default.
      const bool given = method == ArrayMethod::kJoin && call.argumentCount > 0;
      const ScriptValue separator =
          given ? nativeArgument(call, 0)
                : ScriptStringRef::fromText(player.atoms(), kDefaultSeparatorText, player.runningVersion()).asStringValue();
      setNativeResult(call, joinElements(player, *array, separator));
      break;
    }
    case ArrayMethod::kSplice: spliceArray(call, *array); break;
    case ArrayMethod::kSort: sortArray(call, *array); break;
    case ArrayMethod::kReverse: reverse(call, *array); break;
    case ArrayMethod::kSortByFields: sortArrayByFields(call, *array); break;
    default: break;
  }
}
