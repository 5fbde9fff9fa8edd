// ActionInterpreter's value opcodes: push items, arithmetic, comparisons
// with their shortcut, logic, text, the stack, registers and branches.
#include <cstring>

#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/ActionOpcodeList.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/text/AtomTable.h"
#include "runtime/text/CText.h"
#include "runtime/interpreter/ConstantPool.h"
#include "runtime/values/MathLibrary.h"
#include "runtime/values/Numeric.h"
#include "runtime/context/ScriptContext.h"
#include "runtime/interpreter/ScriptFunction.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/text/TextEncoding.h"

namespace {

// Executes the opcodes that compute on the value stack, and the jumps, registers and constants
// around them. Binary handlers pop the right-hand operand first, as a, then the left-hand one, as
// b, so operand order matters wherever the operation is not symmetric. Comparisons end in
// pushComparison, which can absorb the Not and branch opcodes that follow by moving
// instruction.next instead of pushing a boolean. The text opcodes switch on m_version between
// UTF-16 strings and encoded bytes. A constant pool set on the call frame by one opcode serves the
// push items that run later in that frame.
uint32_t readUnsigned16(const uint8_t* bytes) { return static_cast<uint32_t>(bytes[0] | (bytes[1] << 8)); }
// Going through int16_t extends the sign, which backward jumps rely on: bytes FE FF read as 0xFFFE
// and become -2.
int32_t readSigned16(const uint8_t* bytes) { return static_cast<int16_t>(readUnsigned16(bytes)); }
// Each byte is widened to unsigned before its shift; a top byte of 0x80 or more shifted as an int
// would reach the sign bit.
uint32_t readUnsigned32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// The string a string value or a string object holds; null for any other
// value. From version 6 the length and substring opcodes work on these in
// UTF-16 units instead of converting them to text.
ScriptString* stringOfValue(ScriptValue value) {
  // A wrapped value is opened first, so the type tests below see what it holds.
  value = value.unwrapped();
  if (value.isString()) return value.stringRef().get();
  if (!value.isObject()) return nullptr;
  const ScriptObject& object = *static_cast<const ScriptObject*>(value.countedObject());
  // The kind must be checked before nativeData is read, since the cast below is valid just for
  // string objects.
  if (object.kind() != ObjectKind::kStringObject) return nullptr;
  return reinterpret_cast<ScriptString*>(object.extra().nativeData);
}

// The largest count the random opcode draws below.
constexpr double kRandomLimit = 2147483647.0;

// The two top values when both are small integers (first the top one), as
// the arithmetic and comparison opcodes take them without any conversion;
// false, with the stack untouched, for anything else.
bool topTwoSmallIntegers(ValueStack& stack, int32_t* first, int32_t* second) {
  // The values are looked at in place, top - 1 being the newest. The caller pops both itself after
  // a true result, and on false can take the general path with the same operands.
  const int32_t top = stack.top();
  if (top < 2) return false;
  const ScriptValue a = stack.itemAt(top - 1);
  const ScriptValue b = stack.itemAt(top - 2);
  if (a.tag() != ValueTag::kInteger || b.tag() != ValueTag::kInteger) return false;
  *first = a.smallIntegerValue();
  *second = b.smallIntegerValue();
  return true;
}

// Same type class for strict equality: equal type codes, a plain string and
// an atom, or a small integer and a double.
bool sameTypeClass(ScriptValue a, ScriptValue b) {
  const ValueType ta = a.typeCode();
  const ValueType tb = b.typeCode();
  if (ta == tb) return true;
  if (a.isString() && b.isString()) return true;
  // An integer 1 and a double 1.0 have different type codes but are both numbers, so strict
  // equality may go on to compare them. A number and a string fail here.
  return a.isNumber() && b.isNumber();
}

}  // namespace

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

void ActionRun::pushNumber(double number) { push(m_context.numberValue(number)); }

// The collector is passed along so that the value can be built for an integer that does not fit
// the small form.
void ActionRun::pushLargeInteger(int32_t integer) {
  ScriptValue value;
  value.initInteger(m_context.collector(), integer);
  push(value);
}

