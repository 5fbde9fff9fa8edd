// ActionRun: the state of one ActionInterpreter::run call (registers,
// cursor, loop flags) and the opcode handlers that work on it.
#pragma once

#include <cstdint>

#include "runtime/ActionInterpreter.h"
#include "runtime/CallFrame.h"
#include "runtime/GcRoot.h"
#include "runtime/InterpreterState.h"
#include "runtime/ScriptValue.h"

class ActionRecord;
class Player;
class ScriptObject;

// One decoded instruction. The operand is cut to the bytes that exist;
// next is the position after the declared operand, which a handler may change.
struct Instruction {
  uint8_t opcode = 0;
  const uint8_t* operand = nullptr;
  int32_t length = 0;     //!< operand bytes readable
  int32_t declared = 0;   //!< operand length from the length field
  int32_t next = 0;
  MovieInstance* targetClip = nullptr;
  ScriptObject* targetObject = nullptr;
};

// Lookups shared by the handlers and by calls made from outside a run.
// A name is an atom; versions select the case rule and hidden attributes.
ScriptValue valueToAtom(Player& player, ScriptValue value, int version);
// The property of object or of one of its prototypes (256 links at most:
// a longer chain sets the script-abort flag). depth receives the number
// of prototype links climbed when it is not null.
[[nodiscard]] bool lookUpProperty(Player& player, ScriptObject* object, ScriptValue name, int version,
                                  ScriptValue* value, int32_t* depth);
// A member read: a super object starts its lookup above the prototypes it wraps.
[[nodiscard]] bool lookUpMember(Player& player, ScriptObject* object, ScriptValue name, int version,
                                ScriptValue* value, int32_t* depth);
// A variable along the frame's scope chain (without a chain: the target
// object, then the global object); holder receives the scope object.
[[nodiscard]] bool lookUpVariable(InterpreterState& state, CallFrame* frame, ScriptObject* targetObject,
                                  ScriptValue name, int version, ScriptValue* value, ScriptObject** holder);
void assignVariable(InterpreterState& state, CallFrame* frame, ScriptObject* targetObject, ScriptValue name,
                    int version, ScriptValue value);
// Links object to the class named in the global object: the class under
// the constructor name and the class's prototype as the prototype link.
void makeInstanceOf(InterpreterState& state, ScriptObject* object, ScriptValue className, bool hidden);
ScriptObject* objectOfValue(ScriptValue value);

class ActionRun {
 public:
  static constexpr int32_t kLocalRegisterCount = 4;

  ActionRun(InterpreterState& state, NestedRun allowNested);
  ~ActionRun();
  ActionRun(const ActionRun&) = delete;
  ActionRun& operator=(const ActionRun&) = delete;

  // Entry, the frame loop and the exit of one run.
  void execute();

  using Handler = void (ActionRun::*)(Instruction&);

 private:
  enum class TryStep : uint8_t { kContinue, kEndAction };

  // ---- The loop (ActionInterpreterLoop.cpp) ----
  void runFrames();
  // The record loop of one frame; false when the script-abort flag ended it.
  bool runRecords(CallFrame& frame);
  void prepareAction(CallFrame& frame, ActionRecord& record);
  void runInstructions(CallFrame& frame, ActionRecord& record);
  void finishFrame(CallFrame& frame);
  void exitRun();
  void checkTimeLimit();
  bool loopFlagSet() const;
  void dispatch(Instruction& instruction);

  // ---- Exceptions (ActionInterpreterTry.cpp) ----
  TryStep runTryStep(CallFrame& frame);
  void enterCatch(CallFrame& frame, TryRecord& record);
  void enterFinally(CallFrame& frame, TryRecord& record);

  // ---- Helpers (ActionOpcodesValues.cpp) ----
  Player& player() const { return m_player; }
  ScriptValue pop() { return m_state.pop(); }
  void push(ScriptValue value) { (void)m_state.push(value); }
  void pushNumber(double number);
  void pushInteger(int32_t integer);
  void pushText(const char* text);
  double popNumber();
  int32_t popInteger();
  // Pushes a comparison result (1, 0, -1), folding a following not and
  // branch-if-true into it.
  void pushComparison(Instruction& instruction, int result);
  // The register file in use: the frame's own, else the run's four.
  int32_t registerLimit() const;
  ScriptValue readRegister(int32_t number) const;
  void writeRegister(int32_t number, ScriptValue value);
  int version() const { return m_version; }
  bool inLegacyFrame() const { return m_frame != nullptr && m_frame->legacy != 0; }
  // Moves next by a signed offset; a target before the action's start ends it.
  void branch(Instruction& instruction, int32_t offset);

