// StringNatives: every string method works on the this value converted to a string.
#include "builtins/StringNatives.h"

#include <algorithm>

#include "builtins/NativeCallArguments.h"
#include "builtins/RootedValues.h"
#include "builtins/StringRanges.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/EngineArray.h"
#include "runtime/memory/Memory.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/ScriptString.h"
#include "runtime/values/MathLibrary.h"

namespace {

// An argument that is missing or undefined counts as absent.
bool present(const NativeCall& call, int32_t index) {
  return index < call.argumentCount && !nativeArgument(call, index).isUndefined();
}

// Only a missing or undefined argument gives absent. Null goes through toInteger like other
// values, and that conversion may run script.
int32_t integerArgument(NativeCall& call, int32_t index, int32_t absent) {
  return present(call, index) ? call.player->toInteger(nativeArgument(call, index)) : absent;
}

ScriptValue objectValueOf(ScriptObject* object) {
  ScriptValue value;
  value.setObject(object);
  return value;
}

void setString(NativeCall& call, ScriptStringRef string) { call.result.setString(string); }

// Without the constructor flag this is a plain conversion that returns the text, or the empty
// string when there is no argument. With it, the this object is turned into a string object and
// call.result is left untouched.
void construct(NativeCall& call) {
  ScriptContext& player = *call.player;
  const ScriptStringRef s = call.argumentCount > 0 ? player.valueToScriptString(nativeArgument(call, 0))
                                                   : ScriptStringRef::initEmpty(player.atoms());
  if (!call.constructorFlag) {
    setString(call, s);
    return;
  }
  ScriptObject* object = nativeThis(call);
  if (object == nullptr) return;
  // The object's extra record is scanned by the collector, so the string
  // stays alive as long as the object holds it; the store into the record
  // takes the barrier like any pointer store into collected memory.
  object->setNativeData(reinterpret_cast<intptr_t>(s.get()));
  Collector::writeBarrier(&object->extra(), reinterpret_cast<uintptr_t>(s.get()));
  // stringNatives checks this kind before it answers kValue, so it is set only once the string
  // data is stored.
  object->setKind(ObjectKind::kStringObject);
  (void)object->put(player.lengthName(), player.numberValue(s.length()), kAttributeDontEnum | kAttributeDontDelete);
}

// A missing index counts as 0. An index outside the text gives the empty string, so extractRange
// is only asked for one unit that exists.
void charAt(NativeCall& call, ScriptStringRef s) {
  const int32_t index = integerArgument(call, 0, 0);
  if (index < 0 || index >= s.length()) {
    setString(call, ScriptStringRef::initEmpty(call.player->atoms()));
    return;
  }
  setString(call, s.extractRange(call.player->atoms(), index, index + 1));
}

void charCodeAt(NativeCall& call, ScriptStringRef s) {
  ScriptContext& player = *call.player;
  if (s.isEmpty()) {
    // An empty string has no unit to read: versions above 5 get not-a-number, older ones 0.
    setNativeResult(call, player.numberValue(player.runningVersion() > 5 ? notANumber() : 0.0));
    return;
  }
  setNativeResult(call, player.numberValue(s.unitValueAt(integerArgument(call, 0, 0))));
}

// Appends the arguments to s from left to right; with no arguments the result is s itself.
void concat(NativeCall& call, ScriptStringRef s) {
  ScriptContext& player = *call.player;
  // Converting an object argument may run its text method, so the string
  // built so far is kept reachable.
  LocalRoots<1> roots;
  ScriptStringRef result = s;
  for (int32_t index = 0; index < call.argumentCount; ++index) {
    const ScriptStringRef part = player.valueToScriptString(nativeArgument(call, index));
    result = result.append(player.atoms(), part);
    // Each append yields a new result, so the slot is refilled on every pass. Before the first
    // append the result is s, which stringNatives holds in its own root.
    roots.set(0, result.asStringValue());
  }
  setString(call, result);
}

// Whether units start..start + needle length of s are the needle; the
// first unit is tested inline before the full comparison.
bool occursAt(ScriptStringRef s, const char16_t* units, int32_t start, ScriptStringRef needle,
              const char16_t* needleUnits) {
  // Text marked as pre-version-6 skips this shortcut and leaves the decision to regionEquals
  // alone. Both callers keep start between 0 and length minus needle length, so units[start]
  // exists whenever the needle is not empty.
  if (needle.length() > 0 && units[start] != needleUnits[0] && !s->isPreVersion6()) return false;
  return s.regionEquals(start, start + needle.length(), needle);
}

// Searches forward from the second argument, with a negative start raised to 0, and answers -1
// when nothing matches. An empty needle matches at the start itself, provided that is not past the
// end of s.
void indexOf(NativeCall& call, ScriptStringRef s, ScriptStringRef needle) {
  int32_t start = std::max(integerArgument(call, 1, 0), 0);
  // The last position where the needle still fits: 6 - 2 = 4 for "bc" in "abcabc". It is negative
  // when the needle is longer than s, and then the loop does not run.
  const int32_t last = s.length() - needle.length();
  const char16_t* units = s.chars();
  const char16_t* needleUnits = needle.chars();
  int32_t found = -1;
  for (int32_t position = start; position <= last; ++position) {
    if (needle.isEmpty() || occursAt(s, units, position, needle, needleUnits)) {
      found = position;
      break;
    }
  }
  setNativeResult(call, call.player->numberValue(found));
}

void lastIndexOf(NativeCall& call, ScriptStringRef s, ScriptStringRef needle) {
  const int32_t last = s.length() - needle.length();
  // A missing or too large start becomes last; a negative one skips the loop and leaves -1.
  const int32_t start = std::min(integerArgument(call, 1, last), last);
  const char16_t* units = s.chars();
  const char16_t* needleUnits = needle.chars();
  int32_t found = -1;
  for (int32_t position = start; position >= 0; --position) {
    if (needle.isEmpty() || occursAt(s, units, position, needle, needleUnits)) {
      found = position;
      break;
    }
  }
  setNativeResult(call, call.player->numberValue(found));
}

// Each method reduces its arguments to a start and an end, which extractRange then cuts out. Both
// normalisers take end before start, so keep the argument order in mind when changing a call.
void substrings(NativeCall& call, StringMethod method, ScriptStringRef s) {
  const int32_t length = s.length();
  int32_t start = integerArgument(call, 0, 0);
  int32_t end = 0;
  if (method == StringMethod::kSubstr) {
    // A negative start is resolved before end is computed from it: with length 5, a start of -3
    // and a count of 2 give start 2 and end 4.
    if (start < 0) start = std::max<int32_t>(length + start, 0);
    const int64_t count = present(call, 1) ? call.player->toInteger(nativeArgument(call, 1)) : length;
    // The sum is taken in 64 bits because count is that wide. A start of 2 with a count of
    // 2147483647 is clamped to INT32_MAX rather than overflowing, and normaliseSliceRange then
    // lowers it to the length.
    end = static_cast<int32_t>(std::clamp<int64_t>(start + count, INT32_MIN, INT32_MAX));
    normaliseSliceRange(length, &end, &start);
  } else if (method == StringMethod::kSlice) {
    end = integerArgument(call, 1, length);
    normaliseSliceRange(length, &end, &start);
  } else {
    // With length 5, the arguments 4 and 1 are swapped into the range 1 to 4, where slice would
    // give an empty one.
    end = integerArgument(call, 1, length);
    normaliseSubstringRange(&end, length, &start);
  }
  setString(call, s.extractRange(call.player->atoms(), start, end));
}

// Above version 5 each code becomes one UTF-16 unit. Older versions collect bytes instead, and
// fromText turns them into a string for the running version.
void fromCharCodes(NativeCall& call) {
  ScriptContext& player = *call.player;
  const int version = player.runningVersion();
  EngineArray<char16_t> units;
  EngineArray<char> bytes;
  for (int32_t index = 0; index < call.argumentCount; ++index) {
    // Only the low 16 bits count: 65601 becomes 65, and -1 becomes 65535.
    const auto code = static_cast<uint16_t>(player.toInteger(nativeArgument(call, index)) & 0xFFFF);
    bool stored = true;
    if (version > 5) {
      stored = units.append(static_cast<char16_t>(code));
    } else if (code > 255) {
      // A code above 255 takes two bytes, the high one first: 33088 is stored as 129 and 64.
      stored = bytes.append(static_cast<char>(code >> 8)) && bytes.append(static_cast<char>(code & 0xFF));
    } else {
      stored = bytes.append(static_cast<char>(code));
    }
    if (!stored) return;
  }
  if (version > 5) {
    ScriptString* string = ScriptString::create(player.collector(), units.begin(), static_cast<int32_t>(units.size()),
                                                TextForm::kUtf16);
    setString(call, string != nullptr ? ScriptStringRef(*string) : ScriptStringRef::initEmpty(player.atoms()));
    return;
  }
  // fromText receives no length, so the bytes need a terminator.
  if (!bytes.append('\0')) return;
  setString(call, ScriptStringRef::fromText(player.atoms(), bytes.begin(), version));
}

}  // namespace