void ActionRun::pushText(const char* text) {
  push(ScriptStringRef::fromText(m_context.atoms(), text, m_version).asStringValue());
}

double ActionRun::popNumber() { return m_context.toNumber(pop()); }

int32_t ActionRun::popInteger() { return m_context.toInteger(pop()); }

// The offset counts from the byte after the current instruction, because next already points
// there: with next at 20, an offset of -8 continues at 12.
void ActionRun::branch(Instruction& instruction, int32_t offset) {
  // A target before the start of the action lands on a negative position,
  // which ends the action like one past its end.
  instruction.next += offset;
}

// Takes a three-way result: negative for undefined, 0 for false, anything else for true. Undefined
// is pushed as it is, with no look at the code that follows, so a later Not or branch handles it
// in the ordinary way.
void ActionRun::pushComparison(Instruction& instruction, int result) {
  if (result < 0) {
    push(ScriptValue::undefined());
    return;
  }
  int32_t position = instruction.next;
  // One Not after the comparison flips the result and two cancel out. With result 1, a single Not
  // gives folded 0, while a pair leaves it at 1.
  int folded = result;
  if (position >= 0 && position < m_end && m_code[position] == ActionOpcode::kNot) {
    position += 1;
    if (position < m_end && m_code[position] == ActionOpcode::kNot) {
      position += 1;
    } else {
      folded = folded != 0 ? 0 : 1;
    }
  }
  // The branch is folded only when its whole operand is there.
  if (position >= 0 && position + 5 <= m_end && m_code[position] == ActionOpcode::kBranchIfTrue) {
    const int32_t offset = readSigned16(m_code + position + 3);
    position += 5;
    // The offset counts from the end of the branch, as it would if the opcode ran by itself. A
    // branch at 40 with offset 10 continues at 55 when taken and at 45 when not.
    instruction.next = folded != 0 ? position + offset : position;
    return;
  }
  // With no branch to fold, the unflipped result is pushed and instruction.next is left alone, so
  // the Not opcodes that were looked at still run. Pushing folded here would apply them twice.
  push(ScriptValue::boolean(result != 0));
}

// ---------------------------------------------------------------------------
// Arithmetic and logic
// ---------------------------------------------------------------------------

void ActionRun::opArithmetic(Instruction& instruction) {
  int32_t first = 0;
  int32_t second = 0;
  // The shortcut reads both operands before anything is popped; the two pops below then discard
  // values that are already in first and second.
  if (topTwoSmallIntegers(m_state.valueStack(), &first, &second)) {
    (void)pop();
    (void)pop();
    // Sums and differences of 29-bit integers are exact in 32 bits, and a
    // product in 64; a result outside the small range takes the double
    // path, which gives the same word.
    const int64_t result = instruction.opcode == ActionOpcode::kAdd        ? int64_t{second} + first
                           : instruction.opcode == ActionOpcode::kSubtract ? int64_t{second} - first
                                                                           : int64_t{second} * first;
    // The range test is made on the 64-bit result, before the narrowing cast, so a large product
    // cannot wrap round into the small range.
    if (result >= ScriptValue::kSmallIntegerMin && result <= ScriptValue::kSmallIntegerMax) {
      push(ScriptValue::smallInteger(static_cast<int32_t>(result)));
    } else if (instruction.opcode == ActionOpcode::kMultiply) {
      // A product of two 29-bit integers can need more than the 53 bits a double keeps exactly, so
      // it may be rounded. Sums and differences in the branch below convert exactly.
      pushNumber(static_cast<double>(second) * static_cast<double>(first));
    } else {
      pushNumber(static_cast<double>(result));
    }
    return;
  }
  // The top value is the right-hand operand: after pushing 7 and then 2, a is 2 and b is 7, and
  // subtracting gives 5.
  const double a = popNumber();
  const double b = popNumber();
  switch (static_cast<ActionOpcode>(instruction.opcode)) {
    case ActionOpcode::kAdd: pushNumber(b + a); break;
    case ActionOpcode::kSubtract: pushNumber(b - a); break;
    default: pushNumber(b * a); break;
  }
}

