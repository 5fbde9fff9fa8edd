// ActionRun: the state of one ActionInterpreter::run call (registers,
// cursor, loop flags) and the opcode handlers that work on it.
#pragma once

#include <cstdint>

#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/CallFrame.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/values/ScriptValue.h"
#include "runtime/interpreter/SlotHints.h"
#include "runtime/text/ScriptString.h"

class ActionRecord;
class KeptDecodeTable;
class DisplayNode;
class ScriptContext;
class ScriptObject;
class SecurityContext;

// One decoded instruction. The operand is cut to the bytes that exist;
// next is the position after the declared operand, which a handler may change.
// The instruction's target clip is read on demand (ActionRun::targetClip):
// few opcodes need it.
struct Instruction {
  uint8_t opcode = 0;
  const uint8_t* operand = nullptr;
  int32_t length = 0;     //!< operand bytes readable
  int32_t declared = 0;   //!< operand length from the length field
  int32_t next = 0;
};

// Lookups shared by the handlers and by calls made from outside a run
// (ActionInterpreterMembers.cpp). A name is an atom; versions select the
// case rule and the hidden attributes.
ScriptValue valueToAtom(ScriptContext& player, ScriptValue value, int version);
// The data property of object or of one of its prototypes, as code of
// version sees it (256 links at most: a longer chain sets the script-abort
// flag). depth receives the number of prototype links climbed when it is
// not null. No getter runs.
[[nodiscard]] bool lookUpProperty(ScriptContext& player, ScriptObject* object, ScriptValue name, int version,
                                  ScriptValue* value, int32_t* depth);
// Whether a member read may end in a call of the object's resolve handler.
enum class ResolveHandler : uint8_t { kSkipped, kAllowed };
// A member read: a super object starts its lookup above the prototypes it
// wraps; each object on the way up is read only when the running code may
// reach it (outside legacy frames a refused object ends the read with
// nothing); version-hidden slots are passed over; a getter runs (on the
// real this) unless it is already running; clip objects answer their
// special names, children and display properties, and a clip's object
// without a prototype becomes an instance of the default clip class; with
// kAllowed, a miss calls the first resolve handler met on the way up.
// depth receives, from version 7, the prototype links above this of the
// object from which the prototype holding the member was reached (0
// otherwise).
[[nodiscard]] bool readMember(InterpreterState& state, ScriptObject* object, ScriptValue name, int version,
                              ResolveHandler resolve, ScriptValue* value, int32_t* depth);
// The read of a method to call: readMember with the access flag cleared;
// an object of a data-only security context that gave nothing is read once
// more under its own context with the flag set, and only a function of a
// built-in context counts.
[[nodiscard]] bool readMethod(InterpreterState& state, ScriptObject* object, ScriptValue name, int version,
                              ScriptValue* value, int32_t* depth);
// The objects a variable lookup visits for the frame (at most 16): a legacy
// frame's clip only; the scope chain's objects, with the target clip's
// entry taken by clipObject; without a chain, clipObject then the global
// object. Returns their number.
int32_t scopeList(InterpreterState& state, CallFrame* frame, ScriptObject* clipObject,
                  ScriptObject* (&entries)[ScopeLink::kMaxScopeLinks]);
// The entries of scopeList one at a time, read from the chain as the walk
// goes: a variable found on the first entry (a function's local object)
// never visits the rest. scopeList itself is this walk, stored.
class ScopeWalk {
 public:
  ScopeWalk(InterpreterState& state, CallFrame* frame, ScriptObject* clipObject);
  // The next entry; null after the last.
  ScriptObject* next();
  // next() itself, inlined into the lookups of ActionInterpreterMembers.cpp
  // (the only file that may use it): a call by name walks it once per entry.
  [[gnu::always_inline]] inline ScriptObject* nextEntry();

 private:
  enum class Source : uint8_t { kClipOnly, kClipThenGlobal, kGlobal, kChain, kDone };
  InterpreterState& m_state;
  ScriptObject* m_clipObject;
  Source m_source = Source::kDone;
  const ScopeLink* m_link = nullptr;  //!< the next link to visit (kChain)
  int32_t m_count = 0;                //!< chain entries given so far
};
// A variable along the scope list; holder receives the scope entry. Which
// entries the read may reach follows the player's access flag.
[[nodiscard]] bool lookUpVariable(InterpreterState& state, CallFrame* frame, ScriptObject* clipObject,
                                  ScriptValue name, int version, ScriptValue* value, ScriptObject** holder);
