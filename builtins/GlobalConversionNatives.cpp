// GlobalConversionNatives: conversions and text functions bound as globals.
#include "builtins/GlobalConversionNatives.h"

#include <cstring>
#include <string_view>

#include "builtins/MarkupTextEscape.h"
#include "builtins/NativeCallArguments.h"
#include "builtins/NumberNatives.h"
#include "net/UrlVariables.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/Memory.h"
#include "runtime/objects/ScriptObject.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/ByteString.h"
#include "runtime/text/ReservedNames.h"
#include "runtime/text/TextEncoding.h"
#include "runtime/values/MathLibrary.h"
#include "runtime/values/NumberText.h"

namespace {

// Serves the global conversion and text functions, with one entry point that sends each method
// number to its handler. Conversions work on the argument or the receiver as a script value, while
// the text functions, except markup escaping, work on a C text that is made and freed in one place
// around them. The URL functions also read a switch from the global system object, which decides
// how code pages are treated. A handler that lacks arguments or fails midway leaves the call's
// result as it was.
constexpr int32_t kDecimalRadix = 10;
constexpr int32_t kHexRadix = 16;
constexpr int32_t kOctalRadix = 8;

// A property found on the object or its prototypes (plain values only).
bool lookUpPlain(ScriptContext& player, ScriptObject* object, const char* name, ScriptValue* out) {
  const ScriptValue atom = player.intern(name);
  // The bound on links ends the walk even when a prototype chain leads back to itself; the name
  // then counts as not found.
  for (int32_t links = 0; object != nullptr && links < kMaxPrototypeLinks; ++links) {
    if (PropertySlot* slot = object->findSlot(atom, player.activeNameComparison())) {
      *out = slot->value().unwrapped();
      return true;
    }
    object = object->prototypeOf();
  }
  return false;
}

void convert(NativeCall& call, GlobalConversionMethod method) {
  ScriptContext& player = *call.player;
  // Exactly one argument is required: a call with none or with two leaves the result untouched.
  if (call.argumentCount != 1) return;
  const ScriptValue value = nativeArgument(call, 0);
  switch (method) {
    case GlobalConversionMethod::kToText: {
      ByteString text;
      player.valueToByteString(value, text);
      call.result.setStringFromByteString(player.atoms(), text, player.runningVersion());
      break;
    }
    case GlobalConversionMethod::kToNumber:
      setNativeResult(call, player.numberValue(player.toNumber(value)));
      break;
    case GlobalConversionMethod::kToBoolean:
      setNativeResult(call, ScriptValue::boolean(player.valueToBoolean(value)));
      break;
    case GlobalConversionMethod::kToObject: {
      ScriptValue object;
      // The result is set only when the conversion succeeds; otherwise it stays as the caller left
      // it.
      if (player.toObjectValue(value, &object)) setNativeResult(call, object);
      break;
    }
    default:
      break;
  }
}

// The number comes from the receiver, not from an argument; the optional first argument is the
// radix, 10 when it is missing.
void numberTextOfThis(NativeCall& call) {
  ScriptContext& player = *call.player;
  ScriptValue self;
  self.setObject(nativeThis(call));
  const int32_t radix = call.argumentCount > 0 ? player.toInteger(nativeArgument(call, 0)) : kDecimalRadix;
  setNativeResult(call, numberTextInRadix(player, player.toNumber(self), radix));
}

void urlEscape(NativeCall& call, const char* text) {
  ScriptContext& player = *call.player;
  const UrlCodePage codePage = readSystemCodePageSwitch(player) ? UrlCodePage::kConvert : UrlCodePage::kKeepUtf8;
  ByteString out;
  // Either step can fail, and then no partly escaped text reaches the result.
  if (!out.initWithCapacity(static_cast<int32_t>(std::strlen(text)) + 1) ||
      !out.appendUrlEncoded(text, player.runningVersion(), SpaceEncoding::kPercent, codePage)) {
    return;
  }
  call.result.setStringFromByteString(player.atoms(), out, player.runningVersion());
}

void urlUnescape(NativeCall& call, const char* text) {
  ScriptContext& player = *call.player;
  ByteString decoded;
  if (!decoded.initWithCapacity(static_cast<int32_t>(std::strlen(text)) + 1)) return;
  // The decoder returns the position behind what it has read, so the loop has no step of its own.
  for (const char* position = text; *position != '\0';) {
    bool ok = true;
    position = urlDecodeChar(position, decoded, &ok);
    // One sequence that fails to decode gives up the whole text, without handing over the part
    // decoded so far.
    if (!ok) return;
  }
  const int version = player.runningVersion();
  // The conversion has to follow the decoding, since escapes stand for single bytes and a
  // multi-byte character is complete only once all its bytes are decoded.
  if (version > 5 && readSystemCodePageSwitch(player)) {
    char* converted = externalTextToUtf8(decoded.text(), version, SystemCodePageSwitch::kOn);
    if (converted == nullptr) return;
    call.result.setText(player.atoms(), converted, version);
    // The converted text is a separate buffer owned here, so it is freed once the result is made
    // from it.
    freeMemory(converted);
    return;
  }
  call.result.setStringFromByteString(player.atoms(), decoded, version);
}

void textFunction(NativeCall& call, GlobalConversionMethod method) {
  ScriptContext& player = *call.player;
  if (call.argumentCount < 1 || method == GlobalConversionMethod::kUnused) return;
  // Markup escaping needs the script string itself, so it branches off before the C text is made
  // and has nothing to free.
  if (method == GlobalConversionMethod::kMarkupEscape) {
    const ScriptStringRef text = player.valueToScriptString(nativeArgument(call, 0));
    call.result.setString(escapeMarkupText(player.atoms(), text, player.runningVersion()));
    return;
  }
  char* text = player.valueToCString(nativeArgument(call, 0));
  if (text == nullptr) return;
  switch (method) {
    case GlobalConversionMethod::kUrlEscape:
      urlEscape(call, text);
      break;
    case GlobalConversionMethod::kUrlUnescape:
      urlUnescape(call, text);
      break;
    case GlobalConversionMethod::kParseInteger: {
      // An explicit radix of 10 differs from none: without a radix an octal literal is read in
      // radix 8, with 10 given it is read in radix 10.
      const bool hasRadix = call.argumentCount > 1;
      const int32_t radix = hasRadix ? player.toInteger(nativeArgument(call, 1)) : kDecimalRadix;
      const double value = parseIntegerText(text, hasRadix ? ExplicitRadix::kGiven : ExplicitRadix::kAbsent, radix);
      setNativeResult(call, player.numberValue(value));
      break;
    }
    case GlobalConversionMethod::kParseFloat: {
      double value = 0;
      // The prefix parse accepts trailing text, so "12px" gives 12; when no number can be read,
      // the result is NaN.
      if (!parseDouble(std::string_view(text), &value, ParseExtent::kPrefix)) value = notANumber();
      setNativeResult(call, player.numberValue(value));
      break;
    }
    default:
      break;
  }
  // The handlers borrow the text and return here even when they fail, so this one call frees it
  // for every case of the switch.
  freeMemory(text);
}

}  // namespace