void ActionRun::opDivide(Instruction& instruction) {
  (void)instruction;
  const double a = popNumber();
  const double b = popNumber();
  // A zero divisor, negative zero included, yields the error text in a legacy frame. Elsewhere the
  // division follows IEEE rules: 1 / 0 is infinity and 0 / 0 is NaN.
  if (a == 0 && inLegacyFrame()) {
    push(m_state.names().divisionErrorText);
    return;
  }
  pushNumber(b / a);
}

void ActionRun::opNumericCompare(Instruction& instruction) {
  // Both operands become numbers whatever their types, and the outcome is just 0 or 1, so this
  // opcode does not give undefined as opLess2 can.
  const double a = popNumber();
  const double b = popNumber();
  // Comparisons with NaN are false in IEEE arithmetic, as required.
  pushComparison(instruction, instruction.opcode == ActionOpcode::kNumericEquals ? (b == a) : (b < a));
}

void ActionRun::opLogical(Instruction& instruction) {
  // Both values are popped and converted before the operator is applied. Short-circuiting the
  // second pop would leave an operand behind on the stack.
  const bool a = m_context.valueToBoolean(pop());
  const bool b = m_context.valueToBoolean(pop());
  pushComparison(instruction, instruction.opcode == ActionOpcode::kLogicalAnd ? (a && b) : (a || b));
}

void ActionRun::opNot(Instruction& instruction) {
  (void)instruction;
  push(ScriptValue::boolean(!m_context.valueToBoolean(pop())));
}

void ActionRun::opToInteger(Instruction& instruction) {
  (void)instruction;
  pushInteger(popInteger());
}

void ActionRun::opToNumber(Instruction& instruction) {
  (void)instruction;
  pushNumber(popNumber());
}

void ActionRun::opToString(Instruction& instruction) {
  (void)instruction;
  push(m_context.valueToScriptString(pop()).asStringValue());
}

void ActionRun::opModulo(Instruction& instruction) {
  (void)instruction;
  const double a = popNumber();
  const double b = popNumber();
  // The dividend is b, the value pushed first.
  pushNumber(scriptModulo(b, a));
}

void ActionRun::opIncrement(Instruction& instruction) {
  const int32_t delta = instruction.opcode == ActionOpcode::kIncrement ? 1 : -1;
  push(m_context.addToNumber(pop(), delta));
}

// Operands pass through toInteger and are then held unsigned, so that left shifts that lose high
// bits stay well defined. The result is cast back to signed before it is pushed.
void ActionRun::opBitwise(Instruction& instruction) {
  const uint32_t a = static_cast<uint32_t>(popInteger());
  const uint32_t b = static_cast<uint32_t>(popInteger());
  uint32_t result = 0;
  switch (static_cast<ActionOpcode>(instruction.opcode)) {
    case ActionOpcode::kBitAnd: result = b & a; break;
    case ActionOpcode::kBitOr: result = b | a; break;
    case ActionOpcode::kBitXor: result = b ^ a; break;
    // Masking keeps the count in 0 to 31, as a shift by the full width is undefined in C++: a
    // count of 33 shifts by 1.
    case ActionOpcode::kShiftLeft: result = b << (a & 31); break;
    // The signed cast makes this shift copy the sign bit, while the default case fills with zeros:
    // -8 shifted by 1 gives -4 here and 2147483644 there.
    case ActionOpcode::kShiftRight: result = static_cast<uint32_t>(static_cast<int32_t>(b) >> (a & 31)); break;
    default: result = b >> (a & 31); break;
  }
  pushInteger(static_cast<int32_t>(result));
}

void ActionRun::opRandom(Instruction& instruction) {
  (void)instruction;
  double limit = popNumber();
  // The negated test also catches NaN, which compares false with everything. NaN becomes 0 and
  // anything at or above the limit becomes the limit, so neither reaches truncToInt32.
  if (!(limit < kRandomLimit)) limit = isNotANumber(limit) ? 0 : kRandomLimit;
  pushInteger(randomBelow(truncToInt32(limit), &m_context.randomSource()));
}