// After lookUpVariable found a call's function by name on holder: when
// the running function frame's chain is its front link and the function's
// saved chain, and the walk could read each entry up to holder plainly,
// the function remembers where the name was (ScriptFunction::
// rememberedLookupOf) and marks those entries, so that its next calls of the
// name check the remembered slot in place of the walk.
void rememberFunctionLookup(InterpreterState& state, CallFrame* frame, ScriptObject* clipObject, ScriptValue name,
                            int version, ScriptObject* holder);
// A store along the scope list (a path and a name store through the path
// from each entry): entries the code may not write to are passed over; a
// bound variable's wrapper scrolls its field by the scroll name; a clip
// outside legacy frames takes a display-property name as its display
// property; the first entry that has the variable or inherits a setter for
// it, else the one before the global object, takes the store.
void assignVariable(InterpreterState& state, CallFrame* frame, ScriptObject* clipObject, ScriptValue name,
                    int version, ScriptValue value);
// Removes the variable from the first scope entry (through the path of a
// path and a name) that has it; true when removed.
bool deleteVariable(InterpreterState& state, CallFrame* frame, ScriptObject* clipObject, ScriptValue name,
                    int version);
// Gives the frames still owed one their arguments accessor when name is
// the arguments name, and the running frame its this and super entries
// when name is one of theirs: every lookup by name that may meet a
// function's local object comes here first (ActionInterpreterCalls.cpp).
// Nothing is owed in most lookups, so that test is inline.
void giveOwedLocalEntries(InterpreterState& state, ScriptValue name, int version);
inline void prepareArgumentsLookup(InterpreterState& state, ScriptValue name, int version) {
  // A name on the short list of plain ones is giveOwedLocalEntries' first
  // way out; testing it here keeps the usual lookup free of the call.
  if ((state.pendingArgumentsFrames > 0 || state.pendingLocalFrames > 0) &&
      !state.isPlainLookupName(name, nameComparisonForVersion(version))) {
    giveOwedLocalEntries(state, name, version);
  }
}
// Whether the prototype link that makeInstanceOf stores is hidden from
// code below version 6.
enum class PrototypeLinkVisibility : uint8_t { kVisible, kHiddenBelowVersion6 };
// Links object to the class named in the global object: the class under
// the constructor name and the class's prototype as the prototype link.
void makeInstanceOf(InterpreterState& state, ScriptObject* object, ScriptValue className,
                    PrototypeLinkVisibility visibility);
// The object of a value for member access: objects as they are; numbers,
// strings and booleans wrapped by their class, called on the global object
// as a constructor; null for undefined and null and when no wrapper comes back.
ScriptObject* wrapPrimitive(InterpreterState& state, ScriptValue value);
ScriptObject* objectOfValue(ScriptValue value);

// ---- Target paths (ActionInterpreterPaths.cpp) ----
// The walks over clips are the context's (ClipPathHost).
// The access level at which the clip opcodes' paths must be reachable: the
// set-target override's level.
inline constexpr int kClipPathAccessLevel = 1;
// The clip the text of a popped path value names from the instruction's
// target clip (an empty path: the target clip itself); null without a
// target clip or when the path names no clip the code may reach.
MovieInstance* clipOfPathValue(ScriptContext& context, MovieInstance* target, ScriptValue path);
// The value of an object: a clip's object as its clip reference.
ScriptValue valueOfObject(ScriptObject* object);
// Whether a name's text holds a path separator ('/', ':' or '.'), so that a
// variable lookup by it may go through a path. Every lookup by name asks
// this first, so an atom answers inline from the mark its string keeps;
// other names take mayBePathNameOfString.
bool mayBePathNameOfString(ScriptValue name);
inline bool mayBePathName(ScriptValue name) {
  if (name.tag() == ValueTag::kAtom && name.objectPointer() != nullptr) {
    return static_cast<ScriptString*>(name.objectPointer())->hasPathCharacter();
  }
  return mayBePathNameOfString(name);
}
// Splits a name with a path separator: returns the path before the last
// separator (a new allocMemory text, possibly empty) and sets *variable to
// the atom of the rest. A name without a separator gives null and leaves
// *variable alone.
[[nodiscard]] char* splitPathAndName(InterpreterState& state, ScriptValue name, int version, ScriptValue* variable);

class ActionRun {
 public:
  static constexpr int32_t kLocalRegisterCount = 4;