  // ---- Objects and variables (ActionOpcodesObjects.cpp) ----
  ScriptValue toAtom(ScriptValue value);
  ScriptObject* toObject(ScriptValue value);
  [[nodiscard]] bool getVariable(ScriptValue name, ScriptValue* value, ScriptObject** holder);
  void setVariable(ScriptValue name, ScriptValue value);
  [[nodiscard]] bool getMember(ScriptObject* object, ScriptValue name, ScriptValue* value);
  bool instanceOf(ScriptValue value, ScriptValue classValue);

  // ---- Handlers; ORDER: ENUMERATE_ACTION_OPCODES ----
  void opEnd(Instruction& instruction);
  void opArithmetic(Instruction& instruction);
  void opDivide(Instruction& instruction);
  void opNumericCompare(Instruction& instruction);
  void opLogical(Instruction& instruction);
  void opNot(Instruction& instruction);
  void opTextCompare(Instruction& instruction);
  void opStringLength(Instruction& instruction);
  void opSubstring(Instruction& instruction);
  void opPop(Instruction& instruction);
  void opToInteger(Instruction& instruction);
  void opGetVariable(Instruction& instruction);
  void opSetVariable(Instruction& instruction);
  void opStringConcat(Instruction& instruction);
  void opDebugOutput(Instruction& instruction);
  void opThrow(Instruction& instruction);
  void opCastObject(Instruction& instruction);
  void opDeclareInterfaces(Instruction& instruction);
  void opRandom(Instruction& instruction);
  void opCharToCode(Instruction& instruction);
  void opCodeToChar(Instruction& instruction);
  void opTime(Instruction& instruction);
  void opDelete(Instruction& instruction);
  void opDefineLocal(Instruction& instruction);
  void opCallFunction(Instruction& instruction);
  void opReturn(Instruction& instruction);
  void opModulo(Instruction& instruction);
  void opDeclareLocal(Instruction& instruction);
  void opInitArray(Instruction& instruction);
  void opInitObject(Instruction& instruction);
  void opTypeOf(Instruction& instruction);
  void opEnumerate(Instruction& instruction);
  void opAdd2(Instruction& instruction);
  void opLess2(Instruction& instruction);
  void opEquals2(Instruction& instruction);
  void opToNumber(Instruction& instruction);
  void opToString(Instruction& instruction);
  void opPushDuplicate(Instruction& instruction);
  void opSwap(Instruction& instruction);
  void opGetMember(Instruction& instruction);
  void opSetMember(Instruction& instruction);
  void opIncrement(Instruction& instruction);
  void opCallMethod(Instruction& instruction);
  void opInstanceOf(Instruction& instruction);
  void opBitwise(Instruction& instruction);
  void opStrictEquals(Instruction& instruction);
  void opInheritPrototype(Instruction& instruction);
  void opStoreRegister(Instruction& instruction);
  void opConstantPool(Instruction& instruction);
  void opNothing(Instruction& instruction);
  void opWaitForFrame(Instruction& instruction);
  void opWaitForFrameFromStack(Instruction& instruction);
  void opDefineFunction(Instruction& instruction);
  void opTry(Instruction& instruction);
  void opWith(Instruction& instruction);
  void opPush(Instruction& instruction);
  void opJump(Instruction& instruction);
  void opBranchIfTrue(Instruction& instruction);

  // A call opcode's request went out; stop the action when it pushed a frame.
  void afterCall(bool framePushed);

  static const Handler* handlerTable();

  InterpreterState& m_state;
  Player& m_player;
  NestedRun m_allowNested;
  // The four registers shared by every frame of this run without a file;
  // counted slots outside collected memory, scanned through the root.
  ScriptValue m_localRegisters[kLocalRegisterCount];
  GcRoot m_registerRoot;
  // Cursor over the running action.
  CallFrame* m_frame = nullptr;
  ActionRecord* m_record = nullptr;
  const uint8_t* m_code = nullptr;
  int32_t m_position = 0;
  int32_t m_end = 0;
  int m_version = 8;
  int32_t m_skipCount = 0;  //!< instructions the wait-for-frame opcodes skip
  // Loop flags.
  bool m_framePushed = false;
  bool m_preempted = false;
  bool m_returned = false;
  bool m_recordPurged = false;
  bool m_frameJustEnded = false;
  CallFrame* m_outerFrame = nullptr;
  bool m_entered = false;
};