void ActionRun::opTime(Instruction& instruction) {
  (void)instruction;
  pushNumber(ActionInterpreter::elapsedMilliseconds(m_state) - static_cast<double>(m_state.startTime));
}

// ---------------------------------------------------------------------------
// Comparisons
// ---------------------------------------------------------------------------

void ActionRun::opLess2(Instruction& instruction) {
  // Greater-than is less-than with the operands swapped: lessThan(a, b) answers whether b is the
  // larger. A negative answer would be passed on and pushed as undefined.
  const ScriptValue a = pop();
  const ScriptValue b = pop();
  pushComparison(instruction,
                 instruction.opcode == ActionOpcode::kLess2 ? m_context.lessThan(b, a) : m_context.lessThan(a, b));
}

void ActionRun::opEquals2(Instruction& instruction) {
  int32_t first = 0;
  int32_t second = 0;
  if (topTwoSmallIntegers(m_state.valueStack(), &first, &second)) {
    (void)pop();
    (void)pop();
    pushComparison(instruction, first == second ? 1 : 0);
    return;
  }
  ScriptValue a = pop();
  ScriptValue b = pop();
  // Before version 6 an object is reduced to a primitive with the number hint ahead of the
  // comparison. Where that conversion reports failure, the object itself is compared.
  if (m_version < 6) {
    ScriptValue primitive;
    if (a.isObject() && m_context.valueToPrimitive(a, &primitive, PrimitiveHint::kNumber)) a = primitive;
    if (b.isObject() && m_context.valueToPrimitive(b, &primitive, PrimitiveHint::kNumber)) b = primitive;
  }
  pushComparison(instruction, m_context.valuesEqual(a, b) ? 1 : 0);
}

void ActionRun::opStrictEquals(Instruction& instruction) {
  const ScriptValue a = pop();
  const ScriptValue b = pop();
  // The type class is tested first, so values of different classes are unequal without valuesEqual
  // being asked.
  pushComparison(instruction, sameTypeClass(a, b) && m_context.valuesEqual(a, b) ? 1 : 0);
}

void ActionRun::opTextCompare(Instruction& instruction) {
  char* a = m_context.valueToCString(pop());
  char* b = m_context.valueToCString(pop());
  // The earlier pushed text goes first, so a negative order means that it sorts before the later
  // one.
  const int order = compareTextByVersion(b, a, m_version);
  freeMemory(a);
  freeMemory(b);
  // Equality is the default outcome; the two tests below replace it for the less and greater
  // opcodes.
  int result = order == 0;
  if (instruction.opcode == ActionOpcode::kStringLess) result = order < 0;
  if (instruction.opcode == ActionOpcode::kStringGreater) result = order > 0;
  pushComparison(instruction, result);
}

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------

void ActionRun::opAdd2(Instruction& instruction) {
  int32_t first = 0;
  int32_t second = 0;
  if (topTwoSmallIntegers(m_state.valueStack(), &first, &second)) {
    (void)pop();
    (void)pop();
    const int32_t sum = second + first;  // 29-bit operands: no overflow
    if (ScriptValue::fitsSmallInteger(sum)) {
      push(ScriptValue::smallInteger(sum));
    } else {
      pushNumber(static_cast<double>(sum));
    }
    return;
  }
  (void)instruction;
  ScriptValue a = pop();
  ScriptValue b = pop();
  // Two numbers need neither conversion nor a string test and go straight to the sum at the end.
  if (!(a.isNumber() && b.isNumber())) {
    const PrimitiveHint hint = m_version < 6 ? PrimitiveHint::kNumber : PrimitiveHint::kByKind;
    ScriptValue primitive;
    // The primitive replaces the object just when the conversion succeeded and really gave a
    // primitive; otherwise the object goes on unchanged.
    if (a.isObject() && m_context.valueToPrimitive(a, &primitive, hint) && !primitive.isObject()) a = primitive;
    if (b.isObject() && m_context.valueToPrimitive(b, &primitive, hint) && !primitive.isObject()) b = primitive;
    if (a.isString() || b.isString()) {
      // The left text comes from b, the value pushed first, and is converted before the right one.
      const ScriptStringRef left = m_context.valueToScriptString(b);
      const ScriptStringRef right = m_context.valueToScriptString(a);
      const ScriptStringRef joined = left.append(m_context.atoms(), right);
      // The joined length is reported as work done, since the cost of this one opcode grows with
      // the texts.
      noteBulkWork(static_cast<size_t>(joined.length()));
      push(joined.asStringValue());
      return;
    }
  }
  pushNumber(m_context.toNumber(b) + m_context.toNumber(a));
}