  ActionRun(InterpreterState& state, NestedRun allowNested);
  ~ActionRun();
  ActionRun(const ActionRun&) = delete;
  ActionRun& operator=(const ActionRun&) = delete;

  // Entry, the frame loop and the exit of one run.
  void execute();

 private:
  enum class TryStep : uint8_t { kContinue, kEndAction };

  // ---- The loop (ActionInterpreterLoop.cpp) ----
  void runFrames();
  // The record loop of one frame; false when the script-abort flag ended it.
  bool runRecords(CallFrame& frame);
  // Whether an action part starts right after a frame ended (the resume
  // of a caller: m_frameJustEnded is set then), as the record loop finds
  // it, or in the frame of a script function's call that callFunction
  // just set up, whose version and legacy flag are its record's already.
  enum class PartStart : uint8_t { kAsFound, kAfterFrameEnd, kCalleeSetUp };
  void prepareAction(CallFrame& frame, ActionRecord& record, PartStart start = PartStart::kAsFound);
  void runInstructions(CallFrame& entryFrame, ActionRecord& entryRecord);
  // ---- Calls and returns inside the loop (ActionInterpreterLoop.cpp) ----
  // After a part of an action stopped in m_frame: true when the action goes
  // on in the callee that a call pushed or in the caller that a return came
  // back to, with the cursor (m_frame, m_record, ...) set for it; else the
  // loop stops (m_leftInlineFrames when it stops in another frame than
  // entryFrame, or right after a return popped one).
  bool continueInline(CallFrame& entryFrame);
  // Whether the try step or the scope trim may act at the next position: a
  // try block or an unwind is under way, or the scope chain starts with a
  // link of a block.
  static bool needsPositionChecks(const CallFrame& frame, const InterpreterState& state) {
    const ScopeLink* chain = frame.chainAsIs();
    return frame.tryRecords.get() != nullptr || state.unwindState != 0 || (chain != nullptr && !chain->isPermanent());
  }
  bool enterCalleeInline();
  bool returnInline();
  // Whether the record loop's entry of record would run it under the
  // movie pair and security contexts in force now, which the running
  // record (of runningTarget, a function body when runningBody) runs under.
  bool entersAsRunning(const ActionRecord& record, const MovieInstance* runningTarget, bool runningBody);
  // entersAsRunning past the tests of the record's code and special id,
  // for a record that has code and no special id.
  // bodyRecord: the caller knows the record holds its function's own copy
  // of a body (a call frame's record after its set-up).
  bool runsAsRunning(const ActionRecord& record, const MovieInstance* runningTarget, bool runningBody,
                     bool bodyRecord = false);
  // Whether the player's contexts and movie pair are the action's, compared.
  bool hasActionContexts() const;
  // The record loop's steps for a record it starts or resumes, less the scopes.
  void startInlinePart(CallFrame& frame, ActionRecord& record, PartStart start = PartStart::kAsFound);
  // Slow paths of the instruction cycle.
  void trimScopeChain(CallFrame& frame, const uint8_t* code, int32_t position);
  void storeThisTarget(CallFrame& frame, ActionRecord& record);
  // Calls the handler method of a record's special id on its target; the value it leaves is dropped.
  void callSpecialHandler(ActionRecord& record);
  // The step guard that every handler runs behind: it saves the program
  // counter, so a step that allocates (and may collect) or sets the abort
  // flag leaves it where the try step, the call opcodes and the exit path
  // read it.
  void guardStep(int32_t position) { m_position = position; }
  void finishFrame(CallFrame& frame);
  void exitRun();
  void checkTimeLimit();
  bool loopFlagSet() const;

