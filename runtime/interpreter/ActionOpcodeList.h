// The one list of action opcodes: it generates the opcode enum, the operand
// sizes, the cases of the interpreter's dispatch and the disassembler's names.
#pragma once

#include <cstdint>

// X(Name, code, operandSize, Handler)
//
//   Name         the enumerator kName of ActionOpcode
//   code         the opcode byte
//   operandSize  the fixed operand length of an opcode 0x80 or above, -1
//                when it varies, 0 below 0x80 (no length field)
//   Handler      the ActionRun member that runs it; opcodes that share a
//                handler tell themselves apart by the opcode byte
//
// Opcodes missing from the list have no handler: the instruction cycle
// skips them by their length (or as a single byte below 0x80).
// ORDER: ascending opcode.
#define ENUMERATE_ACTION_OPCODES(X)                          \
  X(End, 0x00, 0, opEnd)                                     \
  X(NextFrame, 0x04, 0, opTimelineStep)                      \
  X(PreviousFrame, 0x05, 0, opTimelineStep)                  \
  X(Play, 0x06, 0, opTimelineStep)                           \
  X(Stop, 0x07, 0, opTimelineStep)                           \
  X(ToggleQuality, 0x08, 0, opToggleQuality)                 \
  X(StopSounds, 0x09, 0, opStopSounds)                       \
  X(Add, 0x0A, 0, opArithmetic)                              \
  X(Subtract, 0x0B, 0, opArithmetic)                         \
  X(Multiply, 0x0C, 0, opArithmetic)                         \
  X(Divide, 0x0D, 0, opDivide)                               \
  X(NumericEquals, 0x0E, 0, opNumericCompare)                \
  X(NumericLess, 0x0F, 0, opNumericCompare)                  \
  X(LogicalAnd, 0x10, 0, opLogical)                          \
  X(LogicalOr, 0x11, 0, opLogical)                           \
  X(Not, 0x12, 0, opNot)                                     \
  X(StringEquals, 0x13, 0, opTextCompare)                    \
  X(StringLength, 0x14, 0, opStringLength)                   \
  X(Substring, 0x15, 0, opSubstring)                         \
  X(Pop, 0x17, 0, opPop)                                     \
  X(ToInteger, 0x18, 0, opToInteger)                         \
  X(GetVariable, 0x1C, 0, opGetVariable)                     \
  X(SetVariable, 0x1D, 0, opSetVariable)                     \
  X(SetTargetFromStack, 0x20, 0, opSetTargetFromStack)       \
  X(StringConcat, 0x21, 0, opStringConcat)                   \
  X(GetProperty, 0x22, 0, opGetDisplayProperty)              \
  X(SetProperty, 0x23, 0, opSetDisplayProperty)              \
  X(DuplicateClip, 0x24, 0, opDuplicateClip)                 \
  X(RemoveClip, 0x25, 0, opRemoveClip)                       \
  X(DebugOutput, 0x26, 0, opDebugOutput)                     \
  X(BeginDrag, 0x27, 0, opBeginDrag)                         \
  X(EndDrag, 0x28, 0, opEndDrag)                             \
  X(StringLess, 0x29, 0, opTextCompare)                      \
  X(Throw, 0x2A, 0, opThrow)                                 \
  X(CastObject, 0x2B, 0, opCastObject)                       \
  X(DeclareInterfaces, 0x2C, 0, opDeclareInterfaces)         \
  X(Random, 0x30, 0, opRandom)                               \
  X(MultibyteLength, 0x31, 0, opStringLength)                \
  X(CharToCode, 0x32, 0, opCharToCode)                       \
  X(CodeToChar, 0x33, 0, opCodeToChar)                       \
  X(Time, 0x34, 0, opTime)                                   \
  X(MultibyteSubstring, 0x35, 0, opSubstring)                \
  X(MultibyteCharToCode, 0x36, 0, opCharToCode)              \
  X(MultibyteCodeToChar, 0x37, 0, opCodeToChar)              \
  X(DeleteMember, 0x3A, 0, opDelete)                         \
  X(DeleteVariable, 0x3B, 0, opDelete)                       \
  X(DefineLocal, 0x3C, 0, opDefineLocal)                     \
  X(CallFunction, 0x3D, 0, opCallFunction)                   \
  X(Return, 0x3E, 0, opReturn)                               \
  X(Modulo, 0x3F, 0, opModulo)                               \
  X(NewObject, 0x40, 0, opCallFunction)                      \
  X(DeclareLocal, 0x41, 0, opDeclareLocal)                   \
  X(InitArray, 0x42, 0, opInitArray)                         \
  X(InitObject, 0x43, 0, opInitObject)                       \
  X(TypeOf, 0x44, 0, opTypeOf)                               \
  X(TargetPath, 0x45, 0, opTargetPath)                       \
  X(EnumerateVariable, 0x46, 0, opEnumerate)                 \
  X(Add2, 0x47, 0, opAdd2)                                   \
  X(Less2, 0x48, 0, opLess2)                                 \
  X(Equals2, 0x49, 0, opEquals2)                             \
  X(ToNumber, 0x4A, 0, opToNumber)                           \
  X(ToString, 0x4B, 0, opToString)                           \
  X(PushDuplicate, 0x4C, 0, opPushDuplicate)                 \
  X(Swap, 0x4D, 0, opSwap)                                   \
  X(GetMember, 0x4E, 0, opGetMember)                         \
  X(SetMember, 0x4F, 0, opSetMember)                         \
  X(Increment, 0x50, 0, opIncrement)                         \
  X(Decrement, 0x51, 0, opIncrement)                         \
  X(CallMethod, 0x52, 0, opCallMethod)                       \
  X(NewMethod, 0x53, 0, opCallMethod)                        \
  X(InstanceOf, 0x54, 0, opInstanceOf)                       \
  X(EnumerateObject, 0x55, 0, opEnumerate)                   \
  X(BitAnd, 0x60, 0, opBitwise)                              \
  X(BitOr, 0x61, 0, opBitwise)                               \
  X(BitXor, 0x62, 0, opBitwise)                              \
  X(ShiftLeft, 0x63, 0, opBitwise)                           \
  X(ShiftRight, 0x64, 0, opBitwise)                          \
  X(ShiftRightUnsigned, 0x65, 0, opBitwise)                  \
  X(StrictEquals, 0x66, 0, opStrictEquals)                   \
  X(Greater, 0x67, 0, opLess2)                               \
  X(StringGreater, 0x68, 0, opTextCompare)                   \
  X(Extends, 0x69, 0, opInheritPrototype)                    \
  X(GotoFrame, 0x81, 2, opGotoFrame)                         \
  X(RequestUrl, 0x83, -1, opUrlRequestInline)                \
  X(StoreRegister, 0x87, 1, opStoreRegister)                 \
  X(ConstantPool, 0x88, -1, opConstantPool)                  \
  X(Skip, 0x89, 1, opNothing)                                \
  X(WaitForFrame, 0x8A, 3, opWaitForFrame)                   \
  X(SetTarget, 0x8B, -1, opSetTargetByName)                  \
  X(GotoLabel, 0x8C, -1, opGotoLabel)                        \
  X(WaitForFrameFromStack, 0x8D, 1, opWaitForFrameFromStack) \
  X(DefineFunction2, 0x8E, -1, opDefineFunction)             \
  X(Try, 0x8F, -1, opTry)                                    \
  X(With, 0x94, 2, opWith)                                   \
  X(Push, 0x96, -1, opPush)                                  \
  X(Jump, 0x99, 2, opJump)                                   \
  X(RequestUrlFromStack, 0x9A, 1, opUrlRequestFromStack)     \
  X(DefineFunction, 0x9B, -1, opDefineFunction)              \
  X(BranchIfTrue, 0x9D, 2, opBranchIfTrue)                   \
  X(CallFrame, 0x9E, 0, opCallFrame)                         \
  X(GotoFrameFromStack, 0x9F, -1, opGotoFrameFromStack)