void ActionRun::opStringConcat(Instruction& instruction) {
  (void)instruction;
  char* a = m_context.valueToCString(pop());
  char* b = m_context.valueToCString(pop());
  const size_t lengthA = std::strlen(a);
  const size_t lengthB = std::strlen(b);
  auto* joined = static_cast<char*>(allocMemory(lengthA + lengthB + 1));
  if (joined != nullptr) {
    std::memcpy(joined, b, lengthB);
    // Copying lengthA + 1 bytes brings the terminator along: "ab" followed by "c" fills all 4
    // bytes allocated.
    std::memcpy(joined + lengthB, a, lengthA + 1);
  }
  // An empty string is pushed when the join could not be allocated, so the opcode leaves one value
  // in either case.
  pushText(joined != nullptr ? joined : "");
  if (joined != nullptr) noteBulkWork(lengthA + lengthB);
  freeMemory(joined);
  freeMemory(a);
  freeMemory(b);
}

void ActionRun::opStringLength(Instruction& instruction) {
  const ScriptValue value = pop();
  // From version 6 a string or string object is measured directly. Any other value, and every
  // value in earlier versions, is converted to text and counted below.
  ScriptString* string = m_version >= 6 ? stringOfValue(value) : nullptr;
  if (string != nullptr) {
    pushInteger(ScriptStringRef(*string).length());
    return;
  }
  char* text = m_context.valueToCString(value);
  // The opcode decides how the text is counted: the multibyte form asks for double-byte
  // characters, the plain form for bytes.
  const CodePageCharacters characters = instruction.opcode == ActionOpcode::kMultibyteLength
                                            ? CodePageCharacters::kDoubleByte
                                            : CodePageCharacters::kBytes;
  pushInteger(characterCount(text, m_version, characters));
  freeMemory(text);
}

void ActionRun::opSubstring(Instruction& instruction) {
  // The operands come off in reverse: count, then start, then the source.
  const int32_t count = popInteger();
  // Script positions start at 1 and the code works from 0. The wrapping subtraction keeps the
  // smallest int32 from overflowing.
  const int32_t start = wrappingSub32(popInteger(), 1);
  const ScriptValue source = pop();
  ScriptString* found = m_version >= 6 ? stringOfValue(source) : nullptr;
  if (found != nullptr) {
    const ScriptStringRef string(*found);
    const int32_t length = string.length();
    // The start is held within 0 and length, so a position past the end gives an empty result, not
    // a read outside the string.
    const int32_t first = start < 0 ? 0 : (start > length ? length : start);
    // A negative count means up to the end. Comparing count with length - first avoids adding
    // first and a huge count: for length 5, script start 4 and count 10, first is 3 and end is 5.
    const int32_t end = count < 0 || count > length - first ? length : first + count;
    push(string.extractRange(m_context.atoms(), first, end).asStringValue());
    return;
  }
  char* text = m_context.valueToCString(source);
  const CodePageCharacters characters = instruction.opcode == ActionOpcode::kMultibyteSubstring
                                            ? CodePageCharacters::kDoubleByte
                                            : CodePageCharacters::kBytes;
  // The start passed here is already counted from 0 but is not clamped, unlike in the string
  // branch above.
  char* part = substringByCharacters(text, start, count, m_version, characters);
  pushText(part != nullptr ? part : "");
  freeMemory(part);
  freeMemory(text);
}