  // ---- The inline loop (ActionInterpreterInline.cpp) ----
  // Why the inline loop handed the action back: the instruction at the
  // position needs the full cycle, the action ends, or the instruction
  // counter wrapped and the time check is due. After a call or a return
  // that the loop ran itself: the cycle's checks are due before the next
  // instruction (kChecksDue); the action part ended and the run stops
  // here (kLeft: the cycle's end ran, and continueInline declined); or
  // the action went on in another frame whose part the cycle starts anew
  // (kNewPart).
  enum class InlineStop : uint8_t { kFullCycle, kEndAction, kTimeCheck, kChecksDue, kLeft, kNewPart };
  // Runs the instructions from *position that it can finish inline, while
  // no per-instruction check of the full cycle can apply; *position
  // receives where it stopped.
  InlineStop runInline(int32_t* position);
  // runInline past the inline test of a function body's kept table.
  [[gnu::noinline]] InlineStop runInlineWithoutKeptTest(int32_t* position);
  // What a call or return opcode that the inline loop handed over led to:
  // the action goes on in the same part, or in another part that the
  // cycle's end started, or the inline loop stops (InlineStop says why).
  // kKeptPart: kNewPart, where the step has found what the loop would ask
  // before it goes on in that part: no per-instruction check of the cycle
  // applies (the script-abort flag is clear, the frame is a function's and
  // needsPositionChecks says no), and its function's kept table serves the
  // part as it stands, as readyKeptTable would find it.
  enum class CallStep : uint8_t { kSamePart, kNewPart, kStop, kKeptPart };
  // Runs the call or return opcode at position as the full cycle runs one
  // (the step guard, the handler, the purge test, the instruction counter),
  // then the cycle's end and continueInline when a frame was pushed or the
  // frame returned. *after receives the position after the opcode, *stop
  // the reason of a kStop.
  CallStep runCallStep(uint8_t opcode, int32_t position, int32_t* after, InlineStop* stop);
  // runCallStep past the test of the plain return.
  [[gnu::noinline]] CallStep runCallStepInCycle(uint8_t opcode, int32_t position, int32_t* after, InlineStop* stop);
  // runCallStepInCycle for the call-function opcode (ActionInterpreterCalls.cpp):
  // the handler, the set-up of a script function's frame, the cycle's end
  // and the callee's entry in one function, where the frame and record
  // that the set-up stored into stay at hand for the entry. *after is left
  // as it was when the action goes on in the callee's part (kNewPart,
  // kKeptPart), which starts at its record's first byte.
  [[gnu::noinline]] CallStep runCallByName(int32_t position, int32_t* after, InlineStop* stop);
  // Whether runCallByName's callee part, just started, may go on in the
  // loop at once, on its function's kept table (CallStep::kKeptPart).
  bool calleeKeptTableServes(const CallFrame& callee);
  // The common return: a function's frame on top, entered inline from its
  // caller, with no try block and no unwind under way, the instruction
  // counter short of its wrap. The handler's and the cycle's tests that
  // cannot apply then are left out.
  bool returnsPlainly() const;
  // The return at position as the full cycle and continueInline would run
  // it, then the caseCall continuation's test of the caller's kept table,
  // made where the caller's frame and record are at hand: the caller's
  // part started, and the table serves it (the caller's record code lies
  // in its body, up to its end); or null, and the loop stops, kLeft when
  // m_leftInlineFrames tells that the caller was left for the frame loop,
  // else kNewPart (its part started, and the cycle takes it).
  [[gnu::noinline]] KeptDecodeTable* returnPlainly(int32_t position);
  // The record loop's entry of the caller that a return came back to
  // (returnInline's second half); false leaves it for the frame loop.
  bool resumeCallerInline(CallFrame* caller, const MovieInstance* calleeTarget, bool calleeBody);
  friend class InlineRun;

  // ---- Exceptions (ActionInterpreterTry.cpp) ----
  TryStep runTryStep(CallFrame& frame);
  void enterCatch(CallFrame& frame, TryRecord& record);
  void enterFinally(CallFrame& frame, TryRecord& record);

  // The running instruction's target clip: the frame's set-target override
  // when it is active, else the record's target (none without one); and the
  // record target's script object.
  MovieInstance* targetClip() const { return m_frame->setTargetActive ? m_frame->setTarget.get() : m_record->target(); }
  ScriptObject* targetObject() const { return m_record->targetObject(); }

