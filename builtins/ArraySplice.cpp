// ArraySplice: the array class's splice, which rebuilds the array from a kept copy.
#include "builtins/ArrayElements.h"
#include "builtins/ArrayNatives.h"
#include "builtins/NativeCallArguments.h"
#include "builtins/RootedValues.h"
#include "builtins/StringRanges.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/objects/ScriptObject.h"

namespace {

ScriptValue objectValueOf(ScriptObject* object) {
  ScriptValue value;
  value.setObject(object);
  return value;
}

}  // namespace

// Builds two new arrays, one with the elements that stay plus the inserted arguments and one with
// the removed elements, then refills the original from the first. From a, b, c, d, splice(1, 2, x)
// leaves a, x, d and returns b, c.
void spliceArray(NativeCall& call, ScriptObject& array) {
  ScriptContext& player = *call.player;
  if (call.argumentCount == 0) return;
  const ScriptValue startArgument = nativeArgument(call, 0);
  if (startArgument.isUndefined()) return;
  const int32_t length = elementCount(array);
  int32_t start = player.toInteger(startArgument);
  // The range helper works on a start and an end; only the adjusted start is used afterwards.
  int32_t unusedEnd = length;
  normaliseSliceRange(length, &unusedEnd, &start);
  int32_t count = length - start;
  if (call.argumentCount > 1) {
    const ScriptValue countArgument = nativeArgument(call, 1);
    if (countArgument.isUndefined()) return;
    count = player.toInteger(countArgument);
    if (count < 0) return;
    // With length 5 and start 3, a requested count of 9 becomes 2, so the loops below never read
    // past the end.
    if (count > length - start) count = length - start;
  }
  const int32_t inserted = call.argumentCount > 2 ? call.argumentCount - 2 : 0;
  // The new length is summed in 64 bits so that it cannot wrap before the comparison. This check
  // comes before any allocation or change to the array.
  if (!walkableRange(array, length) || static_cast<int64_t>(length) - count + inserted > INT32_MAX) return;

  LocalRoots<2> roots;
  ScriptObject* kept = player.newArray(static_cast<uint32_t>(length - count + inserted));
  if (kept == nullptr) return;
  // Rooted at once, because the next allocation and the element reads may collect.
  roots.set(0, objectValueOf(kept));
  ScriptObject* removed = player.newArray(static_cast<uint32_t>(count));
  if (removed == nullptr) return;
  roots.set(1, objectValueOf(removed));
  for (int32_t index = 0; index < start; ++index) (void)kept->pushElement(readElement(player, array, index), 0);
  for (int32_t index = 0; index < inserted; ++index) (void)kept->pushElement(nativeArgument(call, index + 2), 0);
  for (int32_t index = start + count; index < length; ++index) {
    (void)kept->pushElement(readElement(player, array, index), 0);
  }
  for (int32_t index = start; index < start + count; ++index) {
    (void)removed->pushElement(readElement(player, array, index), 0);
  }
  // Emptying the array must wait until both copies are complete, since they read their elements
  // from it.
  array.setLength(0, ScriptObject::LengthCreation::kCreate);
  const int32_t keptLength = elementCount(*kept);
  for (int32_t index = 0; index < keptLength; ++index) writeElement(player, array, index, readElement(player, *kept, index));
  // A plain object keeps its length property up to date only through setLength.
  if (array.kind() != ObjectKind::kArray) array.setLength(keptLength, ScriptObject::LengthCreation::kCreate);
  // With a count of 0 this is an empty array, not undefined.
  setNativeResult(call, roots.get(1));
}