// Gives the code of the first character. From version 6 it is decoded from UTF-8; earlier versions
// use the first byte, or lead and trail byte joined for the multibyte opcode, so a lead byte 0x83
// followed by 0x41 gives 0x8341. An empty text gives 0.
void ActionRun::opCharToCode(Instruction& instruction) {
  char* text = m_context.valueToCString(pop());
  const uint8_t first = static_cast<uint8_t>(text[0]);
  int32_t code = first;
  if (m_version >= 6 && first != 0) {
    char16_t unit = 0;
    (void)utf8DecodeChar(text, &unit);
    code = unit;
  } else if (m_version < 6 && instruction.opcode == ActionOpcode::kMultibyteCharToCode && isLeadByte(first)) {
    // A double-byte character of the system code page is its lead byte
    // and trail byte together.
    code = (first << 8) | static_cast<uint8_t>(text[1]);
  }
  freeMemory(text);
  pushInteger(code);
}

void ActionRun::opCodeToChar(Instruction& instruction) {
  const int32_t code = popInteger();
  // The buffer starts out all zero, so the one or two bytes written in the older branches are
  // already terminated. Code 0 therefore yields an empty text.
  char text[8] = {};
  if (m_version >= 6) {
    (void)utf8EncodeChar(static_cast<char16_t>(code & 0xFFFF), text);
  } else if (instruction.opcode == ActionOpcode::kMultibyteCodeToChar && code >= 256) {
    // The high byte is written first, the reverse of how opCharToCode joins the pair, so 0x8341
    // becomes bytes 83 41.
    text[0] = static_cast<char>((code >> 8) & 0xFF);
    text[1] = static_cast<char>(code & 0xFF);
  } else {
    // Just the low byte is kept: 321 is 0x141 and gives byte 0x41.
    text[0] = static_cast<char>(code & 0xFF);
  }
  pushText(text);
}

void ActionRun::opDebugOutput(Instruction& instruction) {
  (void)instruction;
  const ScriptValue value = pop();
  if (value.isUndefined()) return;
  freeMemory(m_context.valueToCString(value));
}

// ---------------------------------------------------------------------------
// Stack, registers, constants and branches
// ---------------------------------------------------------------------------

void ActionRun::opPop(Instruction& instruction) {
  (void)instruction;
  (void)pop();
}

void ActionRun::opPushDuplicate(Instruction& instruction) {
  (void)instruction;
  const int32_t top = m_state.valueStack().top();
  // On an empty stack undefined is pushed, so the opcode still adds one value.
  push(top > 0 ? m_state.valueStack().itemAt(top - 1) : ScriptValue::undefined());
}

void ActionRun::opSwap(Instruction& instruction) {
  (void)instruction;
  const ScriptValue a = pop();
  const ScriptValue b = pop();
  // The old top goes back first and ends up underneath: x y becomes y x.
  push(a);
  push(b);
}

void ActionRun::opStoreRegister(Instruction& instruction) {
  if (instruction.length < 1) return;
  const int32_t number = instruction.operand[0];
  // A number outside the limit is ignored, and the value stays on the stack.
  if (number >= registerLimit()) return;
  // A store followed by a pop moves the value and skips the pop.
  if (instruction.next < m_end && m_code[instruction.next] == ActionOpcode::kPop) {
    writeRegister(number, pop());
    // The pop opcode is a single byte with no operand, so moving on by one passes it. Its effect
    // has already happened through pop() above.
    instruction.next += 1;
    return;
  }
  const int32_t top = m_state.valueStack().top();
  // With no pop following, the value is copied from the top and stays there for the next action.
  writeRegister(number, top > 0 ? m_state.valueStack().itemAt(top - 1) : ScriptValue::undefined());
}

void ActionRun::opConstantPool(Instruction& instruction) {
  // The new pool replaces the one on the current call frame, and constant items pushed later in
  // that frame index into it.
  m_frame->constantPool =
      m_context.constantPoolForOperand(m_record->target(), instruction.operand, instruction.length, m_version);
}

void ActionRun::opJump(Instruction& instruction) {
  if (instruction.length < 2) return;
  branch(instruction, readSigned16(instruction.operand));
}