  // ---- Helpers (ActionOpcodesValues.cpp) ----
  ScriptContext& context() const { return m_context; }
  // A popped value stays in the ring of recent pops, a root, until later
  // pops overwrite it: a handler's values then survive a getter, setter or
  // conversion that it calls and that may collect.
  ScriptValue pop() {
    const ScriptValue value = m_context.valueStack().pop();
    m_recentPops[m_recentPopNext++ & (kRecentPopCount - 1)] = value;
    return value;
  }
  // The stack is the player's (InterpreterState::push and pop forward to it).
  void push(ScriptValue value) { (void)m_context.valueStack().push(value); }
  void pushNumber(double number);
  // Small integers (nearly all of them) are pushed inline; the rest take a cell.
  void pushInteger(int32_t integer) {
    if (ScriptValue::fitsSmallInteger(integer)) {
      push(ScriptValue::smallInteger(integer));
      return;
    }
    pushLargeInteger(integer);
  }
  void pushLargeInteger(int32_t integer);
  void pushText(const char* text);
  // Bulk work brings the time check forward (InterpreterState::noteBulkWork).
  void noteBulkWork(size_t units) { m_state.noteBulkWork(units); }
  double popNumber();
  int32_t popInteger();
  // Pushes the push item whose type byte is at position in the operand of
  // length bytes; the position after the item, or -1 when its payload is
  // cut off (which ends the item list).
  int32_t pushItem(const uint8_t* bytes, int32_t position, int32_t length);
  // Pushes a comparison result (1, 0, -1), folding a following not and
  // branch-if-true into it.
  void pushComparison(Instruction& instruction, int result);
  // The register file in use: the frame's own, else the run's four.
  int32_t registerLimit() const {
    return m_frame != nullptr && m_frame->hasRegisterFile() ? m_frame->registerCount : kLocalRegisterCount;
  }
  ScriptValue readRegister(int32_t number) const {
    if (m_frame != nullptr && m_frame->hasRegisterFile()) {
      return number >= 0 && number < m_frame->registerCount ? m_frame->registerFile()[number].value()
                                                            : ScriptValue::undefined();
    }
    return number >= 0 && number < kLocalRegisterCount ? m_localRegisters[number] : ScriptValue::undefined();
  }
  void writeRegister(int32_t number, ScriptValue value) {
    if (m_frame != nullptr && m_frame->hasRegisterFile()) {
      if (number >= 0 && number < m_frame->registerCount) m_frame->setRegister(number, value);
    } else if (number >= 0 && number < kLocalRegisterCount) {
      m_localRegisters[number].assign(value);
    }
  }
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
  // The common member read: a plain data property of the object itself,
  // reached without an access prompt, with no watch or accessor record and
  // no version-hidden attribute. False, with nothing done, for any other case.
  [[nodiscard]] bool readPlainOwnMember(ScriptObject* object, ScriptValue name, ScriptValue* value);
  // The common variable read (ActionInterpreterMembers.cpp): the frame's
  // target needs no access test, the atom is no path and owes no local
  // entry, and every scope entry up to the one that holds it answers from
  // its own plain slots. value receives what getVariable would give
  // (undefined when no entry has it); false, with nothing done, for any
  // other case.
  [[nodiscard]] bool readPlainVariable(ScriptValue name, ScriptValue* value);
  // The running function frame's local object when readPlainVariable may
  // take a name's value from its slots as they stand, for any name that
  // plainLocalSlotPosition accepts; null otherwise. Nothing the inline loop
  // runs changes the answer.
  ScriptObject* plainLocalObject();
  // For a frame in the slot form: whether reads by name may take its
  // parameters' slots under the running security context.
  bool slotLocalsReadable() const {
    const SecurityContext* current = m_context.currentSecurityContext();
    return current == nullptr || current == m_frame->slotLocalSecurity();
  }
  // The slot position that name holds in plainLocalObject(), which
  // readPlainVariable reads while the slot's key is the name and unboxed;
  // -1 when there is none, or the name is reserved, a path or no atom.
  int32_t plainLocalSlotPosition(ScriptValue name);
  bool instanceOf(ScriptValue value, ScriptValue classValue);

  // ---- Handlers; ORDER: ENUMERATE_ACTION_OPCODES ----
  void opEnd(Instruction& instruction);
  void opTimelineStep(Instruction& instruction);
  void opToggleQuality(Instruction& instruction);
  void opStopSounds(Instruction& instruction);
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
  void opSetTargetFromStack(Instruction& instruction);
  void opStringConcat(Instruction& instruction);
  void opGetDisplayProperty(Instruction& instruction);
  void opSetDisplayProperty(Instruction& instruction);
  void opDuplicateClip(Instruction& instruction);
  void opRemoveClip(Instruction& instruction);
  void opDebugOutput(Instruction& instruction);
  void opBeginDrag(Instruction& instruction);
  void opEndDrag(Instruction& instruction);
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
  void opTargetPath(Instruction& instruction);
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
  void opGotoFrame(Instruction& instruction);
  void opUrlRequestInline(Instruction& instruction);
  void opStoreRegister(Instruction& instruction);
  void opConstantPool(Instruction& instruction);
  void opNothing(Instruction& instruction);
  void opWaitForFrame(Instruction& instruction);
  void opSetTargetByName(Instruction& instruction);
  void opGotoLabel(Instruction& instruction);
  void opWaitForFrameFromStack(Instruction& instruction);
  void opDefineFunction(Instruction& instruction);
  void opTry(Instruction& instruction);
  void opWith(Instruction& instruction);
  void opPush(Instruction& instruction);
  void opJump(Instruction& instruction);
  void opUrlRequestFromStack(Instruction& instruction);
  void opBranchIfTrue(Instruction& instruction);
  void opCallFrame(Instruction& instruction);
  void opGotoFrameFromStack(Instruction& instruction);