bool readSystemCodePageSwitch(ScriptContext& player) {
  InterpreterState* state = player.interpreterState();
  if (state == nullptr) return false;
  ScriptValue system;
  ScriptValue value;
  // A script can replace or remove the system object, so its value must be checked to be an object
  // before the cast below.
  if (!lookUpPlain(player, state->globalObject(), ReservedNames::kSystemObjectName, &system) || !system.isObject()) {
    return false;
  }
  auto* systemObject = static_cast<ScriptObject*>(system.countedObject());
  return lookUpPlain(player, systemObject, ReservedNames::kSystemCodePageName, &value) && player.valueToBoolean(value);
}

double parseIntegerText(const char* text, ExplicitRadix given, int32_t radix) {
  std::string_view view(text);
  // A sign before a hex prefix stays with the digits: the prefix is what
  // is skipped, so "-0x1A" reads as -26.
  bool negative = false;
  const std::string_view unsignedPart = skipSign(view, &negative);
  const bool hex = isHexLiteral(view);
  if (given == ExplicitRadix::kAbsent) {
    // The literal's form picks the radix only when none was given; hex is tested first, then
    // octal, and anything else is decimal.
    radix = hex ? kHexRadix : isOctalLiteral(view) ? kOctalRadix : kDecimalRadix;
  }
  if (hex) {
    // The prefix goes but the radix stays: "0x10" with an explicit radix of 8 leaves the digits
    // "10", which give 8.
    const double magnitude = parseIntegerRadix(unsignedPart.substr(2), radix);
    // The sign was cut off together with the prefix, so it is put back here; the path below passes
    // it on within the text.
    return negative ? -magnitude : magnitude;
  }
  return parseIntegerRadix(view, radix);
}

void globalConversionNatives(NativeCall& call) {
  const auto method = static_cast<GlobalConversionMethod>(call.methodIndex);
  switch (method) {
    case GlobalConversionMethod::kToText:
    case GlobalConversionMethod::kToNumber:
    case GlobalConversionMethod::kToBoolean:
    case GlobalConversionMethod::kToObject:
      convert(call, method);
      break;
    case GlobalConversionMethod::kNumberText:
      numberTextOfThis(call);
      break;
    case GlobalConversionMethod::kUrlEscape:
    case GlobalConversionMethod::kUrlUnescape:
    case GlobalConversionMethod::kParseInteger:
    case GlobalConversionMethod::kParseFloat:
    case GlobalConversionMethod::kUnused:
    case GlobalConversionMethod::kMarkupEscape:
      textFunction(call, method);
      break;
    // Numbers 5 to 9, the gap between the two groups, end here as well, with the result untouched.
    default:
      break;
  }
}