enum class ActionOpcode : uint8_t {
#define ACTION_OPCODE_ENUM(name, code, size, handler) k##name = code,
  ENUMERATE_ACTION_OPCODES(ACTION_OPCODE_ENUM)
#undef ACTION_OPCODE_ENUM
};

// Code bytes compare with opcodes by name (`code[position] == ActionOpcode::kPop`).
constexpr bool operator==(uint8_t byte, ActionOpcode opcode) { return byte == static_cast<uint8_t>(opcode); }
constexpr uint8_t codeByte(ActionOpcode opcode) { return static_cast<uint8_t>(opcode); }

// The type byte in front of each item of a push operand, and the payload
// that follows it.
enum class PushItemType : uint8_t {
  kString = 0,      // zero-terminated text
  kFloat = 1,       // 32-bit single, little-endian
  kNull = 2,        // no payload
  kUndefined = 3,   // no payload
  kRegister = 4,    // register number (8)
  kBoolean = 5,     // 0 false, anything else true (8)
  kDouble = 6,      // 64-bit double, high word first, each word little-endian
  kInteger = 7,     // 32-bit signed, little-endian
  kConstant8 = 8,   // constant pool index (8)
  kConstant16 = 9,  // constant pool index (16)
};

constexpr bool operator==(uint8_t byte, PushItemType type) { return byte == static_cast<uint8_t>(type); }
constexpr uint8_t codeByte(PushItemType type) { return static_cast<uint8_t>(type); }

// Opcodes from this value on carry a 16-bit operand length.
inline constexpr uint8_t kFirstOpcodeWithOperands = 0x80;

// The fixed operand size of an opcode: 0 below 0x80, -1 when it varies or
// the opcode is not in the list.
constexpr int32_t actionOperandSize(uint8_t opcode) {
  switch (opcode) {
#define ACTION_OPCODE_SIZE(name, code, size, handler) \
  case code:                                          \
    return size;
    ENUMERATE_ACTION_OPCODES(ACTION_OPCODE_SIZE)
#undef ACTION_OPCODE_SIZE
    default:
      return opcode < kFirstOpcodeWithOperands ? 0 : -1;
  }
}

// The opcode's name in the list, or null for an opcode without a handler.
constexpr const char* actionOpcodeName(uint8_t opcode) {
  switch (opcode) {
#define ACTION_OPCODE_NAME(name, code, size, handler) \
  case code:                                          \
    return #name;
    ENUMERATE_ACTION_OPCODES(ACTION_OPCODE_NAME)
#undef ACTION_OPCODE_NAME
    default:
      return nullptr;
  }
}

static_assert(actionOperandSize(codeByte(ActionOpcode::kPush)) == -1 &&
              actionOperandSize(codeByte(ActionOpcode::kStoreRegister)) == 1 &&
              actionOperandSize(codeByte(ActionOpcode::kAdd)) == 0);
// 0x90 is a byte with no opcode in the list.
static_assert(actionOpcodeName(codeByte(ActionOpcode::kBranchIfTrue)) != nullptr && actionOpcodeName(0x90) == nullptr);