  // A call opcode's request went out; stop the action when it pushed a frame.
  void afterCall(bool framePushed);
  // The call-function opcode's request, from the stack and the target.
  void popCallByName(CallRequest* request);

  InterpreterState& m_state;
  ScriptContext& m_context;
  NestedRun m_allowNested;
  // The four registers shared by every frame of this run without a file;
  // counted slots outside collected memory, scanned through the root.
  ScriptValue m_localRegisters[kLocalRegisterCount];
  GcRoot m_registerRoot;
  // The values of the latest pops, scanned through their root (see pop).
  // Handlers pop at most a few values before they call out; eight covers
  // them with room to spare.
  static constexpr uint32_t kRecentPopCount = 8;
  static_assert((kRecentPopCount & (kRecentPopCount - 1)) == 0, "the ring index is masked");
  ScriptValue m_recentPops[kRecentPopCount];
  uint32_t m_recentPopNext = 0;
  GcRoot m_recentPopRoot;
  // Where plain member reads last found each name.
  SlotHints m_memberHints;
  // What one run of the inline loop last read: no instruction of that loop
  // stores into an object, a scope entry or the code, and none collects,
  // so until the loop hands back a text's atom, an object's member and a
  // variable read again are what they were (InlineRun clears these when
  // it starts).
  struct InlineReads {
    const uint8_t* text = nullptr;  //!< the text pushed last, where it lies in the code
    ScriptValue textAtom;
    uintptr_t memberObject = 0;  //!< the value word of the object read last
    ScriptValue memberName;
    ScriptValue memberValue;
    ScriptValue variableName;  //!< undefined: none read
    ScriptValue variableValue;
  };
  InlineReads m_inlineReads;
  // The atom of the pushed text at text (byteCount bytes with its
  // terminator), found among the texts the running function keeps for its
  // body or else interned and kept there (see ScriptFunction::pushedTextAtom).
  ScriptValue pushedTextAtom(const uint8_t* text, int32_t byteCount, bool* allocated);
  // Cursor over the running action.
  CallFrame* m_frame = nullptr;
  ActionRecord* m_record = nullptr;
  const uint8_t* m_code = nullptr;
  int32_t m_position = 0;      //!< saved by the step guard; the loop keeps its own copy
  int32_t m_end = 0;
  int m_version = 8;
  int32_t m_skipCount = 0;  //!< instructions the wait-for-frame opcodes skip
  // Loop flags.
  bool m_framePushed = false;
  // The frame pushed is a script function's call frame, set up by
  // callFunction on top of this part's frame with its call record (which
  // its queue holds) ready to run: see enterCalleeInline.
  bool m_functionFramePushed = false;
  bool m_preempted = false;
  bool m_returned = false;
  bool m_recordPurged = false;
  bool m_frameJustEnded = false;
  // The action stopped in a frame that a call or a return went on in, or
  // right after a return popped one: the frame loop continues from its top.
  bool m_leftInlineFrames = false;
  // A stop of the inline loop that it gave in another frame than the one
  // its pass started in: the next pass, in that frame, acts on it first.
  bool m_hasPendingStop = false;
  uint32_t m_partsStarted = 0;  //!< action parts that continueInline started, counted to see the loop's switches
  InlineStop m_pendingStop = InlineStop::kFullCycle;
  // The frame and record that the record loop entered, and the security
  // contexts in force then, for the checks of continueInline.
  CallFrame* m_entryFrame = nullptr;
  ActionRecord* m_entryRecord = nullptr;
  SecurityContext* m_actionSecurity = nullptr;
  SecurityContext* m_actionOverride = nullptr;
  MovieInstance* m_actionMovie = nullptr;      //!< the movie pair in force then
  MovieInstance* m_actionCodeMovie = nullptr;
  // The entry record's security context, and the player's count of stores
  // into its contexts and movie pair when the four above were last found
  // in force (see entersAsRunning).
  SecurityContext* m_actionRecordSecurity = nullptr;
  uint64_t m_actionContextStores = 0;
  CallFrame* m_outerFrame = nullptr;
  bool m_entered = false;
};
