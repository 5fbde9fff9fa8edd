// MathNatives: the math functions over the engine's extended-precision library.
#include "builtins/MathNatives.h"

#include <limits>

#include "builtins/NativeCallArguments.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/values/FpuControlGuard.h"
#include "runtime/values/MathLibrary.h"

namespace {

// The argument as a number; NaN when it is missing.
double numberArgument(NativeCall& call, int32_t index) {
  if (index >= call.argumentCount) return notANumber();
  return call.player->toNumber(nativeArgument(call, index));
}

// Only the first two arguments count; one argument gives NaN, as the
// missing second one is NaN.
double smallerOrLarger(NativeCall& call, MathMethod method) {
  const bool smaller = method == MathMethod::kMin;
  // Without arguments each gives the value that any number would beat: positive infinity for the
  // smaller, negative infinity for the larger.
  if (call.argumentCount == 0) return smaller ? makeInfinity() : -makeInfinity();
  const double x = numberArgument(call, 0);
  const double y = numberArgument(call, 1);
  // This test must come first: comparisons with NaN are false, so the smaller of 3 and NaN would
  // otherwise come out as 3.
  if (isNotANumber(x) || isNotANumber(y)) return notANumber();
  if (smaller) return y < x ? y : x;
  return y > x ? y : x;
}

// The functions of one number; a method without a case here gives NaN.
double unaryResult(MathMethod method, double x) {
  switch (method) {
    case MathMethod::kAbs: return mathAbs(x);
    case MathMethod::kSin: return mathSin(x);
    case MathMethod::kCos: return mathCos(x);
    case MathMethod::kTan: return mathTan(x);
    case MathMethod::kExp: return mathExp(x);
    case MathMethod::kLog: return mathLog(x);
    case MathMethod::kSqrt: return mathSqrt(x);
    case MathMethod::kRound: return roundHalfUp(x);
    case MathMethod::kFloor: return mathFloor(x);
    case MathMethod::kCeil: return mathCeil(x);
    case MathMethod::kAtan: return mathAtan(x);
    case MathMethod::kAsin: return mathAsin(x);
    case MathMethod::kAcos: return mathAcos(x);
    default: return notANumber();
  }
}

}  // namespace

RandomGenerator* mathRandomSource(ScriptContext& player) { return &player.randomSource(); }

void mathNatives(NativeCall& call) {
  ScriptContext& player = *call.player;
  const auto method = static_cast<MathMethod>(call.methodIndex);
  // The last enumerator used here is the upper limit, so a method numbered above it would be
  // ignored until this check is changed too.
  if (call.methodIndex < 0 || call.methodIndex > static_cast<intptr_t>(MathMethod::kIsFinite)) return;
  // The guard is set up before the arguments are converted and lasts until the return, so
  // conversion and calculation both run under it.
  FpuControlGuard fpu;
  double result = 0;
  switch (method) {
    case MathMethod::kMin:
    case MathMethod::kMax:
      result = smallerOrLarger(call, method);
      break;
    case MathMethod::kAtan2:
      result = mathAtan2(numberArgument(call, 0), numberArgument(call, 1));
      break;
    case MathMethod::kPow:
      result = mathPow(numberArgument(call, 0), numberArgument(call, 1));
      break;
    case MathMethod::kRandom: {
      RandomGenerator* random = mathRandomSource(player);
      // The generator's integer is scaled to a fraction in floating point; without a generator the
      // result is 0.
      result = random != nullptr ? static_cast<double>(random->next()) * kRandomScale : 0.0;
      break;
    }
    case MathMethod::kIsNaN:
      // A missing argument counts as NaN, so a call without arguments gives true here and false
      // for the finite test below.
      setNativeResult(call, ScriptValue::boolean(isNotANumber(numberArgument(call, 0))));
      return;
    case MathMethod::kIsFinite: {
      const double x = numberArgument(call, 0);
      // NaN has no infinite sign either, so it needs its own test to be kept from passing as
      // finite.
      setNativeResult(call, ScriptValue::boolean(!isNotANumber(x) && infinitySign(x) == 0));
      return;
    }
    default:
      // The remaining methods read just their first argument; further ones are neither converted
      // nor used.
      result = unaryResult(method, numberArgument(call, 0));
      break;
  }
  // Numeric results meet here, while the two truth-value tests have already stored theirs and
  // returned.
  setNativeResult(call, player.numberValue(result));
}