// The constructor and fromCharCode are handled first because neither works on the text of this.
// For the others, this is converted once and the resulting s is handed to the helper.
void stringNatives(NativeCall& call) {
  ScriptContext& player = *call.player;
  const auto method = static_cast<StringMethod>(call.methodIndex);
  if (method == StringMethod::kConstructor) {
    construct(call);
    return;
  }
  if (method == StringMethod::kFromCharCode) {
    fromCharCodes(call);
    return;
  }
  // Rejects numbers outside the methods from kText to kSubstr before this is converted, which
  // could run script.
  if (call.methodIndex < 1 || call.methodIndex > static_cast<intptr_t>(StringMethod::kSubstr)) return;
  ScriptObject* self = nativeThis(call);
  if (self == nullptr) return;
  // kText accepts an object of any kind, while kValue leaves the result untouched unless construct
  // has marked the object as a string.
  if (method == StringMethod::kValue && self->kind() != ObjectKind::kStringObject) return;
  const ScriptStringRef s = player.valueToScriptString(objectValueOf(self));
  // Converting arguments may run their text or value methods.
  LocalRoots<1> roots;
  roots.set(0, s.asStringValue());
  switch (method) {
    case StringMethod::kText:
    case StringMethod::kValue:
      setString(call, s);
      return;
    case StringMethod::kUpperCase:
      setString(call, s.upperCased(player.atoms()));
      return;
    case StringMethod::kLowerCase:
      setString(call, s.lowerCased(player.atoms()));
      return;
    case StringMethod::kCharAt:
      charAt(call, s);
      return;
    case StringMethod::kCharCodeAt:
      charCodeAt(call, s);
      return;
    case StringMethod::kConcat:
      concat(call, s);
      return;
    case StringMethod::kSplit:
      splitString(call, s);
      return;
    default:
      break;
  }
  // The searching and substring methods need their first argument.
  if (call.argumentCount < 1) return;
  if (method == StringMethod::kIndexOf || method == StringMethod::kLastIndexOf) {
    const ScriptStringRef needle = player.valueToScriptString(nativeArgument(call, 0));
    if (method == StringMethod::kIndexOf) {
      indexOf(call, s, needle);
    } else {
      lastIndexOf(call, s, needle);
    }
    return;
  }
  // Only slice, substring and substr get this far.
  substrings(call, method, s);
}