void ActionRun::opBranchIfTrue(Instruction& instruction) {
  // A truncated operand returns before the pop, so the condition stays on the stack and execution
  // carries on with the next action.
  if (instruction.length < 2) return;
  const int32_t offset = readSigned16(instruction.operand);
  if (m_context.valueToBoolean(pop())) branch(instruction, offset);
}

void ActionRun::opPush(Instruction& instruction) {
  int32_t position = 0;
  // An item whose payload is cut off by the operand's end ends the list.
  while (position >= 0 && position < instruction.length) {
    // Each call returns where the next item begins, or -1 to stop. Items pushed before a truncated
    // one stay on the stack.
    position = pushItem(instruction.operand, position, instruction.length);
  }
}

// Reads one type byte and its payload, pushes the value and returns the position after it. Each
// payload is checked against room before it is read, so a truncated item pushes nothing.
int32_t ActionRun::pushItem(const uint8_t* bytes, int32_t position, int32_t length) {
  const uint8_t type = bytes[position++];
  const int32_t room = length - position;
  switch (static_cast<PushItemType>(type)) {
    case PushItemType::kString: {
      const int32_t textLength = boundedTextLength(bytes, position, length);
      if (textLength < 0) return -1;
      // A text in the code is pushed as its atom, as a constant pool entry
      // of the same text would be: the names that most of them are then
      // need no interning when they are used.
      push(m_context.atoms().internCodeText(reinterpret_cast<const char*>(bytes + position), textLength, m_version));
      return position + textLength;
    }
    case PushItemType::kFloat: {
      if (room < 4) return -1;
      const uint32_t word = readUnsigned32(bytes + position);
      float single;
      // The bytes are assembled into an integer and copied over, which avoids an unaligned or
      // wrongly typed read: 00 00 80 3F is 0x3F800000, or 1.0.
      std::memcpy(&single, &word, sizeof single);
      pushNumber(single);
      return position + 4;
    }
    case PushItemType::kNull:
      push(ScriptValue::null());
      return position;
    case PushItemType::kUndefined:
      push(ScriptValue::undefined());
      return position;
    case PushItemType::kRegister:
      if (room < 1) return -1;
      push(readRegister(bytes[position]));
      return position + 1;
    case PushItemType::kBoolean:
      if (room < 1) return -1;
      push(ScriptValue::boolean(bytes[position] != 0));
      return position + 1;
    case PushItemType::kDouble: {
      if (room < 8) return -1;
      // The high 32-bit word comes first, though each word is itself stored low byte first. Bytes
      // 00 00 F0 3F 00 00 00 00 give 1.0; reading all eight as one little-endian number would give
      // another value.
      const uint64_t bits =
          (static_cast<uint64_t>(readUnsigned32(bytes + position)) << 32) | readUnsigned32(bytes + position + 4);
      double number;
      std::memcpy(&number, &bits, sizeof number);
      pushNumber(number);
      return position + 8;
    }
    case PushItemType::kInteger:
      if (room < 4) return -1;
      pushInteger(static_cast<int32_t>(readUnsigned32(bytes + position)));
      return position + 4;
    case PushItemType::kConstant8:
    case PushItemType::kConstant16: {
      // Both constant forms share this code and differ just in the width of the index, one byte or
      // two.
      const int32_t size = type == PushItemType::kConstant8 ? 1 : 2;
      if (room < size) return -1;
      const int32_t index =
          type == PushItemType::kConstant8 ? bytes[position] : static_cast<int32_t>(readUnsigned16(bytes + position));
      // Without a pool nothing is pushed, but the index bytes are still passed over, so the items
      // after it are read from the right place.
      if (ConstantPool* pool = m_frame->constantPool.get()) {
        ScriptValue entry;
        (void)pool->entry(index, &entry);
        // The entry is pushed whatever the lookup reports, so the stack depth does not depend on
        // the index being in range.
        push(entry);
      }
      return position + size;
    }
    default:
      // An unknown type is taken to have no payload. Its type byte has been consumed, so the loop
      // in opPush still moves forward and ends.
      return position;
  }
}
