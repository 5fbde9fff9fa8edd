// ArraySortCalls: the argument forms of the array class's two sort methods.
#include "builtins/ArrayElements.h"
#include "builtins/ArrayNatives.h"
#include "builtins/ArraySort.h"
#include "builtins/NativeCallArguments.h"
#include "builtins/RootedValues.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/objects/ScriptObject.h"

namespace {

// Flags travel as a signed integer and are reinterpreted as bits, so a negative number such as -1
// arrives with every option bit set.
uint32_t flagsOf(ScriptContext& player, ScriptValue value) { return static_cast<uint32_t>(player.toInteger(value)); }

}  // namespace

// An object as first argument becomes the compare function and a number becomes the flags; any
// other type leaves the array unsorted and sets no result. A numeric second argument replaces the
// flags in both cases, so sort(f, 18) compares with f under flags 18.
void sortArray(NativeCall& call, ScriptObject& array) {
  ScriptContext& player = *call.player;
  SortContext sort(player, call.thisClip, array, SortContext::Mode::kPlain);
  // The sort context holds the compare function as a plain value, so this root keeps it reachable
  // until run returns.
  LocalRoots<1> roots;
  uint32_t flags = 0;
  // Without arguments the elements are sorted by the built-in comparison.
  if (call.argumentCount > 0) {
    const ScriptValue first = nativeArgument(call, 0);
    if (first.isObject()) {
      roots.set(0, first.unwrapped());
      sort.setCompareFunction(first.unwrapped());
    } else if (first.isNumber()) {
      flags = flagsOf(player, first);
    } else {
      return;
    }
    const ScriptValue second = nativeArgument(call, 1);
    if (call.argumentCount > 1 && second.isNumber()) flags = flagsOf(player, second);
  }
  // The direction is split off because run takes it separately: 18 (16 + 2) becomes descending =
  // true and flags 16.
  const bool descending = (flags & kSortDescending) != 0;
  sort.setFlags(flags & ~uint32_t{kSortDescending});
  setNativeResult(call, sort.run(descending));
}

// The first argument is either an array of field names or a single name. Each early return happens
// before run, so the array keeps its order and the call sets no result.
void sortArrayByFields(NativeCall& call, ScriptObject& array) {
  ScriptContext& player = *call.player;
  if (call.argumentCount == 0) return;
  SortContext sort(player, call.thisClip, array, SortContext::Mode::kFields);
  const ScriptValue first = nativeArgument(call, 0);
  const ScriptValue second = nativeArgument(call, 1);
  const bool hasSecond = call.argumentCount > 1;
  uint32_t commonFlags = 0;
  bool descending = false;
  RootedValues fieldNames;
  ScriptObject* names = arrayOfValue(first);
  if (names != nullptr) {
    const int32_t count = elementCount(*names);
    if (!walkableRange(*names, count)) return;
    ScriptObject* flagList = hasSecond ? arrayOfValue(second) : nullptr;
    // A flag list counts only when it has exactly one entry per name. With three names and two
    // flags the list is ignored and each field sorts with flags 0.
    const bool perField = flagList != nullptr && elementCount(*flagList) == count;
    // The names stay reachable while compare calls may collect.
    if (!fieldNames.allocate(static_cast<uint32_t>(count))) return;
    uint32_t everyField = 0;
    // One number applies to all fields, and its descending bit turns the whole result: 18 gives
    // every field 16 and sets descending.
    if (hasSecond && second.isNumber()) {
      const uint32_t flags = flagsOf(player, second);
      descending = (flags & kSortDescending) != 0;
      everyField = flags & ~uint32_t{kSortDescending};
      commonFlags = everyField;
    }
    for (int32_t index = 0; index < count; ++index) {
      uint32_t flags = everyField;
      if (perField) {
        // Here the descending bit stays in the field's own flags and the overall direction stays
        // false, so fields can differ. For the list 18, 16 the first field gets 18, the second 16,
        // and the common flags are 16, taken from the first entry without its descending bit.
        flags = flagsOf(player, readElement(player, *flagList, index));
        if (index == 0) commonFlags = flags & ~uint32_t{kSortDescending};
      }
      // Names are atoms, which the atom table keeps while they are in use.
      fieldNames.set(static_cast<uint32_t>(index), player.toAtom(readElement(player, *names, index)));
      if (!sort.addField(fieldNames.get(static_cast<uint32_t>(index)), flags)) return;
    }
    if (count == 0) return;
  } else if (!first.isObject()) {
    // Any value that is not an object is converted to an atom and used as the only field name, a
    // number included.
    uint32_t flags = 0;
    if (hasSecond && second.isNumber()) {
      flags = flagsOf(player, second);
      descending = (flags & kSortDescending) != 0;
      flags &= ~uint32_t{kSortDescending};
    }
    commonFlags = flags;
    if (!fieldNames.allocate(1)) return;
    fieldNames.set(0, player.toAtom(first));
    if (!sort.addField(fieldNames.get(0), flags)) return;
  } else {
    // An object that is not an array names no field.
    return;
  }
  sort.setFlags(commonFlags);
  setNativeResult(call, sort.run(descending));
}
