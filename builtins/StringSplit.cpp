// StringSplit: the string class's split, in its modern and legacy forms.
#include <cstring>

#include "builtins/NativeCallArguments.h"
#include "builtins/RootedValues.h"
#include "builtins/StringNatives.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/ScriptString.h"

namespace {

// Modern splitting applies from version 6, and to calls made outside any clip.
enum class SplitMode : uint8_t { kModern, kLegacy };

// Whether a pass over the text only counts the pieces or appends them.
enum class SplitPass : uint8_t { kCount, kAppend };

// The split runs twice: a counting pass sizes the array once, so the
// appending pass never moves the slots it has filled.
struct SplitTarget {
  ScriptContext& player;
  ScriptObject& array;
  ScriptStringRef s;
  bool hasLimit = false;
  int32_t limit = 0;
  SplitPass pass = SplitPass::kAppend;
  int32_t pieces = 0;

  bool full() { return hasLimit && pieces >= limit; }
  void appendPiece(int32_t start, int32_t end) {
    pieces += 1;
    if (pass == SplitPass::kCount) return;
    (void)array.pushElement(s.extractRange(player.atoms(), start, end).asStringValue(), 0);
  }
};

void splitModern(SplitTarget& target, ScriptStringRef separator) {
  const int32_t length = target.s.length();
  const int32_t n = separator.length();
  const char16_t* units = target.s.chars();
  if (n == 0) {
    for (int32_t position = 0; position < length && !target.full(); ++position) {
      target.appendPiece(position, position + 1);
    }
    return;
  }
  const char16_t first = separator.chars()[0];
  const bool compareWhole = target.s->isPreVersion6() || separator->isPreVersion6();
  int32_t pieceStart = 0;
  for (int32_t position = 0; position <= length;) {
    if (target.full()) return;
    if (position == length) {
      target.appendPiece(pieceStart, position);
      return;
    }
    const bool matches = position + n <= length && (compareWhole || units[position] == first) &&
                         target.s.regionEquals(position, position + n, separator);
    if (matches) {
      target.appendPiece(pieceStart, position);
      position += n;
      pieceStart = position;
    } else {
      position += 1;
    }
  }
}

// Only a one-unit separator ever matches: each unit is compared with the
// whole separator.
void splitLegacy(SplitTarget& target, ScriptStringRef separator) {
  const int32_t length = target.s.length();
  int32_t pieceStart = 0;
  for (int32_t position = 0; position <= length; ++position) {
    if (target.full()) return;
    if (position == length) {
      target.appendPiece(pieceStart, position);
      return;
    }
    if (separator.length() == 1 && target.s.regionEquals(position, position + 1, separator)) {
      target.appendPiece(pieceStart, position);
      pieceStart = position + 1;
    }
  }
}

}  // namespace

void splitString(NativeCall& call, ScriptStringRef s) {
  ScriptContext& player = *call.player;
  LocalRoots<3> roots;
  roots.set(0, s.asStringValue());
  ScriptObject* array = player.newArray(0);
  if (array == nullptr) return;
  ScriptValue arrayValue;
  arrayValue.setObject(array);
  roots.set(1, arrayValue);
  setNativeResult(call, arrayValue);

  const SplitMode mode = player.runningVersion() > 5 || call.thisClip == nullptr ? SplitMode::kModern : SplitMode::kLegacy;
  const ScriptValue separatorArgument = nativeArgument(call, 0);
  const bool hasSeparator = call.argumentCount > 0 && !separatorArgument.isUndefined();
  ScriptStringRef separator = ScriptStringRef::initEmpty(player.atoms());
  if (hasSeparator) {
    separator = player.valueToScriptString(separatorArgument);
    roots.set(2, separator.asStringValue());
  }
  SplitTarget target{player, *array, s};
  if (mode == SplitMode::kModern) {
    if (s.isEmpty()) {
      if (!(hasSeparator && separator.isEmpty())) target.appendPiece(0, 0);
      return;
    }
    if (!hasSeparator) {
      (void)array->pushElement(s.asStringValue(), 0);
      return;
    }
  } else {
    if (hasSeparator && separator.isEmpty()) {
      (void)array->pushElement(s.asStringValue(), 0);
      return;
    }
    if (!hasSeparator) {
      separator = ScriptStringRef::fromText(player.atoms(), kDefaultSeparatorText, player.runningVersion());
      roots.set(2, separator.asStringValue());
    }
  }
  const ScriptValue limitArgument = nativeArgument(call, 1);
  if (call.argumentCount > 1 && !limitArgument.isUndefined()) {
    target.hasLimit = true;
    target.limit = player.toInteger(limitArgument);
  }
  const auto run = [&] {
    if (mode == SplitMode::kModern) {
      splitModern(target, separator);
    } else {
      splitLegacy(target, separator);
    }
  };
  target.pass = SplitPass::kCount;
  run();
  if (target.pieces > kMaxSplitPieces) {
    player.setScriptAbort();
    return;
  }
  // Without the room the appends still work, growing as they go.
  (void)array->reserveSlots(static_cast<uint32_t>(target.pieces));
  // A loop of big splits is slower than its instruction count says.
  if (InterpreterState* state = player.interpreterState()) {
    state->noteBulkWork(static_cast<size_t>(target.pieces) + static_cast<size_t>(s->length()));
  }
  target.pass = SplitPass::kAppend;
  target.pieces = 0;
  run();
}
